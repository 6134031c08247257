// Little-endian fields at byte offsets of a block of bytes.
//
// Host records are wire formats: their fields are read and written here, one
// byte at a time, never through a struct laid over the bytes, so nothing
// depends on the packing or alignment of the compiler at hand.
#ifndef NOTAVO_PDK_LE_H
#define NOTAVO_PDK_LE_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace le {

// A field whose width and sign are those of T: an integer of 8, 16 or 32
// bits, signed or not. A signed field is sign-extended; an unsigned one
// never is, so a flag word 0x8000 reads 32768 as uint16_t and -32768 as
// int16_t.
template <typename T>
[[nodiscard]] inline T Get(const void* block, int offset) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4),
                "a record field is an integer of 8, 16 or 32 bits");
  using U = std::make_unsigned_t<T>;
  const uint8_t* p = static_cast<const uint8_t*>(block) + offset;
  uint32_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<T>(static_cast<U>(value));
}

// Writes the field of Get<T> at the offset, its low byte first.
template <typename T>
inline void Set(void* block, int offset, T value) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4),
                "a record field is an integer of 8, 16 or 32 bits");
  using U = std::make_unsigned_t<T>;
  const U bits = static_cast<U>(value);
  uint8_t* p = static_cast<uint8_t*>(block) + offset;
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The helpers by width, for code that names the width where it reads the field.

inline uint8_t Get8(const void* block, int offset) {
  return static_cast<const uint8_t*>(block)[offset];
}
inline void Set8(void* block, int offset, uint8_t value) {
  static_cast<uint8_t*>(block)[offset] = value;
}

inline uint16_t GetU16(const void* block, int offset) {
  const uint8_t* p = static_cast<const uint8_t*>(block) + offset;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t Get16(const void* block, int offset) {
  return static_cast<int16_t>(GetU16(block, offset));
}
inline void Set16(void* block, int offset, uint16_t value) {
  uint8_t* p = static_cast<uint8_t*>(block) + offset;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline uint32_t GetU32(const void* block, int offset) {
  const uint8_t* p = static_cast<const uint8_t*>(block) + offset;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t Get32(const void* block, int offset) {
  return static_cast<int32_t>(GetU32(block, offset));
}
inline void Set32(void* block, int offset, uint32_t value) {
  uint8_t* p = static_cast<uint8_t*>(block) + offset;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace le

#endif  // NOTAVO_PDK_LE_H
