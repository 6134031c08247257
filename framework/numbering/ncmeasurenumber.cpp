/*
 * Keeps the records that number runs of measures and turns a measure into the text shown for it.
 * An object carries two records, one per layout, and the running host version decides at each call
 * which one is in force. Loading, saving and enclosure access first pass through _SelectLayout,
 * which brings the base class's data block, the loaded size and the enclosure views into line with
 * that layout. Held flags remember which record may stand for a region. The field accessors choose
 * their offset by layout, and the display code builds on them: the collection finds the region,
 * which then forms the number.
 */
#include "ncmeasurenumber.h"

#include <cstring>
#include <memory>
#include <typeinfo>

#include "le.h"
#include "notavo_features.h"
#include "notavo_host.h"

// ---------------------------------------------------------------------------
// NCMeasureNumberRegion: layouts
// ---------------------------------------------------------------------------
bool NCMeasureNumberRegion::_IsCurrentLayout() {
  // The version is asked for anew on each call and nothing is cached here, so the answer can
  // differ between two calls on the same object.
  return HostHas(HostFeature::kCurrentRecordLayouts, RunningNotavoVersion);
}

NCMeasureNumberRegion::NCMeasureNumberRegion() {
  // Both records start zeroed and count as held, since neither stands for a
  // record of the host yet: the one in force is the data block at its full
  // size, and the other becomes it at its full size when the version
  // changes before the region is loaded.
  heldCurrent_ = heldEarlier_ = true;
  // With the block already set to the record in force, _SelectLayout sees no layout change and
  // only sets up the views.
  _SetDataBlock(_Rec());
  _SetLoadedSize(DataSizeLoad());
  _SelectLayout();
}

// Both flags are cleared before the one in force is set. After a load in one layout, the other
// layout's record may describe a different region, so it must not come back as held if the version
// changes.
void NCMeasureNumberRegion::_HoldOnly(bool held) {
  heldCurrent_ = heldEarlier_ = false;
  _Held() = held;
}

uint32_t NCMeasureNumberRegion::VellixVersion() { return _IsCurrentLayout() ? kCurrentVersion : kEarlierVersion; }

int32_t NCMeasureNumberRegion::DataSizeLoad() { return _IsCurrentLayout() ? kCurrentSize : kEarlierSize; }

// Hands out the member record of the layout in force as the data block; no memory is obtained
// here, so there is nothing to free.
uint8_t* NCMeasureNumberRegion::Allocate() {
  _SelectLayout();
  return _Rec();
}

void NCMeasureNumberRegion::_SelectLayout() {
  uint8_t* record = _Rec();
  if (GetDataBlock() != record) {
    // The host version changed since the record was last used: the record
    // of the other layout cannot stand for this one. This layout's member
    // counts as held only when it was loaded or set whole in this layout;
    // otherwise it is a zeroed record that must not be saved over the
    // host's region.
    _SetDataBlock(record);
    _SetLoadedSize(_Held() ? DataSizeLoad() : 0);
  }
  // The current layout has an enclosure for each of the four uses. The earlier one has a single
  // enclosure, so all four views get the same address and a change made through one shows in the
  // others.
  if (_IsCurrentLayout()) {
    startScore_._SetDescription(current_ + _Block(false, kBlockStartEnclosure));
    startParts_._SetDescription(current_ + _Block(true, kBlockStartEnclosure));
    multipleScore_._SetDescription(current_ + _Block(false, kBlockMultipleEnclosure));
    multipleParts_._SetDescription(current_ + _Block(true, kBlockMultipleEnclosure));
  } else {
    for (NCEnclosure* view : {&startScore_, &startParts_, &multipleScore_, &multipleParts_})
      view->_SetDescription(earlier_ + kOldEnclosure);
  }
}

// The layout is selected before the base class loads, so that the host's bytes land in the record
// that matches their size. A failed load leaves neither record held.
bool NCMeasureNumberRegion::Load(uint16_t item) {
  _SelectLayout();
  const bool loaded = __NCNoInciOther::Load(item);
  _HoldOnly(loaded);
  return loaded;
}

