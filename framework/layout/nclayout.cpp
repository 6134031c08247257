/*
 * Reads and edits the fixed-size layout records of measures, pages, staff systems and freeze
 * systems, and derives heights, spans and ranges from them. Setters change flag words inside the
 * object, while the layout calculations load further records from the host as they go: a page
 * leads to its systems, a system to its staves and measures. Results depend on the host's current
 * layout, so the page calculation that looks for the last system updates that layout first.
 * Arithmetic is widened and then wrapped to the record's width, and walks over items are bounded,
 * so unusual record values neither overflow nor loop forever.
 */
#include "nclayout.h"

#include <cstring>
#include <typeinfo>

#include "notavo_features.h"
#include "notavo_host.h"

namespace {

// The 16-bit two's-complement negation of a 16-bit value, sign-extended:
// N(-32768) = -32768.
int32_t Negate16(int16_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(0u - static_cast<uint16_t>(v)));
}

// 32-bit sums and differences that wrap instead of overflowing.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Highest item number a record can have: loops that walk items end there.
constexpr int32_t kLastItem = 0xFFFF;

}  // namespace

// ---------------------------------------------------------------------------
// NCMeasure
// ---------------------------------------------------------------------------
NCMeasure::~NCMeasure() {
  delete firstOwned_;
  delete secondOwned_;
}

void NCMeasure::_AdoptFirst(__NCBase* object) {
  // Adopting the object already held must do nothing; otherwise the delete below would leave the
  // member pointing at freed memory. Adopting null simply releases the held object.
  if (object == firstOwned_) return;
  delete firstOwned_;
  firstOwned_ = object;
}

void NCMeasure::_AdoptSecond(__NCBase* object) {
  if (object == secondOwned_) return;
  delete secondOwned_;
  secondOwned_ = object;
}

// Reads the whole word, changes the masked bits and writes it back, so the other settings packed
// into the same word survive.
void NCMeasure::_SetWordFlag(int offset, uint16_t mask, bool set) {
  uint16_t word = _Word(offset);
  Set16BitFlag(&word, mask, set);
  le::Set16(_Record(), offset, word);
}

void NCMeasure::_SetNewFlag(uint16_t mask, bool set) { _SetWordFlag(kNewFlags, mask, set); }
void NCMeasure::_SetMeFlag(uint16_t mask, bool set) { _SetWordFlag(kMeasureFlags, mask, set); }
void NCMeasure::_SetAuxFlag(uint16_t mask, bool set) { _SetWordFlag(kAuxFlags, mask, set); }
bool NCMeasure::_GetNewFlag(uint16_t mask) const { return (_Word(kNewFlags) & mask) != 0; }

bool NCMeasure::_GetBarlineMask(BARLINE_STYLES style, uint16_t* fieldValue) {
  bool known = style >= BARLINE_STYLE0 && style <= BARLINE_STYLE6;
  // The enumeration value is itself the stored field value, before the shift into bits 4 to 7. The
  // output pointer may be null when only the validity matters.
  if (fieldValue) *fieldValue = known ? static_cast<uint16_t>(style) : 0;
  return known;
}

NCMeasure::BARLINE_STYLES NCMeasure::_ReadBarline(int offset) const {
  // Bits 4 to 7 hold the style: a word of 0x0853 gives field 5, the final barline.
  int field = (_Word(offset) & kBarlineField) >> 4;
  return field <= BARLINE_STYLE6 ? static_cast<BARLINE_STYLES>(field) : BARLINE_STYLE0;
}

void NCMeasure::_WriteBarline(int offset, BARLINE_STYLES style) {
  uint16_t field = 0;
  if (!_GetBarlineMask(style, &field)) return;
  // Only the four barline bits are replaced. With style 2, a word of 0x0853 becomes 0x0823, so in
  // the new flags word the page break bit 0x0800 is kept.
  uint16_t word = static_cast<uint16_t>((_Word(offset) & ~kBarlineField) | (field << 4));
  le::Set16(_Record(), offset, word);
}

NCMeasure::BARLINE_STYLES NCMeasure::GetBarline() const { return _ReadBarline(kMeasureFlags); }
void NCMeasure::SetBarline(BARLINE_STYLES style) { _WriteBarline(kMeasureFlags, style); }
NCMeasure::BARLINE_STYLES NCMeasure::GetLeftBarline() const { return _ReadBarline(kNewFlags); }
void NCMeasure::SetLeftBarline(BARLINE_STYLES style) { _WriteBarline(kNewFlags, style); }

NCMeasure::DISPLAY_STATES NCMeasure::_ReadDisplay(uint16_t auxMask, uint16_t meMask) const {
  // Each signature display is spread over two words, and the auxiliary bit wins if both bits are
  // set.
  if (_Word(kAuxFlags) & auxMask) return DISPLAYSTATE_2;
  if (_Word(kMeasureFlags) & meMask) return DISPLAYSTATE_1;
  return DISPLAYSTATE_0;
}

