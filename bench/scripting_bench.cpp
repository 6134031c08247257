// The indent command as a Lua script (examples/scripts/indent-final-barlines.lua,
// run by the ScriptCommands module's runner: read, interpreter started,
// sandbox and binding opened, run in one undoable edit) beside the C++
// command, in-process against the simulated host, on scores of 1,000, 8,000
// and 32,000 measures (four measures to a system, a final barline every 32).
// And the start alone: an interpreter made and the script compiled, which
// every invoke pays.
//
// Targets: the script at most 4 times the C++ command's instructions at
// 32,000 measures and 32,000 measures at most 33 times 1,000
// (bench/scripting_instructions.sh counts them under callgrind with
//   scripting_bench --instructions=command|script|start --measures=N);
// the start at most 2 ms, which this program checks on the median of many
// starts after the benchmarks and prints.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "indent.h"
#include "indent_score.h"
#include "instruction_run.h"
#include "le.h"
#include "lua_session.h"
#include "notavo_features.h"
#include "notavo_host.h"
#include "score.h"
#include "script_runner.h"
#include "simhost.h"

namespace {

constexpr double kStartTargetMs = 2.0;

std::unique_ptr<simhost::SimHost> HostWith(int measures) {
  pdk::ForgetHostBindings();
  auto host = std::make_unique<simhost::SimHost>();
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreText(IndentBenchScore(measures), "generated", host->Doc(), info, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  SetNotavoFrameworkVersion(kVersionWithEveryFeature);
  host->tracing = false;
  return host;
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

const ntvscript::Script kScript{NTV_INDENT_SCRIPT, "indent-final-barlines.lua"};

std::string ScriptText() {
  std::ifstream in(kScript.path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Command(int measures) {
  EREGION region = WholeScore(measures);
  RunIndentCommand(0, &region);
}
void Script(int measures) {
  ntvscript::RunReport r = ntvscript::RunScriptCommand(kScript, WholeScore(measures));
  if (!r.kept) {
    std::fprintf(stderr, "the script failed: %s\n", r.error.c_str());
    std::abort();
  }
}
// An interpreter made and the script compiled, not run.
void Start(const std::string& text) {
  ntvlua::Session session{ntvlua::Limits{}};
  benchmark::DoNotOptimize(session.Compiles(text, "@Scripts/indent-final-barlines.lua"));
}

void BM_IndentCommand(benchmark::State& state) {
  const int measures = static_cast<int>(state.range(0));
  auto host = HostWith(measures);
  for (auto _ : state) Command(measures);
  state.counters["measures"] = measures;
}
void BM_IndentScript(benchmark::State& state) {
  const int measures = static_cast<int>(state.range(0));
  auto host = HostWith(measures);
  for (auto _ : state) Script(measures);
  state.counters["measures"] = measures;
}
void BM_StartAndLoad(benchmark::State& state) {
  const std::string text = ScriptText();
  for (auto _ : state) Start(text);
}

#define NTV_SIZE(n)                                                     \
  BENCHMARK(BM_IndentCommand)->Arg(n)->Unit(benchmark::kMillisecond);   \
  BENCHMARK(BM_IndentScript)->Arg(n)->Unit(benchmark::kMillisecond);
NTV_SIZE(1000)
NTV_SIZE(8000)
NTV_SIZE(32000)
#undef NTV_SIZE
BENCHMARK(BM_StartAndLoad)->Unit(benchmark::kMicrosecond);

// The median of many starts, in milliseconds.
double MedianStartMs() {
  const std::string text = ScriptText();
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    Start(text);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bench::InstructionOptions o = bench::TakeInstructionOptions(argc, argv);
  if (auto status = bench::InstructionRunIfAsked("scripting_bench", o, [](const std::string& kind, int measures) {
        auto host = HostWith(measures);
        const std::string text = ScriptText();
        std::function<void()> run;
        if (kind == "command") run = [measures] { Command(measures); };
        else if (kind == "script") run = [measures] { Script(measures); };
        else if (kind == "start") run = [&text] { Start(text); };
        else {
          std::fprintf(stderr, "scripting_bench: --instructions is command, script or start\n");
          return 2;
        }
        run();  // warm-up, not counted
        bench::MeasuredRun(run);
        return 0;
      }))
    return *status;
  int n = static_cast<int>(o.rest.size());
  benchmark::Initialize(&n, o.rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double start = MedianStartMs();
  std::printf("start: an interpreter made and the indent script compiled in %.3f ms (median of 200; at most %.1f) %s\n",
              start, kStartTargetMs, start <= kStartTargetMs ? "met" : "MISSED");
  return start <= kStartTargetMs ? 0 : 1;
}
