// The host callbacks of notavo_abi.h by identity: one enumerator per
// callback, named as the callback, and the table of their exported names,
// both generated from the callback list. Code that means a callback names
// its enumerator, so a callback renamed in the list fails to compile where it
// is still meant under its old name; only text from outside (a user's
// command line, a name looked up in an export table) goes through the names.
#ifndef NOTAVO_PDK_CALLBACKS_H
#define NOTAVO_PDK_CALLBACKS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "notavo_abi.h"

enum class NotavoCallback : uint8_t {
#define NOTAVO_CALLBACK_ENUMERATOR(result, name, params, args) name,
  NOTAVO_HOST_CALLBACKS(NOTAVO_CALLBACK_ENUMERATOR)
#undef NOTAVO_CALLBACK_ENUMERATOR
};

// The exported names, in the order of NotavoCallback.
constexpr const char* kNotavoCallbackNames[] = {
#define NOTAVO_CALLBACK_NAME(result, name, params, args) #name,
    NOTAVO_HOST_CALLBACKS(NOTAVO_CALLBACK_NAME)
#undef NOTAVO_CALLBACK_NAME
};
constexpr size_t kNotavoCallbackCount = sizeof kNotavoCallbackNames / sizeof kNotavoCallbackNames[0];

// Every callback, in the order of the list.
constexpr NotavoCallback kNotavoCallbacks[] = {
#define NOTAVO_CALLBACK_ITEM(result, name, params, args) NotavoCallback::name,
    NOTAVO_HOST_CALLBACKS(NOTAVO_CALLBACK_ITEM)
#undef NOTAVO_CALLBACK_ITEM
};

constexpr const char* CallbackName(NotavoCallback callback) {
  return kNotavoCallbackNames[static_cast<size_t>(callback)];
}

// The callback exported under this name; none for any other text.
constexpr std::optional<NotavoCallback> CallbackNamed(std::string_view name) {
  for (size_t i = 0; i < kNotavoCallbackCount; ++i)
    if (name == kNotavoCallbackNames[i]) return static_cast<NotavoCallback>(i);
  return std::nullopt;
}

namespace callbacks_detail {
constexpr bool EveryNameFindsItsCallback() {
  for (size_t i = 0; i < kNotavoCallbackCount; ++i)
    if (CallbackNamed(kNotavoCallbackNames[i]) != static_cast<NotavoCallback>(i) ||
        kNotavoCallbacks[i] != static_cast<NotavoCallback>(i))
      return false;
  return true;
}
static_assert(EveryNameFindsItsCallback(), "each callback has a name of its own");
}  // namespace callbacks_detail

// The five record callbacks: they take a tag and an identifier block and are
// passed the record's version rather than kCallbackVersion.
constexpr bool IsRecordCallback(NotavoCallback callback) {
  return callback == NotavoCallback::NX_LoadEData || callback == NotavoCallback::NX_SaveEData ||
         callback == NotavoCallback::NX_CreateEData || callback == NotavoCallback::NX_DeleteEData ||
         callback == NotavoCallback::NX_NextEData;
}

#endif  // NOTAVO_PDK_CALLBACKS_H
