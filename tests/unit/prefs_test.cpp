// Preference records: the page format's margins and the multimeasure-rest
// preferences with their secondary option record.
#include <vector>

#include "doc_fixture.h"
#include "ncprefs.h"

namespace {

// The bytes spell "ot83" in ASCII, the value _OptionRecordTag(0x38, 0x33) has to return and the
// text the save-order test expects from TagText.
constexpr uint32_t kOptionTag = 0x6F743833u;

// Stores the main record and its option record in the simulated host, then reads the option record
// back from the store, so the tests compare what the host holds and not what the preference object
// reports.
class PrefsTest : public DocTest {
 protected:
  // The multimeasure-rest record (item 1) and its option record, whose flag
  // word is `flag` and whose other bytes are all distinct.
  void AddMultiMeasureRest(uint16_t flag) {
    // The bytes run from 0x80 to 0x97. Tests that loop call this once per case and count on Put
    // replacing the records of the round before.
    simhost::Bytes main(24);
    for (int i = 0; i < 24; ++i) main[i] = static_cast<uint8_t>(0x80 + i);
    Put(rec::kMultiMeasureRestTag, 1, main);
    doc().records.Put(kOptionTag, simhost::Ids{rec::kOptionRecordItem}, rec::EncodeOptionRecord(flag, OptionBytes()));
  }
  static simhost::Bytes OptionBytes() {
    simhost::Bytes b(12);
    for (int i = 0; i < 12; ++i) b[i] = static_cast<uint8_t>(0x20 + i);
    return b;
  }
  const simhost::Bytes& Option() {
    const simhost::Bytes* b = doc().records.Find(kOptionTag, simhost::Ids{rec::kOptionRecordItem});
    EXPECT_NE(b, nullptr);
    // Static because the function returns a reference. When the record is missing, the failure is
    // already noted and the caller still gets 12 zero bytes to compare instead of a null pointer.
    static const simhost::Bytes kNone(12);
    return b ? *b : kNone;
  }
  // Every option-record call names the record by -2, 0, 0, 0 and 12 bytes.
  void ExpectOptionCallsWellFormed() {
    for (const simhost::TraceEntry& e : host->trace) {
      // The trace also holds the calls for the main record, which have another tag and other
      // identifiers.
      if (e.tag != kOptionTag) continue;
      SCOPED_TRACE(e.callback);
      // 0xFFFE is -2 as a 16-bit identifier.
      EXPECT_EQ(e.ids, (simhost::Ids{0xFFFE, 0, 0, 0}));
      EXPECT_EQ(e.size, 12);
      EXPECT_EQ(e.version, kCallbackVersion);
    }
  }
};

TEST_F(PrefsTest, PageFormat_ReadsTheTwoLeftMarginsOfTheItemAsked) {
  AddPageFormats();
  NCPageFormatPrefs prefs;
  ASSERT_TRUE(prefs.Load(0));
  EXPECT_EQ(prefs.GetFirstSystemLeftMargin(), kFirstLeft);
  EXPECT_EQ(prefs.GetOtherSystemsLeftMargin(), kOtherLeft);
  ASSERT_TRUE(prefs.Load(1));
  EXPECT_EQ(prefs.GetFirstSystemLeftMargin(), kPartsFirstLeft);
  EXPECT_EQ(prefs.GetOtherSystemsLeftMargin(), kPartsOtherLeft);
  EXPECT_EQ(host->trace.back().tag, 0x70665046u);
  EXPECT_EQ(host->trace.back().size, 48);
  // A failed load also drops item 1, which the object held until now: the loaded size falls to 0
  // and Save has nothing to write.
  EXPECT_FALSE(prefs.Load(2));
  EXPECT_EQ(prefs.GetLoadedSize(), 0);
  EXPECT_FALSE(prefs.Save());
}

TEST_F(PrefsTest, PageFormat_SettersWriteTheirFieldsOnly) {
  AddPageFormats();
  NCPageFormatPrefs prefs;
  ASSERT_TRUE(prefs.Load(0));
  // A negative margin shows that the sign survives the trip through the record.
  prefs.SetFirstSystemLeftMargin(-300);
  prefs.SetOtherSystemsLeftMargin(7);
  ASSERT_TRUE(prefs.Save());
  rec::PageFormat saved = rec::DecodePageFormat(*Find(rec::kPageFormatTag, 0));
  EXPECT_EQ(saved.firstSystemLeft, -300);
  EXPECT_EQ(saved.otherSystemsLeft, 7);
  EXPECT_EQ(saved.raw[0], 0x11);
}

TEST_F(PrefsTest, LoadFirst_LoadsItem1OfEitherClass) {
  AddPageFormats();
  AddMultiMeasureRest(0);
  NCPageFormatPrefs page;
  EXPECT_TRUE(page.LoadFirst());
  EXPECT_EQ(page.GetFirstID(), 1);
  EXPECT_EQ(page.GetFirstSystemLeftMargin(), kPartsFirstLeft);
  NCMultiMeasureRestPrefs rests;
  EXPECT_TRUE(rests.LoadFirst());
  EXPECT_EQ(rests.GetFirstID(), 1);
  // Exactly one load per tag: LoadFirst goes straight to item 1 without trying item 0, although a
  // page format is stored there.
  EXPECT_EQ(ItemsLoaded(rec::kPageFormatTag), std::vector<int>{1});
  EXPECT_EQ(ItemsLoaded(rec::kMultiMeasureRestTag), std::vector<int>{1});
}

TEST_F(PrefsTest, Load_SetsTheItemAndKeepsTheSecondIdentifier) {
  AddPageFormats();
  doc().records.Put(rec::kPageFormatTag, simhost::Ids{1, 4}, rec::Encode(rec::PageFormat{}));
  NCPageFormatPrefs prefs;
  prefs.SetSecondID(4);
  EXPECT_TRUE(prefs.Load(1));
  EXPECT_EQ(host->trace.back().ids, (simhost::Ids{1, 4, 0, 0}));
  // The item is set even when the load fails: -1 goes out as 0xFFFF, and the second identifier is
  // still 4.
  EXPECT_FALSE(prefs.Load(-1));
  EXPECT_EQ(host->trace.back().ids, (simhost::Ids{0xFFFF, 4, 0, 0}));
}

TEST_F(PrefsTest, MultiMeasureRest_LoadReadsTheFlagFromTheOptionRecord) {
  struct {
    uint16_t word;
    // Any nonzero word counts as set, not just bit 0: 0x8000 has that bit clear and must still
    // read as true.
    bool flag;
  } cases[] = {{5, true}, {1, true}, {0x8000, true}, {0, false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.word);
    AddMultiMeasureRest(c.word);
    NCMultiMeasureRestPrefs prefs;
    // Starts from the opposite value, so the check passes only if Load really writes the flag.
    prefs.SetSecondaryOptionFlag(!c.flag);
    EXPECT_TRUE(prefs.Load(1));
    EXPECT_EQ(prefs.GetSecondaryOptionFlag(), c.flag);
  }
  // The trace is not cleared between rounds, so this one pass covers the loads of all four cases.
  ExpectOptionCallsWellFormed();
}

TEST_F(PrefsTest, MultiMeasureRest_SaveWritesOnlyTheFlagWordOfTheOptionRecord) {
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    AddMultiMeasureRest(5);
    NCMultiMeasureRestPrefs prefs;
    ASSERT_TRUE(prefs.Load(1));
    prefs.SetSecondaryOptionFlag(flag);
    // Drops the calls made by Load, so that the order below holds those of Save alone.
    host->ClearTrace();
    EXPECT_TRUE(prefs.Save());
    // The word starts as 5 and is rewritten whole: true stores 1, not 5, and false stores 0. The
    // other bytes must come back as they were.
    EXPECT_EQ(Option(), rec::EncodeOptionRecord(flag ? 1 : 0, OptionBytes()));
    ExpectOptionCallsWellFormed();
    // Main record saved first, then the option record read and written back.
    std::vector<std::pair<NotavoCallback, std::string>> order;
    for (const simhost::TraceEntry& e : host->trace) order.emplace_back(e.callback, simhost::TagText(e.tag));
    EXPECT_EQ(order, (std::vector<std::pair<NotavoCallback, std::string>>{{NotavoCallback::NX_SaveEData, "pfMM"},
                                                                          {NotavoCallback::NX_LoadEData, "ot83"},
                                                                          {NotavoCallback::NX_SaveEData, "ot83"}}));
  }
}

