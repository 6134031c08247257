// The framework's classes as Lua classes: the machinery.
//
// Each Lua class is one ClassBinding: the framework class's name, its base
// binding, a constructor, its methods and its constants. A method is bound
// by its member-function pointer (Method<&NCStaffSystem::SetLeftMargin>),
// from which the argument checks, the result and the signature printed in
// docs/scripting.md all follow, so a binding is declared once.
//
// Lua is C and raises its errors with longjmp. Every bound function has two
// halves: a C++ body that converts the arguments, calls the framework and
// catches whatever it throws, writing the outcome into plain values; and a
// thunk with no C++ object alive in its frame that pushes those values or
// raises the Lua error. No longjmp ever crosses a frame with destructors.
#ifndef NOTAVO_SCRIPTING_LUA_BINDING_H
#define NOTAVO_SCRIPTING_LUA_BINDING_H

#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <type_traits>

#include "lua.hpp"
#include "ncbase.h"

namespace ntvlua {

struct ClassBinding;

// A framework object held by a Lua value. An owned object is deleted when
// the value is collected; a borrowed one (an element of a collection, a
// string a record keeps) lives in its owner, which the value keeps alive
// through its user value.
struct Box {
  __NCBase* object;
  const ClassBinding* cls;
  bool owned;
  // For an element of a collection, its index there: each use checks that
  // the collection still holds it (a reload deletes the elements it had).
  int32_t element;
};

// What a body hands its thunk: an error text, or the results to push.
struct Outcome {
  enum Kind : uint8_t { kNone, kNil, kBool, kInteger, kNumber, kString, kObject, kError };
  Kind kind = kNone;
  bool boolean = false;
  lua_Integer integer = 0;
  lua_Number number = 0;
  __NCBase* object = nullptr;
  const ClassBinding* cls = nullptr;
  bool owned = false;
  int ownerIndex = 0;  // the stack slot whose value owns a borrowed object
  // Strings (results and errors) are kept by the interpreter's session, not
  // by a local of the body, so that nothing needs destroying after it.
  const char* text = nullptr;
  size_t length = 0;
};

// The session's buffer for the text of an Outcome.
std::string& OutcomeText(lua_State* L);
void SetError(lua_State* L, Outcome& out, const std::string& message);
void SetString(lua_State* L, Outcome& out, const std::string& text);

// Pushes the outcome (a borrowed object with its owner) or raises its error;
// answers the number of results. Called from thunks only.
int Finish(lua_State* L, Outcome& out);

// The framework object at a stack slot, of the class or one derived from it;
// null for anything else.
__NCBase* ToObject(lua_State* L, int index, const ClassBinding* cls);
// The type of the value at a slot as a message names it ("string", "NCMeasure").
std::string TypeName(lua_State* L, int index);

// Thrown by the argument conversions, caught by the body.
struct ArgumentError {
  int position;
  std::string expected;
};

// Argument conversion: one specialisation per C++ argument type.
template <class T, class Enable = void>
struct Arg;

template <class T>
struct Arg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string Doc() {
    return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
  }
  static T Get(lua_State* L, int index, int position) {
    int isNumber = 0;
    lua_Integer v = lua_tointegerx(L, index, &isNumber);
    if (!isNumber || lua_type(L, index) != LUA_TNUMBER ||
        v < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
        (static_cast<uint64_t>(std::numeric_limits<T>::max()) < static_cast<uint64_t>(INT64_MAX) &&
         v > static_cast<lua_Integer>(std::numeric_limits<T>::max())))
      throw ArgumentError{position, "an integer from " + std::to_string(+std::numeric_limits<T>::min()) + " to " +
                                        std::to_string(+std::numeric_limits<T>::max())};
    return static_cast<T>(v);
  }
};

template <class T>
struct Arg<T, std::enable_if_t<std::is_enum_v<T>>> {
  static std::string Doc() { return "int"; }
  static T Get(lua_State* L, int index, int position) {
    return static_cast<T>(Arg<int32_t>::Get(L, index, position));
  }
};

template <>
struct Arg<bool> {
  static std::string Doc() { return "boolean"; }
  static bool Get(lua_State* L, int index, int position) {
    if (lua_type(L, index) != LUA_TBOOLEAN) throw ArgumentError{position, "a boolean"};
    return lua_toboolean(L, index) != 0;
  }
};

