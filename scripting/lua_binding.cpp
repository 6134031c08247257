#include "lua_binding.h"

#include <string_view>
#include <unordered_map>

#include "nccollection.h"
#include "lua_session.h"

namespace ntvlua {
namespace {

constexpr const char* kMetaPrefix = "ntv.";
// The registry holds each class's metatable under its binding's address,
// and the metatable of its borrowed values under BorrowedKey.
// Owners are followed this far when a borrowed value is checked.
constexpr int kMaxOwnerDepth = 16;
// A value's user values: its owner, and for a collection the values made
// for its elements (a table by index + 1), so that each element has one.
constexpr int kOwnerValue = 1;
constexpr int kElementsValue = 2;
// The element values' table is made this large at most at first.
constexpr int32_t kMaxElementsMade = 1 << 15;

// A borrowed value has nothing to delete: its metatable has no __gc, so the
// collector does not keep it for finalizing. Another address inside the
// binding is its key.
const void* BorrowedKey(const ClassBinding* cls) { return &cls->description; }

bool DerivesFrom(const ClassBinding* cls, const ClassBinding* base) {
  for (; cls; cls = cls->base)
    if (cls == base) return true;
  return false;
}

// The binding for an object's own class when it is known and derives from
// the static one (an element of a collection of measures is an NCMeasure).
const ClassBinding* MostDerived(__NCBase* object, const ClassBinding* cls) {
  // ClassName answers one literal a class: its address finds the binding.
  static std::unordered_map<const char*, const ClassBinding*> byAddress;
  const char* name = object->ClassName();
  const ClassBinding* own = nullptr;
  try {
    auto it = byAddress.find(name);
    own = it != byAddress.end() ? it->second : byAddress.emplace(name, FindClass(name)).first->second;
  } catch (...) {
    own = FindClass(name);
  }
  return own && DerivesFrom(own, cls) ? own : cls;
}

// Only this binding makes full userdata in a sandboxed interpreter (no
// library that would is opened); the size and the mark tell its values.
Box* BoxAt(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(Box)) return nullptr;
  Box* box = static_cast<Box*>(lua_touserdata(L, index));
  return box->magic == Box::kMagic ? box : nullptr;
}

// Whether a borrowed value's owners still hold it, all the way up.
bool StillHeld(const Box* box) {
  for (int depth = 0; box && depth < kMaxOwnerDepth; ++depth, box = box->owner) {
    if (!box->object) return false;
    if (box->owned) return true;
    if (box->element >= 0 && (!box->collection || box->collection->GetItemAt(box->element) != box->object))
      return false;
    if (!box->owner) return true;  // borrowed from nothing the script holds: the framework's own
  }
  return false;
}

int Collect(lua_State* L) {
  Box* box = BoxAt(L, 1);
  if (box && box->owned && box->object) {
    delete box->object;
    box->object = nullptr;
  }
  return 0;
}

int ToText(lua_State* L) {
  Box* box = BoxAt(L, 1);
  if (!box) return 0;
  lua_pushfstring(L, "%s: %p", box->cls->name, static_cast<void*>(box->object));
  return 1;
}

// Collection:Items(): an iterator over the elements, in order.
int ItemsStep(lua_State* L) {
  const lua_Integer next = lua_tointeger(L, lua_upvalueindex(2));
  Box* self = BoxAt(L, lua_upvalueindex(1));
  __NCCollection* collection = AsCollection(self);
  if (!collection || !StillHeld(self)) return 0;
  for (lua_Integer i = next; i < collection->GetCount(); ++i) {
    __NCBase* element = collection->GetItemAt(static_cast<int32_t>(i));
    if (!element) continue;  // an empty slot is passed over
    lua_pushinteger(L, i + 1);
    lua_replace(L, lua_upvalueindex(2));
    static const ClassBinding* const kBase = FindClass("__NCBase");
    PushObject(L, element, kBase, false, lua_upvalueindex(1), static_cast<int32_t>(i));
    return 1;
  }
  lua_pushinteger(L, collection->GetCount());
  lua_replace(L, lua_upvalueindex(2));
  return 0;
}

int Items(lua_State* L) {
  Box* box = BoxAt(L, 1);
  if (!AsCollection(box) || !StillHeld(box))
    return luaL_error(L, "Items: call it on a collection, as c:Items()");
  lua_settop(L, 1);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, ItemsStep, 2);
  return 1;
}

// The methods of a class and of its bases, the class's own first.
void AddMethods(lua_State* L, const ClassBinding* cls, int table) {
  for (const ClassBinding* c = cls; c; c = c->base) {
    for (int i = 0; i < c->methodCount; ++i) {
      lua_getfield(L, table, c->methods[i].name);
      const bool defined = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (defined) continue;
      lua_pushcfunction(L, c->methods[i].function);
      lua_setfield(L, table, c->methods[i].name);
    }
    for (int i = 0; i < c->constantCount; ++i) {
      lua_pushinteger(L, c->constants[i].value);
      lua_setfield(L, table, c->constants[i].name);
    }
    if (c->collection) {
      lua_pushcfunction(L, Items);
      lua_setfield(L, table, "Items");
    }
  }
}

