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
// Beside them, one measure of 1,000, 8,000 and 100,000 voices (a rest
// each, then a <backup>), and one of 1,000, 8,000 and 60,000 directions:
// imported in linear time, 8,000 within 10 times 1,000.
//
// And writing back: the 32,767-measure score after every other staff
// system of the host's layout is given a left margin, as the indent command
// gives them (written within 2 times its import, and linear: a measure at
// 32,767 within twice one at 1,000), and one measure given 1,000, 8,000
// and 60,000 new text expressions (8,000 within 10 times 1,000).
//
// The deterministic figure beside the times is the count of instructions
// executed, which bench/musicxml_instructions.sh takes under callgrind with
//   musicxml_bench --instructions=parse|import --measures=N
//   musicxml_bench --instructions=voices|directions --measures=N   (N voices or directions)
//   musicxml_bench --instructions=write|write-directions --measures=N   (written back)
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
#include <vector>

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

// One part of one measure: `items` voices of a rest each, or `items`
// directions of 500 different words at four places before a whole note.
std::string OneMeasure(const std::string& kind, int items) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n  <part-list><score-part "
      "id=\"P1\"><part-name>Part</part-name></score-part></part-list>\n  <part id=\"P1\">\n    <measure "
      "number=\"1\">\n      <attributes><divisions>1</divisions></attributes>\n";
  for (int i = 0; i < items; ++i) {
    if (kind == "voices")
      s += "      <note><rest/><duration>4</duration><voice>" + std::to_string(i + 1) +
           "</voice></note><backup><duration>4</duration></backup>\n";
    else
      s += "      <direction><direction-type><words>w" + std::to_string(i % 500) + "</words></direction-type><offset>" +
           std::to_string(i % 4) + "</offset></direction>\n";
  }
  return s + "      <note><rest/><duration>4</duration></note>\n    </measure>\n  </part>\n</score-partwise>\n";
}
const std::string& Measure(const std::string& kind, int items) {
  static std::map<std::pair<std::string, int>, std::string> made;
  std::string& s = made[{kind, items}];
  if (s.empty()) s = OneMeasure(kind, items);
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

// The import of one measure of many voices or directions; its seconds by
// kind and count.
std::map<std::string, std::map<int, double>> g_oneMeasure;

void ImportOneMeasure(benchmark::State& state, const std::string& kind) {
  const std::string& xml = Measure(kind, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    musicxml::Import out;
    musicxml::SourcePtr source;
    std::string error;
    if (!musicxml::ImportBytes(xml, "generated.musicxml", out, &source, error)) state.SkipWithError(error.c_str());
  }
}
void BM_ImportVoices(benchmark::State& state) { ImportOneMeasure(state, "voices"); }
void BM_ImportDirections(benchmark::State& state) { ImportOneMeasure(state, "directions"); }

BENCHMARK(BM_ImportVoices)->Arg(1000)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDirections)->Arg(1000)->Arg(8000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseXml)->Arg(1000)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Arg(1000)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAndLoad)->Arg(1000)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Writing back.

// A file, the document imported from it and the document after a change.
struct WriteCase {
  std::string xml;
  nlohmann::json before, after;
};

nlohmann::json Document(const std::string& xml) {
  musicxml::Import out;
  simhost::Document doc;
  simhost::ScoreInfo info;
  std::string error;
  if (!musicxml::ImportBytes(xml, "generated.musicxml", out, nullptr, error) ||
      !simhost::LoadScoreValue(out.score, "generated.musicxml", doc, info, error)) {
    std::fprintf(stderr, "musicxml_bench: %s\n", error.c_str());
    std::exit(1);
  }
  return nlohmann::json::parse(simhost::WriteScoreText(doc, info));
}

// The generated score with a scaling, every other system given a margin.
const WriteCase& Indented(int measures) {
  static std::map<int, WriteCase> made;
  WriteCase& c = made[measures];
  if (!c.xml.empty()) return c;
  c.xml = Score(measures);
  c.xml.insert(c.xml.find("  <part-list>"),
               "  <defaults><scaling><millimeters>7.05556</millimeters><tenths>40</tenths></scaling></defaults>\n");
  c.before = Document(c.xml);
  c.after = c.before;
  size_t i = 0;
  for (nlohmann::json& system : c.after["systems"])
    if (i++ % 2) system["leftMargin"] = 120;
  return c;
}

// One measure given `items` text expressions, of 500 different words at four places.
const WriteCase& NewExpressions(int items) {
  static std::map<int, WriteCase> made;
  WriteCase& c = made[items];
  if (!c.xml.empty()) return c;
  c.xml = Measure("directions", 0);
  c.before = Document(c.xml);
  c.after = c.before;
  nlohmann::json definitions = nlohmann::json::array(), expressions = nlohmann::json::array();
  for (int d = 1; d <= 500; ++d) definitions.push_back({{"number", d}, {"text", "w" + std::to_string(d)}});
  for (int i = 0; i < items; ++i)
    expressions.push_back({{"measure", 1}, {"definition", i % 500 + 1}, {"staff", 1}, {"position", (i % 4) * 1024}});
  c.after["expressionDefinitions"] = definitions;
  c.after["expressions"] = expressions;
  return c;
}

