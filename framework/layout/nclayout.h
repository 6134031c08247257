// Page layout records: measures, pages, staff systems, system staves and
// freeze systems, and the collections of measures, staff systems and system
// staves.
//
// The host lays a document out as pages, each holding a run of staff systems,
// each system holding a run of measures and an ordered list of the staves it
// shows. Every class here keeps its record inside the object (fixed size) and
// exchanges it with the host byte for byte; the fields not named by an
// accessor are the host's and go back unchanged.
#ifndef NOTAVO_FRAMEWORK_NCLAYOUT_H
#define NOTAVO_FRAMEWORK_NCLAYOUT_H

#include <cstdint>

#include "ncbase.h"
#include "nccollection.h"
#include "ncregion.h"

class NCSystemStaves;
class NCFreezeSystem;

// ---------------------------------------------------------------------------
// Measures
// ---------------------------------------------------------------------------

// One measure (record "SOMS", 26 bytes, item = measure number from 1): its
// barlines, key and time signature display, note positioning, page break and
// the "Show Full Staff & Group Names" setting, kept as bits of three flag
// words. Load a measure before reading its settings; setters change only the
// object until Save.
class NCMeasure : public __NCFixedRecord<__NCNoInciOther, 26> {
 public:
  enum BARLINE_STYLES : int {
    BARLINE_STYLE0 = 0,
    BARLINE_STYLE1 = 1,
    BARLINE_STYLE2 = 2,
    BARLINE_STYLE3 = 3,
    BARLINE_STYLE4 = 4,
    BARLINE_FINAL = 5,  // the final barline
    BARLINE_STYLE6 = 6,
  };
  enum DISPLAY_STATES : int {
    DISPLAYSTATE_0 = 0,
    DISPLAYSTATE_1 = 1,
    DISPLAYSTATE_2 = 2,
  };
  enum POSITIONING_MODES : int {
    POSITIONING_MODE0 = 0,
    POSITIONING_MODE1 = 1,
    POSITIONING_MODE2 = 2,
  };

  static constexpr uint32_t kTag = 0x534F4D53u;  // "SOMS"
  // Flag words of the record.
  static constexpr int kAuxFlags = 8;       // positioning, signature state 2, full names
  static constexpr int kMeasureFlags = 10;  // right barline, signature state 1
  static constexpr int kNewFlags = 16;      // left barline, page break
  static constexpr uint16_t kBarlineField = 0x00F0;
  static constexpr uint16_t kPositioningField = 0x0007;
  static constexpr uint16_t kAuxTimeSig2 = 0x0010;
  static constexpr uint16_t kAuxKeySig2 = 0x0020;
  static constexpr uint16_t kAuxShowFullNames = 0x0800;
  static constexpr uint16_t kMeTimeSig1 = 0x0400;
  static constexpr uint16_t kMeKeySig1 = 0x0800;
  static constexpr uint16_t kMeExpression = 0x4000;  // an expression was created in the measure
  static constexpr uint16_t kNewPageBreak = 0x0800;

  NCMeasure() = default;
  const char* ClassName() const override { return "NCMeasure"; }
  uint32_t Tag() override { return kTag; }
  // A new measure: no owned objects, record not loaded.
  __NCBaseData* CreateObject() override { return new NCMeasure; }
  // Deletes the owned objects that are present.
  ~NCMeasure() override;

  // Right barline; stored fields 7 to 15 read as BARLINE_STYLE0.
  BARLINE_STYLES GetBarline() const;
  // Styles outside the enumeration leave the record unchanged.
  void SetBarline(BARLINE_STYLES style);
  BARLINE_STYLES GetLeftBarline() const;
  void SetLeftBarline(BARLINE_STYLES style);
  DISPLAY_STATES GetKeySignatureDisplay() const;
  void SetKeySignatureDisplay(DISPLAY_STATES state);
  DISPLAY_STATES GetTimeSignatureDisplay() const;
  void SetTimeSignatureDisplay(DISPLAY_STATES state);
  // The show-full-names setting exists on hosts with
  // HostFeature::kShowFullNamesSetting only: on others it reads false and
  // cannot be set.
  bool GetShowFullNames() const;
  void SetShowFullNames(bool show);
  POSITIONING_MODES GetPositioningNotesMode() const;
  void SetPositioningNotesMode(POSITIONING_MODES mode);
  // Beat charts are not made by this module: no object, whatever the argument.
  __NCBase* CreateBeatChart(bool create);