TEST_F(PrefsTest, MultiMeasureRest_LoadFailsWithoutTheOptionRecordButKeepsTheMainRecord) {
  AddMultiMeasureRest(1);
  doc().records.Erase(kOptionTag, simhost::Ids{rec::kOptionRecordItem});
  NCMultiMeasureRestPrefs prefs;
  prefs.SetSecondaryOptionFlag(true);
  EXPECT_FALSE(prefs.Load(1));
  // The main record is loaded before the option record is asked for, so its 24 bytes stay, and the
  // flag keeps the value set before the call.
  EXPECT_EQ(prefs.GetLoadedSize(), 24);
  EXPECT_TRUE(prefs.GetSecondaryOptionFlag());
  EXPECT_FALSE(prefs.Save());  // the main record is saved, the option record cannot be read
  // The main save is not undone when the option step fails, so a false result from Save can still
  // leave the main record written.
  EXPECT_EQ(SavesOf(rec::kMultiMeasureRestTag).size(), 1u);
  EXPECT_TRUE(SavesOf(kOptionTag).empty());
}

TEST_F(PrefsTest, MultiMeasureRest_FailedMainSaveSkipsTheOptionRecord) {
  AddMultiMeasureRest(0);
  NCMultiMeasureRestPrefs prefs;
  ASSERT_TRUE(prefs.Load(1));
  prefs.SetSecondaryOptionFlag(true);
  // Only writes of the main tag are refused; the option record could still be written if Save went
  // on to it.
  host->refuseWrites.insert(rec::kMultiMeasureRestTag);
  host->ClearTrace();
  EXPECT_FALSE(prefs.Save());
  // The single entry is the refused main save: the option record is not even read.
  ASSERT_EQ(host->trace.size(), 1u);
  EXPECT_EQ(Option(), rec::EncodeOptionRecord(0, OptionBytes()));
}

