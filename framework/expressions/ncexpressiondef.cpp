#include "ncexpressiondef.h"

#include <cstring>
#include <memory>

#include "le.h"
#include "ncmeasurenumber.h"
#include "nctext.h"

namespace {
// Category record offsets and the definition offsets their values go to.
struct TakenOver {
  int category;
  int definition;
};
constexpr TakenOver kTakenOver[] = {{86, 14}, {88, 12}, {90, 16}, {92, 24}, {94, 32}, {96, 30}};

// The highest number a rehearsal mark of repeated letters is written for:
// the letter is written once more for every 26. A letter followed by a
// number is short for any number.
constexpr int32_t kHighestRepeatedLetterMark = 32767;
}  // namespace

NCTextExpressionDef::NCTextExpressionDef() { _AllocateMemory(kNewRecordSize); }

void NCTextExpressionDef::_AllocateMemory(int32_t size) {
  // The block held until now stays where it is: a caller may still read it.
  if (uint8_t* previous = _TakeBuffer()) setAside_.emplace_back(previous);
  _SetDataBlock(nullptr);
  if (size <= 0) return;
  _AllocateBuffer(size);
  _SetLoadedSize(size);
}

void NCTextExpressionDef::_ReleaseSetAside() { setAside_.clear(); }

void NCTextExpressionDef::Deallocate() {
  _FreeBuffer();
  _ReleaseSetAside();
}

uint8_t* NCTextExpressionDef::Allocate() {
  // The load protocol: blocks set aside earlier are released here.
  _ReleaseSetAside();
  _AllocateMemory(DataSizeLoad());
  return GetDataBlock();
}

bool NCTextExpressionDef::_Holds(int offset, int width) const {
  return GetDataBlock() != nullptr && GetLoadedSize() >= offset + width;
}

uint16_t NCTextExpressionDef::GetTextBlockNumber() const {
  return _Holds(kTextBlockOffset, 2) ? le::GetU16(GetDataBlock(), kTextBlockOffset) : 0;
}

int16_t NCTextExpressionDef::GetRehearsalMarkStyle() const {
  return _Holds(kRehearsalStyleOffset, 2) ? le::Get16(GetDataBlock(), kRehearsalStyleOffset) : 0;
}

void NCTextExpressionDef::SetRehearsalMarkStyle(int16_t style) {
  if (_Holds(kRehearsalStyleOffset, 2))
    le::Set16(GetDataBlock(), kRehearsalStyleOffset, static_cast<uint16_t>(style));
}

int16_t NCTextExpressionDef::GetCategoryNumber() const {
  return _Holds(kCategoryOffset, 2) ? static_cast<int16_t>(le::GetU16(GetDataBlock(), kCategoryOffset) & kCategoryMask)
                                    : 0;
}

NCString* NCTextExpressionDef::CreateTextString() {
  if (!_Holds(kTextBlockOffset, 2)) return new NCString;
  NCTextBlock block;
  // A text block that does not load names no raw text: its record still
  // holds whatever it held before, which is not this definition's.
  if (!block.Load(GetTextBlockNumber()) || block.GetLoadedSize() < NCTextBlock::kRawTextOffset + 2)
    return new NCString;
  NCRawText raw;
  raw.SetCustomTag(NCRawText::kExpressionTag);
  raw.Load(block.GetRawTextNumber());  // a raw text that does not load gives empty text
  return raw.CreateString();
}

bool NCTextExpressionDef::SaveNewTextBlock(const NCString* text) {
  // Checked before anything is made: a definition without the field would
  // leave a raw text and a text block behind that nothing names.
  if (!_Holds(kTextBlockOffset, 2)) return false;
  NCRawText raw;
  raw.SetCustomTag(NCRawText::kExpressionTag);
  raw.SetText(text);
  if (!raw.SaveNew()) return false;
  NCTextBlock block;
  block.SetTextKind(NCTextBlock::kExpressionTextKind);
  block.SetRawTextNumber(static_cast<int16_t>(raw.GetFirstID()));
  if (!block.SaveNew()) return false;
  le::Set16(GetDataBlock(), kTextBlockOffset, block.GetItemNo());
  return true;
}

bool NCTextExpressionDef::AssignToCategory(const NCCategoryDef* category) {
  if (!category || !_Holds(0, kDescriptionOffset) || !category->_HoldsAllValues()) return false;
  int16_t number = category->GetCategoryNumber();
  if (number <= 0) return false;
  uint8_t* block = GetDataBlock();
  uint16_t word = le::GetU16(block, kCategoryOffset);
  word = static_cast<uint16_t>((word & ~kCategoryMask) | (static_cast<uint16_t>(number) & kCategoryMask));
  le::Set16(block, kCategoryOffset, word);
  for (const TakenOver& t : kTakenOver)
    le::Set16(block, t.definition, static_cast<uint16_t>(category->_GetValue(t.category)));
  return true;
}

void NCTextExpressionDef::SetCategoryFontUse(bool) {}
void NCTextExpressionDef::SetCategoryPosUse(bool) {}

void NCTextExpressionDef::SetDescription(const NCString* text) {
  if (!_Holds(0, kDescriptionOffset)) return;
  uint8_t fields[kDescriptionOffset];
  std::memcpy(fields, GetDataBlock(), sizeof fields);
  NCString empty;
  const NCString* from = text ? text : &empty;
  const char* form = from->GetCString();
  const int32_t n = from->GetLength();
  // The 8-bit form ends early at a unit whose low byte is 0; the rest of the
  // n characters' room stays zero.
  size_t written = std::strlen(form);
  const size_t setAsideBefore = setAside_.size();
  _AllocateMemory(n + kNewRecordSize);
  uint8_t* block = GetDataBlock();
  std::memcpy(block, fields, sizeof fields);
  std::memcpy(block + kDescriptionOffset, form, written);
  // The old record is released: it was this operation's own.
  if (setAside_.size() > setAsideBefore) setAside_.pop_back();
}

void NCTextExpressionDef::GetDescription(NCString* destination) const {
  if (!destination) return;
  if (!_Holds(kDescriptionOffset, 1)) {
    destination->SetCString("");
    return;
  }
  destination->_SetCharacters(reinterpret_cast<const char*>(GetDataBlock()) + kDescriptionOffset,
                              GetLoadedSize() - kDescriptionOffset);
}

bool NCTextExpressionDef::MakeRehearsalMark(int32_t number, NCString* destination) {
  if (!destination) return false;
  // A record too short for the style reads as style 0.
  const int16_t style = GetRehearsalMarkStyle();
  switch (style) {
    case 1:
    case 2:
    case 3:
    case 4: {
      const bool capitals = style <= 2;
      const bool repeated = style == 1 || style == 3;
      if (number < 1 || (repeated && number > kHighestRepeatedLetterMark)) return false;
      const int32_t v = number - 1;
      const int32_t q = v / 26;
      const int32_t r = v - 26 * q;
      const int16_t unit = static_cast<int16_t>((capitals ? 'A' : 'a') + r);
      destination->SetCString("");
      if (repeated) {
        for (int32_t i = 0; i <= q; ++i) destination->Append(unit);
      } else {
        destination->Append(unit);
        if (v > 25) destination->AppendInteger(q);
      }
      return true;
    }
    case 5:
      destination->SetInteger(number);
      return true;
    case 6: {
      NCMeasureNumberRegions regions;
      regions.LoadAll();
      regions.CalcMeasureNumber(number, destination);
      return true;
    }
    default:
      return false;
  }
}
