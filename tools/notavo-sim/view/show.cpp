// `notavo-sim show SCORE`: what a plug-in built on the framework reads of a
// score. The score is loaded into the simulated host and read back through
// the framework's own classes, as a plug-in would read it: a table of the
// staves (slot, instrument, full name without its font tags, transposition,
// the staff lists each is in) and a table of the measures (the number the
// host shows above each, with prefix and suffix, and the measure-number
// region that gives it, and the key and time signature in effect, named by
// the framework as a musician writes them).
//
// The measure table is a list of columns (MeasureColumns): a column is one
// entry there, with its heading and the text it shows for a measure; what a
// column needs to read once for all measures goes into ShowContext.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "nclayout.h"
#include "ncmeasurenumber.h"
#include "ncsignature.h"
#include "ncstaff.h"
#include "notavo_host.h"
#include "record_walk.h"
#include "records.h"
#include "score.h"
#include "score_argument.h"
#include "score_files.h"
#include "show_expressions.h"
#include "simhost.h"

namespace {

struct ShowOptions {
  std::string score;
  std::string hostVersion;
  std::string measures;
  bool json = false;
};

// The 8-bit form of a framework string.
std::string Text(const NCString& s) {
  const char* c = s.GetCString();
  return c ? c : "";
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------
struct Table {
  std::vector<std::string> headings;
  std::vector<bool> rightAligned;
  std::vector<std::vector<std::string>> rows;
};

// A table as JSON: one object a row, its cells under the column headings.
nlohmann::ordered_json TableJson(const Table& t) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const std::vector<std::string>& row : t.rows) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    for (size_t c = 0; c < t.headings.size() && c < row.size(); ++c) r[t.headings[c]] = row[c];
    rows.push_back(r);
  }
  return rows;
}

