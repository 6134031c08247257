// Importing MusicXML: a generated score of 1,000, 8,000 and 32,767 measures
// by 12 parts, a note to each measure, parsed as XML alone (pugixml), imported
// (parse and the score document), and imported and loaded into the
// simulated host. After the run it prints, for each size, the ratio of import
// to parse time and the peak memory of an import against the file's size;
// targets: import within 4 times the parse, peak memory within 12 times the
// file, both growing linearly (the import time of a measure at 32,767
// measures within twice the one at 1,000, where the score no longer fits
// any cache).
//
// The deterministic figure beside the times is the count of instructions
// executed, which bench/musicxml_instructions.sh takes under callgrind with
//   musicxml_bench --instructions=parse|import --measures=N
// (one parse or import of the generated score after a warm-up, inside
// MeasuredRun alone).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "instruction_run.h"
#include "musicxml.h"
#include "score.h"

namespace {

size_t g_current = 0, g_peak = 0;

void* Counted(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  g_current += malloc_usable_size(p);
  if (g_current > g_peak) g_peak = g_current;
  return p;
}
void Uncounted(void* p) {
  if (!p) return;
  g_current -= malloc_usable_size(p);
  std::free(p);
}
void* PugiAllocate(size_t n) { return Counted(n); }

}  // namespace

void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

constexpr int kParts = 12;

// The score: a part list, then each part's measures with one whole note.
const std::string& Score(int measures) {
  static std::map<int, std::string> made;
  std::string& s = made[measures];
  if (!s.empty()) return s;
  s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n  <part-list>\n";
  for (int p = 1; p <= kParts; ++p)
    s += "    <score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p) +
         "</part-name></score-part>\n";
  s += "  </part-list>\n";
  for (int p = 1; p <= kParts; ++p) {
    s += "  <part id=\"P" + std::to_string(p) + "\">\n";
    for (int m = 1; m <= measures; ++m) {
      s += "    <measure number=\"" + std::to_string(m) + "\">\n";
      if (m == 1)
        s += "      <attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
             "<beat-type>4</beat-type></time></attributes>\n";
      s += "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice>"
           "<type>whole</type></note>\n    </measure>\n";
    }
    s += "  </part>\n";
  }
  s += "</score-partwise>\n";
  return s;
}

struct Figures {
  double parse = 0, import = 0;  // seconds per iteration
  size_t peak = 0, bytes = 0;
};
std::map<int, Figures> g_figures;

void BM_ParseXml(benchmark::State& state) {
  const std::string& xml = Score(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(xml.data(), xml.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

void BM_Import(benchmark::State& state) {
  const int measures = static_cast<int>(state.range(0));
  const std::string& xml = Score(measures);
  size_t peak = 0;
  for (auto _ : state) {
    g_peak = g_current;
    const size_t base = g_current;
    musicxml::Import out;
    musicxml::SourcePtr source;
    std::string error;
    if (!musicxml::ImportBytes(xml, "generated.musicxml", out, &source, error)) state.SkipWithError(error.c_str());
    peak = std::max(peak, g_peak - base);
  }
  g_figures[measures].peak = peak;
  g_figures[measures].bytes = xml.size();
  state.counters["peak/file"] = static_cast<double>(peak) / static_cast<double>(xml.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

void BM_ImportAndLoad(benchmark::State& state) {
  const std::string& xml = Score(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    musicxml::Import out;
    std::string error;
    simhost::Document doc;
    simhost::ScoreInfo info;
    if (!musicxml::ImportBytes(xml, "generated.musicxml", out, nullptr, error) ||
        !simhost::LoadScoreValue(out.score, "generated.musicxml", doc, info, error))
      state.SkipWithError(error.c_str());
  }
}

BENCHMARK(BM_ParseXml)->Arg(1000)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Arg(1000)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAndLoad)->Arg(1000)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);

// Takes the times of the runs as they are reported.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string name = r.benchmark_name();
      int measures = std::atoi(name.substr(name.find('/') + 1).c_str());
      double seconds = r.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
      if (name.rfind("BM_ParseXml", 0) == 0) g_figures[measures].parse = seconds;
      if (name.rfind("BM_Import/", 0) == 0) g_figures[measures].import = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// --instructions=KIND --measures=N: one parse or import for callgrind.
int InstructionRun(const std::string& kind, int measures) {
  const std::string& xml = Score(measures);
  std::function<void()> run;
  if (kind == "parse") {
    run = [&] {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(xml.data(), xml.size()));
    };
  } else if (kind == "import") {
    run = [&] {
      musicxml::Import out;
      musicxml::SourcePtr source;
      std::string error;
      if (!musicxml::ImportBytes(xml, "generated.musicxml", out, &source, error)) {
        std::fprintf(stderr, "musicxml_bench: %s\n", error.c_str());
        std::exit(1);
      }
    };
  } else {
    std::fprintf(stderr, "musicxml_bench: --instructions takes parse or import, not \"%s\"\n", kind.c_str());
    return 2;
  }
  run();  // warm-up, outside the count
  bench::MeasuredRun(run);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pugi::set_memory_management_functions(PugiAllocate, Uncounted);
  bench::InstructionOptions options = bench::TakeInstructionOptions(argc, argv);
  if (std::optional<int> status = bench::InstructionRunIfAsked("musicxml_bench", options, InstructionRun))
    return *status;
  argc = static_cast<int>(options.rest.size());
  argv = options.rest.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%9s %12s %10s %10s %10s %12s %10s\n", "measures", "file bytes", "parse ms", "import ms", "ratio",
              "peak bytes", "peak/file");
  bool all = true;
  for (const auto& [m, f] : g_figures) {
    if (f.parse <= 0 || f.import <= 0) continue;
    double ratio = f.import / f.parse, memory = static_cast<double>(f.peak) / static_cast<double>(f.bytes);
    std::printf("%9d %12zu %10.1f %10.1f %10.2f %12zu %10.2f\n", m, f.bytes, f.parse * 1e3, f.import * 1e3, ratio,
                f.peak, memory);
    all = all && ratio <= 4.0 && memory <= 12.0;
  }
  auto perMeasure = [](const Figures& f, int m) { return f.import / m; };
  if (g_figures.count(1000) && g_figures.count(32767) && g_figures[1000].import > 0 && g_figures[32767].import > 0) {
    double growth = perMeasure(g_figures[32767], 32767) / perMeasure(g_figures[1000], 1000);
    std::printf("import time per measure, 32767 against 1000 measures: %.2f (at most 2)\n", growth);
    all = all && growth <= 2.0;
  }
  std::printf("%s\n", all ? "all targets met" : "some targets MISSED");
  return all ? 0 : 1;
}
