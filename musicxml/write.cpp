// The writer: the changes a module made to an imported score document,
// applied to the MusicXML file as it was read. Only the nodes a change
// names are touched; everything else is written as read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "archive.h"
#include "source.h"
#include "xml_text.h"

namespace musicxml {

namespace {

using json = nlohmann::json;

constexpr double kQuarterUnits = 1024;

// The shortest decimal of `value` (up to six places) that `back` turns
// into `target` again.
template <typename Back>
std::string Shortest(double value, int64_t target, Back back) {
  for (int places = 0; places <= 6; ++places) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", places, value);
    if (back(std::strtod(b, nullptr)) == target) {
      std::string s = b;
      if (s == "-0") s = "0";
      return s;
    }
  }
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", value);
  return b;
}

pugi::xml_node Child(pugi::xml_node parent, const char* name, pugi::xml_node after = pugi::xml_node()) {
  if (pugi::xml_node c = parent.child(name)) return c;
  return after ? parent.insert_child_after(name, after) : parent.prepend_child(name);
}

void SetText(pugi::xml_node n, const std::string& text) {
  while (n.first_child()) n.remove_child(n.first_child());
  n.append_child(pugi::node_pcdata).set_value(text.c_str());
}

struct Placed {
  int staff = 0, staffList = 0;
  int64_t position = 0;
  std::string text;
  int style = 0;
  bool notText = false;
  bool operator==(const Placed&) const = default;
};

std::map<int, std::vector<Placed>> Expressions(const json& doc) {
  std::map<int, std::pair<std::string, int>> defs;
  if (doc.contains("expressionDefinitions"))
    for (const json& d : doc["expressionDefinitions"])
      defs[d.value("number", 0)] = {d.value("text", std::string()), d.value("rehearsalMarkStyle", 0)};
  std::map<int, std::vector<Placed>> out;
  if (doc.contains("expressions"))
    for (const json& x : doc["expressions"]) {
      Placed p;
      p.staff = x.value("staff", 0);
      p.staffList = x.value("staffList", 0);
      p.position = x.value("position", int64_t{0});
      p.notText = x.value("notText", false);
      if (!p.notText) std::tie(p.text, p.style) = defs[x.value("definition", 0)];
      out[x.value("measure", 0)].push_back(p);
    }
  return out;
}

std::map<int, int> Barlines(const json& doc) {
  std::map<int, int> out;
  if (doc.contains("measures") && doc["measures"].contains("settings"))
    for (const json& s : doc["measures"]["settings"]) {
      if (!s.contains("barline")) continue;
      const json& b = s["barline"];
      out[s.value("measure", 0)] = b.is_string() ? 5 : b.get<int>();
    }
  return out;
}

std::map<int, int> Systems(const json& doc) {
  std::map<int, int> out;
  if (doc.contains("systems") && doc["systems"].is_array())
    for (const json& s : doc["systems"]) out[s.value("firstMeasure", 0)] = s.value("leftMargin", 0);
  return out;
}

class Writer {
 public:
  Writer(Source& s, std::vector<std::string>& warnings) : src_(s), warnings_(warnings) {}

  void Margins(const json& before, const json& after);
  void Barlines(const json& before, const json& after);
  void Expressions(const json& before, const json& after);
  std::string error;

 private:
  void Warn(int measure, const std::string& what) {
    warnings_.push_back("measure " + std::to_string(measure) + ": " + what);
  }
  void SetMargin(int measure, int units);
  void SetBarline(pugi::xml_node measure, int style);
  void Create(int measure, const Placed& p, const std::string& text);