void NCMeasure::_WriteDisplay(DISPLAY_STATES state, uint16_t auxMask, uint16_t meMask) {
  // Each state writes both bits, so a stale bit from the previous state cannot remain and change
  // what _ReadDisplay answers. An unknown state touches neither word.
  switch (state) {
    case DISPLAYSTATE_0:
      _SetAuxFlag(auxMask, false);
      _SetMeFlag(meMask, false);
      break;
    case DISPLAYSTATE_1:
      _SetAuxFlag(auxMask, false);
      _SetMeFlag(meMask, true);
      break;
    case DISPLAYSTATE_2:
      _SetAuxFlag(auxMask, true);
      _SetMeFlag(meMask, false);
      break;
    default:
      break;
  }
}

NCMeasure::DISPLAY_STATES NCMeasure::GetKeySignatureDisplay() const { return _ReadDisplay(kAuxKeySig2, kMeKeySig1); }
void NCMeasure::SetKeySignatureDisplay(DISPLAY_STATES state) { _WriteDisplay(state, kAuxKeySig2, kMeKeySig1); }
NCMeasure::DISPLAY_STATES NCMeasure::GetTimeSignatureDisplay() const {
  return _ReadDisplay(kAuxTimeSig2, kMeTimeSig1);
}
void NCMeasure::SetTimeSignatureDisplay(DISPLAY_STATES state) { _WriteDisplay(state, kAuxTimeSig2, kMeTimeSig1); }

bool NCMeasure::GetShowFullNames() const {
  if (!HostHas(HostFeature::kShowFullNamesSetting, RunningNotavoVersion)) return false;
  return (_Word(kAuxFlags) & kAuxShowFullNames) != 0;
}

void NCMeasure::SetShowFullNames(bool show) {
  if (!HostHas(HostFeature::kShowFullNamesSetting, RunningNotavoVersion)) return;
  _SetAuxFlag(kAuxShowFullNames, show);
}

NCMeasure::POSITIONING_MODES NCMeasure::GetPositioningNotesMode() const {
  // The stored values do not follow the enumeration: 4 is mode 0 and 0 is mode 1. All other values
  // of the three-bit field read as mode 2, though the setter writes only 6 for it.
  switch (_Word(kAuxFlags) & kPositioningField) {
    case 4:
      return POSITIONING_MODE0;
    case 0:
      return POSITIONING_MODE1;
    default:
      return POSITIONING_MODE2;
  }
}

void NCMeasure::SetPositioningNotesMode(POSITIONING_MODES mode) {
  uint16_t field;
  switch (mode) {
    case POSITIONING_MODE0:
      field = 4;
      break;
    case POSITIONING_MODE1:
      field = 0;
      break;
    case POSITIONING_MODE2:
      field = 6;
      break;
    default:
      return;
  }
  le::Set16(_Record(), kAuxFlags, static_cast<uint16_t>((_Word(kAuxFlags) & ~kPositioningField) | field));
}

__NCBase* NCMeasure::CreateBeatChart(bool) { return nullptr; }

// ---------------------------------------------------------------------------
// NCMeasures
// ---------------------------------------------------------------------------
void NCMeasures::LoadRegion(const NCMusicRegion& region) {
  // The old content goes first, so the collection is left empty if no suitable working element can
  // be made.
  _FreeElements();
  _SetCount(0);
  __NCBaseData* element = CreateElement();
  auto* working = dynamic_cast<__NCNoInciOther*>(element);
  if (!working) {
    delete element;
    return;
  }
  // The working object must carry the collection's custom tag before its first load.
  working->SetCustomTag(GetCustomTag());
  // A counter wider than the measure numbers: a region ending at 32767 ends.
  const int32_t end = region.GetEndMeasure();
  for (int32_t m = region.GetStartMeasure(); m <= end; ++m) {
    // One working object is reloaded for each number and a clone is added for each success.
    // Missing measures leave no gap, so an index in the collection is not an offset from the start
    // measure.
    if (working->Load(static_cast<uint16_t>(m))) Add(working->CreateClone());
  }
  delete working;
}

NCMeasure* NCMeasures::GetItemAt(int32_t index) const {
  return dynamic_cast<NCMeasure*>(__NCCollection::GetItemAt(index));
}

// ---------------------------------------------------------------------------
// NCSystemStaves, NCFreezeSystem
// ---------------------------------------------------------------------------
NCSystemStaff* NCSystemStaves::GetItemAt(int32_t index) const {
  return dynamic_cast<NCSystemStaff*>(__NCCollection::GetItemAt(index));
}