template <>
struct Arg<double> {
  static std::string Doc() { return "number"; }
  static double Get(lua_State* L, int index, int position) {
    if (lua_type(L, index) != LUA_TNUMBER) throw ArgumentError{position, "a number"};
    return lua_tonumber(L, index);
  }
};

template <>
struct Arg<const char*> {
  static std::string Doc() { return "string"; }
  static const char* Get(lua_State* L, int index, int position) {
    // Numbers are not turned into strings: that would change the stack slot.
    if (lua_type(L, index) != LUA_TSTRING) throw ArgumentError{position, "a string"};
    return lua_tostring(L, index);
  }
};

template <class C>
const ClassBinding* BindingOf();

// A framework object: a pointer may be nil (null), a reference may not.
template <class C>
struct Arg<C*, std::enable_if_t<std::is_base_of_v<__NCBase, std::remove_const_t<C>>>> {
  using Plain = std::remove_const_t<C>;
  static std::string Doc();
  static C* Get(lua_State* L, int index, int position) {
    if (lua_isnoneornil(L, index)) return nullptr;
    __NCBase* base = ToObject(L, index, BindingOf<Plain>());
    Plain* object = base ? dynamic_cast<Plain*>(base) : nullptr;
    if (!object) throw ArgumentError{position, Doc() + " or nil"};
    return object;
  }
};
template <class C>
struct Arg<C&, std::enable_if_t<std::is_base_of_v<__NCBase, std::remove_const_t<C>>>> {
  using Plain = std::remove_const_t<C>;
  static std::string Doc() { return Arg<Plain*>::Doc(); }
  static C& Get(lua_State* L, int index, int position) {
    if (lua_isnoneornil(L, index)) throw ArgumentError{position, Doc()};
    return *Arg<Plain*>::Get(L, index, position);
  }
};

// Results.
template <class R, class Enable = void>
struct Ret;
template <>
struct Ret<void> {
  static std::string Doc() { return ""; }
};
template <class R>
struct Ret<R, std::enable_if_t<std::is_integral_v<R> && !std::is_same_v<R, bool>>> {
  static std::string Doc() { return Arg<R>::Doc(); }
  static void Put(lua_State*, Outcome& out, R v, int) {
    out.kind = Outcome::kInteger;
    out.integer = static_cast<lua_Integer>(v);
  }
};
template <class R>
struct Ret<R, std::enable_if_t<std::is_enum_v<R>>> {
  static std::string Doc() { return "int"; }
  static void Put(lua_State*, Outcome& out, R v, int) {
    out.kind = Outcome::kInteger;
    out.integer = static_cast<lua_Integer>(v);
  }
};
template <>
struct Ret<bool> {
  static std::string Doc() { return "boolean"; }
  static void Put(lua_State*, Outcome& out, bool v, int) {
    out.kind = Outcome::kBool;
    out.boolean = v;
  }
};
template <>
struct Ret<double> {
  static std::string Doc() { return "number"; }
  static void Put(lua_State*, Outcome& out, double v, int) {
    out.kind = Outcome::kNumber;
    out.number = v;
  }
};
template <>
struct Ret<const char*> {
  static std::string Doc() { return "string"; }
  static void Put(lua_State* L, Outcome& out, const char* v, int) { SetString(L, out, v ? v : ""); }
};
template <>
struct Ret<std::string> {
  static std::string Doc() { return "string"; }
  static void Put(lua_State* L, Outcome& out, const std::string& v, int) { SetString(L, out, v); }
};
// A framework object the call answers: borrowed from the object at
// `ownerIndex` (self), or owned by the new Lua value for Create operations.
template <class C>
struct Ret<C*, std::enable_if_t<std::is_base_of_v<__NCBase, std::remove_const_t<C>>>> {
  using Plain = std::remove_const_t<C>;
  static std::string Doc() { return Arg<Plain*>::Doc(); }
  static void Put(lua_State*, Outcome& out, C* v, int ownerIndex) {
    if (!v) {
      out.kind = Outcome::kNil;  // a null pointer
      return;
    }
    out.kind = Outcome::kObject;
    out.object = const_cast<Plain*>(v);
    out.cls = BindingOf<Plain>();
    out.ownerIndex = ownerIndex;
  }
};

// Whether an operation's result belongs to the caller.
enum class Owns { kBorrowed, kCaller };

// Runs the call and puts its result, catching what the framework throws.
template <class R, class Call>
void Invoke(lua_State* L, Outcome& out, Call call, int ownerIndex) {
  if constexpr (std::is_void_v<R>) {
    call();
  } else {
    Ret<std::decay_t<R>>::Put(L, out, call(), ownerIndex);
  }
}