  Source& src_;
  std::vector<std::string>& warnings_;
};

void Writer::SetMargin(int measure, int units) {
  const double upt = *src_.unitsPerTenth;
  std::string tenths = Shortest(units / upt, units, [&](double t) { return static_cast<int64_t>(std::llround(t * upt)); });
  for (size_t p = 0; p < src_.parts.size(); ++p) {
    pugi::xml_node node = src_.parts[p].measures[static_cast<size_t>(measure - 1)];
    pugi::xml_node print = node.child("print");
    if (p > 0 && !print.child("system-layout").child("system-margins")) continue;
    if (!print) print = node.prepend_child("print");
    pugi::xml_node layout = Child(print, "system-layout", print.child("page-layout"));
    pugi::xml_node margins = Child(layout, "system-margins");
    pugi::xml_node left = Child(margins, "left-margin");
    SetText(left, tenths);
    if (!margins.child("right-margin")) SetText(margins.insert_child_after("right-margin", left), src_.defaultRightMargin);
  }
}

void Writer::Margins(const json& before, const json& after) {
  std::map<int, int> was = Systems(before), now = Systems(after);
  std::vector<std::pair<int, int>> changed;
  bool relaid = was.size() != now.size();
  for (const auto& [first, margin] : now) {
    auto w = was.find(first);
    if (w == was.end())
      relaid = true;
    else if (w->second != margin)
      changed.push_back({first, margin});
  }
  if (relaid) warnings_.push_back("the module laid out the staff systems anew; the file keeps its own systems");
  if (changed.empty()) return;
  if (!src_.unitsPerTenth) {
    error = "the left margin of the staff system at measure " + std::to_string(changed[0].first) +
            " changed, but the file has no <defaults><scaling> to give it in tenths";
    return;
  }
  if (!src_.explicitLayout) {
    // The host laid the systems out: the file gets them, so that the margins
    // stay with their systems.
    for (const auto& [first, margin] : was) {
      if (first <= 1 || static_cast<size_t>(first) > src_.parts[0].measures.size()) continue;
      pugi::xml_node node = src_.parts[0].measures[static_cast<size_t>(first - 1)];
      pugi::xml_node print = node.child("print");
      if (!print) print = node.prepend_child("print");
      if (!print.attribute("new-system")) print.append_attribute("new-system");
      print.attribute("new-system").set_value("yes");
    }
    src_.explicitLayout = true;
  }
  for (const auto& [first, margin] : changed)
    if (first >= 1 && static_cast<size_t>(first) <= src_.parts[0].measures.size()) SetMargin(first, margin);
}

void Writer::SetBarline(pugi::xml_node measure, int style) {
  pugi::xml_node bar;
  for (pugi::xml_node b : measure.children("barline")) {
    std::string loc = b.attribute("location").value();
    if (loc.empty() || loc == "right") bar = b;
  }
  if (style == 0) {
    if (!bar) return;
    bool plain = true;
    for (pugi::xml_node c : bar.children())
      plain = plain && (!std::strcmp(c.name(), "bar-style") || !std::strcmp(c.name(), "repeat"));
    if (plain) {
      measure.remove_child(bar);
      return;
    }
  }
  if (!bar) {
    bar = measure.append_child("barline");
    bar.append_attribute("location").set_value("right");
  }
  SetText(Child(bar, "bar-style"), BarStyleName(style));
  pugi::xml_node repeat = bar.child("repeat");
  if (style == 6 && !repeat) {
    bar.append_child("repeat").append_attribute("direction").set_value("backward");
  } else if (style != 6 && repeat && !std::strcmp(repeat.attribute("direction").value(), "backward")) {
    bar.remove_child(repeat);
  }
}

void Writer::Barlines(const json& before, const json& after) {
  std::map<int, int> was = musicxml::Barlines(before), now = musicxml::Barlines(after);
  std::map<int, int> all = now;
  for (const auto& [m, s] : was) all.emplace(m, 0);
  for (const auto& [m, style] : all) {
    auto w = was.find(m);
    if ((w == was.end() ? 0 : w->second) == style) continue;
    if (m < 1 || static_cast<size_t>(m) > src_.parts[0].measures.size()) continue;
    for (PartMusic& part : src_.parts) SetBarline(part.measures[static_cast<size_t>(m - 1)], style);
  }
}

void Writer::Create(int measure, const Placed& x, const std::string& text) {
  for (PartMusic& part : src_.parts) {
    if (x.staff < part.firstInstrument || x.staff >= part.firstInstrument + part.staves) continue;
    pugi::xml_node node = part.measures[static_cast<size_t>(measure - 1)];
    pugi::xml_node before = node.first_child();
    while (before && (before.type() != pugi::node_element || !std::strcmp(before.name(), "print") ||
                      !std::strcmp(before.name(), "attributes") ||
                      (!std::strcmp(before.name(), "barline") &&
                       !std::strcmp(before.attribute("location").value(), "left"))))
      before = before.next_sibling();
    pugi::xml_node dir = before ? node.insert_child_before("direction", before) : node.append_child("direction");
    dir.append_attribute("placement").set_value("above");
    SetText(dir.append_child("direction-type").append_child(x.style ? "rehearsal" : "words"), text);
    if (x.position != 0) {
      double div = part.divisions[static_cast<size_t>(measure - 1)];
      if (div <= 0) {
        Warn(measure, "an expression placed inside a measure without <divisions> is written at its start");
      } else {
        std::string offset = Shortest(static_cast<double>(x.position) * div / kQuarterUnits, x.position,
                                      [&](double o) { return static_cast<int64_t>(std::llround(o * kQuarterUnits / div)); });
        SetText(dir.append_child("offset"), offset);
      }
    }
    if (part.staves > 1) SetText(dir.append_child("staff"), std::to_string(x.staff - part.firstInstrument + 1));
    return;
  }
  Warn(measure, "an expression on staff " + std::to_string(x.staff) + ", which the file does not have, is left out");
}

void Writer::Expressions(const json& before, const json& after) {
  std::map<int, std::vector<Placed>> was = musicxml::Expressions(before), now = musicxml::Expressions(after);
  std::map<int, std::vector<Placed>> all = now;
  for (const auto& [m, list] : was) all.emplace(m, std::vector<Placed>{});
  int64_t marks = 0;
  std::vector<pugi::xml_node> removed;
  for (const auto& [m, list] : all) {
    if (m < 1 || static_cast<size_t>(m) > src_.expressions.size()) continue;
    const std::vector<Placed>& old = was[m];
    std::vector<bool> kept(list.size(), false);
    for (size_t i = 0; i < old.size(); ++i) {
      size_t j = 0;
      while (j < list.size() && (kept[j] || !(list[j] == old[i]))) ++j;
      if (j < list.size()) {
        kept[j] = true;
      } else if (i < src_.expressions[static_cast<size_t>(m - 1)].size()) {
        removed.push_back(src_.expressions[static_cast<size_t>(m - 1)][i].directionType);
      }
    }
    for (size_t j = 0; j < list.size(); ++j) {
      const Placed& x = list[j];
      if (x.style) ++marks;
      if (kept[j]) continue;
      if (x.notText) {
        Warn(m, "an expression that is no text expression is left out");
        continue;
      }
      if (x.staffList) Warn(m, "an expression's staff list is not written; it is written on its staff alone");
      std::string text = x.style == 6   ? src_.measureNumbers[static_cast<size_t>(m - 1)]
                         : x.style != 0 ? HostMarkText(x.style, marks)
                                        : Untagged(x.text);
      if (Trimmed(text).empty()) {
        Warn(m, "an expression without text is left out");
        continue;
      }
      Create(m, x, text);
    }
  }
  for (pugi::xml_node dt : removed) {
    pugi::xml_node dir = dt.parent();
    dir.remove_child(dt);
    if (!dir.child("direction-type")) dir.parent().remove_child(dir);
  }
}

}  // namespace

bool Write(Source& source, const json& before, const json& after, bool compressed, std::string& bytes,
           std::vector<std::string>& warnings, std::string& error) {
  Writer w(source, warnings);
  try {
    w.Margins(before, after);
    if (w.error.empty()) w.Barlines(before, after);
    if (w.error.empty()) w.Expressions(before, after);
  } catch (const std::exception& e) {
    w.error = std::string("the changes cannot be written: ") + e.what();
  }
  if (!w.error.empty()) {
    error = w.error;
    return false;
  }
  pugi::xml_node root = source.doc.document_element();
  if (!root.attribute("version")) root.append_attribute("version").set_value(source.version.c_str());
  for (pugi::xml_node n = source.doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_declaration && n.attribute("encoding")) n.attribute("encoding").set_value("UTF-8");
  std::ostringstream out;
  source.doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  std::string xml = out.str();
  if (!compressed) {
    bytes = std::move(xml);
    return true;
  }
  std::string rootPath = source.rootPath.empty() ? "score.musicxml" : source.rootPath;
  return PackScore(xml, rootPath, source.compressed ? source.archive : std::string(), bytes, error);
}

}  // namespace musicxml