std::string Format(const Table& t) {
  std::vector<size_t> width(t.headings.size(), 0);
  for (size_t c = 0; c < t.headings.size(); ++c) width[c] = t.headings[c].size();
  for (const auto& row : t.rows)
    for (size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (size_t c = 0; c < width.size(); ++c) {
      std::string cell = c < cells.size() ? cells[c] : "";
      std::string pad(width[c] - std::min(width[c], cell.size()), ' ');
      bool last = c + 1 == width.size();
      out += t.rightAligned[c] ? pad + cell : cell + (last ? "" : pad);
      if (!last) out += "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  };
  std::string out = line(t.headings);
  std::vector<std::string> rules;
  for (size_t w : width) rules.push_back(std::string(w, '-'));
  out += line(rules);
  for (const auto& row : t.rows) out += line(row);
  return out;
}

// ---------------------------------------------------------------------------
// What the framework reads of the score
// ---------------------------------------------------------------------------
// One entry of a staff list: its kind (the record tag's text) and number.
struct ListMembership {
  std::string kind;
  uint16_t list = 0;
};

// Everything the tables read once for the whole score.
struct ShowContext {
  const simhost::Document* doc = nullptr;
  int measureCount = 0;
  NCMeasureNumberRegions regions;
  // Instrument number -> the staff lists it is in, by kind and number.
  std::map<int16_t, std::vector<ListMembership>> lists;
  // The expressions and rehearsal marks of each measure.
  ExpressionView expressions;
};

const char* const kListKinds[] = {"otDC", "otdc", "otIO", "otio"};

// Every entry of every staff list, walked through the host's records of
// each kind in order (the simulated host's walk ends at its last record).
void ReadStaffLists(ShowContext& ctx) {
  for (int mode = NCStaffListElement::STAFFLIST_UPPER_DC; mode <= NCStaffListElement::STAFFLIST_LOWER_IO; ++mode) {
    NCStaffListElement entry;
    entry.SetCustomTag(NCStaffListElement::CalcModeTag(mode));
    // List 0 inci 0 first; the rest follow it in the host's order.
    bool ok = entry.Load(0, 0) || entry.LoadNext();
    while (ok) {
      std::vector<ListMembership>& in = ctx.lists[entry.GetStaff()];
      if (in.empty() || in.back().list != entry.GetFirstID() || in.back().kind != kListKinds[mode - 1])
        in.push_back(ListMembership{kListKinds[mode - 1], entry.GetFirstID()});
      ok = entry.LoadNext();
    }
  }
}

std::string TranspositionText(const NCStaff& staff) {
  int interval = staff.GetTransposeInterval(), alteration = staff.GetTransposeAlteration();
  if (interval == 0 && alteration == 0) return "none";
  return "interval " + std::to_string(interval) + ", alteration " + std::to_string(alteration);
}

Table StaffTable(const ShowContext& ctx) {
  Table t{{"slot", "instrument", "name", "transposition", "staff lists"}, {true, true, false, false, false}, {}};
  for (int slot = 1; slot <= 32767; ++slot) {
    int16_t inst = NX_SlotToInst(static_cast<int16_t>(slot), 0, kCallbackVersion);
    if (inst <= 0) break;
    NCStaff staff;
    std::string name, transposition;
    if (staff.Load(static_cast<uint16_t>(inst))) {
      std::unique_ptr<NCString> trimmed(staff.CreateTrimmedFullNameString());
      name = Text(*trimmed);
      transposition = TranspositionText(staff);
    } else {
      name = "(no staff record)";
    }
    std::string lists;
    auto in = ctx.lists.find(inst);
    if (in != ctx.lists.end())
      for (const ListMembership& m : in->second)
        lists += (lists.empty() ? "" : ", ") + m.kind + " " + std::to_string(m.list);
    t.rows.push_back({std::to_string(slot), std::to_string(inst), name, transposition, lists.empty() ? "-" : lists});
  }
  return t;
}

// One column of the measure table.
struct MeasureColumn {
  std::string heading;
  bool rightAligned;
  std::function<std::string(const ShowContext&, int measure)> text;
};

// The region that numbers a measure: its index in the collection, or -1.
int32_t RegionIndex(const ShowContext& ctx, int measure) { return ctx.regions.CalcMeasureNumber(measure, nullptr); }

// The key in effect in a measure, named; a key word that is not a standard
// major or minor key shows as the word.
std::string KeyText(const ShowContext& ctx, int measure) {
  NCKeySignature key(ctx.doc->signatures.KeyAt(static_cast<int16_t>(measure)));
  NCString name;
  key.MakeString(&name);
  if (name.GetLength() > 0) return Text(name);
  char word[16];
  std::snprintf(word, sizeof word, "key word 0x%04X", key.GetKey());
  return word;
}

std::string TimeText(const simhost::TimeSignature& t) {
  NCTimeSignature time(t.beats, t.beatDuration);
  NCString text;
  time.MakeString(&text);
  return Text(text);
}

// The time signature in effect in a measure: one text when every staff reads
// the same, else each staff's ("2: 3/4, 7: 4/4", by instrument number).
std::string TimeColumnText(const ShowContext& ctx, int measure) {
  const simhost::Document& doc = *ctx.doc;
  std::vector<std::string> texts;
  for (int16_t staff : doc.staffOrder)
    texts.push_back(TimeText(doc.signatures.TimeAt(staff, static_cast<int16_t>(measure))));
  if (texts.empty()) return TimeText(simhost::TimeSignature{});
  if (std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return t == texts[0]; })) return texts[0];
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i)
    out += (i ? ", " : "") + std::to_string(doc.staffOrder[i]) + ": " + texts[i];
  return out;
}