int CallConstructor(lua_State* L) {
  lua_CFunction constructor = lua_tocfunction(L, lua_upvalueindex(1));
  return constructor(L);
}

}  // namespace

std::string& OutcomeText(lua_State* L) { return Session::Of(L).Text(); }

void SetError(lua_State* L, Outcome& out, const std::string& message) {
  std::string& text = OutcomeText(L);
  text = message;
  out.kind = Outcome::kError;
  out.text = text.data();
  out.length = text.size();
}

void SetString(lua_State* L, Outcome& out, const std::string& value) {
  std::string& text = OutcomeText(L);
  text = value;
  out.kind = Outcome::kString;
  out.text = text.data();
  out.length = text.size();
}

std::string MethodLabel(const ClassBinding* cls, const char* method, bool isStatic) {
  if (!method) return std::string(cls->name);  // the constructor
  return std::string(cls->name) + (isStatic ? "." : ":") + method;
}

__NCCollection* AsCollection(const Box* box) {
  return box && box->object && box->cls->collection ? As<__NCCollection>(box->object) : nullptr;
}

std::string TypeName(lua_State* L, int index) {
  if (Box* box = BoxAt(L, index)) return box->cls->name;
  return luaL_typename(L, index);
}

void SetArgumentError(lua_State* L, Outcome& out, const ClassBinding* cls, const char* method, bool isStatic,
                      const ArgumentError& e) {
  // A method of a base class is named by the class of the object it was
  // called on: NCMeasure:Load, not __NCNoInciOther:Load.
  const ClassBinding* shown = cls;
  if (!isStatic && method)
    if (Box* self = BoxAt(L, 1); self && DerivesFrom(self->cls, cls)) shown = self->cls;
  const std::string label = MethodLabel(shown, method, isStatic);
  if (e.position == 0) {
    SetError(L, out, label + ": call it on " + std::string(cls->name) + " object, as object:" +
                         (method ? method : "") + "(...) (got " + TypeName(L, 1) + ")");
    return;
  }
  // Arguments of methods start at slot 2 (after self or the class table).
  const int slot = e.position + (isStatic && method ? 0 : 1);
  SetError(L, out, label + ": argument " + std::to_string(e.position) + ": expected " + e.expected + ", got " +
                       (lua_type(L, slot) == LUA_TNONE ? std::string("nothing") : TypeName(L, slot)));
}

void SetFrameworkError(lua_State* L, Outcome& out, const ClassBinding* cls, const char* method, bool isStatic,
                       const char* what) {
  SetError(L, out, MethodLabel(cls, method, isStatic) + " failed: " + (what ? what : "no reason given"));
}

__NCBase* ToObject(lua_State* L, int index, const ClassBinding* cls) {
  Box* box = BoxAt(L, index);
  if (!box || !box->object || (cls && !DerivesFrom(box->cls, cls))) return nullptr;
  if (!box->owned && !StillHeld(box)) return nullptr;
  return box->object;
}

void PushObject(lua_State* L, __NCBase* object, const ClassBinding* cls, bool owned, int ownerIndex,
                int32_t elementHint) {
  if (ownerIndex) ownerIndex = lua_absindex(L, ownerIndex);
  Box* owner = !owned && ownerIndex ? BoxAt(L, ownerIndex) : nullptr;
  __NCCollection* collection = AsCollection(owner);
  int32_t element = -1;
  int elements = 0;  // the stack slot of the collection's element values
  if (collection) {
    element = elementHint >= 0 && collection->GetItemAt(elementHint) == object ? elementHint
                                                                                : collection->GetIndexOf(object);
    if (element >= 0) {
      // The value made for this element before, while the collection
      // still holds that very object.
      if (lua_getiuservalue(L, ownerIndex, kElementsValue) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, collection->GetCount() < kMaxElementsMade ? collection->GetCount() : kMaxElementsMade, 0);
        lua_pushvalue(L, -1);
        lua_setiuservalue(L, ownerIndex, kElementsValue);
      }
      elements = lua_gettop(L);
      lua_rawgeti(L, elements, lua_Integer{element} + 1);
      if (const Box* made = BoxAt(L, -1); made && made->object == object) {
        lua_remove(L, elements);
        return;
      }
      lua_pop(L, 1);
    }
  }
  cls = MostDerived(object, cls);
  Box* box = static_cast<Box*>(lua_newuserdatauv(L, sizeof(Box), cls->collection ? 2 : 1));
  *box = Box{Box::kMagic, object, cls, owned, -1, nullptr, nullptr};
  lua_rawgetp(L, LUA_REGISTRYINDEX, owned ? static_cast<const void*>(cls) : BorrowedKey(cls));
  lua_setmetatable(L, -2);
  if (owner) {
    lua_pushvalue(L, ownerIndex);
    lua_setiuservalue(L, -2, kOwnerValue);
    box->owner = owner;
    if (collection) {
      box->collection = collection;
      box->element = element;
    }
  }
  if (elements) {
    lua_pushvalue(L, -1);
    lua_rawseti(L, elements, lua_Integer{element} + 1);
    lua_remove(L, elements);
  }
}