bool NCMeasureNumberRegion::LoadNext() {
  _SelectLayout();
  // The number is kept to tell two failures apart afterwards: unchanged with a record still loaded
  // means there was no next region, changed means the next one was reached but did not load.
  const uint16_t before = GetFirstID();
  const bool loaded = __NCNoInciOther::LoadNext();
  // No next region leaves the object as it was; a next one that failed to
  // load leaves it holding nothing.
  if (loaded || GetFirstID() != before || GetLoadedSize() <= 0) _HoldOnly(loaded);
  return loaded;
}

// Selecting first keeps block and size in the same layout. If the version changed since the last
// use and this layout's record is not held, the base class sees a loaded size of 0.
bool NCMeasureNumberRegion::Save() {
  _SelectLayout();
  return __NCNoInciOther::Save();
}

bool NCMeasureNumberRegion::SaveNew() {
  _SelectLayout();
  return __NCNoInciOther::SaveNew();
}

// Copies only the record of the layout in force; the other layout's record is not copied and stops
// counting as held. A source of another class gives its raw data block instead.
void NCMeasureNumberRegion::CloneMemoryFrom(__NCBaseData* source) {
  const int32_t size = DataSizeLoad();
  const NCMeasureNumberRegion* same = nullptr;
  if (source && typeid(*source) == typeid(*this))
    same = static_cast<const NCMeasureNumberRegion*>(source);
  else
    same = dynamic_cast<const NCMeasureNumberRegion*>(source);
  if (same) {
    // Copying a region onto itself is skipped because memcpy must not be given overlapping memory.
    if (same != this) std::memcpy(_Rec(), same->_Rec(), static_cast<size_t>(size));
  } else if (source && source->GetDataBlock() && source->GetLoadedSize() > 0) {
    // The shorter of the two sizes is taken, so the copy neither reads past the source nor writes
    // past this record; bytes beyond it keep their values.
    int32_t n = source->GetLoadedSize() < size ? source->GetLoadedSize() : size;
    std::memcpy(_Rec(), source->GetDataBlock(), static_cast<size_t>(n));
  }
  // A region's record of the layout in force counts as held in the copy
  // only when it did in the source: a record never loaded in this layout
  // stays one that cannot be saved.
  const bool held = !same || same->_HeldInForce();
  // Block, size and held flags are made to agree first, so _SelectLayout finds no layout change
  // and just refreshes the views.
  _SetDataBlock(_Rec());
  _SetLoadedSize(held ? size : 0);
  _HoldOnly(held);
  _SelectLayout();  // the views
}

// ---------------------------------------------------------------------------
// NCMeasureNumberRegion: fields
// ---------------------------------------------------------------------------
void NCMeasureNumberRegion::_SetFlag(int offset, uint16_t mask, bool state) {
  // The whole word is read, changed and written back, because other settings share it.
  uint16_t word = le::GetU16(_Rec(), offset);
  Set16BitFlag(&word, mask, state);
  le::Set16(_Rec(), offset, word);
}

bool NCMeasureNumberRegion::_GetFlag(int offset, uint16_t mask) const { return (le::GetU16(_Rec(), offset) & mask) != 0; }

int16_t NCMeasureNumberRegion::GetStartMeasure() const { return le::Get16(_Rec(), _At(kStartMeasure, kOldStartMeasure)); }
void NCMeasureNumberRegion::SetStartMeasure(int16_t measure) {
  le::Set16(_Rec(), _At(kStartMeasure, kOldStartMeasure), static_cast<uint16_t>(measure));
}

// The record stores the measure after the last one: a region ending at measure 8 holds 9. A zeroed
// record therefore runs from 0 to -1 and contains no measure.
int16_t NCMeasureNumberRegion::GetEndMeasure() const {
  return static_cast<int16_t>(le::Get16(_Rec(), _At(kEndMeasure, kOldEndMeasure)) - 1);
}
void NCMeasureNumberRegion::SetEndMeasure(int16_t measure) {
  le::Set16(_Rec(), _At(kEndMeasure, kOldEndMeasure), static_cast<uint16_t>(measure + 1));
}

// Stored one lower than shown: a region that starts at number 1 holds 0, which is also what a
// zeroed record gives.
int16_t NCMeasureNumberRegion::GetStartNumber() const {
  return static_cast<int16_t>(le::Get16(_Rec(), _At(kStartNumber, kOldStartNumber)) + 1);
}
void NCMeasureNumberRegion::SetStartNumber(int16_t number) {
  le::Set16(_Rec(), _At(kStartNumber, kOldStartNumber), static_cast<uint16_t>(number - 1));
}