  // Flag primitives: set (true) or clear (false) the mask bits of one word.
  void _SetNewFlag(uint16_t mask, bool set);
  void _SetMeFlag(uint16_t mask, bool set);
  void _SetAuxFlag(uint16_t mask, bool set);
  // Whether any of the mask bits of the new flags word is set.
  bool _GetNewFlag(uint16_t mask) const;
  // For the barline setters: the stored field value of a style (styles 0 to
  // 6); false, and 0 stored, for any other value.
  static bool _GetBarlineMask(BARLINE_STYLES style, uint16_t* fieldValue);

  // The two optional objects a measure owns (none in a new measure or a
  // clone). Adopting one deletes the object held before.
  __NCBase* _GetFirstOwned() const { return firstOwned_; }
  __NCBase* _GetSecondOwned() const { return secondOwned_; }
  void _AdoptFirst(__NCBase* object);
  void _AdoptSecond(__NCBase* object);

 private:
  uint16_t _Word(int offset) const { return le::GetU16(_Record(), offset); }
  void _SetWordFlag(int offset, uint16_t mask, bool set);
  BARLINE_STYLES _ReadBarline(int offset) const;
  void _WriteBarline(int offset, BARLINE_STYLES style);
  DISPLAY_STATES _ReadDisplay(uint16_t auxMask, uint16_t meMask) const;
  void _WriteDisplay(DISPLAY_STATES state, uint16_t auxMask, uint16_t meMask);

  __NCBase* firstOwned_ = nullptr;
  __NCBase* secondOwned_ = nullptr;
};

// The measures of a region, one clone per measure that exists, in measure order.
class NCMeasures : public __NCCollectionData {
 public:
  const char* ClassName() const override { return "NCMeasures"; }
  __NCBaseData* CreateElement() override { return new NCMeasure; }
  // Replaces the content with the measures from the region's start to its end
  // measure that load (only measure 0 is tried for an empty region).
  void LoadRegion(const NCMusicRegion& region);
  NCMeasure* GetItemAt(int32_t index) const;
};

// ---------------------------------------------------------------------------
// Staff systems and their staves
// ---------------------------------------------------------------------------

// One staff of a staff system's list (record "SOIu", 24 bytes; item = the
// system's number, or 0 for the document-wide list; inci = place in the list).
class NCSystemStaff : public __NCFixedRecord<__NCInciOther, 24> {
 public:
  static constexpr uint32_t kTag = 0x534F4975u;  // "SOIu"
  // Fields of the record.
  static constexpr int kStaff = 0;     // int16: instrument number
  static constexpr int kDistance = 8;  // int32: from the top of the system, downward negative

  const char* ClassName() const override { return "NCSystemStaff"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCSystemStaff; }
  // System staves are loaded per item (NCSystemStaves), never walked.
  bool LoadFirst() override { return false; }

  // The staff's instrument number.
  int16_t GetStaff() const { return le::Get<int16_t>(_Record(), kStaff); }
  void SetStaff(int16_t staff) { le::Set<int16_t>(_Record(), kStaff, staff); }
  // Distance of the staff from the top of the system; downward is negative.
  int32_t GetDistance() const { return le::Get<int32_t>(_Record(), kDistance); }
  void SetDistance(int32_t distance) { le::Set<int32_t>(_Record(), kDistance, distance); }
};

// The staves of one instrument list, in list order (LoadAllForItem).
class NCSystemStaves : public __NCCollectionInciOther {
 public:
  const char* ClassName() const override { return "NCSystemStaves"; }
  __NCBaseData* CreateElement() override { return new NCSystemStaff; }
  NCSystemStaff* GetItemAt(int32_t index) const;
};