// The columns of the measure table, in order. Add a column here.
std::vector<MeasureColumn> MeasureColumns() {
  return {
      {"measure", true, [](const ShowContext&, int m) { return std::to_string(m); }},
      {"shown", false,
       [](const ShowContext& ctx, int m) {
         // The number with the region's prefix and suffix; a measure in no
         // region shows its own number.
         int32_t index = RegionIndex(ctx, m);
         if (index < 0) return std::to_string(m);
         std::unique_ptr<NCString> shown(ctx.regions.GetItemAt(index)->CreateDisplayedString(static_cast<int16_t>(m)));
         return shown ? Text(*shown) : std::to_string(m);
       }},
      {"region", false,
       [](const ShowContext& ctx, int m) {
         int32_t index = RegionIndex(ctx, m);
         if (index < 0) return std::string("none");
         const NCMeasureNumberRegion* r = ctx.regions.GetItemAt(index);
         return std::to_string(r->GetFirstID()) + " (measures " + std::to_string(r->GetStartMeasure()) + "-" +
                std::to_string(r->GetEndMeasure()) + ")";
       }},
      {"key", false, KeyText},
      {"time", false, TimeColumnText},
      {"rehearsal marks", false,
       [](const ShowContext& ctx, int m) { return RehearsalMarksText(ctx.expressions, m); }},
      {"expressions", false, [](const ShowContext& ctx, int m) { return ExpressionsText(ctx.expressions, m); }},
  };
}

Table MeasureTable(const ShowContext& ctx, int first, int last) {
  std::vector<MeasureColumn> columns = MeasureColumns();
  Table t;
  for (const MeasureColumn& c : columns) {
    t.headings.push_back(c.heading);
    t.rightAligned.push_back(c.rightAligned);
  }
  for (int m = first; m <= last; ++m) {
    std::vector<std::string> row;
    for (const MeasureColumn& c : columns) row.push_back(c.text(ctx, m));
    t.rows.push_back(std::move(row));
  }
  return t;
}

// The staff systems, read as a plug-in reads them: each one's measures, left
// margin and page.
std::string SystemTable() {
  NCStaffSystems systems;
  LoadEveryRecord(systems);
  std::vector<int> pageFirsts;  // the first system of each page
  NCPage page;
  page.Load(0);  // before the first page, however the pages are numbered
  while (page.LoadNext()) pageFirsts.push_back(page.GetFirstSystem());
  Table t{{"system", "measures", "left margin", "page"}, {true, false, true, true}, {}};
  for (int32_t i = 0; i < systems.GetCount(); ++i) {
    const NCStaffSystem* s = systems.GetItemAt(i);
    int number = i + 1, page = 0;
    for (size_t p = 0; p < pageFirsts.size(); ++p)
      if (pageFirsts[p] >= 1 && pageFirsts[p] <= number) page = static_cast<int>(p) + 1;
    t.rows.push_back({std::to_string(number),
                      std::to_string(s->GetFirstMeasure()) + "-" + std::to_string(s->GetStopMeasure() - 1),
                      std::to_string(s->GetLeftMargin()), page ? std::to_string(page) : "-"});
  }
  return Format(t);
}

