// `notavo-sim run PLUGIN SCORE --command N`: loads a score into the simulated
// host, makes the handshake with a plug-in module, invokes one of its
// commands on the selection and shows what became of the staff systems.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "le.h"
#include "module_loader.h"
#include "records.h"
#include "run_report.h"
#include "score.h"
#include "simhost.h"
#include "situations.h"

namespace {

struct RunOptions {
  std::string plugin;
  std::string score;
  int64_t command = -1;
  std::string select;
  std::optional<int> part;
  int partArg = 0;
  std::string hostVersion;
  std::string out;
  std::string svg;
  Situation situation;
};

std::runtime_error Failure(const std::string& what) { return std::runtime_error(what); }

std::string TextField(const uint8_t* record, int offset) {
  const char* p = reinterpret_cast<const char*>(record + offset);
  size_t n = 0;
  while (n < registration::kTextField && p[n]) ++n;
  return std::string(p, n);
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

EREGION Region(int startMeasure, int endMeasure, int startSlot, int endSlot) {
  EREGION r{};
  le::Set16(r.bytes, eregion::kStartSlot, static_cast<uint16_t>(startSlot));
  le::Set16(r.bytes, eregion::kStartMeasure, static_cast<uint16_t>(startMeasure));
  le::Set16(r.bytes, eregion::kEndSlot, static_cast<uint16_t>(endSlot));
  le::Set16(r.bytes, eregion::kEndMeasure, static_cast<uint16_t>(endMeasure));
  le::Set32(r.bytes, eregion::kEndPos, static_cast<uint32_t>(eregion::kEndOfMeasure));
  return r;
}

std::string DescribeRegion(const EREGION& r) {
  return "measures " + std::to_string(le::Get16(r.bytes, eregion::kStartMeasure)) + "-" +
         std::to_string(le::Get16(r.bytes, eregion::kEndMeasure)) + ", slots " +
         std::to_string(le::Get16(r.bytes, eregion::kStartSlot)) + "-" +
         std::to_string(le::Get16(r.bytes, eregion::kEndSlot));
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw Failure(path + ": cannot be written");
}

void Run(const RunOptions& o) {
  uint32_t hostVersion = o.hostVersion.empty() ? kCurrentHostVersion : ParseVersionWord(o.hostVersion);

  simhost::SimHost host("NOTAVO.EXE", o.situation.LeftOut());
  ApplySituation(o.situation, host);
  simhost::Document& doc = host.Doc();
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreFile(o.score, doc, info, error)) throw Failure(error);

  // The selection and the current part, checked before the module is touched.
  int nStaves = static_cast<int>(doc.staffOrder.size());
  EREGION region{};
  std::string regionNote;
  if (!o.select.empty()) {
    int a = 0, b = 0;
    if (!simhost::ParseRange(o.select, a, b))
      throw Failure("--select " + o.select + ": give the measures as A-B with 1 <= A <= B <= 32767, such as 5-12");
    region = Region(a, b, 1, nStaves);
    doc.selection = region;
    doc.hasSelection = true;
    regionNote = " (--select)";
  } else if (doc.hasSelection) {
    region = doc.selection;
    regionNote = " (the score's selection)";
  } else {
    host.NX_GetCurERegions(nullptr, nullptr, &region, kCallbackVersion);
    regionNote = " (the whole document)";
  }
  if (o.part) {
    bool known = false;
    std::string parts;
    for (const simhost::Part& p : doc.parts) {
      known = known || p.id == *o.part;
      parts += (parts.empty() ? "" : ", ") + std::to_string(p.id) + (p.id == 0 ? " (the score)" : " " + p.name);
    }
    if (!known)
      throw Failure("--part " + std::to_string(*o.part) + ": " + o.score + " has no such part (its parts: " + parts +
                    ")");
    doc.currentPart = static_cast<int16_t>(*o.part);
  }

  std::string loadError;
  std::unique_ptr<PluginModule> module = PluginModule::Load(o.plugin, &loadError);
  if (!module) throw Failure(loadError);

  // The handshake, as the host makes it.
  uint32_t answer = module->Version(hostVersion);
  uint32_t flags = 0;
  module->Init(0, &flags);
  std::vector<std::string> names;
  for (uint32_t index = 0; index < 64; ++index) {
    std::vector<uint8_t> record(512, 0);
    if (!module->Enumerate(0, index, record.data())) break;
    names.push_back(TextField(record.data(), registration::kName));
  }
  if (o.command < 0 || o.command >= static_cast<int64_t>(names.size())) {
    std::string known;
    for (size_t i = 0; i < names.size(); ++i)
      known += (i ? ", " : "") + std::to_string(i) + " \"" + names[i] + "\"";
    module->Terminate(0);
    throw Failure("--command " + std::to_string(o.command) + ": the module did not register that command (with host "
                  "version " + Hex(hostVersion) + " it registered " +
                  (names.empty() ? std::string("none") : known) + ")");
  }
  uint32_t commandIndex = static_cast<uint32_t>(o.command);

  // The margins the host will see the command hand out.
  bool scoreCurrent = doc.currentPart == 0;
  std::optional<Margins> margins;
  if (const simhost::Bytes* b =
          doc.records.Find(simhost::rec::kPageFormatTag, simhost::Ids{static_cast<uint16_t>(scoreCurrent ? 0 : 1)})) {
    simhost::rec::PageFormat pf = simhost::rec::DecodePageFormat(*b);
    margins = Margins{pf.firstSystemLeft, pf.otherSystemsLeft};
  }

  std::string partText = std::to_string(doc.currentPart);
  for (const simhost::Part& p : doc.parts)
    if (p.id == doc.currentPart) partText += p.id == 0 ? " (the score)" : " (" + p.name + ")";

  std::printf("handshake: host version %s, plug-in interface %s\n", Hex(hostVersion).c_str(), Hex(answer).c_str());
  std::printf("command %u: %s\n", commandIndex, names[commandIndex].c_str());
  LayoutView before = ViewLayout(doc);
  int measures = static_cast<int>(doc.records.Count(simhost::rec::kMeasureTag));
  std::printf("score: %s, %d measures, %d staves, %zu staff systems on %zu pages\n",
              info.title.empty() ? "(untitled)" : info.title.c_str(), measures, nStaves, before.systems.size(),
              before.pageFirstSystems.size());
  std::printf("selection: %s%s\n", DescribeRegion(region).c_str(), regionNote.c_str());
  if (margins)
    std::printf("current part: %s; page format of the %s: first system %d, other systems %d\n", partText.c_str(),
                scoreCurrent ? "score" : "parts", margins->firstSystem, margins->otherSystems);
  else
    std::printf("current part: %s; the score has no page format for the %s, so there are no margins to give\n",
                partText.c_str(), scoreCurrent ? "score" : "parts");

  // The command, on a copy of the selection record as the host passes it.
  host.ClearTrace();
  EREGION passed = region;
  uint32_t result = module->Invoke(0, commandIndex, SelectionFor(o.situation, &passed), 0);
  std::map<std::string, size_t> calls;
  for (const simhost::TraceEntry& e : host.trace) ++calls[e.callback];
  std::string callText;
  for (const auto& [name, n] : calls) callText += (callText.empty() ? "" : ", ") + name + " " + std::to_string(n);
  std::printf("invoke: %u; host calls: %s\n", result, callText.empty() ? "none" : callText.c_str());
  if (doc.layoutUpdates > 0) std::printf("the host laid out the document again (%d times)\n", doc.layoutUpdates);
  module->Terminate(0);

  LayoutView after = ViewLayout(doc);
  bool fullNamesMode = (commandIndex & 0xFFFFu) != 0;
  std::vector<SystemRow> rows = CompareLayouts(doc, before, after, margins, fullNamesMode, hostVersion > 0x0FFFFFFFu);
  std::printf("\n%s\n%s", FormatTable(rows).c_str(), FormatSummary(CountChanges(rows, margins)).c_str());

  if (!o.out.empty() && !simhost::WriteScoreFile(o.out, doc, info, error)) throw Failure(error);
  if (!o.svg.empty()) {
    DrawingInfo drawing{info.title, names[commandIndex], nStaves, margins};
    WriteText(o.svg, DrawLayouts(before, after, drawing));
  }
  std::fflush(stdout);
}

}  // namespace

void AddRunCommand(CLI::App& app) {
  auto options = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand("run", "Invoke a command of a plug-in module on a score and show its staff systems");
  cmd->add_option("PLUGIN", options->plugin, "The plug-in module (.so natively, .dll on Windows)")->required();
  cmd->add_option("SCORE", options->score, "The score file (JSON)")->required();
  cmd->add_option("--command", options->command, "Index of the command to invoke, as the module registered it")
      ->required();
  cmd->add_option("--select", options->select, "Measures A-B to select (default: the score's selection, else all)");
  auto* part = cmd->add_option("--part", options->partArg, "Make this part current (0 = the score)");
  cmd->add_option("--host-version", options->hostVersion,
                  "Host version word passed at the handshake (default " + Hex(kCurrentHostVersion) + ")");
  cmd->add_option("--out", options->out, "Write the resulting score here, in the same format");
  cmd->add_option("--svg", options->svg, "Draw the pages before and after the command here (SVG)");
  AddSituationOptions(cmd, options->situation);
  cmd->callback([options, part] {
    if (part->count()) options->part = options->partArg;
    Run(*options);
  });
}
