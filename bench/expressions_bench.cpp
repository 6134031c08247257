// The expression browser over a region of four measures, in scores of 1,000,
// 8,000 and 32,000 measures with an expression on every measure of every
// staff, and in the 32,000-measure score with eight expressions on each
// measure of the region. Each run reports the time, and as counters the host
// calls of one browse by callback and the expressions handed to the handler.
//
// Afterwards the targets are checked. The host calls of a browse are the
// same whatever the size of the score, and grow with the expressions inside
// the region. The time does not grow with the score: the two documents (1,000
// and 32,000 measures) are browsed in turns in one host, and the median of
// the paired ratios, 32,000 against 1,000, is at most 1.5.
//
// `expressions_bench --browse-once=MEASURES` browses a score of that many
// measures once and exits, for callgrind to count the instructions of the
// browse alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*BrowseOnce*'
//            expressions_bench --browse-once=32000
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "le.h"
#include "ncexpression.h"
#include "notavo_features.h"
#include "notavo_host.h"
#include "ntvplatform_sim.h"
#include "score.h"
#include "simhost.h"

namespace {

constexpr uint32_t kHostVersion = kVersionWithEveryFeature;
constexpr int kStaves = 4;
constexpr int kRegionMeasures = 4;

// A score of `measures` measures on four staves, an expression on every
// measure of every staff; `dense` more on each measure of the region.
std::string GeneratedScore(int measures, int firstInRegion, int dense) {
  std::string staves, expressions;
  for (int s = 1; s <= kStaves; ++s)
    staves += std::string(s > 1 ? ", " : "") + "{\"instrument\": " + std::to_string(s) + "}";
  for (int m = 1; m <= measures; ++m) {
    int extra = (m >= firstInRegion && m < firstInRegion + kRegionMeasures) ? dense : 0;
    for (int s = 1; s <= kStaves; ++s)
      for (int k = 0; k <= extra; ++k)
        expressions += std::string(expressions.empty() ? "" : ",\n") + "{\"measure\": " + std::to_string(m) +
                       ", \"definition\": 1, \"staff\": " + std::to_string(s) +
                       ", \"position\": " + std::to_string(k * 256) + "}";
  }
  return R"({"staves": [)" + staves + R"(], "measures": {"count": )" + std::to_string(measures) +
         R"(}, "systems": {"measuresPerSystem": 4},
            "expressionDefinitions": [{"number": 1, "text": "^fontMus(Maestro,4096)mf"}],
            "expressions": [)" + expressions + "]}";
}

// The region's first measure: the middle of the score.
int FirstInRegion(int measures) { return measures / 2; }