void Show(const ShowOptions& o) {
  uint32_t hostVersion = o.hostVersion.empty() ? kCurrentHostVersion : ParseVersionWord(o.hostVersion);

  simhost::SimHost host;
  host.tracing = false;
  simhost::Document& doc = host.Doc();
  simhost::ScoreInfo info;
  std::string error;
  if (!LoadScoreArgument(o.score, doc, info, error)) throw Failure(error);

  ShowContext ctx;
  ctx.doc = &doc;
  for (const simhost::Ids& ids : doc.records.AllOf(simhost::rec::kMeasureTag))
    if (ids.id1 <= 32767) ctx.measureCount = std::max<int>(ctx.measureCount, ids.id1);
  int first = 1, last = ctx.measureCount;
  if (!o.measures.empty()) {
    if (!simhost::ParseRange(o.measures, first, last))
      throw UsageError("--measures " + o.measures + ": give the measures as A-B with 1 <= A <= B <= 32767, such as 5-12");
    if (last > ctx.measureCount)
      throw UsageError("--measures " + o.measures + ": " + ScoreArgumentName(o.score) + " has measures 1 to " +
                    std::to_string(ctx.measureCount));
  }

  // The framework reads the records as a plug-in would after the handshake.
  pdk::ForgetHostBindings();
  SetNotavoFrameworkVersion(hostVersion);
  LoadEveryRecord(ctx.regions);
  ReadStaffLists(ctx);
  ReadExpressions(ctx.expressions, ctx.measureCount);

  bool current = NCMeasureNumberRegion::_IsCurrentLayout();
  Table staves = StaffTable(ctx), measures = MeasureTable(ctx, first, last);
  if (o.json) {
    nlohmann::ordered_json j;
    j["score"] = {{"title", info.title},
                  {"measures", ctx.measureCount},
                  {"staves", doc.staffOrder.size()},
                  {"measureNumberRegions", ctx.regions.GetCount()},
                  {"expressions", ctx.expressions.expressionCount},
                  {"rehearsalMarks", ctx.expressions.rehearsalMarkCount}};
    j["hostVersion"] = VersionWordText(hostVersion);
    j["regionLayout"] = {{"layout", current ? "current" : "earlier"},
                         {"bytes", current ? NCMeasureNumberRegion::kCurrentSize : NCMeasureNumberRegion::kEarlierSize}};
    j["staves"] = TableJson(staves);
    j["measures"] = TableJson(measures);
    std::printf("%s\n", j.dump(2).c_str());
    std::fflush(stdout);
    return;
  }
  auto count = [](size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  std::printf("score: %s, %s, %s, %s\n", info.title.empty() ? "(untitled)" : info.title.c_str(),
              count(static_cast<size_t>(ctx.measureCount), "measure", "measures").c_str(),
              count(doc.staffOrder.size(), "staff", "staves").c_str(),
              count(static_cast<size_t>(ctx.regions.GetCount()), "measure-number region", "measure-number regions").c_str());
  std::printf("%s, %s\n", count(static_cast<size_t>(ctx.expressions.expressionCount), "expression", "expressions").c_str(),
              count(static_cast<size_t>(ctx.expressions.rehearsalMarkCount), "rehearsal mark", "rehearsal marks").c_str());
  std::printf("host version %s: regions read in the %s layout (%d bytes)\n", VersionWordText(hostVersion).c_str(),
              current ? "current" : "earlier", current ? NCMeasureNumberRegion::kCurrentSize
                                                       : NCMeasureNumberRegion::kEarlierSize);
  std::printf("\nstaves, in score order\n%s", Format(staves).c_str());
  std::printf("\nmeasures %d-%d\n%s", first, last, Format(measures).c_str());
  std::printf("\nstaff systems\n%s", SystemTable().c_str());
  std::fflush(stdout);
}

}  // namespace

void AddShowCommand(CLI::App& app) {
  auto options = std::make_shared<ShowOptions>();
  auto* cmd = app.add_subcommand(
      "show", "Show a score's staves, and for each measure the number the host shows above it, its key and time, its "
      "rehearsal marks and its expressions, read through the framework");
  AddScoreArgument(cmd, options->score);
  cmd->add_option("--host-version", options->hostVersion,
                  "Host version word the framework reads the records under; below 0x0F000000 the measure-number "
                  "regions come in their earlier layout (default " + VersionWordText(kCurrentHostVersion) + ")");
  cmd->add_option("--measures", options->measures, "Show only the measures A-B (default: all)");
  cmd->add_flag("--json", options->json, "Print the score, the staves and the measures as one JSON document");
  cmd->footer(
      "The staff table gives each staff's slot in the score's staff order, its instrument number, its full name\n"
      "without font tags, its transposition (interval and alteration as the host stores them) and the staff\n"
      "lists it is in (kind and list number). The measure table gives, for each measure, the number shown with\n"
      "its prefix and suffix and the measure-number region that gives it (its number and measures); a measure\n"
      "in no region shows its own number. Then the key and the time signature in effect, as the framework names\n"
      "them (\"B flat major\", \"6/8\"); where the staves read different time signatures, each staff's is given\n"
      "by instrument number, and \"???\" is no beats, or a beat of no length, a negative one or one longer\n"
      "than a whole note. Then the measure's rehearsal marks (numbered by their place among the score's marks,\n"
      "or in style 6 by the measure) and its expressions: the text without tags, the staff (and staff list) and\n"
      "the beat, counted in quarter notes from beat 1. Last, the staff systems: the measures of each, its left\n"
      "margin and its page.");
  cmd->callback([options] { Show(*options); });
}
