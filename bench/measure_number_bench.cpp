// The displayed number of every measure of a 32,767-measure score, through
// NCMeasureNumberRegions::CalcMeasureNumber after one LoadAll.
//
// The score's measures are split evenly between the regions, which take
// turns at digits, positional letters and doubled-up letters, so a measure
// is found after a walk over the regions before its own (the walk grows
// with measures x regions) and every kind of number is written.
//
// Counters:
//   host_calls      callbacks the host answered per iteration: one load and
//                   one next per region for LoadAll (the last next finding
//                   no region), none for numbering the measures
//   per_measure     time per measure numbered
//
// `measure_number_bench --once [REGIONS]` loads the regions and numbers
// every measure once, without the benchmark library: the run that
// bench/measure_number_instructions.sh counts instructions of.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ncmeasurenumber.h"
#include "notavo_features.h"
#include "notavo_host.h"
#include "simhost.h"
#include "staves.h"

namespace {

constexpr int kMeasures = 32767;
namespace rec = simhost::rec;

// A host holding `regions` measure-number regions over measures 1 to 32767.
std::unique_ptr<simhost::SimHost> MakeHost(int regions) {
  auto host = std::make_unique<simhost::SimHost>();
  host->tracing = false;
  const int span = (kMeasures + regions - 1) / regions;
  for (int i = 0; i < regions; ++i) {
    rec::MeasureNumberRegion r;
    r.startMeasure = static_cast<int16_t>(1 + i * span);
    r.endMeasure = static_cast<int16_t>(std::min(kMeasures, (i + 1) * span));
    r.startNumber = 1;
    switch (i % 3) {
      case 0:  // digits
        r.flags = rec::kRegionCountFromOne;
        break;
      case 1:  // positional letters
        r.base = 26;
        r.startChar = 'a';
        r.flags = 0;
        r.prefix = "A";
        break;
      default:  // doubled-up letters
        r.base = 26;
        r.startChar = 'A';
        r.flags = rec::kRegionDoubleUp;
        r.suffix = "'";
        break;
    }
    host->Doc().records.Put(rec::kMeasureNumberRegionTag, simhost::Ids{static_cast<uint16_t>(i + 1)}, rec::Encode(r));
  }
  pdk::ForgetHostBindings();
  SetNotavoFrameworkVersion(kVersionWithEveryFeature);
  return host;
}

// Numbers every measure; answers a sum of the results so that nothing is
// left out by the optimiser.
__attribute__((noinline)) int64_t NumberEveryMeasure(const NCMeasureNumberRegions& regions, NCString& text) {
  int64_t sum = 0;
  for (int32_t m = 1; m <= kMeasures; ++m) sum += regions.CalcMeasureNumber(m, &text) + text.GetLength();
  return sum;
}

void BM_LoadAllAndNumberEveryMeasure(benchmark::State& state) {
  const int regions = static_cast<int>(state.range(0));
  auto host = MakeHost(regions);
  size_t calls = 0;
  for (auto _ : state) {
    size_t before = host->calls;
    NCMeasureNumberRegions all;
    all.LoadAll();
    NCString text;
    benchmark::DoNotOptimize(NumberEveryMeasure(all, text));
    calls = host->calls - before;
  }
  state.counters["host_calls"] = static_cast<double>(calls);
  state.counters["per_measure"] =
      benchmark::Counter(kMeasures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_NumberEveryMeasure(benchmark::State& state) {
  const int regions = static_cast<int>(state.range(0));
  auto host = MakeHost(regions);
  NCMeasureNumberRegions all;
  all.LoadAll();
  if (all.GetCount() != regions) state.SkipWithError("the regions did not load");
  NCString text;
  size_t before = host->calls;
  for (auto _ : state) benchmark::DoNotOptimize(NumberEveryMeasure(all, text));
  state.counters["host_calls"] = benchmark::Counter(static_cast<double>(host->calls - before),
                                                    benchmark::Counter::kAvgIterations);
  state.counters["per_measure"] =
      benchmark::Counter(kMeasures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LoadAllAndNumberEveryMeasure)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberEveryMeasure)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--once") == 0) {
    int regions = argc >= 3 ? std::atoi(argv[2]) : 100;
    if (regions < 1 || regions > kMeasures) {
      std::fprintf(stderr, "measure_number_bench --once: REGIONS must be from 1 to %d\n", kMeasures);
      return 2;
    }
    auto host = MakeHost(regions);
    size_t before = host->calls;
    NCMeasureNumberRegions all;
    all.LoadAll();
    size_t loadCalls = host->calls - before;
    NCString text;
    int64_t sum = NumberEveryMeasure(all, text);
    std::printf("regions %d, measures %d, host calls: %zu for LoadAll, %zu for the numbers (checksum %lld)\n",
                all.GetCount(), kMeasures, loadCalls, host->calls - before - loadCalls, static_cast<long long>(sum));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
