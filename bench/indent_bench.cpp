// The indent command on long scores in the simulated host, called in-process
// through the module's invoke entry point, beside two baselines on the same
// score:
//  - the bare sweep: every staff system loaded into the framework's
//    staff-system collection and saved back, the least any command that
//    rewrites the systems through the framework does;
//  - the command's host calls alone: exactly the host calls and clones the
//    command makes (the collection's load with a clone of each system, the
//    part query, the page format, the measure before each system, a save of
//    each system), with nothing decided: what the command would cost if its
//    own choices were free.
//
// Scores of 1,000, 8,000 and 32,000 measures, four measures to a system, a
// final barline every 32 measures. Each Google Benchmark run reports the
// time, and as counters the host calls by callback for one run.
//
// A single run of a benchmark on a shared machine can be swung by other work,
// so the ratios come from a paired measurement afterwards: round after round
// the command and both baselines run back to back on the same score (in an
// order that turns each round), and the median of the per-round ratios is
// reported with the spread between its 10th and 90th percentile. The targets
// are checked on those medians: at every size the command costs at most 1.2
// times its host calls alone and at most 1.5 times the sweep, and 32,000
// measures at most 33 times 1,000.
//
// The deterministic figure beside them is the count of instructions executed,
// which bench/instructions.sh takes under callgrind with
//   indent_bench --instructions=command|sweep|calls --measures=N
// (one run of the chosen work after a warm-up, inside MeasuredRun alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "entry.h"
#include "indent_score.h"
#include "instruction_run.h"
#include "le.h"
#include "nclayout.h"
#include "ncprefs.h"
#include "notavo_features.h"
#include "notavo_host.h"
#include "ntvplatform_sim.h"
#include "score.h"
#include "simhost.h"

