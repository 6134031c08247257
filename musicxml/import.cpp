// The importer: a MusicXML score (partwise or timewise, 1.0 to 4.0) read into
// a score document of docs/score-format.md. docs/musicxml.md lists what
// each element becomes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "source.h"
#include "xml_text.h"

namespace musicxml {

namespace {

using json = nlohmann::json;

constexpr int kMaxNumber = 32767;   // measures, staves: the host's 16-bit numbers
constexpr int kMaxLayers = 32;
constexpr double kQuarterUnits = 1024;  // host units in a quarter note, 4096 in a whole
// The host's unit: 288 to the inch.
constexpr double kUnitsPerMillimetre = 288.0 / 25.4;

// A fault in the file: the node it is at and what is wrong.
struct Fault {
  pugi::xml_node node;
  std::string what;
  std::ptrdiff_t offset = -1;  // where the XML itself is malformed
};

struct TimeSig {
  int beats = 4;
  int beatType = 4;
  bool operator==(const TimeSig&) const = default;
};

bool Textable(const TimeSig& t) {
  return t.beats >= 1 && t.beats <= 99 && t.beatType >= 1 && t.beatType <= 64 && (t.beatType & (t.beatType - 1)) == 0;
}
std::string Text(const TimeSig& t) { return std::to_string(t.beats) + "/" + std::to_string(t.beatType); }

// An expression as it goes into the score document.
struct Expr {
  std::string text;  // tagged text of its definition
  int style = 0;     // rehearsal-mark style, 0 for a text expression
  int staff = 0;     // instrument
  int64_t position = 0;
};

// The rehearsal-mark style that writes `text`, 0 when none does; `number`
// is the measure's printed number.
int MarkStyle(const std::string& text, const std::string& number) {
  if (text.empty()) return 0;
  auto all = [&](size_t from, auto pred) {
    return from < text.size() && std::all_of(text.begin() + static_cast<long>(from), text.end(), pred);
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (all(0, digit)) return text == number ? 6 : 5;
  char c = text[0];
  bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
  if (!upper && !lower) return 0;
  if (all(0, [&](char x) { return x == c; })) return upper ? 1 : 3;
  if (all(1, digit) && text.size() <= 6) return upper ? 2 : 4;
  return 0;
}

class Importer {
 public:
  Importer(const std::string& xml, Source& src, Import& out) : xml_(xml), src_(src), out_(out) {}

  void Run();

 private:
  // Numbers of the file, each checked against its range.
  double Decimal(pugi::xml_node n, double lo, double hi, const char* what) {
    std::string t = Trimmed(n.child_value());
    char* end = nullptr;
    double v = t.empty() ? NAN : std::strtod(t.c_str(), &end);
    if (t.empty() || *end || !std::isfinite(v))
      throw Fault{n, std::string(what) + " must be a number, not \"" + Cut(t) + "\""};
    if (v < lo || v > hi)
      throw Fault{n, std::string(what) + " must be from " + Num(lo) + " to " + Num(hi) + ", not " + Cut(t)};
    return v;
  }
  int Integer(pugi::xml_node n, int lo, int hi, const char* what) {
    double v = Decimal(n, lo, hi, what);
    if (v != std::floor(v)) throw Fault{n, std::string(what) + " must be a whole number, not " + Cut(n.child_value())};
    return static_cast<int>(v);
  }
  static std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
  }
  // A text that goes into the score document: UTF-8, as the file must be.
  const std::string& Checked(pugi::xml_node at, const std::string& text) {
    if (!IsUtf8(text)) throw Fault{at, "a text that is not UTF-8, the encoding the file declares"};
    return text;
  }
  void Warn(int measure, const std::string& what) {
    out_.warnings.push_back("measure " + std::to_string(measure) + ": " + what);
  }
  std::string Where(size_t part, size_t measure) const {
    return "part \"" + Cut(src_.parts[part].id) + "\", measure " + std::to_string(measure + 1) + ": ";
  }

  void ReadParts(pugi::xml_node root);
  void ReadStavesAndVoices(size_t p);
  void ReadMeasure(size_t p, size_t m);
  void ReadDirection(size_t p, size_t m, pugi::xml_node dir, double at, double div);
  void ReadAttributes(size_t p, size_t m, pugi::xml_node attr, double& div);
  void ReadLayout(pugi::xml_node root);
  void Build();

  const std::string& xml_;
  Source& src_;
  Import& out_;
  pugi::xml_node root_;
  size_t count_ = 0;

  struct PartInfo {
    std::string name, abbreviation;
    pugi::xml_node scorePart;
    std::map<int, std::vector<std::string>> voices;  // staff -> voices, in layer order
    std::optional<json> transposition;
    bool transposeRead = false;
    double fifthsShift = 0;  // concert key = written key + this
  };
  std::vector<PartInfo> info_;

  // What the measures hold, gathered over the parts.
  std::vector<std::vector<Expr>> expressions_;
  std::vector<std::vector<pugi::xml_node>> expressionNodes_;
  std::map<size_t, uint16_t> keys_;                       // measure -> key word (first part that states one)
  std::map<size_t, std::map<int, TimeSig>> times_;        // measure -> instrument -> signature
  std::map<size_t, int> barlines_;                        // measure -> style (the first part's)
  json entries_ = json::array();
  std::vector<bool> systemStart_, pageStart_;
  std::vector<std::optional<int>> systemMargin_;
  std::optional<int> defaultMargin_;
  std::vector<double> lastDivisions_;  // per part: in force at the end of the last measure read
};

void Importer::Run() {
  pugi::xml_parse_result r =
      src_.doc.load_buffer(xml_.data(), xml_.size(),
                           pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                               pugi::parse_comments | pugi::parse_pi);
  if (!r) throw Fault{pugi::xml_node(), "not well-formed XML: " + std::string(r.description()), r.offset};
  src_.text = xml_;
  src_.utf8 = r.encoding == pugi::encoding_utf8;
  for (pugi::xml_node n = src_.doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype && std::strstr(n.value(), "<!ENTITY"))
      throw Fault{n, "the document type declares entities; entities are not expanded, so the file is refused"};
  root_ = src_.doc.document_element();
  std::string rootName = root_.name();
  if (rootName != "score-partwise" && rootName != "score-timewise")
    throw Fault{root_, "the root element <" + Cut(rootName) +
                           "> is not a MusicXML score (<score-partwise> or <score-timewise>)"};
  src_.timewise = rootName == "score-timewise";
  if (pugi::xml_attribute v = root_.attribute("version")) {
    static const char* const kVersions[] = {"1.0", "1.1", "2.0", "3.0", "3.1", "4.0"};
    src_.version = v.value();
    if (std::none_of(std::begin(kVersions), std::end(kVersions), [&](const char* k) { return src_.version == k; }))
      throw Fault{root_, "MusicXML version \"" + Cut(src_.version) + "\" is not one of 1.0, 1.1, 2.0, 3.0, 3.1, 4.0"};
  }
  ReadParts(root_);
  expressions_.resize(count_);
  expressionNodes_.resize(count_);
  lastDivisions_.assign(src_.parts.size(), 0);
  int next = 1;
  for (size_t p = 0; p < src_.parts.size(); ++p) {
    ReadStavesAndVoices(p);
    src_.parts[p].firstInstrument = next;
    next += src_.parts[p].staves;
    if (next - 1 > kMaxNumber)
      throw Fault{info_[p].scorePart, "the parts have more than 32767 staves, the most the host holds"};
    src_.parts[p].divisions.assign(count_, 0);
    for (size_t m = 0; m < count_; ++m) ReadMeasure(p, m);
  }
  ReadLayout(root_);
  Build();
}

void Importer::ReadParts(pugi::xml_node root) {
  pugi::xml_node list = root.child("part-list");
  if (!list) throw Fault{root, "there is no <part-list>"};
  std::map<std::string, size_t> index;
  for (pugi::xml_node sp : list.children("score-part")) {
    std::string id = sp.attribute("id").value();
    if (id.empty()) throw Fault{sp, "a <score-part> has no id"};
    if (index.count(id)) throw Fault{sp, "part \"" + Cut(id) + "\" is listed twice in <part-list>"};
    index[id] = src_.parts.size();
    PartMusic pm;
    pm.id = id;
    src_.parts.push_back(pm);
    PartInfo pi;
    pi.scorePart = sp;
    pi.name = Checked(sp, DisplayText(sp, "part-name"));
    pi.abbreviation = Checked(sp, DisplayText(sp, "part-abbreviation"));
    info_.push_back(pi);
  }
  if (src_.parts.empty()) throw Fault{list, "the <part-list> names no part"};

  auto partOf = [&](pugi::xml_node part) -> size_t {
    std::string id = part.attribute("id").value();
    auto it = index.find(id);
    if (it == index.end()) throw Fault{part, "part \"" + Cut(id) + "\" is not in the <part-list>"};
    return it->second;
  };
  if (!src_.timewise) {
    std::set<size_t> seen;
    for (pugi::xml_node part : root.children("part")) {
      size_t p = partOf(part);
      if (!seen.insert(p).second) throw Fault{part, "part \"" + Cut(src_.parts[p].id) + "\" has its music twice"};
      for (pugi::xml_node m : part.children("measure")) {
        if (src_.parts[p].measures.size() >= size_t(kMaxNumber))
          throw Fault{m, "part \"" + Cut(src_.parts[p].id) + "\" has more than 32767 measures, the most the host holds"};
        src_.parts[p].measures.push_back(m);
        if (p == 0) src_.measureNumbers.push_back(Checked(m, m.attribute("number").value()));
      }
    }
  } else {
    for (pugi::xml_node m : root.children("measure")) {
      if (src_.measureNumbers.size() >= size_t(kMaxNumber))
        throw Fault{m, "the score has more than 32767 measures, the most the host holds"};
      src_.measureNumbers.push_back(Checked(m, m.attribute("number").value()));
      for (pugi::xml_node part : m.children("part")) {
        size_t p = partOf(part);
        if (src_.parts[p].measures.size() >= src_.measureNumbers.size())
          throw Fault{part, "part \"" + Cut(src_.parts[p].id) + "\" is in this measure twice"};
        if (src_.parts[p].measures.size() + 1 < src_.measureNumbers.size())
          throw Fault{part, "part \"" + Cut(src_.parts[p].id) + "\" is missing from measure " +
                                std::to_string(src_.parts[p].measures.size() + 1)};
        src_.parts[p].measures.push_back(part);
      }
    }
  }
  for (size_t p = 0; p < src_.parts.size(); ++p) {
    if (src_.parts[p].measures.empty())
      throw Fault{info_[p].scorePart, "part \"" + Cut(src_.parts[p].id) + "\" of the <part-list> has no music"};
  }
  count_ = src_.parts[0].measures.size();
  for (size_t p = 1; p < src_.parts.size(); ++p) {
    if (src_.parts[p].measures.size() != count_)
      throw Fault{src_.parts[p].measures.back(),
                  "part \"" + Cut(src_.parts[p].id) + "\" has " + std::to_string(src_.parts[p].measures.size()) +
                      " measures, part \"" + Cut(src_.parts[0].id) + "\" has " + std::to_string(count_) +
                      "; all parts must have the same measures"};
  }
}

// The staves of a part and the voices on each staff: voices numbered from 1
// in ascending order, then any others in the order they come.
void Importer::ReadStavesAndVoices(size_t p) {
  PartMusic& part = src_.parts[p];
  for (pugi::xml_node m : part.measures)
    for (pugi::xml_node a : m.children("attributes"))
      if (pugi::xml_node s = a.child("staves")) part.staves = std::max(part.staves, Integer(s, 1, kMaxNumber, "<staves>"));
  std::map<int, std::vector<std::string>> seen;
  for (pugi::xml_node m : part.measures)
    for (pugi::xml_node n : m.children("note")) {
      int staff = 1;
      if (pugi::xml_node s = n.child("staff")) staff = Integer(s, 1, part.staves, "<staff>");
      std::string voice = Trimmed(n.child_value("voice"));
      if (voice.empty()) voice = "1";
      std::vector<std::string>& v = seen[staff];
      if (std::find(v.begin(), v.end(), voice) == v.end()) v.push_back(voice);
    }
  for (auto& [staff, voices] : seen) {
    std::stable_sort(voices.begin(), voices.end(), [](const std::string& a, const std::string& b) {
      bool na = !a.empty() && a.size() < 9 && std::all_of(a.begin(), a.end(), ::isdigit);
      bool nb = !b.empty() && b.size() < 9 && std::all_of(b.begin(), b.end(), ::isdigit);
      if (na != nb) return na;
      return na && std::stoi(a) < std::stoi(b);
    });
  }
  info_[p].voices = std::move(seen);
}

void Importer::ReadAttributes(size_t p, size_t m, pugi::xml_node attr, double& div) {
  PartMusic& part = src_.parts[p];
  int measure = static_cast<int>(m + 1);
  if (pugi::xml_node d = attr.child("divisions")) {
    div = Decimal(d, 0, 1e9, "<divisions>");
    if (div <= 0) throw Fault{d, Where(p, m) + "<divisions> must be above 0, not " + Cut(Trimmed(d.child_value()))};
  }
  if (!info_[p].transposeRead)
    if (pugi::xml_node t = attr.child("transpose")) {
      info_[p].transposeRead = true;
      double d = t.child("diatonic") ? Decimal(t.child("diatonic"), -1000, 1000, "<diatonic>") : 0;
      double c = Decimal(t.child("chromatic"), -1000, 1000, "<chromatic>");
      double o = t.child("octave-change") ? Decimal(t.child("octave-change"), -100, 100, "<octave-change>") : 0;
      if (d != std::floor(d) || c != std::floor(c) || o != std::floor(o)) {
        Warn(measure, "part \"" + Cut(part.id) + "\": a transposition by part of a semitone cannot be held; left out");
      } else {
        int interval = static_cast<int>(d + 7 * o), alteration = static_cast<int>(7 * c - 12 * d);
        info_[p].fifthsShift = 7 * c - 12 * d;
        bool narrow = interval >= -32 && interval <= 31 && alteration >= -32 && alteration <= 31;
        bool wide = interval >= -128 && interval <= 127 && alteration >= -8 && alteration <= 7;
        if (interval == 0 && alteration == 0) {
        } else if (narrow || wide) {
          info_[p].transposition = json{{"interval", interval}, {"alteration", alteration}};
        } else {
          Warn(measure, "part \"" + Cut(part.id) + "\": its transposition cannot be held; left out");
        }
      }
    }
  for (pugi::xml_node key : attr.children("key")) {
    if (key.attribute("number") && std::strcmp(key.attribute("number").value(), "1") != 0) continue;
    if (!key.child("fifths")) {
      Warn(measure, "a key that is not a traditional key signature cannot be held; left out");
      continue;
    }
    int fifths = Integer(key.child("fifths"), -99, 99, "<fifths>");
    std::string mode = Trimmed(key.child_value("mode"));
    int modeByte = mode.empty() || mode == "major" || mode == "none" ? 0 : mode == "minor" ? 1 : -1;
    double concert = fifths + info_[p].fifthsShift;
    // The transposition moves the key by whole octaves of fifths too.
    while (concert > 7) concert -= 12;
    while (concert < -7) concert += 12;
    if (modeByte < 0) {
      Warn(measure, "a key in the " + Cut(mode) + " mode cannot be held; left out");
    } else if (!keys_.count(m)) {
      keys_[m] = static_cast<uint16_t>((modeByte << 8) | (static_cast<int>(concert) & 0xFF));
    }
  }
  for (pugi::xml_node time : attr.children("time")) {
    std::vector<pugi::xml_node> beats, types;
    for (pugi::xml_node b : time.children("beats")) beats.push_back(b);
    for (pugi::xml_node b : time.children("beat-type")) types.push_back(b);
    TimeSig t;
    bool held = beats.size() == 1 && types.size() == 1 && !time.child("senza-misura");
    if (held) {
      std::string b = Trimmed(beats[0].child_value()), u = Trimmed(types[0].child_value());
      held = !b.empty() && !u.empty() && b.size() <= 5 && u.size() <= 5 &&
             std::all_of(b.begin(), b.end(), ::isdigit) && std::all_of(u.begin(), u.end(), ::isdigit);
      if (held) {
        t.beats = std::stoi(b);
        t.beatType = std::stoi(u);
        held = t.beats >= 1 && t.beats <= kMaxNumber && t.beatType >= 1 && t.beatType <= 4096 &&
               (t.beatType & (t.beatType - 1)) == 0;
      }
    }
    if (!held) {
      Warn(measure, "a time signature the host cannot hold (" +
                        Cut(beats.empty() ? std::string("no beats") : Trimmed(beats[0].child_value())) + "); left out");
      continue;
    }
    int first = 1, last = part.staves;
    if (pugi::xml_attribute n = time.attribute("number")) {
      first = last = std::atoi(n.value());
      if (first < 1 || first > part.staves) continue;
    }
    for (int s = first; s <= last; ++s) times_[m][part.firstInstrument + s - 1] = t;
  }
}

void Importer::ReadMeasure(size_t p, size_t m) {
  PartMusic& part = src_.parts[p];
  pugi::xml_node node = part.measures[m];
  double div = lastDivisions_[p];
  part.divisions[m] = div;
  double pos = 0;
  // (staff, layer) -> units
  std::map<std::pair<int, int>, double> frames;
  auto units = [&](pugi::xml_node at, double d) {
    if (div <= 0) throw Fault{at, Where(p, m) + "a duration comes before any <divisions> says how long it is"};
    return d * kQuarterUnits / div;
  };
  bool first = true;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* name = c.name();
    if (!std::strcmp(name, "attributes")) {
      ReadAttributes(p, m, c, div);
      if (first) part.divisions[m] = div;
    } else if (!std::strcmp(name, "note")) {
      first = false;
      if (c.child("grace")) continue;
      pugi::xml_node dn = c.child("duration");
      if (!dn) throw Fault{c, Where(p, m) + "a note has no <duration>"};
      double d = Decimal(dn, 0, 1e9, "<duration>");
      double u = units(dn, d);
      bool chord = c.child("chord");
      if (chord) continue;
      int staff = c.child("staff") ? std::atoi(c.child_value("staff")) : 1;
      std::string voice = Trimmed(c.child_value("voice"));
      if (voice.empty()) voice = "1";
      const std::vector<std::string>& voices = info_[p].voices[staff];
      int layer = static_cast<int>(std::find(voices.begin(), voices.end(), voice) - voices.begin()) + 1;
      if (layer <= kMaxLayers) frames[{staff, layer}] += u;
      pos += d;
    } else if (!std::strcmp(name, "backup") || !std::strcmp(name, "forward")) {
      first = false;
      pugi::xml_node dn = c.child("duration");
      if (!dn) throw Fault{c, Where(p, m) + "<" + std::string(name) + "> has no <duration>"};
      double d = Decimal(dn, 0, 1e9, "<duration>");
      units(dn, d);
      pos += name[0] == 'b' ? -d : d;
    } else if (!std::strcmp(name, "direction")) {
      ReadDirection(p, m, c, pos, div);
    } else if (!std::strcmp(name, "barline") && p == 0) {
      std::string loc = c.attribute("location").value();
      if (loc.empty() || loc == "right") {
        std::string style = Trimmed(c.child_value("bar-style"));
        bool backward = std::strcmp(c.child("repeat").attribute("direction").value(), "backward") == 0;
        int s = BarStyleNumber(style, backward);
        if (s < 0)
          Warn(static_cast<int>(m + 1), "the bar style \"" + Cut(style) + "\" cannot be held; left out");
        else if (s > 0)
          barlines_[m] = s;
        else
          barlines_.erase(m);
      }
    }
  }
  lastDivisions_[p] = div;
  for (const auto& [at, u] : frames) {
    double rounded = std::round(u);
    if (rounded > 2147483647.0)
      throw Fault{node, Where(p, m) + "the notes of a voice last longer than the host can hold"};
    entries_.push_back(json{{"staff", part.firstInstrument + at.first - 1},
                            {"measure", m + 1},
                            {"layer", at.second},
                            {"duration", static_cast<int64_t>(rounded)}});
  }
  for (const auto& [staff, voices] : info_[p].voices)
    if (voices.size() > size_t(kMaxLayers) && m == 0)
      Warn(1, "part \"" + Cut(part.id) + "\", staff " + std::to_string(staff) + " has " +
                  std::to_string(voices.size()) + " voices; those after the 32nd are left out");
}

void Importer::ReadDirection(size_t p, size_t m, pugi::xml_node dir, double at, double div) {
  PartMusic& part = src_.parts[p];
  int staff = 1;
  if (pugi::xml_node s = dir.child("staff")) staff = Integer(s, 1, part.staves, "<staff>");
  double offset = 0;
  if (pugi::xml_node o = dir.child("offset")) offset = Decimal(o, -1e9, 1e9, "<offset>");
  double where = at + offset;
  int64_t position = 0;
  if (where != 0) {
    if (div <= 0) throw Fault{dir, Where(p, m) + "a direction is placed before any <divisions> says where"};
    double u = std::round(where * kQuarterUnits / div);
    if (u < -2147483648.0 || u > 2147483647.0) throw Fault{dir, Where(p, m) + "a direction lies too far from its measure"};
    position = static_cast<int64_t>(u);
  }
  const std::string number = m < src_.measureNumbers.size() ? src_.measureNumbers[m] : "";
  for (pugi::xml_node dt : dir.children("direction-type")) {
    pugi::xml_node first = dt.first_child();
    while (first && first.type() != pugi::node_element) first = first.next_sibling();
    if (!first) continue;
    std::string kind = first.name(), text;
    if (kind == "rehearsal" || kind == "words") {
      for (pugi::xml_node w : dt.children(kind.c_str())) text += w.child_value();
    } else if (kind == "dynamics") {
      for (pugi::xml_node d : dt.children("dynamics"))
        for (pugi::xml_node e = d.first_child(); e; e = e.next_sibling())
          if (e.type() == pugi::node_element)
            text += std::strcmp(e.name(), "other-dynamics") ? std::string(e.name()) : std::string(e.child_value());
    } else if (kind == "metronome") {
      text = MetronomeText(first);
    } else {
      continue;
    }
    Checked(dt, text);
    // A text the host keeps: at most 4096 bytes, cut at a character's start.
    if (text.size() > 4096) {
      size_t cut = 4096;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text.resize(cut);
    }
    Expr e;
    e.staff = part.firstInstrument + staff - 1;
    e.position = position;
    if (kind == "rehearsal") {
      e.style = MarkStyle(Trimmed(text), number);
      if (e.style == 0)
        Warn(static_cast<int>(m + 1), "the rehearsal mark \"" + Cut(text) +
                                          "\" is none the host writes; read as a text expression");
    }
    e.text = Tagged(e.style ? Trimmed(text) : text);
    expressions_[m].push_back(e);
    expressionNodes_[m].push_back(dt);
  }
}

void Importer::ReadLayout(pugi::xml_node root) {
  pugi::xml_node defaults = root.child("defaults");
  if (pugi::xml_node scaling = defaults.child("scaling")) {
    double mm = Decimal(scaling.child("millimeters"), 1e-6, 1e4, "<millimeters>");
    double tenths = Decimal(scaling.child("tenths"), 1e-6, 1e6, "<tenths>");
    src_.unitsPerTenth = mm / tenths * kUnitsPerMillimetre;
  }
  auto margin = [&](pugi::xml_node n) -> std::optional<int> {
    if (!n || !src_.unitsPerTenth) return std::nullopt;
    double t = Decimal(n, -1e7, 1e7, "<left-margin>");
    double u = std::round(t * *src_.unitsPerTenth);
    if (u < -32768 || u > 32767)
      throw Fault{n, "a left margin of " + Cut(n.child_value()) + " tenths is " + Num(u) +
                         " host units, outside the -32768 to 32767 the host holds"};
    return static_cast<int>(u);
  };
  pugi::xml_node dm = defaults.child("system-layout").child("system-margins");
  defaultMargin_ = margin(dm.child("left-margin"));
  if (dm.child("right-margin")) src_.defaultRightMargin = Trimmed(dm.child_value("right-margin"));
  systemStart_.assign(count_, false);
  pageStart_.assign(count_, false);
  systemMargin_.assign(count_, std::nullopt);
  systemStart_[0] = pageStart_[0] = true;
  for (size_t m = 0; m < count_; ++m) {
    pugi::xml_node print = src_.parts[0].measures[m].child("print");
    if (!print) continue;
    bool page = print.attribute("new-page").as_bool(), system = print.attribute("new-system").as_bool();
    if (m > 0 && (page || system)) {
      src_.explicitLayout = true;
      systemStart_[m] = true;
      pageStart_[m] = page;
    }
    systemMargin_[m] = margin(print.child("system-layout").child("system-margins").child("left-margin"));
  }
}

void Importer::Build() {
  json& s = out_.score;
  s = json::object();
  std::string title = Trimmed(root_.child_value("movement-title"));
  if (title.empty()) title = Trimmed(root_.child("work").child_value("work-title"));
  if (!title.empty()) s["title"] = Checked(root_, title);

  json staves = json::array();
  for (size_t p = 0; p < src_.parts.size(); ++p)
    for (int k = 0; k < src_.parts[p].staves; ++k) {
      json st{{"instrument", src_.parts[p].firstInstrument + k}};
      if (!info_[p].name.empty()) st["name"] = Tagged(info_[p].name);
      if (!info_[p].abbreviation.empty()) st["abbreviation"] = info_[p].abbreviation;
      if (info_[p].transposition) st["transposition"] = *info_[p].transposition;
      staves.push_back(st);
    }
  s["staves"] = staves;

  // Measure settings: barlines, page breaks, time signatures for all staves.
  std::map<size_t, json> settings;
  auto setting = [&](size_t m) -> json& {
    json& o = settings[m];
    if (o.is_null()) o = json{{"measure", m + 1}};
    return o;
  };
  for (const auto& [m, style] : barlines_) setting(m)["barline"] = style == 5 ? json("final") : json(style);

  // Time signatures: measure-wide where every staff agrees and the text can
  // write it, else each staff's own; only where something changes.
  std::vector<int> instruments;
  for (const PartMusic& part : src_.parts)
    for (int k = 0; k < part.staves; ++k) instruments.push_back(part.firstInstrument + k);
  std::map<int, TimeSig> desired;
  for (int i : instruments) desired[i] = TimeSig{};
  TimeSig wide;
  std::map<int, TimeSig> own;  // a staff's own signature in force in the loader
  json staffTimes = json::array();
  for (const auto& [m, changes] : times_) {
    for (const auto& [inst, t] : changes) desired[inst] = t;
    const TimeSig& d0 = desired.begin()->second;
    bool same = std::all_of(desired.begin(), desired.end(), [&](const auto& kv) { return kv.second == d0; });
    if (same && Textable(d0)) {
      if (!(wide == d0) || !own.empty()) setting(m)["timeSignature"] = Text(d0);
      wide = d0;
      own.clear();
      continue;
    }
    for (const auto& [inst, t] : desired) {
      auto o = own.find(inst);
      TimeSig in = o != own.end() ? o->second : wide;
      if (in == t) continue;
      json e{{"staff", inst}, {"measure", m + 1}};
      if (Textable(t)) {
        e["timeSignature"] = Text(t);
      } else {
        e["beats"] = t.beats;
        e["beatDuration"] = 4096 / t.beatType;
      }
      staffTimes.push_back(e);
      own[inst] = t;
    }
  }

  // Staff systems and pages.
  bool pages = false;
  for (size_t m = 1; m < count_; ++m) pages = pages || pageStart_[m];
  for (size_t m = 1; m < count_; ++m)
    if (pageStart_[m]) setting(m)["pageBreak"] = true;
  std::optional<int> firstMargin = systemMargin_[0] ? systemMargin_[0] : defaultMargin_;
  if (firstMargin || defaultMargin_)
    s["pageFormat"] = json{{"score", {{"firstSystemLeftMargin", firstMargin.value_or(0)},
                                      {"otherSystemsLeftMargin", defaultMargin_.value_or(0)}}}};
  if (src_.explicitLayout) {
    json systems = json::array(), pageList = json::array();
    int number = 0;
    for (size_t m = 0; m < count_; ++m) {
      if (!systemStart_[m]) continue;
      ++number;
      json sys{{"firstMeasure", m + 1}};
      std::optional<int> margin = systemMargin_[m] ? systemMargin_[m] : defaultMargin_;
      if (margin) sys["leftMargin"] = *margin;
      systems.push_back(sys);
      if (pageStart_[m]) pageList.push_back(json{{"firstSystem", number}});
    }
    s["systems"] = systems;
    if (pages) s["pages"] = pageList;
  } else {
    s["systems"] = json{{"measuresPerSystem", 4}};
  }

  json settingList = json::array();
  for (auto& [m, o] : settings) settingList.push_back(std::move(o));
  s["measures"] = json{{"count", count_}};
  if (!settingList.empty()) s["measures"]["settings"] = settingList;

  // Measure numbers: a region wherever the printed numbers stop running on.
  json regions = json::array();
  std::string prefix, suffix;
  long next = 1;
  for (size_t m = 0; m < count_; ++m, ++next) {
    std::string n = Trimmed(src_.measureNumbers[m]);
    size_t d = n.find_first_of("0123456789");
    size_t e = d == std::string::npos ? d : n.find_first_not_of("0123456789", d);
    std::string pre = d == std::string::npos ? "" : n.substr(0, d);
    std::string digits = d == std::string::npos ? "" : n.substr(d, e == std::string::npos ? e : e - d);
    std::string suf = e == std::string::npos ? "" : n.substr(e);
    if (digits.empty() || digits.size() > 5 || std::stol(digits) > kMaxNumber || pre.size() > 23 || suf.size() > 23 ||
        (!pre.empty() && pre.back() == '-')) {
      if (!n.empty())
        Warn(static_cast<int>(m + 1), "the measure number \"" + Cut(n) + "\" cannot be shown by the host; it is "
                                      "numbered on from the measure before");
      continue;
    }
    long number = std::stol(digits);
    if (number == next && pre == prefix && suf == suffix) continue;
    json r{{"firstMeasure", m + 1}, {"startNumber", number}};
    if (!pre.empty()) r["prefix"] = pre;
    if (!suf.empty()) r["suffix"] = suf;
    regions.push_back(r);
    prefix = pre;
    suffix = suf;
    next = number;
  }
  if (!regions.empty()) s["measureNumbers"] = regions;
  if (!entries_.empty()) s["entries"] = std::move(entries_);

  json keys = json::array();
  uint16_t key = 0;
  for (const auto& [m, word] : keys_) {
    if (word == key) continue;
    keys.push_back(json{{"measure", m + 1}, {"keyWord", word}});
    key = word;
  }
  if (!keys.empty()) s["keySignatures"] = keys;
  if (!staffTimes.empty()) s["staffTimeSignatures"] = staffTimes;

  // Expressions, each through a definition of its text (and mark style).
  std::map<std::pair<std::string, int>, int> defs;
  json definitions = json::array(), placed = json::array();
  int64_t marks = 0;
  src_.expressions.assign(count_, {});
  for (size_t m = 0; m < count_; ++m) {
    for (size_t i = 0; i < expressions_[m].size(); ++i) {
      const Expr& e = expressions_[m][i];
      auto [it, added] = defs.emplace(std::make_pair(e.text, e.style), static_cast<int>(defs.size()) + 1);
      if (added) {
        if (it->second > kMaxNumber)
          throw Fault{expressionNodes_[m][i], "the score has more than 32767 different expressions"};
        json d{{"number", it->second}, {"text", e.text}};
        if (e.style) d["rehearsalMarkStyle"] = e.style;
        definitions.push_back(d);
      }
      if (e.style) {
        ++marks;
        if (e.style != 6 && HostMarkText(e.style, marks) != Untagged(e.text))
          Warn(static_cast<int>(m + 1), "the rehearsal mark \"" + Cut(Untagged(e.text)) + "\" is shown by the host as \"" +
                                            HostMarkText(e.style, marks) + "\", which letters its marks in order");
      }
      json x{{"measure", m + 1}, {"definition", it->second}, {"staff", e.staff}};
      if (e.position) x["position"] = e.position;
      placed.push_back(x);
      src_.expressions[m].push_back(ExpressionNode{expressionNodes_[m][i], {}});
    }
  }
  if (!definitions.empty()) {
    s["expressionDefinitions"] = definitions;
    s["expressions"] = placed;
  }
}

}  // namespace

void SourceDeleter::operator()(Source* s) const { delete s; }

std::string Version(const Source& source) { return source.version; }

bool ImportXml(const std::string& xml, const std::string& name, Import& out, SourcePtr* source, std::string& error) {
  SourcePtr src(new Source);
  Import result;
  try {
    Importer importer(xml, *src, result);
    importer.Run();
  } catch (const Fault& f) {
    std::ptrdiff_t at = f.offset >= 0 ? f.offset : f.node ? f.node.offset_debug() : -1;
    error = name + ": " + (at >= 0 ? LineColumn(xml, static_cast<size_t>(at)) : std::string("the score")) + ": " +
            f.what;
    return false;
  } catch (const std::exception& e) {
    error = name + ": cannot be read: " + e.what();
    return false;
  }
  out = std::move(result);
  if (source) *source = std::move(src);
  return true;
}

}  // namespace musicxml
