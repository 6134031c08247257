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

#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua.hpp"
#include "ncbase.h"
#include "nccollection.h"

namespace ntvlua {

struct ClassBinding;

// A framework object held by a Lua value. An owned object is deleted when
// the value is collected; a borrowed one (an element of a collection, a
// string a record keeps) lives in its owner, which the value keeps alive
// through its user value.
struct Box {
  static constexpr uint32_t kMagic = 0x4E54564Cu;  // "NTVL"
  uint32_t magic;
  __NCBase* object;
  const ClassBinding* cls;
  bool owned;
  // For an element of a collection, its index there: each use checks that
  // the collection still holds it (a reload deletes the elements it had).
  int32_t element;
  // A borrowed value's owner: the value its user value keeps alive (Lua
  // never moves a userdata), and for an element the owner as a collection.
  Box* owner;
  __NCCollection* collection;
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
// The object as the class it was checked to be an instance of (ToObject):
// the bindings' bases follow the framework's classes, so the cast needs no
// search of the class hierarchy; builds with assertions check it.
template <class C>
C* As(__NCBase* object) {
  assert(object == nullptr || dynamic_cast<C*>(object) != nullptr);
  return static_cast<C*>(object);
}
// The object of a collection class's value as the collection it is.
__NCCollection* AsCollection(const Box* box);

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
    Plain* object = As<Plain>(base);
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

// What a bound C++ function is: its class, result and arguments, and how it
// is called on the Lua stack (self at slot 1 for a member function).
template <auto F>
struct Callable;
template <class C, class R, class... A, R (C::*F)(A...)>
struct Callable<F> {
  using Class = C;
  using Result = R;
  using Self = C;
  static constexpr bool kMember = true;
  template <class... V>
  static R Call(Self* self, V&&... v) {
    return (self->*F)(std::forward<V>(v)...);
  }
};
template <class C, class R, class... A, R (C::*F)(A...) const>
struct Callable<F> {
  using Class = C;
  using Result = R;
  using Self = const C;
  static constexpr bool kMember = true;
  template <class... V>
  static R Call(Self* self, V&&... v) {
    return (self->*F)(std::forward<V>(v)...);
  }
};
template <class C, class R, class... A, R (C::*F)(A...)>
std::tuple<A...> ArgumentsOf(std::integral_constant<R (C::*)(A...), F>);
template <class C, class R, class... A, R (C::*F)(A...) const>
std::tuple<A...> ArgumentsOf(std::integral_constant<R (C::*)(A...) const, F>);
template <class R, class... A, R (*F)(A...)>
std::tuple<A...> ArgumentsOf(std::integral_constant<R (*)(A...), F>);
template <class R, class... A, R (*F)(A...)>
R ResultOf(std::integral_constant<R (*)(A...), F>);

// Runs the call and puts its result.
template <class R, class Call>
void Invoke(lua_State* L, Outcome& out, Call call, int ownerIndex) {
  if constexpr (std::is_void_v<R>) {
    call();
  } else {
    Ret<std::decay_t<R>>::Put(L, out, call(), ownerIndex);
  }
}

// The signature a reference line shows: "(int16, boolean) -> int32".
template <class R, Owns ownership, class... A>
std::string SignatureOf() {
  std::string s = "(";
  size_t i = 0;
  ((s += (i++ ? ", " : "") + Arg<A>::Doc()), ...);
  s += ")";
  if constexpr (!std::is_void_v<R>) {
    s += " -> " + Ret<std::decay_t<R>>::Doc() + (ownership == Owns::kCaller ? " (owned)" : "");
  }
  return s;
}

// The body every binding shares: the arguments converted from stack slot
// `first` on, the call, its result put into the outcome, and whatever is
// thrown turned into the outcome's error.
template <class R, Owns ownership, class... A, class Call, size_t... I>
void RunBody(lua_State* L, Outcome& out, const ClassBinding* cls, const char* name, bool isStatic, int first,
             Call call, std::index_sequence<I...>) {
  try {
    Invoke<R>(L, out, [&]() -> decltype(auto) { return call(Arg<A>::Get(L, first + int(I), 1 + int(I))...); },
              isStatic ? 0 : 1);
    if constexpr (ownership == Owns::kCaller) out.owned = true;
  } catch (const ArgumentError& e) {
    SetArgumentError(L, out, cls, name, isStatic, e);
  } catch (const std::exception& e) {
    SetFrameworkError(L, out, cls, name, isStatic, e.what());
  } catch (...) {
    SetFrameworkError(L, out, cls, name, isStatic, "an unknown failure");
  }
}

// The thunk of a function with its body: nothing of C++ is alive in the
// thunk's frame when Finish raises the Lua error.
template <class Body>
int Thunk(lua_State* L) {
  Outcome out;
  Body::Run(L, out);
  return Finish(L, out);
}

// A member function (self at slot 1) or, with the class given, a static one.
template <auto F, Owns ownership, class StaticClass = void>
struct Bound;
template <auto F, Owns ownership, class StaticClass>
struct Bound {
  using Args = decltype(ArgumentsOf(std::integral_constant<decltype(F), F>{}));
  static inline const char* name = nullptr;
  template <class... A>
  static void RunWith(lua_State* L, Outcome& out, std::tuple<A...>*) {
    if constexpr (std::is_void_v<StaticClass>) {
      using T = Callable<F>;
      const ClassBinding* cls = BindingOf<typename T::Class>();
      RunBody<typename T::Result, ownership, A...>(
          L, out, cls, name, false, 2,
          [&](auto&&... v) -> decltype(auto) {
            __NCBase* base = ToObject(L, 1, cls);
            auto* self = As<typename T::Self>(base);
            if (!self) throw ArgumentError{0, "self"};
            return T::Call(self, std::forward<decltype(v)>(v)...);
          },
          std::index_sequence_for<A...>{});
    } else {
      using R = decltype(ResultOf(std::integral_constant<decltype(F), F>{}));
      RunBody<R, ownership, A...>(
          L, out, BindingOf<StaticClass>(), name, true, 1,
          [](auto&&... v) -> decltype(auto) { return F(std::forward<decltype(v)>(v)...); },
          std::index_sequence_for<A...>{});
    }
  }
  static void Run(lua_State* L, Outcome& out) { RunWith(L, out, static_cast<Args*>(nullptr)); }
  template <class... A>
  static std::string SignatureWith(std::tuple<A...>*) {
    if constexpr (std::is_void_v<StaticClass>) {
      return SignatureOf<typename Callable<F>::Result, ownership, A...>();
    } else {
      return SignatureOf<decltype(ResultOf(std::integral_constant<decltype(F), F>{})), ownership, A...>();
    }
  }
  static std::string Signature() { return SignatureWith(static_cast<Args*>(nullptr)); }
};

template <auto F, Owns ownership = Owns::kBorrowed>
FunctionBinding Method(const char* name) {
  Bound<F, ownership>::name = name;
  return {name, &Thunk<Bound<F, ownership>>, &Bound<F, ownership>::Signature, false};
}
// An operation whose result belongs to the caller (Create...): the Lua
// value owns it.
template <auto F>
FunctionBinding Creator(const char* name) {
  return Method<F, Owns::kCaller>(name);
}
template <class C, auto F, Owns ownership = Owns::kBorrowed>
FunctionBinding Static(const char* name) {
  Bound<F, ownership, C>::name = name;
  return {name, &Thunk<Bound<F, ownership, C>>, &Bound<F, ownership, C>::Signature, true};
}

// A constructor: Class(args...) makes an owned object (the class table
// itself is argument 1 of __call).
template <class C, class... A>
struct Constructor {
  static void Run(lua_State* L, Outcome& out) {
    RunBody<C*, Owns::kCaller, A...>(
        L, out, BindingOf<C>(), nullptr, true, 2,
        [](auto&&... v) { return new C(std::forward<decltype(v)>(v)...); }, std::index_sequence_for<A...>{});
  }
  static constexpr lua_CFunction Thunk = &ntvlua::Thunk<Constructor>;
  static std::string Signature() { return SignatureOf<void, Owns::kCaller, A...>(); }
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