// The frozen layout of a staff system (record "otFM", 12 bytes, item = the
// first measure of its system). A new object holds a record of its own: all
// zero but the host's field at offset 2, which is 1.
class NCFreezeSystem : public __NCFixedRecord<__NCNoInciOther, 12> {
 public:
  static constexpr uint32_t kTag = 0x6F74464Du;  // "otFM"
  // Fields of the record.
  static constexpr int kStopMeasure = 0;  // int16
  static constexpr int kHostField = 2;    // uint16: the host's; 1 in a new object

  NCFreezeSystem();
  const char* ClassName() const override { return "NCFreezeSystem"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCFreezeSystem; }
  // Freeze systems are named by their system's first measure, never walked.
  bool LoadFirst() override { return false; }

  // One past the last measure of the frozen system.
  int16_t GetStopMeasure() const { return le::Get<int16_t>(_Record(), kStopMeasure); }
  void SetStopMeasure(int16_t measure) { le::Set<int16_t>(_Record(), kStopMeasure, measure); }
};

// One staff system (record "SOSS", 28 bytes, item = system number from 1):
// its margins, its run of measures (first measure, stop measure one past the
// last), scaling and whether it has its own staff list (optimised).
class NCStaffSystem : public __NCFixedRecord<__NCNoInciOther, 28> {
 public:
  static constexpr uint32_t kTag = 0x534F5353u;  // "SOSS"
  // Fields of the record.
  static constexpr int kTopMargin = 0;      // int16
  static constexpr int kLeftMargin = 2;     // int16: the margin the indent commands set
  static constexpr int kBottomMargin = 6;   // int16
  static constexpr int kFirstMeasure = 8;   // int16: 0 while not laid out
  static constexpr int kFlags = 10;         // uint16: kFlagScaled, kFlagOptimized
  static constexpr int kStopMeasure = 12;   // int16: one past the last measure
  static constexpr int kScaleValueA = 18;   // int16: scale A * B / 614400
  static constexpr int kScaleValueB = 22;   // int16
  static constexpr uint16_t kFlagScaled = 0x0002;
  static constexpr uint16_t kFlagOptimized = 0x4000;

  const char* ClassName() const override { return "NCStaffSystem"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCStaffSystem; }

  int16_t GetTopMargin() const { return le::Get<int16_t>(_Record(), kTopMargin); }
  // The margin the indent commands set.
  int16_t GetLeftMargin() const { return le::Get<int16_t>(_Record(), kLeftMargin); }
  void SetLeftMargin(int16_t margin) { le::Set<int16_t>(_Record(), kLeftMargin, margin); }
  int16_t GetBottomMargin() const { return le::Get<int16_t>(_Record(), kBottomMargin); }
  // 0 while the host has not laid the system out.
  int16_t GetFirstMeasure() const { return le::Get<int16_t>(_Record(), kFirstMeasure); }
  uint16_t GetFlags() const { return le::Get<uint16_t>(_Record(), kFlags); }
  // One past the system's last measure.
  int16_t GetStopMeasure() const { return le::Get<int16_t>(_Record(), kStopMeasure); }
  int16_t GetScaleValueA() const { return le::Get<int16_t>(_Record(), kScaleValueA); }
  int16_t GetScaleValueB() const { return le::Get<int16_t>(_Record(), kScaleValueB); }