NCFreezeSystem::NCFreezeSystem() {
  le::Set16(_Record(), kHostField, 1);
  _HoldRecord();
}

// ---------------------------------------------------------------------------
// NCStaffSystem
// ---------------------------------------------------------------------------
bool NCStaffSystem::IsOptimized() const {
  if (HostHas(HostFeature::kShowFullNamesSetting, RunningNotavoVersion)) return true;
  return (GetFlags() & kFlagOptimized) != 0;
}

NCSystemStaves* NCStaffSystem::CreateSystemStaves() {
  auto* staves = new NCSystemStaves;
  // Item 0 is the document-wide list, used when the system has no list of its own. The caller
  // deletes the collection.
  staves->LoadAllForItem(IsOptimized() ? GetItemNo() : 0);
  return staves;
}

int16_t NCStaffSystem::GetTopStaff() {
  NCSystemStaff staff;
  // Place 0 is the first staff of the list, so one record is enough and no collection is built.
  if (!staff.Load(IsOptimized() ? GetItemNo() : 0, 0)) return 0;
  return staff.GetStaff();
}

int32_t NCStaffSystem::CalcStavesSpan() {
  NCSystemStaves* staves = CreateSystemStaves();
  int32_t span = 0;
  if (staves->GetCount() > 0) {
    // The last staff in list order decides the span; distances are not compared. A last distance
    // of -1200 gives a span of 1200.
    if (NCSystemStaff* last = staves->GetItemAt(staves->GetCount() - 1))
      span = Wrap32(-static_cast<int64_t>(last->GetDistance()));
  }
  delete staves;
  return span;
}

int32_t NCStaffSystem::CalcHeight(bool scaled) {
  int32_t span = CalcStavesSpan();
  // Margins are negated before they are added, so a top margin of -48 adds 48 to the height.
  int32_t top = Negate16(GetTopMargin());
  int32_t bottom = Negate16(GetBottomMargin());
  if (scaled && (GetFlags() & kFlagScaled)) {
    // Only the span and bottom margin are scaled; the top margin is added unscaled. With span
    // 1200, margins -48 and -96, A 3840 and B 80, the factor is 307200 / 614400 = 0.5, giving 1296
    // * 0.5 + 48 = 696, against 1344 unscaled.
    long double scaledPart = static_cast<long double>(static_cast<int64_t>(span) + bottom) * GetScaleValueB() *
                             GetScaleValueA() / 614400.0L;
    // At most about 2^31 * 2^30 / 614400: within 64 bits, then wrapped to 32.
    return Wrap32(static_cast<int64_t>(Wrap32(static_cast<int64_t>(scaledPart))) + top);
  }
  return Wrap32(static_cast<int64_t>(span) + top + bottom);
}

bool NCStaffSystem::HasPageBreak() {
  NCMeasure measure;
  if (!measure.Load(static_cast<uint16_t>(GetFirstMeasure()))) return false;
  return measure._GetNewFlag(NCMeasure::kNewPageBreak);
}

bool NCStaffSystem::CalcRegion(NCMusicRegion& region) {
  if (!IsOptimized()) return false;
  if (GetFirstMeasure() == 0) return false;
  // The region's end measure is the stop measure less one, so a stop of 0 or below would give a
  // negative end.
  if (static_cast<int32_t>(GetStopMeasure()) - 1 < 0) return false;
  NCSystemStaves* staves = CreateSystemStaves();
  int32_t count = staves->GetCount();
  delete staves;
  if (count <= 0) return false;

  // The system's own staff list at both ends.
  const uint16_t list = GetItemNo();
  // A system with first measure 5, stop measure 9 and three staves gives measures 5 to 8 and
  // staves 1 to 3.
  EREGION record = eregion::MakeRegion(GetFirstMeasure(), GetStopMeasure() - 1, 1, count);
  // The staff numbers above are places in this system's list, so both list fields must name it
  // before the record is handed to the region.
  le::Set16(record.bytes, eregion::kStartInstList, list);
  le::Set16(record.bytes, eregion::kEndInstList, list);
  region.SetVellixRegion(&record);
  return true;
}

NCFreezeSystem* NCStaffSystem::CreateFreezeSystem(bool createWhenMissing) {
  const int16_t first = GetFirstMeasure();
  auto* freeze = new NCFreezeSystem;
  if (freeze->Load(static_cast<uint16_t>(first))) return freeze;
  delete freeze;
  if (!createWhenMissing || first <= 0) return nullptr;

  // A fresh object is built after the failed load, so the new record starts from the constructor's
  // values.
  freeze = new NCFreezeSystem;
  freeze->SetFirstID(static_cast<uint16_t>(first));
  freeze->SetSecondID(0);
  int32_t stop = GetStopMeasure();
  if (stop <= 0) {
    // One past the last measure that loads, counted wider than 16 bits so
    // the walk ends even when every measure number exists.
    NCMeasure measure;
    // If measures 5 to 8 load and 9 does not, a system starting at 5 gets stop measure 9. If the
    // first measure itself does not load, the stop equals the first.
    stop = first;
    while (stop <= kLastItem && measure.Load(static_cast<uint16_t>(stop))) ++stop;
  }
  freeze->SetStopMeasure(static_cast<int16_t>(stop));
  return freeze;
}