std::string MethodLabel(const ClassBinding* cls, const char* method, bool isStatic);
void SetArgumentError(lua_State* L, Outcome& out, const ClassBinding* cls, const char* method, bool isStatic,
                      const ArgumentError& e);
void SetFrameworkError(lua_State* L, Outcome& out, const ClassBinding* cls, const char* method, bool isStatic,
                       const char* what);

// One bound function: its name, its Lua function and its signature text.
struct FunctionBinding {
  const char* name;
  lua_CFunction function;
  std::string (*signature)();
  bool isStatic;
};

// The body and thunk of a member function or a static one.
template <auto F, Owns ownership = Owns::kBorrowed>
struct Bound;

template <class C, class R, class... A, R (C::*F)(A...), Owns ownership>
struct Bound<F, ownership> {
  static inline const char* name = nullptr;
  template <size_t... I>
  static void Body(lua_State* L, Outcome& out, std::index_sequence<I...>) {
    const ClassBinding* cls = BindingOf<C>();
    try {
      __NCBase* base = ToObject(L, 1, cls);
      C* self = base ? dynamic_cast<C*>(base) : nullptr;
      if (!self) throw ArgumentError{0, "self"};
      Invoke<R>(L, out, [&]() -> decltype(auto) { return (self->*F)(Arg<A>::Get(L, 2 + int(I), 1 + int(I))...); }, 1);
      if constexpr (ownership == Owns::kCaller) out.owned = true;
    } catch (const ArgumentError& e) {
      SetArgumentError(L, out, cls, name, false, e);
    } catch (const std::exception& e) {
      SetFrameworkError(L, out, cls, name, false, e.what());
    } catch (...) {
      SetFrameworkError(L, out, cls, name, false, "an unknown failure");
    }
  }
  static int Thunk(lua_State* L) {
    Outcome out;
    Body(L, out, std::index_sequence_for<A...>{});
    return Finish(L, out);
  }
  static std::string Signature() {
    std::string s = "(";
    size_t i = 0;
    ((s += (i++ ? ", " : "") + Arg<A>::Doc()), ...);
    s += ")";
    std::string r = Ret<std::decay_t<R>>::Doc();
    if (!r.empty()) s += " -> " + r + (ownership == Owns::kCaller ? " (owned)" : "");
    return s;
  }
};
// const member functions.
template <class C, class R, class... A, R (C::*F)(A...) const, Owns ownership>
struct Bound<F, ownership> {
  static inline const char* name = nullptr;
  template <size_t... I>
  static void Body(lua_State* L, Outcome& out, std::index_sequence<I...>) {
    const ClassBinding* cls = BindingOf<C>();
    try {
      __NCBase* base = ToObject(L, 1, cls);
      const C* self = base ? dynamic_cast<const C*>(base) : nullptr;
      if (!self) throw ArgumentError{0, "self"};
      Invoke<R>(L, out, [&]() -> decltype(auto) { return (self->*F)(Arg<A>::Get(L, 2 + int(I), 1 + int(I))...); }, 1);
      if constexpr (ownership == Owns::kCaller) out.owned = true;
    } catch (const ArgumentError& e) {
      SetArgumentError(L, out, cls, name, false, e);
    } catch (const std::exception& e) {
      SetFrameworkError(L, out, cls, name, false, e.what());
    } catch (...) {
      SetFrameworkError(L, out, cls, name, false, "an unknown failure");
    }
  }
  static int Thunk(lua_State* L) {
    Outcome out;
    Body(L, out, std::index_sequence_for<A...>{});
    return Finish(L, out);
  }
  static std::string Signature() {
    std::string s = "(";
    size_t i = 0;
    ((s += (i++ ? ", " : "") + Arg<A>::Doc()), ...);
    s += ")";
    std::string r = Ret<std::decay_t<R>>::Doc();
    if (!r.empty()) s += " -> " + r + (ownership == Owns::kCaller ? " (owned)" : "");
    return s;
  }
};