namespace {

constexpr uint32_t kHostVersion = kVersionWithEveryFeature;

// A fresh host holding the score, and a module that has made its handshake.
std::unique_ptr<simhost::SimHost> HostWith(int measures) {
  pdk::ForgetHostBindings();
  auto host = std::make_unique<simhost::SimHost>();
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreText(IndentBenchScore(measures), "generated", host->Doc(), info, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  NotavoExtensionVersion(kHostVersion);
  return host;
}

void CountCalls(benchmark::State& state, simhost::SimHost& host) {
  std::map<std::string, int> calls;
  for (const simhost::TraceEntry& e : host.trace) ++calls[CallbackName(e.callback)];
  for (const auto& [name, n] : calls) state.counters[name] = n;
  host.ClearTrace();
}

EREGION WholeScore(int measures) { return eregion::MakeRegion(1, measures, 1, 4); }

// Every staff system loaded into the framework's collection and saved back:
// what any command that rewrites the systems does, with nothing decided.
void Sweep() {
  NCStaffSystems systems;
  systems.LoadAll();
  for (int32_t i = 0; i < systems.GetCount(); ++i) systems.GetItemAt(i)->Save();
}

// The command's host calls and clones and nothing else: the collection's
// load (a clone of each system), the part query, the page format, for every
// system the measure before it, as the final-barline test loads it, and a
// save of every system with the collection's custom tag. No margin is chosen
// or set.
void CommandCalls() {
  NCStaffSystems systems;
  systems.LoadAll();
  const int16_t part = NX_GetCurrentPartID(kCallbackVersion);
  NCPageFormatPrefs pageFormat;
  if (!pageFormat.Load(part == 0 ? NCPageFormatPrefs::kScoreItem : NCPageFormatPrefs::kPartsItem)) return;
  NCMeasure measure;
  for (int32_t i = 0; i < systems.GetCount(); ++i) {
    const int16_t first = systems.GetItemAt(i)->GetFirstMeasure();
    if (first > 1) measure.Load(static_cast<uint16_t>(first - 1));
  }
  for (int32_t i = 0; i < systems.GetCount(); ++i) {
    __NCBaseData* system = static_cast<const __NCCollectionData&>(systems).GetItemAt(i);
    system->SetCustomTag(systems.GetCustomTag());
    system->Save();
  }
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

void BM_CommandCallsAlone(benchmark::State& state) {
  const int measures = static_cast<int>(state.range(0));
  auto host = HostWith(measures);
  CommandCalls();
  CountCalls(state, *host);
  host->tracing = false;
  for (auto _ : state) CommandCalls();
  state.counters["measures"] = measures;
}

// Size by size, the three runs next to each other in time.
#define NTV_SIZE(n)                                                                  \
  BENCHMARK(BM_IndentCommand)->Arg(n)->Unit(benchmark::kMicrosecond);               \
  BENCHMARK(BM_BareSweep)->Arg(n)->Unit(benchmark::kMicrosecond);                   \
  BENCHMARK(BM_CommandCallsAlone)->Arg(n)->Unit(benchmark::kMicrosecond);
NTV_SIZE(1000)
NTV_SIZE(8000)
NTV_SIZE(32000)
#undef NTV_SIZE

// The three kinds of work on one score, each a function of no arguments.
struct Work {
  const char* name;
  std::function<void()> run;
};

std::vector<Work> WorksFor(int measures) {
  auto region = std::make_shared<EREGION>(WholeScore(measures));
  return {
      {"command",
       [region] {
         EREGION passed = *region;
         NotavoExtensionInvoke(0, 0, &passed, 0);
       }},
      {"sweep", [] { Sweep(); }},
      {"calls", [] { CommandCalls(); }},
  };
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  double at = p * static_cast<double>(v.size() - 1);
  size_t lo = static_cast<size_t>(at);
  size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

struct Ratio {
  double median, p10, p90;
};

Ratio Summary(const std::vector<double>& ratios) {
  return {Percentile(ratios, 0.5), Percentile(ratios, 0.1), Percentile(ratios, 0.9)};
}

// Rounds of the three kinds back to back on one score; per round the time
// of each is that of enough repetitions to take about 2 ms.
struct Paired {
  Ratio commandToSweep, commandToCalls;
  double commandMedian;  // microseconds for one command
};

Paired MeasurePaired(int measures, int rounds) {
  auto host = HostWith(measures);
  host->tracing = false;
  std::vector<Work> works = WorksFor(measures);
  using Clock = std::chrono::steady_clock;
  auto timeOf = [](const Work& w, int reps) {
    auto start = Clock::now();
    for (int i = 0; i < reps; ++i) w.run();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / reps;
  };
  for (const Work& w : works) w.run();  // warm-up: the first command changes margins
  const int reps = std::max(1, static_cast<int>(2000.0 / std::max(timeOf(works[0], 1), 1.0)));
  std::vector<double> toSweep, toCalls, command;
  for (int r = 0; r < rounds; ++r) {
    double t[3];
    for (int k = 0; k < 3; ++k) {
      const size_t i = static_cast<size_t>((r + k) % 3);
      t[i] = timeOf(works[i], reps);
    }
    toSweep.push_back(t[0] / t[1]);
    toCalls.push_back(t[0] / t[2]);
    command.push_back(t[0]);
  }
  return {Summary(toSweep), Summary(toCalls), Percentile(command, 0.5)};
}

// --instructions=KIND --measures=N: one run of that work for callgrind.
int InstructionRun(const std::string& kind, int measures) {
  auto host = HostWith(measures);
  host->tracing = false;
  for (const Work& w : WorksFor(measures)) {
    if (kind != w.name) continue;
    w.run();  // warm-up, outside the count
    bench::MeasuredRun(w.run);
    return 0;
  }
  std::fprintf(stderr, "indent_bench: --instructions takes command, sweep or calls, not \"%s\"\n", kind.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  plat::sim::Reset();
  plat::sim::UseScriptedUi(true);
  const bench::InstructionOptions options = bench::TakeInstructionOptions(argc, argv);
  if (std::optional<int> status = bench::InstructionRunIfAsked("indent_bench", options, InstructionRun)) return *status;
  int rounds = 31;
  std::vector<char*> rest;
  for (char* arg : options.rest) {
    if (std::strncmp(arg, "--rounds=", 9) == 0)
      rounds = std::max(3, std::atoi(arg + 9));
    else
      rest.push_back(arg);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nPaired runs (%d rounds, the three back to back; median ratio [10th-90th percentile])\n", rounds);
  bool all = true;
  std::map<int, double> commandTime;
  for (int size : {1000, 8000, 32000}) {
    Paired p = MeasurePaired(size, rounds);
    commandTime[size] = p.commandMedian;
    bool sweepOk = p.commandToSweep.median <= 1.5, callsOk = p.commandToCalls.median <= 1.2;
    all = all && sweepOk && callsOk;
    std::printf("  %5d measures: command %9.1f us; command/sweep %.2f [%.2f-%.2f] (at most 1.50) %s; "
                "command/host calls alone %.2f [%.2f-%.2f] (at most 1.20) %s\n",
                size, p.commandMedian, p.commandToSweep.median, p.commandToSweep.p10, p.commandToSweep.p90,
                sweepOk ? "met" : "MISSED", p.commandToCalls.median, p.commandToCalls.p10, p.commandToCalls.p90,
                callsOk ? "met" : "MISSED");
  }
  double growth = commandTime[32000] / commandTime[1000];
  bool growthOk = growth <= 33.0;
  all = all && growthOk;
  std::printf("  growth: 32000 measures take %.1f times 1000 (at most 33.0) %s\n", growth, growthOk ? "met" : "MISSED");
  std::printf("  %s (instructions executed: bench/instructions.sh)\n",
              all ? "all targets met on the times" : "some targets MISSED on the times");
  return 0;
}