void LoadInto(simhost::Document& doc, int measures, int dense) {
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreText(GeneratedScore(measures, FirstInRegion(measures), dense), "generated", doc, info,
                              error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
}

EREGION Region(int measures) {
  const int first = FirstInRegion(measures);
  return eregion::MakeRegion(first, first + kRegionMeasures - 1, 1, kStaves);
}

class CountExpressions : public NCIteratorHandler {
 public:
  bool Iterate(__NCBase* element) override {
    seen += dynamic_cast<NCExpression*>(element) != nullptr;
    return true;
  }
  int seen = 0;
};

// One browse of the region; answers the expressions handed to the handler.
int Browse(int measures) {
  EREGION r = Region(measures);
  NCMusicRegion region(&r);
  NCBrowserExpressions browser;
  CountExpressions handler;
  browser.ForEachInRegion(&handler, &region);
  return handler.seen;
}

// A host holding the score, and a module that has made its handshake.
std::unique_ptr<simhost::SimHost> HostWith(int measures, int dense) {
  pdk::ForgetHostBindings();
  auto host = std::make_unique<simhost::SimHost>();
  LoadInto(host->Doc(), measures, dense);
  SetNotavoFrameworkVersion(kHostVersion);
  return host;
}

void BM_BrowseRegion(benchmark::State& state) {
  const int measures = static_cast<int>(state.range(0));
  const int dense = static_cast<int>(state.range(1));
  auto host = HostWith(measures, dense);
  int seen = Browse(measures);
  std::map<std::string, int> calls;
  for (const simhost::TraceEntry& e : host->trace) ++calls[CallbackName(e.callback)];
  for (const auto& [name, n] : calls) state.counters[name] = n;
  state.counters["host calls"] = static_cast<double>(host->trace.size());
  state.counters["expressions"] = seen;
  host->tracing = false;
  for (auto _ : state) benchmark::DoNotOptimize(Browse(measures));
}

BENCHMARK(BM_BrowseRegion)->Args({1000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseRegion)->Args({8000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseRegion)->Args({32000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseRegion)->Args({32000, 7})->Unit(benchmark::kMicrosecond);

// The host calls of one browse of a freshly loaded score.
size_t CallsOfOneBrowse(int measures, int dense) {
  auto host = HostWith(measures, dense);
  Browse(measures);
  return host->trace.size();
}

// The two scores in one host, browsed in turns: the median of the paired
// ratios of their times.
double PairedRatio(int small, int large, int rounds, int browsesPerTurn) {
  pdk::ForgetHostBindings();
  simhost::SimHost host;
  host.tracing = false;
  LoadInto(host.Doc(), small, 0);
  simhost::Document& second = host.OpenDocument("large");
  LoadInto(second, large, 0);
  SetNotavoFrameworkVersion(kHostVersion);
  auto timeOf = [&](int16_t doc, int measures) {
    host.SetCurrentDocument(doc);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < browsesPerTurn; ++i) benchmark::DoNotOptimize(Browse(measures));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    double a = timeOf(1, small);
    double b = timeOf(second.id, large);
    ratios.push_back(b / a);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

// Kept out of line, so that callgrind can count its instructions alone.
__attribute__((noinline)) int BrowseOnce(int measures) { return Browse(measures); }

int BrowseScoreOnce(const char* size) {
  const int measures = std::atoi(size);
  if (measures < kRegionMeasures || measures > 32767) {
    std::fprintf(stderr, "expressions_bench: --browse-once=MEASURES takes %d to 32767 measures\n", kRegionMeasures);
    return 2;
  }
  auto host = HostWith(measures, 0);
  host->tracing = false;
  int seen = BrowseOnce(measures);
  std::printf("%d measures: %d expressions in the region, %zu host calls\n", measures, seen, host->calls);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plat::sim::Reset();
  plat::sim::UseScriptedUi(true);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--browse-once=", 14) == 0) return BrowseScoreOnce(argv[i] + 14);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nTargets\n");
  bool all = true;
  const size_t small = CallsOfOneBrowse(1000, 0), middle = CallsOfOneBrowse(8000, 0);
  const size_t large = CallsOfOneBrowse(32000, 0), dense = CallsOfOneBrowse(32000, 7);
  bool same = small == middle && middle == large;
  all = all && same;
  std::printf("  host calls of one browse: %zu (1000 measures), %zu (8000), %zu (32000): %s\n", small, middle, large,
              same ? "the same, met" : "they differ, MISSED");
  bool grows = dense > large;
  all = all && grows;
  std::printf("  with 8 expressions on each measure of the region: %zu host calls, %.2f times one: %s\n", dense,
              static_cast<double>(dense) / static_cast<double>(large), grows ? "met" : "MISSED");
  double ratio = PairedRatio(1000, 32000, 31, 200);
  bool flat = ratio <= 1.5;
  all = all && flat;
  std::printf("  time, 32000 against 1000 measures, median of 31 paired turns: %.2f (at most 1.50) %s\n", ratio,
              flat ? "met" : "MISSED");
  std::printf("  %s\n", all ? "all targets met" : "some targets MISSED");
  return all ? 0 : 1;
}
