// Record browsers: a data browser over 100,000 records and a region browser
// over 1,000 measures of 12 staves, against the simulated host.
//
// The data browser walks records of one tag: 50,000 items of two records
// each (item numbers are 16-bit), in identifier order. The region browser's
// hook binds a cell record to each cell and loads its records, as the MIDI
// expression browser does; every fourth cell holds two.
//
// Counters:
//   host_calls   callbacks per record (data) or per cell (region)
//   allocs       operator new calls per record or per cell inside the walk
//   per_walk     operator new calls of one whole walk
// Beside the timings, BM_BrowseAgainstCollection times a browse and a
// collection's LoadAll with a ForEach over the same records, alternately in
// one run, and reports the median of the paired time ratios.
//
// Afterwards the targets are checked (counts, not times): a data browse makes
// one working object and nothing else, whatever the number of records, and
// calls the host once to load and once to move on per record; a region
// browse allocates nothing and calls the host once per cell for its staff
// plus the hook's loads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "cell_records.h"
#include "le.h"
#include "ncbrowser.h"
#include "ncdetail.h"
#include "notavo_host.h"
#include "ntvplatform_sim.h"
#include "simhost.h"

// Replaces the global operator new: in this one source file.
#include "allocation_counter.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kMeasures = 1000;
constexpr int kStaves = 12;
constexpr int kCells = kMeasures * kStaves;
constexpr uint32_t kTag = simhost::Tag("BBRW");
constexpr int kRecordSize = 64;

class BenchRecord : public __NCFixedRecord<__NCNoInciOther, kRecordSize> {
 public:
  const char* ClassName() const override { return "BenchRecord"; }
  uint32_t Tag() override { return kTag; }
  __NCBaseData* CreateObject() override { return new BenchRecord; }
  int16_t GetValue() const { return le::Get16(_Record(), 2); }
};

class BenchBrowser : public __NCBrowserNoInciOther {
 public:
  __NCBaseData* CreateElement() override { return new BenchRecord; }
};

class BenchRecords : public __NCCollectionData {
 public:
  __NCBaseData* CreateElement() override { return new BenchRecord; }
};

class SumHandler : public NCIteratorHandler {
 public:
  bool Iterate(__NCBase* element) override {
    sum += static_cast<BenchRecord*>(element)->GetValue();
    return true;
  }
  int64_t sum = 0;
};

// A cell record laid out as the host's MIDI expression.
class BenchCellRecord : public __NCFixedRecord<__NCCellDetail, 10> {
 public:
  const char* ClassName() const override { return "BenchCellRecord"; }
  uint32_t Tag() override { return simhost::rec::kMidiExpressionTag; }
  __NCBaseData* CreateObject() override { return new BenchCellRecord; }
  int32_t GetPosition() const { return le::Get32(_Record(), 0); }
};

// Hands every record of every cell to the handler.
class BenchRegionBrowser : public __NCBrowserRegionBase {
 public:
  __NCBase* FindFirst(NCIteratorHandler*) override { return nullptr; }
  bool RegionIterateCellHandler(NCCell* cell, NCIteratorHandler* handler, NCMusicRegion*) override {
    BenchCellRecord r;
    r.SetCell(cell);
    if (!r.LoadFirst()) return true;
    do
      if (!handler->Iterate(&r)) return false;
    while (r.LoadNext());
    return true;
  }
};

class PositionSum : public NCIteratorHandler {
 public:
  bool Iterate(__NCBase* element) override {
    sum += static_cast<BenchCellRecord*>(element)->GetPosition();
    ++records;
    return true;
  }
  int64_t sum = 0;
  int64_t records = 0;
};

std::unique_ptr<simhost::SimHost> MakeDataHost() {
  pdk::ForgetHostBindings();
  auto host = std::make_unique<simhost::SimHost>();
  host->tracing = false;
  for (int i = 0; i < kRecords; ++i) {
    simhost::Bytes bytes(kRecordSize);
    le::Set16(bytes.data(), 2, static_cast<uint16_t>(i));
    host->Doc().records.Put(kTag, simhost::Ids{static_cast<uint16_t>(1 + i / 2), 0, static_cast<uint16_t>(i % 2)},
                            std::move(bytes));
  }
  return host;
}

std::unique_ptr<simhost::SimHost> MakeRegionHost() {
  pdk::ForgetHostBindings();
  auto host = std::make_unique<simhost::SimHost>();
  host->tracing = false;
  for (int s = 1; s <= kStaves; ++s) host->Doc().staffOrder.push_back(static_cast<int16_t>(100 + s));
  int cell = 0;
  for (int m = 1; m <= kMeasures; ++m)
    for (int s = 1; s <= kStaves; ++s, ++cell)
      if (cell % 4 == 0)
        for (uint16_t inci = 0; inci < 2; ++inci) {
          simhost::rec::MidiExpression e;
          e.position = 512 * inci;
          host->Doc().records.Put(simhost::rec::kMidiExpressionTag,
                                  simhost::rec::CellIds(static_cast<int16_t>(100 + s), static_cast<int16_t>(m), inci),
                                  simhost::rec::Encode(e));
        }
  return host;
}