int16_t NCMeasureNumberRegion::GetStartChar() const { return le::Get16(_Rec(), _At(kStartChar, kOldStartChar)); }
void NCMeasureNumberRegion::SetStartChar(int16_t character) {
  le::Set16(_Rec(), _At(kStartChar, kOldStartChar), static_cast<uint16_t>(character));
}

int16_t NCMeasureNumberRegion::GetBase() const { return le::Get16(_Rec(), _At(kBase, kOldBase)); }
void NCMeasureNumberRegion::SetBase(int16_t base) { le::Set16(_Rec(), _At(kBase, kOldBase), static_cast<uint16_t>(base)); }

int16_t NCMeasureNumberRegion::GetID() const { return le::Get16(_Rec(), _At(kID, kOldID)); }
void NCMeasureNumberRegion::SetID(int16_t id) { le::Set16(_Rec(), _At(kID, kOldID), static_cast<uint16_t>(id)); }

bool NCMeasureNumberRegion::GetCountFromOne() const { return _GetFlag(_At(kFlags, kOldFlags), kFlagCountFromOne); }
void NCMeasureNumberRegion::SetCountFromOne(bool state) { _SetFlag(_At(kFlags, kOldFlags), kFlagCountFromOne, state); }
void NCMeasureNumberRegion::SetNoZero(bool state) { _SetFlag(_At(kFlags, kOldFlags), kFlagNoZero, state); }
bool NCMeasureNumberRegion::GetDoubleUp() const { return _GetFlag(_At(kFlags, kOldFlags), kFlagDoubleUp); }
void NCMeasureNumberRegion::SetDoubleUp(bool state) { _SetFlag(_At(kFlags, kOldFlags), kFlagDoubleUp, state); }

// The earlier layout has no separate formatting for parts, so the answer there is always true and
// the setter does nothing.
bool NCMeasureNumberRegion::GetUseScoreInfoForParts() const {
  return !_IsCurrentLayout() || _GetFlag(kFlags, kFlagScoreInfoForParts);
}
void NCMeasureNumberRegion::SetUseScoreInfoForParts(bool state) {
  if (_IsCurrentLayout()) _SetFlag(kFlags, kFlagScoreInfoForParts, state);
}

// ---------------------------------------------------------------------------
// NCMeasureNumberRegion: formatting
// ---------------------------------------------------------------------------
void NCMeasureNumberRegion::_SetFont(int offset, const NCFontInfo* font) {
  // A font takes three consecutive 16-bit words: name number, size and effects. Null leaves the
  // stored font alone.
  if (!font) return;
  le::Set16(_Rec(), offset, static_cast<uint16_t>(font->GetNameByID()));
  le::Set16(_Rec(), offset + 2, static_cast<uint16_t>(font->GetSize()));
  le::Set16(_Rec(), offset + 4, font->GetEffects());
}

// In the earlier layout score and parts share one font, so parts makes no difference there.
void NCMeasureNumberRegion::SetStartFontInfo(const NCFontInfo* font, bool parts) {
  _SetFont(_At(_Block(parts, kBlockStartFont), kOldStartFont), font);
}

void NCMeasureNumberRegion::SetMultipleFontInfo(const NCFontInfo* font, bool parts) {
  if (_IsCurrentLayout()) _SetFont(_Block(parts, kBlockMultipleFont), font);
}

void NCMeasureNumberRegion::SetMultiMeasureFontInfo(const NCFontInfo* font, bool parts) {
  if (_IsCurrentLayout()) _SetFont(_Block(parts, kBlockMultiMeasureFont), font);
}

void NCMeasureNumberRegion::SetStartVerticalPosition(int16_t position, bool parts) {
  le::Set16(_Rec(), _At(_Block(parts, kBlockStartVertical), kOldVertical), static_cast<uint16_t>(position));
}

// The earlier layout has one vertical position for both this and the start position, so the later
// call wins.
void NCMeasureNumberRegion::SetMultipleVerticalPosition(int16_t position, bool parts) {
  le::Set16(_Rec(), _At(_Block(parts, kBlockMultipleVertical), kOldVertical), static_cast<uint16_t>(position));
}

