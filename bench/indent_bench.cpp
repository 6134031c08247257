// The indent command on long scores in the simulated host, called in-process
// through the module's invoke entry point, beside a bare sweep over the same
// score: every staff system loaded into the framework's staff-system
// collection and saved back, the least any command that rewrites the systems
// through the framework does.
//
// Scores of 1,000, 8,000 and 32,000 measures, four measures to a system, a
// final barline every 32 measures. Each run reports the time, and as
// counters the host calls by callback for one command (or one sweep). A third
// run makes exactly the command's host calls and nothing else (the sweep plus
// one measure load per system): what the command would cost if the module's
// own work were free.
// Afterwards the targets are checked: at every size the command costs at
// most 1.5 times the sweep, and its time grows linearly (32,000 measures at
// most 36 times 1,000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "entry.h"
#include "le.h"
#include "nclayout.h"
#include "notavo_host.h"
#include "ntvplatform_sim.h"
#include "score.h"
#include "simhost.h"

namespace {

constexpr uint32_t kHostVersion = 0x11000000u;

std::string GeneratedScore(int measures) {
  std::string settings;
  for (int m = 32; m <= measures; m += 32)
    settings += std::string(settings.empty() ? "" : ", ") + "{\"measure\": " + std::to_string(m) +
                ", \"barline\": \"final\"}";
  return R"({"staves": [{"instrument": 1}, {"instrument": 2}, {"instrument": 3}, {"instrument": 4}],
             "measures": {"count": )" +
         std::to_string(measures) + R"(, "settings": [)" + settings + R"(]},
             "systems": {"measuresPerSystem": 4, "leftMargin": 0},
             "pages": {"systemsPerPage": 6},
             "pageFormat": {"score": {"firstSystemLeftMargin": 216, "otherSystemsLeftMargin": 0}}})";
}

// A fresh host holding the score, and a module that has made its handshake.
std::unique_ptr<simhost::SimHost> HostWith(int measures) {
  pdk::ForgetHostBindings();
  auto host = std::make_unique<simhost::SimHost>();
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreText(GeneratedScore(measures), "generated", host->Doc(), info, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  NotavoExtensionVersion(kHostVersion);
  return host;
}

void CountCalls(benchmark::State& state, simhost::SimHost& host) {
  std::map<std::string, int> calls;
  for (const simhost::TraceEntry& e : host.trace) ++calls[e.callback];
  for (const auto& [name, n] : calls) state.counters[name] = n;
  host.ClearTrace();
}

EREGION WholeScore(int measures) {
  EREGION r{};
  le::Set16(r.bytes, eregion::kStartSlot, 1);
  le::Set16(r.bytes, eregion::kStartMeasure, 1);
  le::Set16(r.bytes, eregion::kEndSlot, 4);
  le::Set16(r.bytes, eregion::kEndMeasure, static_cast<uint16_t>(measures));
  le::Set32(r.bytes, eregion::kEndPos, static_cast<uint32_t>(eregion::kEndOfMeasure));
  return r;
}

// Every staff system loaded into the framework's collection and saved back:
// what any command that rewrites the systems does, with nothing decided.
void Sweep() {
  NCStaffSystems systems;
  systems.LoadAll();
  for (int32_t i = 0; i < systems.GetCount(); ++i) systems.GetItemAt(i)->Save();
}

// The host calls of the command and nothing else: the sweep, and for every
// system the measure before it loaded once, as the final-barline test does.
void SweepWithMeasures() {
  NCStaffSystem system;
  NCMeasure measure;
  if (!system.LoadFirst()) return;
  do {
    if (system.GetFirstMeasure() > 1) measure.Load(static_cast<uint16_t>(system.GetFirstMeasure() - 1));
    system.Save();
  } while (system.LoadNext());
}

void BM_IndentCommand(benchmark::State& state) {
  const int measures = static_cast<int>(state.range(0));
  auto host = HostWith(measures);
  EREGION region = WholeScore(measures);
  // One traced command for the counts; the timed ones record nothing.
  EREGION passed = region;
  NotavoExtensionInvoke(0, 0, &passed, 0);
  CountCalls(state, *host);
  host->tracing = false;
  for (auto _ : state) {
    passed = region;
    benchmark::DoNotOptimize(NotavoExtensionInvoke(0, 0, &passed, 0));
  }
  state.counters["measures"] = measures;
}

void BM_BareSweep(benchmark::State& state) {
  const int measures = static_cast<int>(state.range(0));
  auto host = HostWith(measures);
  Sweep();
  CountCalls(state, *host);
  host->tracing = false;
  for (auto _ : state) Sweep();
  state.counters["measures"] = measures;
}

void BM_SweepWithMeasureLoads(benchmark::State& state) {
  const int measures = static_cast<int>(state.range(0));
  auto host = HostWith(measures);
  SweepWithMeasures();
  CountCalls(state, *host);
  host->tracing = false;
  for (auto _ : state) SweepWithMeasures();
  state.counters["measures"] = measures;
}

// Size by size, the three runs next to each other in time, so that a machine
// busy with other work weighs on the runs that are compared alike.
#define NTV_SIZE(n)                                                                  \
  BENCHMARK(BM_IndentCommand)->Arg(n)->Unit(benchmark::kMicrosecond);               \
  BENCHMARK(BM_BareSweep)->Arg(n)->Unit(benchmark::kMicrosecond);                   \
  BENCHMARK(BM_SweepWithMeasureLoads)->Arg(n)->Unit(benchmark::kMicrosecond);
NTV_SIZE(1000)
NTV_SIZE(8000)
NTV_SIZE(32000)
#undef NTV_SIZE

// Keeps the time of every run for the targets, and shows the runs as usual.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of repeated runs when there are repetitions, else the run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.str()))
        times[run.run_name.str()] = run.GetAdjustedRealTime();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[run.run_name.str()] = run.GetAdjustedRealTime();
        medians.insert(run.run_name.str());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // in the unit of each benchmark (microseconds)
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  plat::sim::Reset();
  plat::sim::UseScriptedUi(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nTargets\n");
  bool all = true;
  auto time = [&](const char* bench, int size) {
    auto it = reporter.times.find(std::string(bench) + "/" + std::to_string(size));
    return it == reporter.times.end() ? -1.0 : it->second;
  };
  for (int size : {1000, 8000, 32000}) {
    double command = time("BM_IndentCommand", size), sweep = time("BM_BareSweep", size);
    double floor = time("BM_SweepWithMeasureLoads", size);
    if (command < 0 || sweep <= 0) continue;
    double ratio = command / sweep;
    bool ok = ratio <= 1.5;
    all = all && ok;
    std::printf("  %5d measures: command %10.1f us, bare sweep %10.1f us, command/sweep %.2f (at most 1.50) %s\n",
                size, command, sweep, ratio, ok ? "met" : "MISSED");
    if (floor > 0)
      std::printf("                 the command's host calls alone: %10.1f us, %.2f times the sweep\n", floor,
                  floor / sweep);
  }
  double small = time("BM_IndentCommand", 1000), large = time("BM_IndentCommand", 32000);
  if (small > 0 && large > 0) {
    double growth = large / small;
    bool ok = growth <= 36.0;
    all = all && ok;
    std::printf("  growth: 32000 measures take %.1f times 1000 (at most 36.0) %s\n", growth, ok ? "met" : "MISSED");
  }
  std::printf("  %s\n", all ? "all targets met" : "some targets MISSED");
  return 0;
}