EREGION WholeRegion() { return eregion::MakeRegion(1, kMeasures, 1, kStaves); }

// What the targets are checked against: the last figures of each walk.
struct Figures {
  double callsPerUnit = -1;
  double allocsPerWalk = -1;
};
Figures g_data, g_region;

// Runs `walk` with the host's calls and the allocations counted; answers
// (calls, allocations).
template <class Walk>
std::pair<size_t, size_t> Counted(simhost::SimHost& host, Walk walk) {
  size_t callsBefore = host.calls;
  g_allocations = 0;
  g_countAllocations = true;
  walk();
  g_countAllocations = false;
  return {host.calls - callsBefore, g_allocations};
}

void Report(benchmark::State& state, Figures& figures, size_t calls, size_t allocations, int units) {
  double n = double(state.iterations());
  figures.callsPerUnit = double(calls) / (n * units);
  figures.allocsPerWalk = double(allocations) / n;
  state.counters["host_calls"] = figures.callsPerUnit;
  state.counters["allocs"] = double(allocations) / (n * units);
  state.counters["per_walk"] = figures.allocsPerWalk;
  state.SetItemsProcessed(int64_t(state.iterations()) * units);
}

void BM_DataBrowse(benchmark::State& state) {
  auto host = MakeDataHost();
  BenchBrowser browser;
  SumHandler warmUp;  // binds the callbacks, which allocates once
  browser.ForEach(&warmUp);
  size_t calls = 0, allocations = 0;
  for (auto _ : state) {
    SumHandler h;
    int32_t n = 0;
    auto [c, a] = Counted(*host, [&] { n = browser.ForEach(&h); });
    calls += c;
    allocations += a;
    if (n != kRecords) state.SkipWithError("not every record browsed");
    benchmark::DoNotOptimize(h.sum);
  }
  Report(state, g_data, calls, allocations, kRecords);
}

void BM_RegionBrowse(benchmark::State& state) {
  auto host = MakeRegionHost();
  EREGION r = WholeRegion();
  NCMusicRegion region(&r);
  BenchRegionBrowser browser;
  PositionSum warmUp;
  browser.ForEachInRegion(&warmUp, &region);
  size_t calls = 0, allocations = 0;
  for (auto _ : state) {
    PositionSum h;
    int32_t n = 0;
    auto [c, a] = Counted(*host, [&] { n = browser.ForEachInRegion(&h, &region); });
    calls += c;
    allocations += a;
    if (n != kCells || h.records != kCells / 2) state.SkipWithError("not every cell browsed");
    benchmark::DoNotOptimize(h.sum);
  }
  state.counters["records_per_cell"] = 0.5;
  Report(state, g_region, calls, allocations, kCells);
}

// A browse and a collection's LoadAll with a ForEach, alternately; the
// counter is the median of the paired ratios collection / browse.
void BM_BrowseAgainstCollection(benchmark::State& state) {
  auto host = MakeDataHost();
  BenchBrowser browser;
  std::vector<double> ratios;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    SumHandler a, b;
    auto t0 = Clock::now();
    browser.ForEach(&a);
    auto t1 = Clock::now();
    {
      BenchRecords c;
      c.LoadAll();
      c.ForEach(&b);
    }
    auto t2 = Clock::now();
    if (a.sum != b.sum) state.SkipWithError("the walks disagree");
    ratios.push_back(std::chrono::duration<double>(t2 - t1).count() / std::chrono::duration<double>(t1 - t0).count());
  }
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty()) state.counters["collection_over_browse"] = ratios[ratios.size() / 2];
}

BENCHMARK(BM_DataBrowse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionBrowse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseAgainstCollection)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  plat::sim::Reset();
  plat::sim::UseScriptedUi(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nTargets\n");
  bool all = true;
  auto check = [&](const char* what, double value, double most) {
    if (value < 0) return;  // not run
    bool ok = value <= most;
    all = all && ok;
    std::printf("  %-52s %10.4f (at most %.4f) %s\n", what, value, most, ok ? "met" : "MISSED");
  };
  // One load and one move to the next per record (the last move finds none).
  check("data browse: host calls per record", g_data.callsPerUnit, 2.0);
  check("data browse: allocations per walk (the working object)", g_data.allocsPerWalk, 1.0);
  // Per cell: its staff and the first load; every fourth cell holds two
  // records, whose second is loaded and whose third is asked for: 2 + 2/4.
  check("region browse: host calls per cell", g_region.callsPerUnit, 2.5);
  check("region browse: allocations per walk", g_region.allocsPerWalk, 0.0);
  std::printf("  %s\n", all ? "all targets met" : "some targets MISSED");
  return all ? 0 : 1;
}
