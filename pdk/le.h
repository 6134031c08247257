// Little-endian fields at byte offsets of a block of bytes.
//
// Host records are wire formats: their fields are read and written here, one
// byte at a time, never through a struct laid over the bytes, so nothing
// depends on the packing or alignment of the compiler at hand.
#ifndef NOTAVO_PDK_LE_H
#define NOTAVO_PDK_LE_H

#include <cstdint>

namespace le {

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