int Finish(lua_State* L, Outcome& out) {
  switch (out.kind) {
    case Outcome::kNone: return 0;
    case Outcome::kNil: lua_pushnil(L); return 1;
    case Outcome::kBool: lua_pushboolean(L, out.boolean); return 1;
    case Outcome::kInteger: lua_pushinteger(L, out.integer); return 1;
    case Outcome::kNumber: lua_pushnumber(L, out.number); return 1;
    case Outcome::kString: lua_pushlstring(L, out.text, out.length); return 1;
    case Outcome::kObject:
      // GetItemAt(i) names the element's index: no search for it.
      PushObject(L, out.object, out.cls, out.owned, out.owned ? 0 : out.ownerIndex,
                 lua_type(L, 2) == LUA_TNUMBER ? static_cast<int32_t>(lua_tointeger(L, 2)) : -1);
      return 1;
    case Outcome::kError:
      luaL_where(L, 1);
      lua_pushlstring(L, out.text, out.length);
      lua_concat(L, 2);
      return lua_error(L);
  }
  return 0;
}

const ClassBinding* FindClass(const char* name) {
  static const std::unordered_map<std::string_view, const ClassBinding*> byName = [] {
    std::unordered_map<std::string_view, const ClassBinding*> m;
    int count = 0;
    const ClassBinding* const* all = AllClasses(&count);
    for (int i = 0; i < count; ++i) m.emplace(all[i]->name, all[i]);
    return m;
  }();
  if (!name) return nullptr;
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

void OpenFramework(lua_State* L) {
  int count = 0;
  const ClassBinding* const* all = AllClasses(&count);
  for (int i = 0; i < count; ++i) {
    const ClassBinding* cls = all[i];
    // The metatable of its values: methods through __index.
    lua_pushstring(L, kMetaPrefix);
    lua_pushstring(L, cls->name);
    lua_concat(L, 2);
    luaL_newmetatable(L, lua_tostring(L, -1));
    lua_remove(L, -2);
    const int meta = lua_gettop(L);
    lua_pushvalue(L, meta);
    lua_rawsetp(L, LUA_REGISTRYINDEX, cls);
    lua_pushcfunction(L, Collect);
    lua_setfield(L, meta, "__gc");
    lua_pushcfunction(L, ToText);
    lua_setfield(L, meta, "__tostring");
    lua_pushstring(L, cls->name);
    lua_setfield(L, meta, "__name");
    lua_newtable(L);
    AddMethods(L, cls, lua_gettop(L));
    lua_pushvalue(L, -1);
    lua_setfield(L, meta, "__index");
    // The borrowed values' metatable: the same but for __gc.
    lua_createtable(L, 0, 3);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, ToText);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, cls->name);
    lua_setfield(L, -2, "__name");
    lua_rawsetp(L, LUA_REGISTRYINDEX, BorrowedKey(cls));
    // The class table, a global: its methods, constants and static functions,
    // callable when the class has a constructor.
    if (cls->constructor) {
      lua_newtable(L);
      lua_pushcfunction(L, cls->constructor);
      lua_pushcclosure(L, CallConstructor, 1);
      lua_setfield(L, -2, "__call");
      lua_setmetatable(L, -2);
    }
    lua_setglobal(L, cls->name);
    lua_pop(L, 1);
  }
}

std::string Reference() {
  int count = 0;
  const ClassBinding* const* all = AllClasses(&count);
  std::string out;
  for (int i = 0; i < count; ++i) {
    const ClassBinding* c = all[i];
    out += "### " + std::string(c->name) + "\n\n";
    out += std::string(c->description) + " (`" + c->header + "`";
    if (c->base) out += "; methods of `" + std::string(c->base->name) + "` too";
    out += ")\n\n";
    if (c->constructor) out += "- `" + std::string(c->name) + c->constructorSignature() + "`: a new object\n";
    for (int m = 0; m < c->methodCount; ++m) {
      const FunctionBinding& f = c->methods[m];
      out += "- `" + std::string(c->name) + (f.isStatic ? "." : ":") + f.name + f.signature() + "`\n";
    }
    if (c->collection) out += "- `for x in c:Items() do ... end`: the elements in order\n";
    for (int k = 0; k < c->constantCount; ++k)
      out += "- `" + std::string(c->name) + "." + c->constants[k].name + "` = " +
             std::to_string(c->constants[k].value) + "\n";
    out += "\n";
  }
  return out;
}

}  // namespace ntvlua
