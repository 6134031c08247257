// Small helpers for the string and text tests: building strings from byte
// texts and reading them back unit by unit.
#ifndef NOTAVO_TESTS_TEXT_HELPERS_H
#define NOTAVO_TESTS_TEXT_HELPERS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ncstring.h"

inline std::unique_ptr<NCString> MakeString(const std::string& text) {
  auto s = std::make_unique<NCString>();
  s->SetCString(text.c_str());
  return s;
}

inline std::unique_ptr<NCString> MakeUnits(const std::vector<int16_t>& units) {
  auto s = std::make_unique<NCString>();
  for (int16_t u : units) s->Append(u);
  return s;
}

inline std::vector<int16_t> UnitsOf(const NCString& s) {
  std::vector<int16_t> units;
  for (int32_t i = 0; i < s.GetLength(); ++i) units.push_back(s.GetItemAt(i));
  return units;
}

// The 8-bit form, every unit's low byte, including low bytes that are 0.
inline std::string BytesOf(const NCString& s) {
  std::string bytes;
  for (int32_t i = 0; i < s.GetLength(); ++i) bytes += static_cast<char>(s.GetItemAt(i) & 0xFF);
  return bytes;
}

inline std::vector<std::string> TextsOf(const NCStrings* list) {
  std::vector<std::string> texts;
  if (!list) return texts;
  for (int32_t i = 0; i < list->GetCount(); ++i) texts.push_back(BytesOf(*list->GetItemAt(i)));
  return texts;
}

#endif  // NOTAVO_TESTS_TEXT_HELPERS_H
