// Measures: the settings read from and written to the three flag words of the
// host's measure record, and the measures of a region.
#include <vector>

#include "doc_fixture.h"
#include "nclayout.h"

namespace {

// Most tests here change a measure through its methods and then check the record held by the host,
// not just the object. A value that a getter reports but a save loses would therefore still fail.
class MeasureTest : public DocTest {
 protected:
  // A measure record in the host with the three flag words given, loaded.
  void LoadWith(uint16_t aux, uint16_t me, uint16_t nw) {
    rec::Measure r;
    r.auxFlags = aux;
    r.measureFlags = me;
    r.newFlags = nw;
    // Five raw bytes get distinct values, 0x40 plus their position, so that a save which disturbs
    // bytes outside the flag words can be seen. Byte 25, the last of the 26, becomes 0x59.
    for (int i : {0, 7, 12, 20, 25}) r.raw[i] = static_cast<uint8_t>(0x40 + i);
    PutMeasure(3, r);
    // A failed ASSERT returns from this helper only, not from the test that called it, so the test
    // would go on with an unloaded measure.
    ASSERT_TRUE(measure.Load(3));
  }
  // Saves the measure and reads the host's record back.
  rec::Measure Saved() {
    // ASSERT macros need a function returning void, so this one uses EXPECT and still returns the
    // host's record if the save failed.
    EXPECT_TRUE(measure.Save());
    return GetMeasure(3);
  }
  NCMeasure measure;
};

using M = NCMeasure;

// ---------------------------------------------------------------------------
// Barlines
// ---------------------------------------------------------------------------
TEST_F(MeasureTest, SetBarline_FinalOnAFullWordGivesFF5F) {
  // Every bit of the measure word starts set, so the setter has to clear bits 4 to 7 before it
  // stores the style. 0xFFFF becomes 0xFF0F, and style 5 shifted left by 4 adds 0x50, giving
  // 0xFF5F. Storing without clearing would leave 0xFFFF.
  LoadWith(0x1234, 0xFFFF, 0xABCD);
  measure.SetBarline(M::BARLINE_FINAL);
  EXPECT_EQ(measure.GetBarline(), M::BARLINE_FINAL);
  rec::Measure saved = Saved();
  EXPECT_EQ(saved.measureFlags, 0xFF5F);
  EXPECT_EQ(saved.auxFlags, 0x1234);
  EXPECT_EQ(saved.newFlags, 0xABCD);
  EXPECT_EQ(saved.raw[0], 0x40);
  EXPECT_EQ(saved.raw[25], 0x40 + 25);
}

TEST_F(MeasureTest, Barlines_ReadStoredFieldsUpTo6AndAnyOtherAsStyle0) {
  for (int field = 0; field < 16; ++field) {
    SCOPED_TRACE(field);
    // The field sits in bits 4 to 7 with set bits on the outside, and the other word gets the
    // complement, so that reading the wrong word shows. Field 2 gives 0xF02F here and 0x0FD0
    // there, whose field is 13 and would read as style 0.
    uint16_t word = static_cast<uint16_t>(0xF00F | (field << 4));
    LoadWith(0, word, static_cast<uint16_t>(~word));
    int expected = field <= 6 ? field : 0;
    EXPECT_EQ(measure.GetBarline(), expected);
    LoadWith(0, static_cast<uint16_t>(~word), word);
    EXPECT_EQ(measure.GetLeftBarline(), expected);
  }
}

TEST_F(MeasureTest, Barlines_SettersTouchOnlyTheirOwnField) {
  // Both barlines use bits 4 to 7, the right one in the measure word and the left one in the new
  // word. A style outside 0 to 6 must leave the word as it was, not store zero: 7 keeps 0xFFFF,
  // and 16, which shifted by 4 would reach bit 8, keeps 0x0000.
  struct {
    bool left;
    int style;
    uint16_t measureFlags, newFlags;  // after, from 0xFFFF and 0x0000
  } cases[] = {
      {false, 0, 0xFF0F, 0x0000}, {false, 6, 0xFF6F, 0x0000}, {false, 7, 0xFFFF, 0x0000},
      {false, -1, 0xFFFF, 0x0000}, {true, 5, 0xFFFF, 0x0050}, {true, 16, 0xFFFF, 0x0000},
      {true, -1, 0xFFFF, 0x0000},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << (c.left ? "left " : "right ") << c.style);
    LoadWith(0x0000, 0xFFFF, 0x0000);
    if (c.left)
      measure.SetLeftBarline(static_cast<M::BARLINE_STYLES>(c.style));
    else
      measure.SetBarline(static_cast<M::BARLINE_STYLES>(c.style));
    rec::Measure saved = Saved();
    EXPECT_EQ(saved.measureFlags, c.measureFlags);
    EXPECT_EQ(saved.newFlags, c.newFlags);
    EXPECT_EQ(saved.auxFlags, 0);
  }
}