  // Whether the system has its own staff list: always on hosts with
  // HostFeature::kShowFullNamesSetting, else system flag 0x4000.
  bool IsOptimized() const;
  // The system's staves (its own list when optimised, else the document's),
  // owned by the caller.
  NCSystemStaves* CreateSystemStaves();
  // Instrument number of the first staff of the system's list; 0 if none.
  int16_t GetTopStaff();
  // Vertical span of the staves: the negated distance of the last staff; 0
  // without staves.
  int32_t CalcStavesSpan();
  // Height from the staves' span and the top and bottom margins; scaled by
  // the system's scale when asked and the system is scaled.
  int32_t CalcHeight(bool scaled);
  // Whether the system's first measure starts a new page; false when that
  // measure does not load.
  bool HasPageBreak();
  // Fills the region with the system's measures and all staves of its own
  // list. False, region untouched, for a system that is not optimised, not
  // laid out, or has no staves.
  bool CalcRegion(NCMusicRegion& region);
  // The system's freeze record, owned by the caller: the host's when it has
  // one; else, when asked to create it, a new one (not stored with the host)
  // whose stop measure is the system's, or one past the last measure that
  // loads from the system's first on. None otherwise.
  NCFreezeSystem* CreateFreezeSystem(bool createWhenMissing);
};

// Every staff system of the document, in host order (LoadAll).
// LoadAll starts at system 1: with system 1 gone it finds none (NCStaffSystem::Load(0), then LoadNext, finds them).
class NCStaffSystems : public __NCCollectionData {
 public:
  const char* ClassName() const override { return "NCStaffSystems"; }
  __NCBaseData* CreateElement() override { return new NCStaffSystem; }
  NCStaffSystem* GetItemAt(int32_t index) const;
  // LoadAll doubles the array past 100 systems, so that loading the systems
  // of a long score takes linear time.
  NCStaffSystems() { _DoubleWhenLoadingFrom(100); }
  // Asks the host to lay the whole document out again (from page 1). Loaded
  // systems are stale afterwards: load them again.
  void UpdateFullLayout();
  // Whether some staff system is not laid out yet (first measure 0).
  bool NeedUpdateLayout() const;
};

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

// One page (record "SOPS", 22 bytes, item = page number from 1): its height,
// margins, scale and first staff system.
class NCPage : public __NCFixedRecord<__NCNoInciOther, 22> {
 public:
  static constexpr uint32_t kTag = 0x534F5053u;  // "SOPS"
  // Fields of the record.
  static constexpr int kPageHeight = 0;     // int32
  static constexpr int kFirstSystem = 8;    // int16: -1 on a page without systems
  static constexpr int kFlags = 10;         // uint16: kFlagScaled
  static constexpr int kTopMargin = 12;     // int16
  static constexpr int kBottomMargin = 16;  // int16
  static constexpr int kPercentage = 20;    // int16: scale in percent
  static constexpr uint16_t kFlagScaled = 0x0002;

  const char* ClassName() const override { return "NCPage"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new NCPage; }

  int32_t GetPageHeight() const { return le::Get<int32_t>(_Record(), kPageHeight); }
  // Number of the page's first staff system; -1 on a page without systems.
  int16_t GetFirstSystem() const { return le::Get<int16_t>(_Record(), kFirstSystem); }
  uint16_t GetFlags() const { return le::Get<uint16_t>(_Record(), kFlags); }
  int16_t GetTopMargin() const { return le::Get<int16_t>(_Record(), kTopMargin); }
  int16_t GetBottomMargin() const { return le::Get<int16_t>(_Record(), kBottomMargin); }
  // Scale of the page, in percent.
  int16_t GetPercentage() const { return le::Get<int16_t>(_Record(), kPercentage); }

  // Asks the host to bring its layout up to date from this page, then loads
  // this page again; the result of that load.
  bool UpdateLayout(bool update);
  // Number of the page's last staff system (a layout update comes first). A
  // first system of 0 or below is answered as it is.
  int16_t CalcLastSystem();
  // First measure of the page's first system; -1 when it does not load.
  int16_t CalcFirstMeasure();
  // Last measure of the page's last system; -1 when it does not load.
  int16_t CalcLastMeasure();
  // Height inside the margins; scaled by the page percentage when asked and
  // the page is scaled (a percentage of 0 gives the unscaled height).
  int32_t CalcInteriorHeight(bool scaled);
};

#endif  // NOTAVO_FRAMEWORK_NCLAYOUT_H
