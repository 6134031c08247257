#include "nctext.h"

#include <cstring>
#include <memory>

#include "le.h"
#include "notavo_host.h"

// ---------------------------------------------------------------------------
// NCRawText
// ---------------------------------------------------------------------------
bool NCRawText::LoadFirst() {
  SetFirstID(0);
  return LoadNext();
}

bool NCRawText::Load(int16_t number) {
  SetFirstID(static_cast<uint16_t>(number));
  return LoadDataBlock();
}

bool NCRawText::SaveAs(int16_t number) {
  SetFirstID(static_cast<uint16_t>(number));
  return Save();
}

bool NCRawText::SaveNew() {
  if (_SaveSize() < 0) return false;
  SetFirstID(0xFFFF);
  return _CreateData();
}

void NCRawText::SetText(const NCString* text) {
  ClearData();
  const char* form = text ? text->GetCString() : "";
  int32_t n = static_cast<int32_t>(std::strlen(form)) + 1;
  uint8_t* block = _AllocateBuffer(n);
  std::memcpy(block, form, static_cast<size_t>(n));
  _SetLoadedSize(n);
}

NCString* NCRawText::CreateString() {
  auto text = std::make_unique<NCString>();
  const uint8_t* block = GetDataBlock();
  int32_t size = DataSizeSave();
  // The host's bytes end at the first zero byte or at the loaded size,
  // whichever comes first: a record without a terminator is read no further.
  if (block && size > 0) text->_SetCharacters(reinterpret_cast<const char*>(block), size);
  return text.release();
}

// ---------------------------------------------------------------------------
// NCTextBlock
// ---------------------------------------------------------------------------
NCTextBlock::NCTextBlock() {
  le::Set16(_Record(), kField8Offset, 100);
  le::Set16(_Record(), kFlagsOffset, 0x1A08);
  _HoldRecord();
}

int16_t NCTextBlock::GetRawTextNumber() const { return le::Get16(_Record(), kRawTextOffset); }
void NCTextBlock::SetRawTextNumber(int16_t number) {
  le::Set16(_Record(), kRawTextOffset, static_cast<uint16_t>(number));
}
uint16_t NCTextBlock::GetTextBlockFlags() const { return le::GetU16(_Record(), kFlagsOffset); }
void NCTextBlock::SetTextBlockFlags(uint16_t flags) { le::Set16(_Record(), kFlagsOffset, flags); }
uint16_t NCTextBlock::GetTextKind() const { return le::GetU16(_Record(), kTextKindOffset); }
void NCTextBlock::SetTextKind(uint16_t kind) { le::Set16(_Record(), kTextKindOffset, kind); }

NCString* NCTextBlock::CreateRawTextString() {
  // A block that failed to load still holds the raw text number of whatever
  // was in it before (0 in a new block): it names no text of its own.
  if (GetLoadedSize() <= 0) return new NCString;
  NCRawText raw;
  raw.Load(GetRawTextNumber());  // a raw text that fails to load gives an empty string
  return raw.CreateString();
}