TEST(MeasureBarlineMask, StoresTheStyleForKnownStylesAndZeroOtherwise) {
  for (int style = -2; style <= 8; ++style) {
    SCOPED_TRACE(style);
    // The start value is neither zero nor a known style, so the check below proves that the field
    // is written even when the function returns false. The style comes back unshifted: 5 gives 5,
    // not 0x50.
    uint16_t field = 0xEEEE;
    bool known = NCMeasure::_GetBarlineMask(static_cast<NCMeasure::BARLINE_STYLES>(style), &field);
    EXPECT_EQ(known, style >= 0 && style <= 6);
    EXPECT_EQ(field, known ? style : 0);
  }
}

// ---------------------------------------------------------------------------
// Key and time signature display
// ---------------------------------------------------------------------------
struct DisplayWords {
  const char* name;
  // Chooses between the key signature and the time signature methods in Get and Set.
  bool key;
  // The bits of this signature in the auxiliary word and in the measure word.
  uint16_t auxMask, meMask;
};

// googletest finds this function by argument-dependent lookup and uses it to print the parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const DisplayWords& w, std::ostream* os) { *os << w.name; }

// Runs the same tests for both signatures. They differ only in the methods called and the masks
// expected, and both of these come from the parameter.
class MeasureDisplayTest : public MeasureTest, public ::testing::WithParamInterface<DisplayWords> {
 protected:
  M::DISPLAY_STATES Get() {
    return GetParam().key ? measure.GetKeySignatureDisplay() : measure.GetTimeSignatureDisplay();
  }
  void Set(int state) {
    // The cast lets the tests pass numbers that are no display state, such as 3 and -1.
    auto s = static_cast<M::DISPLAY_STATES>(state);
    GetParam().key ? measure.SetKeySignatureDisplay(s) : measure.SetTimeSignatureDisplay(s);
  }
};

TEST_P(MeasureDisplayTest, ReadsStateFromTheTwoBits) {
  const DisplayWords& w = GetParam();
  // The auxiliary bit wins: once it is set the state is 2, whatever the measure bit holds. The
  // measure bit alone gives 1.
  struct {
    bool aux, me;
    int state;
  } cases[] = {{false, false, 0}, {false, true, 1}, {true, false, 2}, {true, true, 2}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.aux << c.me);
    // The other signature's bits set, so that reading the wrong bits shows.
    uint16_t otherAux = static_cast<uint16_t>(0x0030 & ~w.auxMask), otherMe = static_cast<uint16_t>(0x0C00 & ~w.meMask);
    LoadWith(static_cast<uint16_t>(otherAux | (c.aux ? w.auxMask : 0)),
             static_cast<uint16_t>(otherMe | (c.me ? w.meMask : 0)), 0);
    EXPECT_EQ(Get(), c.state);
  }
}

TEST_P(MeasureDisplayTest, SetterWritesBothBitsAndNothingElse) {
  const DisplayWords& w = GetParam();
  // Two calls in a row show that the second one also clears what the first one set: 1 then 2
  // leaves only the auxiliary bit, and 2 then 0 leaves neither. States 3 and -1 are ignored, so
  // the result of the first call stays.
  struct {
    int first, second;
    bool aux, me;  // afterwards
  } cases[] = {{1, 2, true, false}, {2, 1, false, true}, {2, 0, false, false}, {1, 1, false, true},
               {2, 3, true, false}, {1, -1, false, true}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    LoadWith(0x0000, 0x0000, 0x0000);
    Set(c.first);
    Set(c.second);
    rec::Measure saved = Saved();
    EXPECT_EQ(saved.auxFlags, c.aux ? w.auxMask : 0);
    EXPECT_EQ(saved.measureFlags, c.me ? w.meMask : 0);
    EXPECT_EQ(saved.newFlags, 0);
  }
}