// The current layout has a display word in each of the score and parts blocks. The earlier one
// keeps these bits in the word that also holds the counting flags, and ignores parts.
void NCMeasureNumberRegion::_SetDisplayFlag(bool parts, uint16_t currentMask, uint16_t earlierMask, bool state) {
  if (_IsCurrentLayout())
    _SetFlag(_Block(parts, kBlockDisplayFlags), currentMask, state);
  else
    _SetFlag(kOldFlags, earlierMask, state);
}

bool NCMeasureNumberRegion::_GetDisplayFlag(bool parts, uint16_t currentMask, uint16_t earlierMask) const {
  return _IsCurrentLayout() ? _GetFlag(_Block(parts, kBlockDisplayFlags), currentMask)
                            : _GetFlag(kOldFlags, earlierMask);
}

void NCMeasureNumberRegion::SetShowOnTopStaff(bool show, bool parts) {
  _SetDisplayFlag(parts, kDisplayTopStaff, kOldFlagTopStaff, show);
}
void NCMeasureNumberRegion::SetShowOnSystemStart(bool show, bool parts) {
  _SetDisplayFlag(parts, kDisplaySystemStart, kOldFlagSystemStart, show);
}
void NCMeasureNumberRegion::SetHideFirstNumber(bool hide, bool parts) {
  _SetDisplayFlag(parts, kDisplayHideFirst, kOldFlagHideFirst, hide);
}
bool NCMeasureNumberRegion::GetShowOnTopStaff(bool parts) const {
  return _GetDisplayFlag(parts, kDisplayTopStaff, kOldFlagTopStaff);
}
bool NCMeasureNumberRegion::GetShowOnBottomStaff(bool parts) const {
  return _GetDisplayFlag(parts, kDisplayBottomStaff, kOldFlagBottomStaff);
}

// The returned view is a member of this region: it must not be deleted and lasts only as long as
// the region does.
NCEnclosure* NCMeasureNumberRegion::GetStartEnclosure(bool parts) {
  _SelectLayout();
  return parts ? &startParts_ : &startScore_;
}

NCEnclosure* NCMeasureNumberRegion::GetMultipleEnclosure(bool parts) {
  _SelectLayout();
  return parts ? &multipleParts_ : &multipleScore_;
}

void NCMeasureNumberRegion::CloneFormattingFrom(const NCMeasureNumberRegion* source, bool score, bool parts) {
  if (!source || !_IsCurrentLayout()) return;
  // memmove allows source to be this region.
  if (score) std::memmove(current_, source->current_, kBlockSize);
  if (parts) {
    // When the source's parts follow its score settings, its own parts block is not in use, so the
    // score block is copied as the parts formatting.
    const uint8_t* from = source->GetUseScoreInfoForParts() ? source->current_ : source->current_ + kPartsBlock;
    std::memmove(current_ + kPartsBlock, from, kBlockSize);
  }
}

// ---------------------------------------------------------------------------
// NCMeasureNumberRegion: the displayed number
// ---------------------------------------------------------------------------
void NCMeasureNumberRegion::GetPrefix(NCString* string) const {
  if (string) string->_SetCharacters(reinterpret_cast<const char*>(_Rec() + _At(kPrefix, kOldPrefix)), kTextField);
}

void NCMeasureNumberRegion::GetSuffix(NCString* string) const {
  if (string) string->_SetCharacters(reinterpret_cast<const char*>(_Rec() + _At(kSuffix, kOldSuffix)), kTextField);
}

void NCMeasureNumberRegion::_SetText(int current, int earlier, const NCString* string) {
  if (!string) return;
  uint8_t* field = _Rec() + _At(current, earlier);
  const char* text = string->GetCString();
  size_t n = 0;
  while (n < static_cast<size_t>(kTextField) - 1 && text[n] != 0) ++n;
  // Clearing the whole field removes the tail of a longer earlier text and leaves a zero byte at
  // the end, since at most kTextField - 1 characters are copied.
  std::memset(field, 0, kTextField);
  std::memcpy(field, text, n);
}

void NCMeasureNumberRegion::SetPrefix(const NCString* string) { _SetText(kPrefix, kOldPrefix, string); }
void NCMeasureNumberRegion::SetSuffix(const NCString* string) { _SetText(kSuffix, kOldSuffix, string); }

// Styles other than digits leave the record untouched. Character 48 is '0', so base 10 yields '0'
// to '9'.
void NCMeasureNumberRegion::SetNumberingStyle(NUMBERINGSTYLE style) {
  if (style != NUMBERING_DIGITS) return;
  SetBase(10);
  SetStartChar(48);
  SetCountFromOne(true);
  SetNoZero(false);
  SetDoubleUp(false);
}

