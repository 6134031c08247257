/*
 * Loads one six-byte record from the simulated host through a minimal record class, which shows
 * that a framework load ends in a single call of the host's callback.
 */
#include "host_fixture.h"
#include "ncbase.h"

namespace {
class Rec : public __NCFixedRecord<__NCNoInciOther, 6> {
 public:
  const char* ClassName() const override { return "Rec"; }
  uint32_t Tag() override { return simhost::Tag("TEST"); }
  __NCBaseData* CreateObject() override { return new Rec; }
};
}  // namespace

TEST_F(HostTest, SmokeLoadThroughTheBinding) {
  doc().records.Put(simhost::Tag("TEST"), {1}, {1, 2, 3, 4, 5, 6});
  Rec r;
  ASSERT_TRUE(r.Load(1));
  EXPECT_EQ(r.GetLoadedSize(), 6);
  EXPECT_EQ(host->CountCalls(NotavoCallback::NX_LoadEData), 1u);
}