// The last argument names each instance after its parameter, so a failure reads Key or Time
// instead of 0 or 1. googletest requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(Signatures, MeasureDisplayTest,
                         ::testing::Values(DisplayWords{"Key", true, rec::kAuxKeySig2, rec::kMeKeySig1},
                                           DisplayWords{"Time", false, rec::kAuxTimeSig2, rec::kMeTimeSig1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Positioning, show full names, flag primitives
// ---------------------------------------------------------------------------
TEST_F(MeasureTest, PositioningNotesMode_ReadsFourAsMode0ZeroAsMode1AndTheRestAsMode2) {
  const int expected[8] = {1, 2, 2, 2, 0, 2, 2, 2};
  for (int field = 0; field < 8; ++field) {
    SCOPED_TRACE(field);
    // The 13 bits above the field are all set, so a getter that failed to mask them off would not
    // match. Field 4 is loaded as 0xFFFC and must still read as mode 0.
    LoadWith(static_cast<uint16_t>(0xFFF8 | field), 0, 0);
    EXPECT_EQ(measure.GetPositioningNotesMode(), expected[field]);
  }
}

TEST_F(MeasureTest, PositioningNotesMode_StoresItsFieldKeepingBits3To15) {
  // Modes 0, 1 and 2 are stored as 4, 0 and 6. From 0x0FF3, mode 0 replaces the low three bits, 3,
  // by 4 and gives 0x0FF4. Modes 3 and -1 are unknown and leave the word alone.
  struct {
    int mode;
    uint16_t from, to;
  } cases[] = {{0, 0x0FF3, 0x0FF4}, {1, 0x0FF7, 0x0FF0}, {2, 0x8001, 0x8006}, {3, 0x0FF3, 0x0FF3}, {-1, 0x0FF3, 0x0FF3}};
  for (auto c : cases) {
    SCOPED_TRACE(c.mode);
    LoadWith(c.from, 0x1111, 0x2222);
    measure.SetPositioningNotesMode(static_cast<M::POSITIONING_MODES>(c.mode));
    rec::Measure saved = Saved();
    EXPECT_EQ(saved.auxFlags, c.to);
    EXPECT_EQ(saved.measureFlags, 0x1111);
  }
}

TEST_F(MeasureTest, ShowFullNames_ExistsOnlyOnHostsAbove0FFFFFFF) {
  LoadWith(rec::kAuxShowFullNames, 0, 0);
  EXPECT_FALSE(measure.GetShowFullNames());  // 0x0F000200 until the handshake
  // On such a host the setter does nothing, so the bit loaded from the record is saved back
  // unchanged.
  measure.SetShowFullNames(false);
  EXPECT_EQ(Saved().auxFlags, rec::kAuxShowFullNames);
  // The highest version still without the setting; the next number up has it.
  Handshake(0x0FFFFFFFu);
  EXPECT_FALSE(measure.GetShowFullNames());

  // The measure is not loaded again, so the version must be looked up at each call and not
  // remembered from the load. The bit was in the loaded word all along and now shows.
  Handshake(0x10000000u);
  EXPECT_TRUE(measure.GetShowFullNames());
  measure.SetShowFullNames(false);
  EXPECT_FALSE(measure.GetShowFullNames());
  EXPECT_EQ(Saved().auxFlags, 0);
  measure.SetShowFullNames(true);
  EXPECT_EQ(Saved().auxFlags, rec::kAuxShowFullNames);
}

struct FlagWord {
  const char* name;
  // Pairs a setter with the record field it must change, as pointers to members, so that one test
  // body serves all three words.
  void (NCMeasure::*set)(uint16_t, bool);
  uint16_t rec::Measure::*word;
};
const FlagWord kFlagWords[] = {{"auxiliary", &NCMeasure::_SetAuxFlag, &rec::Measure::auxFlags},
                               {"measure", &NCMeasure::_SetMeFlag, &rec::Measure::measureFlags},
                               {"new", &NCMeasure::_SetNewFlag, &rec::Measure::newFlags}};

TEST_F(MeasureTest, FlagPrimitives_SetAndClearExactlyTheMaskInTheirWord) {
  for (const FlagWord& flags : kFlagWords) {
    SCOPED_TRACE(flags.name);
    LoadWith(0x0F0F, 0x0F0F, 0x0F0F);
    (measure.*flags.set)(0x4001, true);
    // Bit 0 is already set in 0x0F0F, so setting mask 0x4001 adds only bit 14 and gives 0x4F0F.
    // The two other words must keep 0x0F0F. The inner loop tells the words apart by address, which
    // is why both loops take references into the table.
    rec::Measure saved = Saved();
    for (const FlagWord& other : kFlagWords)
      EXPECT_EQ(saved.*other.word, &other == &flags ? 0x4F0F : 0x0F0F);
    (measure.*flags.set)(0x0101, false);
    // Clearing 0x0101 takes bits 0 and 8 out of 0x4F0F, leaving 0x4E0E.
    EXPECT_EQ(Saved().*flags.word, 0x4E0E);
    (measure.*flags.set)(0, true);
    // An empty mask changes nothing.
    EXPECT_EQ(Saved().*flags.word, 0x4E0E);
  }
}

// ---------------------------------------------------------------------------
// Object life
// ---------------------------------------------------------------------------
struct Counted : __NCBase {
  explicit Counted(int* deaths) : deaths(deaths) {}
  // Counts deletions made through a base pointer as well, since the destructor overrides a virtual
  // one.
  ~Counted() override { ++*deaths; }
  // Points to a counter in the test, which must outlive each object that counts into it.
  int* deaths;
};

// Three objects are adopted in all. Deleting the clone destroys none, replacing the first destroys
// one, and the end of the block destroys the replacement and the second, which makes three.
TEST_F(MeasureTest, DestructorDeletesTheOwnedObjectsAndClonesOwnNone) {
  int deaths = 0;
  LoadWith(0, 0x0050, 0);
  {
    NCMeasure owner;
    ASSERT_TRUE(owner.Load(3));
    owner._AdoptFirst(new Counted(&deaths));
    owner._AdoptSecond(new Counted(&deaths));
    // The clone belongs to the caller and is deleted below while the owner is still alive. Had it
    // shared the owned pointers, they would be deleted twice.
    __NCBaseData* clone = owner.CreateClone();
    auto* m = dynamic_cast<NCMeasure*>(clone);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->_GetFirstOwned(), nullptr);
    EXPECT_EQ(m->_GetSecondOwned(), nullptr);
    EXPECT_EQ(m->GetLoadedSize(), 26);
    EXPECT_EQ(m->GetBarline(), M::BARLINE_FINAL);
    EXPECT_EQ(m->GetItemNo(), 3);
    delete clone;
    EXPECT_EQ(deaths, 0);
    owner._AdoptFirst(new Counted(&deaths));  // replaces, deleting the one before
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 3);
}

TEST_F(MeasureTest, NewMeasureHoldsNothingAndMakesNoBeatChart) {
  NCMeasure fresh;
  EXPECT_STREQ(fresh.ClassName(), "NCMeasure");
  EXPECT_EQ(fresh.GetLoadedSize(), 0);
  EXPECT_FALSE(fresh.Save());
  EXPECT_EQ(fresh.CreateBeatChart(true), nullptr);
  EXPECT_EQ(fresh.CreateBeatChart(false), nullptr);
  // None of the calls above may reach the host, so Save has to fail before making any callback.
  EXPECT_EQ(host->trace.size(), 0u);
}

TEST_F(MeasureTest, LoadAsksForTheMeasureRecordByNumber) {
  AddMeasures(4);
  host->ClearTrace();
  EXPECT_TRUE(measure.Load(4));
  // A failed load also drops what the earlier one had read: the loaded size falls from 26 to 0, as
  // checked below.
  EXPECT_FALSE(measure.Load(5));
  ASSERT_EQ(host->trace.size(), 2u);
  EXPECT_EQ(host->trace[0].tag, 0x534F4D53u);
  EXPECT_EQ(host->trace[0].size, 26);
  EXPECT_EQ(host->trace[1].ids.id1, 5);
  EXPECT_EQ(measure.GetLoadedSize(), 0);
}

// ---------------------------------------------------------------------------
// NCMeasures::LoadRegion
// ---------------------------------------------------------------------------
struct RegionCase {
  int16_t start, end;
  std::vector<int> loaded;  // measures in the collection
  // Counts failed loads too, so it can exceed the number of measures held.
  size_t tried;             // measure loads asked of the host
};

TEST_F(MeasureTest, LoadRegion_HoldsTheMeasuresOfTheRegionThatExist) {
  AddMeasures(4);
  // Both ends are included, and each number between them is asked for even after one is missing: 3
  // to 32767 makes 32765 loads and keeps two measures. The cases ending at 32767 also need a
  // counter wider than 16 bits, since a 16-bit one would wrap to -32768 and never pass the end.
  RegionCase cases[] = {
      {3, 5, {3, 4}, 3}, {1, 4, {1, 2, 3, 4}, 4}, {0, 0, {}, 1},          {4, 3, {}, 0},
      {3, 32767, {3, 4}, 32765}, {-32768, 32767, {1, 2, 3, 4}, 65536}, {2, 2, {2}, 1},
  };
  // One collection serves all cases, so each LoadRegion must discard the measures of the case
  // before. Region 0 to 0 has to end empty after four were held.
  NCMeasures measures;
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    EREGION r = MakeRegion(c.start, c.end);
    NCMusicRegion region(&r);
    host->ClearTrace();
    measures.LoadRegion(region);
    EXPECT_EQ(ItemsLoaded(rec::kMeasureTag).size(), c.tried);
    std::vector<int> got;
    for (int32_t i = 0; i < measures.GetCount(); ++i) {
      NCMeasure* m = measures.GetItemAt(i);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->GetLoadedSize(), 26);
      EXPECT_EQ(m->GetDataBlock()[0], m->GetItemNo());  // its own bytes
      got.push_back(m->GetItemNo());
    }
    EXPECT_EQ(got, c.loaded);
  }
}

}  // namespace