// ---------------------------------------------------------------------------
// NCStaffSystems
// ---------------------------------------------------------------------------
NCStaffSystem* NCStaffSystems::GetItemAt(int32_t index) const {
  // Null must be ruled out before typeid, which throws when applied to a dereferenced null pointer
  // of a polymorphic type.
  __NCBase* element = __NCCollection::GetItemAt(index);
  // The elements are the collection's own NCStaffSystem objects unless a
  // caller added something else: the exact type is checked first, cheaply.
  if (element && typeid(*element) == typeid(NCStaffSystem)) return static_cast<NCStaffSystem*>(element);
  // Reached for null, for classes derived from NCStaffSystem, and for unrelated types, which give
  // null.
  return dynamic_cast<NCStaffSystem*>(element);
}

void NCStaffSystems::UpdateFullLayout() { NX_UpdateLayout(1, 0, kCallbackVersion); }

bool NCStaffSystems::NeedUpdateLayout() const {
  // Looks only at the systems already loaded into the collection; an empty collection answers
  // false.
  for (int32_t i = 0; i < GetCount(); ++i) {
    NCStaffSystem* system = GetItemAt(i);
    if (system && system->GetFirstMeasure() == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// NCPage
// ---------------------------------------------------------------------------
bool NCPage::UpdateLayout(bool update) {
  uint16_t page = GetItemNo();
  NX_UpdateLayout(static_cast<int16_t>(page), update ? 1 : 0, kCallbackVersion);
  // The host may have changed this page's record during the update, so it is read again; otherwise
  // the getters would answer from the old layout.
  return Load(page);
}

int16_t NCPage::CalcLastSystem() {
  const int16_t first = GetFirstSystem();
  if (first <= 0) return first;
  UpdateLayout(false);

  // Counters are wider than 16 bits and stop at the highest item number, so
  // the walks end whatever the host holds; for every real document they see
  // the same pages and systems as 16-bit counters would.
  NCPage next;
  // The system before the next page's first one is the answer: if that page starts at system 7,
  // this one ends at 6. Pages without systems (-1) are passed over, and a first system of 0 ends
  // the search with 0.
  for (int32_t p = static_cast<int32_t>(GetItemNo()) + 1; p <= kLastItem && next.Load(static_cast<uint16_t>(p));
       ++p) {
    int16_t s = next.GetFirstSystem();
    if (s == 0) return 0;
    if (s != -1) return static_cast<int16_t>(s - 1);
  }
  NCStaffSystem system;
  // No later page has a system, so the systems are counted upwards until one fails to load. From
  // first system 4, with 5 and 6 loading and 7 failing, n ends at 7 and the answer is 6.
  int32_t n = static_cast<int32_t>(first) + 1;
  while (n <= kLastItem && system.Load(static_cast<uint16_t>(n))) ++n;
  return static_cast<int16_t>(n - 1);
}

int16_t NCPage::CalcFirstMeasure() {
  NCStaffSystem system;
  if (!system.Load(static_cast<uint16_t>(GetFirstSystem()))) return -1;
  return system.GetFirstMeasure();
}

int16_t NCPage::CalcLastMeasure() {
  // This call updates the layout and reloads the page, so the object's record may differ
  // afterwards.
  int16_t last = CalcLastSystem();
  NCStaffSystem system;
  if (!system.Load(static_cast<uint16_t>(last))) return -1;
  // The stop measure is one past the end: a stop of 9 gives last measure 8.
  return static_cast<int16_t>(system.GetStopMeasure() - 1);
}

int32_t NCPage::CalcInteriorHeight(bool scaled) {
  // The two margins have opposite signs: the top one counts downward as negative, the bottom one
  // as positive. Height 3168 with margins -144 and 144 leaves 2880.
  int32_t h = Wrap32(static_cast<int64_t>(GetPageHeight()) - Negate16(GetTopMargin()) - GetBottomMargin());
  int16_t percent = GetPercentage();
  // A page scaled by 0 percent has no scaled height: the unscaled one stands.
  if (scaled && (GetFlags() & kFlagScaled) && percent != 0) h = Wrap32(static_cast<int64_t>(h) * 100 / percent);
  return h;
}