// Static functions, called as Class.Name(...); the class comes with the
// binding (StaticOf<C, F>).
template <class C, auto F, Owns ownership = Owns::kBorrowed>
struct BoundStatic;
template <class C, class R, class... A, R (*F)(A...), Owns ownership>
struct BoundStatic<C, F, ownership> {
  static inline const char* name = nullptr;
  template <size_t... I>
  static void Body(lua_State* L, Outcome& out, std::index_sequence<I...>) {
    const ClassBinding* cls = BindingOf<C>();
    try {
      Invoke<R>(L, out, [&]() -> decltype(auto) { return F(Arg<A>::Get(L, 1 + int(I), 1 + int(I))...); }, 0);
      if constexpr (ownership == Owns::kCaller) out.owned = true;
    } catch (const ArgumentError& e) {
      SetArgumentError(L, out, cls, name, true, e);
    } catch (const std::exception& e) {
      SetFrameworkError(L, out, cls, name, true, e.what());
    } catch (...) {
      SetFrameworkError(L, out, cls, name, true, "an unknown failure");
    }
  }
  static int Thunk(lua_State* L) {
    Outcome out;
    Body(L, out, std::index_sequence_for<A...>{});
    return Finish(L, out);
  }
  static std::string Signature() {
    std::string s = "(";
    size_t i = 0;
    ((s += (i++ ? ", " : "") + Arg<A>::Doc()), ...);
    s += ")";
    std::string r = Ret<std::decay_t<R>>::Doc();
    if (!r.empty()) s += " -> " + r + (ownership == Owns::kCaller ? " (owned)" : "");
    return s;
  }
};

template <auto F, Owns ownership = Owns::kBorrowed>
FunctionBinding Method(const char* name) {
  Bound<F, ownership>::name = name;
  return {name, &Bound<F, ownership>::Thunk, &Bound<F, ownership>::Signature, false};
}
// An operation whose result belongs to the caller (Create...): the Lua
// value owns it.
template <auto F>
FunctionBinding Creator(const char* name) {
  return Method<F, Owns::kCaller>(name);
}
template <class C, auto F, Owns ownership = Owns::kBorrowed>
FunctionBinding Static(const char* name) {
  BoundStatic<C, F, ownership>::name = name;
  return {name, &BoundStatic<C, F, ownership>::Thunk, &BoundStatic<C, F, ownership>::Signature, true};
}

// A constructor: Class(args...) makes an owned object.
template <class C, class... A>
struct Constructor {
  template <size_t... I>
  static void Body(lua_State* L, Outcome& out, std::index_sequence<I...>) {
    const ClassBinding* cls = BindingOf<C>();
    try {
      // The class table itself is argument 1 of __call.
      out.object = new C(Arg<A>::Get(L, 2 + int(I), 1 + int(I))...);
      out.kind = Outcome::kObject;
      out.cls = cls;
      out.owned = true;
    } catch (const ArgumentError& e) {
      SetArgumentError(L, out, cls, nullptr, true, e);
    } catch (const std::exception& e) {
      SetFrameworkError(L, out, cls, nullptr, true, e.what());
    } catch (...) {
      SetFrameworkError(L, out, cls, nullptr, true, "an unknown failure");
    }
  }
  static int Thunk(lua_State* L) {
    Outcome out;
    Body(L, out, std::index_sequence_for<A...>{});
    return Finish(L, out);
  }
  static std::string Signature() {
    std::string s = "(";
    size_t i = 0;
    ((s += (i++ ? ", " : "") + Arg<A>::Doc()), ...);
    return s + ")";
  }
};

struct ConstantBinding {
  const char* name;
  lua_Integer value;
};

// One Lua class. The lists end at an entry with a null name.
struct ClassBinding {
  const char* name;
  const char* header;       // the framework header that declares it
  const char* description;  // one line for the reference
  const ClassBinding* base;
  lua_CFunction constructor;  // null: made by the framework only
  std::string (*constructorSignature)();
  const FunctionBinding* methods;
  int methodCount;
  const ConstantBinding* constants;
  int constantCount;
  bool collection;  // Items() iterates its elements
};

// Every class, in the reference's order, and the one named (null for none).
const ClassBinding* const* AllClasses(int* count);
const ClassBinding* FindClass(const char* name);

// Installs every class as a global table (callable when it has a
// constructor) and their metatables.
void OpenFramework(lua_State* L);
// Pushes a framework object as a Lua value: owned, or borrowed from the
// value at ownerIndex (0: none); for an element of a collection, elementHint
// is its index when the caller knows it.
void PushObject(lua_State* L, __NCBase* object, const ClassBinding* cls, bool owned, int ownerIndex,
                int32_t elementHint = -1);

// The reference of docs/scripting.md, made from the tables.
std::string Reference();

}  // namespace ntvlua

#endif  // NOTAVO_SCRIPTING_LUA_BINDING_H
