/*
 * Keeps text as 16-bit units with an explicit length, converts it to and from 8-bit text and
 * decimal numbers, and reads the caret tags in it that carry font settings. The units have no
 * terminator, so length_ alone says where the text ends. Tag reading runs in layers:
 * CreateVellixStrings cuts out the tags, CreateVellixComponents splits one tag, and
 * CreateLastFontInfo applies the parts to an NCFontInfo. NCFontInfo::MakeVellixString writes tags
 * in the form that this path reads back.
 */
#include "ncstring.h"

#include <cstring>
#include <memory>
#include <new>

#include "notavo_host.h"

namespace {

// 8-bit characters become units as signed bytes: 0xE9 is 0xFFE9.
inline int16_t Widen(char c) { return static_cast<int16_t>(static_cast<signed char>(c)); }

constexpr int16_t kCaret = '^';
constexpr int16_t kClose = ')';
constexpr int kResourceBuffer = 500;

int32_t CountCharacters(const char* text) {
  if (!text) return 0;
  return static_cast<int32_t>(std::strlen(text));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The decimal digits of a value, with a "-" for negative values.
int FormatDecimal(int32_t value, char (&out)[12]) {
  // 64 bits let -2147483648 be negated. It is also the longest result: 11 characters and the
  // terminator fill the 12 bytes.
  int64_t v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  char digits[11];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  int k = 0;
  if (negative) out[k++] = '-';
  while (n > 0) out[k++] = digits[--n];
  out[k] = 0;
  return k;
}

}  // namespace

// Shared by all strings: a LoadResource call that names a module sets it, and later calls without
// a name read from the same module.
plat::HMODULE NCString::_ResInstance = nullptr;

NCString::~NCString() {
  delete[] units_;
  delete[] cstring_;
  units_ = nullptr;
  cstring_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

void NCString::_ExpandStorageIfNecessary(int32_t required) {
  // A need equal to the capacity grows too: 25 gives 30 units, and a later need of 30 gives 40.
  // The new block is allocated before the old one is freed, so a failed allocation leaves the
  // string as it was.
  if (required < capacity_) return;
  int64_t grown = 10 * ((static_cast<int64_t>(required) + 10) / 10);
  if (grown > INT32_MAX) throw std::bad_alloc();
  int16_t* units = new int16_t[static_cast<size_t>(grown)];
  if (units_) {
    if (length_ > 0) std::memcpy(units, units_, static_cast<size_t>(length_) * sizeof(int16_t));
    delete[] units_;
  }
  units_ = units;
  capacity_ = static_cast<int32_t>(grown);
}

int32_t NCString::_CLength() const {
  for (int32_t i = 0; i < length_; ++i)
    if (_LowByte(i) == 0) return i;
  return length_;
}

// Sets the length before the new units are written, so the caller has to fill all n units next. An
// empty text gives up the storage and leaves units_ null, so the length must be tested before
// units_ is read.
void NCString::_ReplaceWithRoomFor(int32_t n) {
  _ExpandStorageIfNecessary(n);
  if (n == 0) {
    delete[] units_;
    units_ = nullptr;
    capacity_ = 0;
  }
  length_ = n;
}

void NCString::_SetCharacters(const char* text, int32_t maxCount) {
  int32_t n = 0;
  if (text)
    while (n < maxCount && text[n] != 0) ++n;
  _ReplaceWithRoomFor(n);
  for (int32_t i = 0; i < n; ++i) units_[i] = Widen(text[i]);
}

void NCString::SetCString(const char* text) { _SetCharacters(text, CountCharacters(text)); }

void NCString::SetUnicodeString(const int16_t* text) {
  int32_t n = 0;
  if (text)
    while (text[n] != 0) ++n;
  _ReplaceWithRoomFor(n);
  if (n > 0) std::memcpy(units_, text, static_cast<size_t>(n) * sizeof(int16_t));
}

void NCString::GetUnicodeString(int16_t* destination) const {
  if (!destination) return;
  if (length_ > 0) std::memcpy(destination, units_, static_cast<size_t>(length_) * sizeof(int16_t));
  destination[length_] = 0;
}

const char* NCString::GetCString() const {
  // A pointer from an earlier call is dead after this, and later changes to the string do not show
  // in the one returned. cstring_ is cleared before the allocation so that a throw cannot leave it
  // pointing at freed memory, which the destructor would free again.
  delete[] cstring_;
  cstring_ = nullptr;
  char* form = new char[static_cast<size_t>(length_) + 1];
  for (int32_t i = 0; i < length_; ++i) form[i] = _LowByte(i);
  form[length_] = 0;
  cstring_ = form;
  return cstring_;
}

void NCString::SetString(const NCString* other) {
  if (!other || other == this) return;
  int32_t n = other->length_;
  _ExpandStorageIfNecessary(n);
  if (n > 0) std::memcpy(units_, other->units_, static_cast<size_t>(n) * sizeof(int16_t));
  length_ = n;
}

void NCString::Append(int16_t unit) {
  _ExpandStorageIfNecessary(length_ + 1);
  units_[length_++] = unit;
}

void NCString::Append(const NCString* other) {
  if (!other) return;
  int32_t n = other->length_;
  _ExpandStorageIfNecessary(length_ + n);
  // Read the other's units only now: when it is this string, growth has just
  // moved them.
  if (n > 0) std::memcpy(units_ + length_, other->units_, static_cast<size_t>(n) * sizeof(int16_t));
  length_ += n;
}

void NCString::Append(const char* text) {
  int32_t n = CountCharacters(text);
  _ExpandStorageIfNecessary(length_ + n);
  for (int32_t i = 0; i < n; ++i) units_[length_ + i] = Widen(text[i]);
  length_ += n;
}

void NCString::Insert(const char* text, int32_t position) {
  if (position < 0) position = 0;
  if (position > length_) position = length_;
  int32_t n = CountCharacters(text);
  NCString joined;
  joined._ExpandStorageIfNecessary(length_ + n);
  int32_t k = 0;
  for (int32_t i = 0; i < position; ++i) joined.units_[k++] = units_[i];
  for (int32_t i = 0; i < n; ++i) joined.units_[k++] = Widen(text[i]);
  for (int32_t i = position; i < length_; ++i) joined.units_[k++] = units_[i];
  joined.length_ = k;
  SetString(&joined);
}

int16_t NCString::GetItemAt(int32_t index) const {
  if (index < 0 || index >= length_) return 0;
  return units_[index];
}

bool NCString::IsCharacter(int32_t index, int16_t unit) const {
  return index >= 0 && index < length_ && units_[index] == unit;
}

bool NCString::IsCharacter(int32_t index, const char* set) const {
  if (index < 0 || index >= length_ || !set) return false;
  for (const char* c = set; *c; ++c)
    if (units_[index] == Widen(*c)) return true;
  return false;
}

bool NCString::IsEqual(const char* text) const {
  if (!text) return false;
  // Equality is judged on the 8-bit form: high bytes do not count, so the unit 0x0141 equals 'A',
  // and units after one whose low byte is 0 are ignored.
  int32_t n = _CLength();
  // A mismatch stops the comparison before text's terminator is passed.
  for (int32_t i = 0; i < n; ++i)
    if (text[i] != _LowByte(i)) return false;
  return text[n] == 0;
}

bool NCString::IsEqual(const NCString* other) const {
  if (!other) return false;
  if (other == this) return true;
  int32_t n = _CLength();
  if (other->_CLength() != n) return false;
  for (int32_t i = 0; i < n; ++i)
    if (_LowByte(i) != other->_LowByte(i)) return false;
  return true;
}

bool NCString::StartsWith(const char* prefix) const {
  if (!prefix) return false;
  int32_t n = CountCharacters(prefix);
  if (length_ < n) return false;
  // A unit whose low byte is 0 ends the 8-bit form, and so differs from any
  // character of the prefix.
  for (int32_t i = 0; i < n; ++i)
    if (_LowByte(i) != prefix[i]) return false;
  return true;
}

bool NCString::Contains(const NCString* other) const {
  if (!other) return false;
  int32_t m = other->length_;
  if (m > length_) return false;
  // Whole units are compared here, high bytes included, unlike in IsEqual. An empty other string
  // is found at start 0, even in an empty string.
  for (int32_t start = 0; start <= length_ - m; ++start) {
    int32_t k = 0;
    while (k < m && units_[start + k] == other->units_[k]) ++k;
    if (k == m) return true;
  }
  return false;
}

int32_t NCString::GetInteger(int32_t position) const {
  if (position < 0 || length_ < position) return 0;
  // The 8-bit text read starts at the position and runs to the first unit
  // whose low byte is 0 from there on.
  int32_t end = position;
  while (end < length_ && _LowByte(end) != 0) ++end;
  int32_t i = position;
  while (i < end && IsBlank(_LowByte(i))) ++i;
  bool negative = false;
  if (i < end && (_LowByte(i) == '+' || _LowByte(i) == '-')) {
    negative = _LowByte(i) == '-';
    ++i;
  }
  int64_t value = 0;
  while (i < end && _LowByte(i) >= '0' && _LowByte(i) <= '9') {
    // Once the value has passed 2147483648, further digits are skipped without being added, so the
    // 64-bit sum cannot overflow and the clamps below still see a value out of range: 99999999999
    // answers 2147483647.
    if (value <= static_cast<int64_t>(INT32_MAX) + 1) value = value * 10 + (_LowByte(i) - '0');
    ++i;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void NCString::SetInteger(int32_t value) {
  char digits[12];
  FormatDecimal(value, digits);
  SetCString(digits);
}

void NCString::AppendInteger(int32_t value) {
  char digits[12];
  FormatDecimal(value, digits);
  NCString number;
  number.SetCString(digits);
  Append(&number);
}

bool NCString::LoadResource(int32_t id, const char* moduleName) {
  // The handle is borrowed: GetModuleHandleA does not keep the module loaded, so it must stay
  // loaded while strings are read from it.
  if (moduleName) _ResInstance = plat::GetModuleHandleA(moduleName);
  char buffer[kResourceBuffer] = {};
  int n = plat::LoadStringA(_ResInstance, static_cast<plat::UINT>(id), buffer, kResourceBuffer);
  if (n > 0) {
    // Never beyond the characters reported, nor beyond the buffer less its
    // terminator, whatever the platform left in it.
    _SetCharacters(buffer, n < kResourceBuffer - 1 ? n : kResourceBuffer - 1);
    return true;
  }
  SetCString("Resource String Error");
  return false;
}

// ---------------------------------------------------------------------------
// Tagged text
// ---------------------------------------------------------------------------
bool NCString::TrimVellixTags() {
  // Compacts in place: j never passes i, so no unit is overwritten before it is read. "a^b(c)d^^e"
  // becomes "ad^e". A tag ends at its first closing parenthesis, and one that never closes
  // swallows the rest of the text.
  const int32_t n = length_;
  int32_t i = 0;
  int32_t j = 0;
  bool inTag = false;
  bool found = false;
  while (i < n) {
    int16_t unit = units_[i];
    if (inTag) {
      if (unit == kClose) inTag = false;
      ++i;
    } else if (unit == kCaret && i + 1 < n && units_[i + 1] == kCaret) {
      units_[j++] = kCaret;
      i += 2;
    } else if (unit == kCaret) {
      inTag = true;
      found = true;
      ++i;
    } else {
      units_[j++] = unit;
      ++i;
    }
  }
  length_ = j;
  return found;
}

bool NCString::TrimVellixFontTags() {
  const int32_t n = length_;
  NCString result;
  NCString tag;
  // Room for everything up front: neither can outgrow the text.
  result._ExpandStorageIfNecessary(n);
  tag._ExpandStorageIfNecessary(n);
  bool inTag = false;
  bool found = false;
  for (int32_t i = 0; i < n; ++i) {
    int16_t unit = units_[i];
    // A tag is gathered aside until it closes, since its name decides whether it is dropped or
    // copied: "x^size(12)^flat()y" becomes "x^flat()y".
    if (inTag) {
      tag.Append(unit);
      if (unit == kClose) {
        inTag = false;
        // "^font" covers "^fontMus", "^fontTxt" and "^fontNum".
        if (tag.StartsWith("^font") || tag.StartsWith("^Font") || tag.StartsWith("^nfx") ||
            tag.StartsWith("^size"))
          found = true;
        else
          result.Append(&tag);
      }
    } else if (unit == kCaret && i + 1 < n && units_[i + 1] == kCaret) {
      // The doubled caret is written back as one, so a second pass over the result would read it
      // as the start of a tag.
      result.Append(kCaret);
      ++i;
    } else if (unit == kCaret) {
      tag.length_ = 0;
      tag.Append(kCaret);
      inTag = true;
    } else {
      result.Append(unit);
    }
  }
  // A tag still open at the end is dropped.
  SetString(&result);
  return found;
}

NCStrings* NCString::CreateVellixStrings() const {
  // The caller owns the list, which is empty rather than null when there are no tags.
  // "a^size(12)b^x(" gives "^size(12)" and "^x(", the last one kept although it never closes.
  auto tags = std::make_unique<NCStrings>();
  NCString* current = nullptr;
  for (int32_t i = 0; i < length_; ++i) {
    int16_t unit = units_[i];
    if (current) {
      current->Append(unit);
      if (unit == kClose) current = nullptr;
    } else if (unit == kCaret && i + 1 < length_ && units_[i + 1] == kCaret) {
      ++i;
    } else if (unit == kCaret) {
      auto tag = std::make_unique<NCString>();
      tag->Append(kCaret);
      current = tag.get();
      tags->Add(tag.release());
    }
  }
  return tags.release();
}

NCStrings* NCString::CreateVellixComponents() const {
  if (length_ <= 1 || units_[0] != kCaret) return nullptr;
  auto components = std::make_unique<NCStrings>();
  NCString* current = nullptr;
  for (int32_t i = 1; i < length_; ++i) {
    int16_t unit = units_[i];
    // A separator just ends the current part; the next ordinary unit opens a new one. So
    // "^font(Abc,4096)" gives "font", "Abc" and "4096", while empty arguments vanish: "^x(,5)"
    // gives "x" and "5".
    if (unit == ',' || unit == '(' || unit == kClose) {
      current = nullptr;
      continue;
    }
    if (!current) {
      auto component = std::make_unique<NCString>();
      current = component.get();
      components->Add(component.release());
    }
    current->Append(unit);
  }
  return components.release();
}

NCFontInfo* NCString::CreateLastFontInfo() const {
  // Starts from the constructor's defaults and lets later tags overwrite earlier ones, so
  // "^size(12)^size(14)" ends with size 14 and a setting without a tag keeps its default. The
  // caller owns the result.
  auto font = std::make_unique<NCFontInfo>();
  std::unique_ptr<NCStrings> tags(CreateVellixStrings());
  for (int32_t k = 0; k < tags->GetCount(); ++k) {
    NCString* tag = tags->GetItemAt(k);
    if (!tag) continue;
    std::unique_ptr<NCStrings> components(tag->CreateVellixComponents());
    if (!components) continue;
    NCString* name = components->GetItemAt(0);
    if (!name) continue;
    NCString* argument = components->GetItemAt(1);
    if (name->IsEqual("fontMus") || name->IsEqual("fontTxt") || name->IsEqual("fontNum") ||
        name->IsEqual("font")) {
      if (!argument) continue;
      // An argument such as "Font12" carries a host font number: reading from position 4 skips the
      // letters and gives 12.
      if (argument->StartsWith("Font"))
        font->SetNameByID(static_cast<int16_t>(argument->GetInteger(4)));
      else
        font->SetName(argument->GetCString());
    } else if (name->IsEqual("nfx")) {
      if (argument) font->SetEffects(static_cast<uint16_t>(argument->GetInteger(0)));
    } else if (name->IsEqual("size")) {
      if (argument) font->SetSize(static_cast<int16_t>(argument->GetInteger(0)));
    }
  }
  return font.release();
}

// ---------------------------------------------------------------------------
// NCFontInfo
// ---------------------------------------------------------------------------
NCFontInfo::NCFontInfo() { SetName("Times New Roman"); }

void NCFontInfo::SetName(const char* name) {
  size_t n = 0;
  if (name)
    while (n < kNameBuffer - 1 && name[n] != 0) ++n;
  // memmove allows name to point into name_ itself. Longer names are cut to kNameBuffer - 1 bytes,
  // and null gives an empty name.
  if (n > 0) std::memmove(name_, name, n);
  name_[n] = 0;
}

void NCFontInfo::MakeVellixString(NCString* destination) const {
  if (!destination) return;
  // With the name Abc, size 12 and effects 0 this writes "^font(Abc,4096)^size(12)^nfx(0)" in
  // place of the old content. CreateLastFontInfo takes the name, size and effects back from it and
  // passes over the 4096.
  destination->SetCString("^font(");
  destination->Append(name_);
  destination->Append(",4096)");
  destination->Append("^size(");
  destination->AppendInteger(size_);
  destination->Append(")^nfx(");
  destination->AppendInteger(effects_);
  destination->Append(")");
}

// Answers the host's number for the stored name, not a name.
int16_t NCFontInfo::GetNameByID() const { return NX_FontNameToNum(name_, kFontCallbackVersion); }

void NCFontInfo::SetNameByID(int16_t font) {
  char buffer[kFontNameBuffer] = {};
  if (NX_FontNumToName(font, buffer, kFontCallbackVersion) != 0)
    SetName(buffer);  // reads at most 255 bytes: a name that fills the buffer is cut
  else
    SetName("Times New Roman");
}

bool NCFontInfo::IsIdenticalTo(const NCFontInfo* other) const {
  if (!other) return false;
  constexpr uint16_t kComparedEffects = 0x0001 | 0x0002 | 0x0004 | 0x0020 | 0x0040 | 0x0080;
  // The XOR leaves the bits that differ and the mask drops those outside the compared set, so
  // effects 0x0001 and 0x0009 count as the same.
  if (((effects_ ^ other->effects_) & kComparedEffects) != 0) return false;
  if (size_ != other->size_) return false;
  return std::strcmp(name_, other->name_) == 0;
}