bool NCMeasureNumberRegion::ContainsMeasure(int16_t measure) const {
  return GetStartMeasure() <= measure && measure <= GetEndMeasure();
}

bool NCMeasureNumberRegion::GetDisplayedNumber(int16_t measure, NCString* string) const {
  if (!ContainsMeasure(measure)) return false;
  // A null string turns the call into a plain test of whether the measure is in the region.
  if (!string) return true;
  string->SetCString("");
  // Worked out in 32 bits so that the sum cannot overflow. With start measure 5 and start number
  // 1, measure 16 gives 12.
  int32_t value = static_cast<int32_t>(GetStartNumber()) + (static_cast<int32_t>(measure) - GetStartMeasure());
  // Without counting from one, the first number maps to the start character itself: number 1
  // becomes value 0, which is 'a' when the start character is 97.
  if (!GetCountFromOne()) value -= 1;
  const int32_t base = GetBase();
  const int32_t start = GetStartChar();
  if (base < 2) {
    // No characters can be made in a base below 2: division by 0, or a
    // positional run that never ends.
    string->SetInteger(value);
    return true;
  }
  if (GetDoubleUp()) {
    // The character repeats once more for each full pass through the base: value 27 in base 26
    // from 'a' gives two times 'b', "bb". A value of -base or lower gives no repeats and leaves
    // the string empty.
    int32_t repeats = value / base + 1;
    int16_t unit = static_cast<int16_t>(start + value % base);
    if (repeats > 0) {
      string->_ExpandStorageIfNecessary(repeats);
      for (int32_t i = 0; i < repeats; ++i) string->Append(unit);
    }
    return true;
  }
  // Positional: the lowest digit is made first and ends up last. A 32-bit
  // value has at most 32 digits in base 2.
  int16_t digits[32];
  int count = 0;
  // The body runs at least once, so value 0 still yields one character. Value 12 in base 10 makes
  // '2', then '1', and is appended in reverse as "12".
  do {
    digits[count++] = static_cast<int16_t>(start + value % base);
    value /= base;
  } while (value > 0 && count < 32);
  string->_ExpandStorageIfNecessary(count);
  while (count > 0) string->Append(digits[--count]);
  return true;
}

// Prefix, number and suffix joined; null when the measure is outside the region. The caller owns
// the string.
NCString* NCMeasureNumberRegion::CreateDisplayedString(int16_t measure) const {
  if (!ContainsMeasure(measure)) return nullptr;
  auto result = std::make_unique<NCString>();
  NCString part;
  GetPrefix(&part);
  result->Append(&part);
  // The result can be ignored, as the measure was already found to be in the region.
  GetDisplayedNumber(measure, &part);
  result->Append(&part);
  GetSuffix(&part);
  result->Append(&part);
  return result.release();
}

// ---------------------------------------------------------------------------
// NCMeasureNumberRegions
// ---------------------------------------------------------------------------
NCMeasureNumberRegion* NCMeasureNumberRegions::GetItemAt(int32_t index) const {
  __NCBase* element = __NCCollection::GetItemAt(index);
  // An element of exactly this class needs no dynamic_cast; the cast below accepts derived regions
  // and answers null for anything else, including an empty slot.
  if (element && typeid(*element) == typeid(NCMeasureNumberRegion)) return static_cast<NCMeasureNumberRegion*>(element);
  return dynamic_cast<NCMeasureNumberRegion*>(element);
}

int32_t NCMeasureNumberRegions::CalcMeasureNumber(int32_t measure, NCString* string) const {
  // A measure beyond 16 bits is in no region: its low 16 bits name another.
  if (measure >= -32768 && measure <= 32767) {
    const int16_t m = static_cast<int16_t>(measure);
    // Where regions overlap, the first in collection order supplies the number, and its index is
    // the result.
    for (int32_t index = 0; index < GetCount(); ++index) {
      const NCMeasureNumberRegion* region = GetItemAt(index);
      if (region && region->ContainsMeasure(m)) {
        region->GetDisplayedNumber(m, string);
        return index;
      }
    }
  }
  // Without a region the measure's own number is shown, and -1 tells the caller that none matched.
  if (string) string->SetInteger(measure);
  return -1;
}
