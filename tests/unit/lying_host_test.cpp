// Dynamic-size loads against a host whose size queries lie: an answer larger
// than what the host then delivers, answers that change between the query
// for the buffer and the query for the load, and negative answers. The host
// is never offered more than the buffer allocated, never a negative size,
// and bytes the host did not write are zeros, not old heap bytes.
#include <ostream>
#include <vector>

#include "host_fixture.h"
#include "record_test_classes.h"

namespace {

using simhost::Ids;

struct LieCase {
  const char* name;
  int32_t extra;        // the first size query answers this many more bytes
  int32_t growth;       // each later query this many more than the one before
  int32_t overreport;   // the load reports this many more bytes than it wrote
  int32_t offered;      // the size the load offers the host
  int32_t loaded;       // the loaded size after it
};

void PrintTo(const LieCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kStored = 40;

class LyingSizeQueries : public HostTest, public testing::WithParamInterface<LieCase> {};

TEST_P(LyingSizeQueries, TheLoadStaysInsideItsBufferAndKeepsNoOldHeapBytes) {
  const LieCase& c = GetParam();
  doc().records.Put(kDynTag, Ids{1}, Pattern(kStored, 1));
  {
    // A freed block of the size the load will allocate, full of other bytes.
    DynRec old;
    old.Build(std::max(c.extra + kStored, 1), 0xA0);
  }
  host->sizeQueryExtra = c.extra;
  host->sizeQueryGrowth = c.growth;
  host->overreportBytes = c.overreport;
  host->sizeQueries = 0;
  DynRec r;
  EXPECT_TRUE(r.Load(1));

  std::vector<simhost::TraceEntry> loads = host->CallsTo(NotavoCallback::NX_LoadEData);
  ASSERT_EQ(loads.size(), 3u);  // the buffer's size, the load's size, the load
  ASSERT_TRUE(loads[0].nullData && loads[1].nullData && !loads[2].nullData);
  EXPECT_EQ(loads[2].size, c.offered);
  ASSERT_EQ(r.GetLoadedSize(), c.loaded);
  const uint8_t* block = r.GetDataBlock();
  const int32_t written = std::min(c.offered, kStored);
  for (int32_t i = 0; i < c.loaded; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(block[i], i < written ? static_cast<uint8_t>(1 + i) : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LyingSizeQueries,
    testing::Values(LieCase{"truthful", 0, 0, 0, kStored, kStored},
                    LieCase{"second_query_larger", 0, 100, 0, kStored, kStored},
                    LieCase{"second_query_larger_and_overreported", 0, 100, 30, kStored, kStored},
                    LieCase{"second_query_smaller", 0, -16, 0, kStored - 16, kStored - 16},
                    LieCase{"second_query_negative", 0, -100, 0, 0, 0},
                    LieCase{"first_query_negative", -100, 0, 0, 0, 0},
                    LieCase{"first_query_negative_second_large", -100, 1000, 8, 0, 0},
                    LieCase{"both_larger_than_delivered", 24, 0, 0, kStored + 24, kStored},
                    LieCase{"reports_more_than_it_wrote", 24, 0, 24, kStored + 24, kStored + 24},
                    LieCase{"reports_more_than_it_wrote_after_a_larger_second", 24, 50, 100, kStored + 24,
                            kStored + 24}),
    [](const testing::TestParamInfo<LieCase>& info) { return std::string(info.param.name); });

// A record class that passes the host's size answer on as it is: the load
// itself still offers the host no negative size.
class UncheckedSizeRec : public DynRec {
 public:
  int32_t DataSizeLoad() override {
    int32_t size = 0;
    NX_LoadEData(Tag(), GetIdentifierBlock(), nullptr, &size, VellixVersion());
    return size;
  }
};

TEST_F(HostTest, ALoadOffersNoNegativeSizeWhateverTheClassAnswers) {
  doc().records.Put(kDynTag, Ids{1}, Pattern(kStored, 1));
  host->sizeQueryGrowth = -100;
  UncheckedSizeRec r;
  r.Load(1);
  std::vector<simhost::TraceEntry> loads = host->CallsTo(NotavoCallback::NX_LoadEData);
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[1].sizeAfter, kStored - 100);
  EXPECT_EQ(loads[2].size, 0);
  EXPECT_EQ(r.GetLoadedSize(), 0);
}

TEST_F(HostTest, DataSizeLoadAnswersZeroForANegativeSize) {
  doc().records.Put(kDynTag, Ids{1}, Pattern(kStored, 1));
  host->sizeQueryExtra = -kStored - 5;
  DynRec r;
  r.SetFirstID(1);
  EXPECT_EQ(r.DataSizeLoad(), 0);
  host->sizeQueryExtra = 0;
  EXPECT_EQ(r.DataSizeLoad(), kStored);
}

}  // namespace