TEST_F(PrefsTest, MultiMeasureRest_NewObjectAndCloneCarryTheFlag) {
  NCMultiMeasureRestPrefs fresh;
  __NCBaseData* made = fresh.CreateObject();
  auto* created = dynamic_cast<NCMultiMeasureRestPrefs*>(made);
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(created->GetSecondaryOptionFlag());
  EXPECT_STREQ(created->ClassName(), "NCMultiMeasureRestPrefs");
  // CreateObject and CreateClone hand ownership to the caller.
  delete made;

  AddMultiMeasureRest(3);
  ASSERT_TRUE(fresh.Load(1));
  __NCBaseData* clone = fresh.CreateClone();
  auto* copy = dynamic_cast<NCMultiMeasureRestPrefs*>(clone);
  ASSERT_NE(copy, nullptr);
  // The flag comes from the option record and not from the 24 main bytes, so copying the data
  // block alone would lose it.
  EXPECT_TRUE(copy->GetSecondaryOptionFlag());
  EXPECT_EQ(copy->GetLoadedSize(), 24);
  EXPECT_EQ(0, std::memcmp(copy->GetDataBlock(), fresh.GetDataBlock(), 24));
  delete clone;
}

TEST_F(PrefsTest, OptionRecordTag_IsOtFollowedByTheTwoCharacters) {
  EXPECT_EQ(__NCPrefsBase::_OptionRecordTag(0x38, 0x33), 0x6F743833u);
  // Where char is signed, '\xFF' is -1. Unless it is cut to one byte before shifting, its sign
  // bits would overwrite the "ot" half and give 0xFFFFFF41.
  EXPECT_EQ(__NCPrefsBase::_OptionRecordTag('\xFF', 'A'), 0x6F74FF41u);
  doc().records.Put(0x6F744142u, simhost::Ids{0xFFFE}, simhost::Bytes(12, 9));
  NCPageFormatPrefs prefs;
  uint16_t buffer[6] = {};
  EXPECT_TRUE(prefs._LoadPrefsInci('A', 'B', buffer));
  // Offset 10 is the last word of the 12-byte buffer, so the load filled it to the end.
  EXPECT_EQ(le::GetU16(buffer, 10), 0x0909);
  EXPECT_FALSE(prefs._LoadPrefsInci('A', 'C', buffer));
  le::Set16(buffer, 0, 0x1234);
  EXPECT_TRUE(prefs._SavePrefsInci('A', 'B', buffer));
  // The low byte of 0x1234 is stored first.
  EXPECT_EQ((*doc().records.Find(0x6F744142u, simhost::Ids{0xFFFE}))[0], 0x34);
}

}  // namespace