musicxml::SourcePtr Source(const WriteCase& c) {
  musicxml::Import out;
  musicxml::SourcePtr source;
  std::string error;
  if (!musicxml::ImportBytes(c.xml, "generated.musicxml", out, &source, error)) {
    std::fprintf(stderr, "musicxml_bench: %s\n", error.c_str());
    std::exit(1);
  }
  return source;
}

bool WriteBack(musicxml::Source& source, const WriteCase& c, std::string& error) {
  std::string bytes;
  std::vector<std::string> warnings;
  return musicxml::Write(source, c.before, c.after, false, bytes, warnings, error);
}

// Seconds of a write by kind ("indented", "expressions") and size.
std::map<std::string, std::map<int, double>> g_write;

void TimeWrite(benchmark::State& state, const WriteCase& c) {
  for (auto _ : state) {
    state.PauseTiming();
    musicxml::SourcePtr source = Source(c);
    std::string error;
    state.ResumeTiming();
    if (!WriteBack(*source, c, error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    source.reset();
    state.ResumeTiming();
  }
}
void BM_WriteIndented(benchmark::State& state) { TimeWrite(state, Indented(static_cast<int>(state.range(0)))); }
void BM_WriteExpressions(benchmark::State& state) {
  TimeWrite(state, NewExpressions(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_WriteIndented)->Arg(1000)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteExpressions)->Arg(1000)->Arg(8000)->Arg(60000)->Unit(benchmark::kMillisecond);

// --instructions=write|write-directions: one write, its source read before.
int WriteInstructionRun(const std::string& kind, int size) {
  const WriteCase& c = kind == "write" ? Indented(size) : NewExpressions(size);
  musicxml::SourcePtr warm = Source(c), counted = Source(c);
  std::string error;
  bool ok = WriteBack(*warm, c, error);
  bench::MeasuredRun([&] { ok = ok && WriteBack(*counted, c, error); });
  if (!ok) std::fprintf(stderr, "musicxml_bench: %s\n", error.c_str());
  return ok ? 0 : 1;
}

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
      if (name.rfind("BM_ImportVoices/", 0) == 0) g_oneMeasure["voices"][measures] = seconds;
      if (name.rfind("BM_ImportDirections/", 0) == 0) g_oneMeasure["directions"][measures] = seconds;
      if (name.rfind("BM_WriteIndented/", 0) == 0) g_write["indented"][measures] = seconds;
      if (name.rfind("BM_WriteExpressions/", 0) == 0) g_write["expressions"][measures] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// --instructions=KIND --measures=N: one parse or import for callgrind; with
// voices or directions, the import of one measure of N of them.
int InstructionRun(const std::string& kind, int measures) {
  if (kind == "write" || kind == "write-directions") return WriteInstructionRun(kind, measures);
  const bool one = kind == "voices" || kind == "directions";
  const std::string& xml = one ? Measure(kind, measures) : Score(measures);
  std::function<void()> run;
  if (kind == "parse") {
    run = [&] {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(xml.data(), xml.size()));
    };
  } else if (kind == "import" || one) {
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
    std::fprintf(stderr, "musicxml_bench: --instructions takes parse, import, voices or directions, not \"%s\"\n",
                 kind.c_str());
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
  for (const auto& [kind, times] : g_oneMeasure) {
    if (!times.count(1000) || !times.count(8000) || times.at(1000) <= 0) continue;
    double growth = times.at(8000) / times.at(1000);
    std::printf("import of one measure of 8000 %s against 1000: %.2f times (at most 10)\n", kind.c_str(), growth);
    all = all && growth <= 10.0;
  }
  const std::map<int, double>& indented = g_write["indented"];
  if (indented.count(32767) && g_figures[32767].import > 0) {
    double ratio = indented.at(32767) / g_figures[32767].import;
    std::printf("write of 32767 measures after indenting: %.1f ms, %.2f times its import (at most 2)\n",
                indented.at(32767) * 1e3, ratio);
    all = all && ratio <= 2.0;
  }
  if (indented.count(1000) && indented.count(32767) && indented.at(1000) > 0) {
    double growth = (indented.at(32767) / 32767) / (indented.at(1000) / 1000);
    std::printf("write time per measure, 32767 against 1000 measures: %.2f (at most 2)\n", growth);
    all = all && growth <= 2.0;
  }
  const std::map<int, double>& expressions = g_write["expressions"];
  if (expressions.count(1000) && expressions.count(8000) && expressions.at(1000) > 0) {
    double growth = expressions.at(8000) / expressions.at(1000);
    std::printf("write of one measure of 8000 new expressions against 1000: %.2f times (at most 10)\n", growth);
    all = all && growth <= 10.0;
  }
  std::printf("%s\n", all ? "all targets met" : "some targets MISSED");
  return all ? 0 : 1;
}
