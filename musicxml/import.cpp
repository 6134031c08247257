// The importer: a MusicXML score (partwise or timewise, 1.0 to 4.0) read into
// a score document of docs/score-format.md. docs/musicxml.md lists what
// each element becomes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "score_names.h"
#include "score_sections.h"
#include "source.h"
#include "xml_text.h"

namespace musicxml {

namespace {

using json = nlohmann::json;
namespace names = simhost::score_names;

constexpr int kMaxNumber = 32767;  // measures, staves: the host's 16-bit numbers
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
  size_t part = 0;  // the last part that prints it
};

// xs:decimal: an optional sign and digits with at most one point, no
// exponent, no hexadecimal, no "inf".
bool IsDecimal(const std::string& t) {
  size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] == '.' && !point)
      point = true;
    else if (t[i] >= '0' && t[i] <= '9')
      ++digits;
    else
      return false;
  }
  return digits > 0;
}

// The length of the reference at text[at] ('&'): a character reference or
// one of the five entities XML declares; 0 for any other.
size_t ReferenceLength(const char* text, size_t at) {
  static const char* const kDeclared[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
  for (const char* d : kDeclared)
    if (!std::strncmp(text + at, d, std::strlen(d))) return std::strlen(d);
  size_t i = at + 1;
  if (text[i] != '#') return 0;
  bool hex = text[++i] == 'x';
  size_t from = i += hex;
  while (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) : std::isdigit(static_cast<unsigned char>(text[i])))
    ++i;
  return i > from && text[i] == ';' ? i + 1 - at : 0;
}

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

// A place in a measure: the host units up to the last change of divisions,
// and the divisions since, so that each stretch of the measure is converted
// with the divisions in force in it.
struct Place {
  double units = 0, divisions = 0;
  double Units(double div) const { return divisions == 0 ? units : units + divisions * kQuarterUnits / div; }
  // <divisions> changes from `before`.
  void Rebase(double before) {
    if (divisions != 0) units = Units(before);
    divisions = 0;
  }
};

// A key read in a measure; `atStart`: before any note, <backup> or <forward>.
struct KeyRead {
  uint16_t word = 0;
  bool atStart = true;
};

std::string KeyShown(uint16_t word) {
  if (std::optional<std::string> name = simhost::score_signatures::KeyName(word)) return *name;
  return "key word " + std::to_string(word);
}

// The text of a <direction-type> the host holds as an expression, and its
// kind ("rehearsal", "words", "dynamics" or "metronome"); no kind for any
// other.
std::string DirectionText(pugi::xml_node dt, std::string& kind) {
  pugi::xml_node first = dt.first_child();
  while (first && first.type() != pugi::node_element) first = first.next_sibling();
  kind = first ? first.name() : "";
  std::string text;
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
    kind.clear();
  }
  return text;
}

class Importer {
 public:
  Importer(const std::string& xml, Source& src, Import& out) : xml_(xml), src_(src), out_(out) {}

  void Run();

 private:
  // Numbers of the file (xs:decimal), each checked against its range.
  double Decimal(pugi::xml_node n, double lo, double hi, const char* what) {
    std::string t = Trimmed(n.child_value());
    if (!IsDecimal(t)) throw Fault{n, std::string(what) + " must be a decimal number, not \"" + Cut(t) + "\""};
    double v = std::strtod(t.c_str(), nullptr);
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
  // Host units of `d` divisions, at the node that gives them.
  double Units(size_t p, size_t m, pugi::xml_node at, double d, double div) const {
    if (div <= 0) throw Fault{at, Where(p, m) + "a duration comes before any <divisions> says how long it is"};
    return d * kQuarterUnits / div;
  }

  using Frames = std::map<std::pair<int, int>, double>;  // (staff, layer) -> units

  void ReadDocument();
  void CheckReferences();
  void ReadParts(pugi::xml_node root);
  void FindDivisions();
  void ReadStavesAndVoices(size_t p);
  void ReadMeasure(size_t p, size_t m);
  void ReadNote(size_t p, size_t m, pugi::xml_node note, double div, Place& at, Frames& frames);
  void ReadMove(size_t p, size_t m, pugi::xml_node move, double div, Place& at);
  void ReadBarline(size_t m, pugi::xml_node barline);
  void ReadDirection(size_t p, size_t m, pugi::xml_node dir, double at, double div);
  bool SameMark(size_t m, const Expr& e, pugi::xml_node directionType);
  void ReadAttributes(size_t p, size_t m, pugi::xml_node attr, double& div, bool atStart);
  void ReadTranspose(size_t p, size_t m, pugi::xml_node transpose);
  void ReadKey(size_t p, size_t m, pugi::xml_node key, bool atStart);
  void SettleKey(size_t m);
  void ReadTime(size_t p, size_t m, pugi::xml_node time);
  void AddEntries(size_t p, size_t m, const Frames& frames);
  void ReadLayout(pugi::xml_node root);

  void Build();
  json& Setting(size_t m);
  void BuildStaves();
  void BuildTimes();
  void BuildSystems();
  void BuildPageFormat();
  void BuildMeasureNumbers();
  void BuildKeys();
  void BuildExpressions();

  const std::string& xml_;
  Source& src_;
  Import& out_;
  pugi::xml_node root_;
  size_t count_ = 0;

  struct PartInfo {
    std::string name, abbreviation;
    pugi::xml_node scorePart;
    std::map<int, std::unordered_map<std::string, int>> layers;  // staff -> voice -> layer
    std::optional<json> transposition;
    std::optional<std::array<double, 3>> transposeInForce;  // diatonic, chromatic, octave change
    double fifthsShift = 0;                                 // concert key = written key + this
  };
  std::vector<PartInfo> info_;

  // What the measures hold, gathered over the parts.
  std::vector<std::vector<Expr>> expressions_;
  std::vector<std::vector<ExpressionNode>> expressionNodes_;
  std::unordered_map<std::string, size_t> marks_;   // "measure:position:text" -> index in expressions_
  std::map<size_t, uint16_t> keys_;                 // measure -> key word (first part that states one)
  std::vector<KeyRead> measureKeys_;                // the keys of the measure being read
  std::map<size_t, std::map<int, TimeSig>> times_;  // measure -> instrument -> signature
  std::map<size_t, int> barlines_;                  // measure -> style (the first part's)
  json entries_ = json::array();
  std::vector<bool> systemStart_, pageStart_;
  std::vector<std::optional<int>> systemMargin_;
  std::optional<int> defaultMargin_;
  std::vector<double> lastDivisions_;  // per part: in force at the end of the last measure read
  double noDivisions_ = 0;             // a quarter's divisions where the file gives none (1 then)
  std::map<size_t, json> settings_;    // measure -> its measure settings
};

void Importer::Run() {
  ReadDocument();
  ReadParts(root_);
  FindDivisions();
  expressions_.resize(count_);
  expressionNodes_.resize(count_);
  lastDivisions_.assign(src_.parts.size(), noDivisions_);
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

void Importer::ReadDocument() {
  pugi::xml_parse_result r = src_.doc.load_buffer(
      xml_.data(), xml_.size(),
      pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi);
  if (!r) throw Fault{pugi::xml_node(), "not well-formed XML: " + std::string(r.description()), r.offset};
  src_.text = xml_;
  src_.utf8 = r.encoding == pugi::encoding_utf8;
  for (pugi::xml_node n = src_.doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_doctype) continue;
    if (std::strstr(n.value(), "<!ENTITY"))
      throw Fault{n, "the document type declares entities; entities are not expanded, so the file is refused"};
    if (std::strstr(n.value(), "<!ATTLIST"))
      throw Fault{n,
                  "the document type declares attribute lists, whose defaults would change the document; "
                  "the file is refused"};
  }
  CheckReferences();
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
}

// Entities are never expanded, and the only ones a file may use are the
// five XML declares: any other reference, or a "&" that begins none, is a
// fault at its place. The texts and attribute values are read again as
// written (the document read above has its references replaced); a file
// without "&" needs no second reading.
void Importer::CheckReferences() {
  if (xml_.find('&') == std::string::npos) return;
  pugi::xml_document raw;
  if (!raw.load_buffer(xml_.data(), xml_.size(), pugi::parse_minimal)) return;
  auto check = [](const char* text, std::ptrdiff_t offset, bool exact) {
    for (const char* amp = std::strchr(text, '&'); amp; amp = std::strchr(amp + 1, '&')) {
      size_t at = static_cast<size_t>(amp - text);
      if (ReferenceLength(text, at)) continue;
      size_t end = at + 1;
      while (text[end] && text[end] != ';' && text[end] != '<' && !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
      std::string ref(amp, end - at + (text[end] == ';'));
      throw Fault{pugi::xml_node(),
                  "the reference \"" + Cut(ref) + "\" names no entity the file may use (entities " +
                      "are not expanded); the file is refused",
                  offset + (exact ? static_cast<std::ptrdiff_t>(at) : 0)};
    }
  };
  for (pugi::xml_node n = raw.first_child(); n;) {
    if (n.type() == pugi::node_pcdata) check(n.value(), n.offset_debug(), true);
    for (pugi::xml_attribute a : n.attributes()) check(a.value(), n.offset_debug(), false);
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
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
          throw Fault{m,
                      "part \"" + Cut(src_.parts[p].id) + "\" has more than 32767 measures, the most the host holds"};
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

// A file that gives no <divisions> anywhere counts its durations in
// quarter notes, as notation programs read it; one warning says so.
void Importer::FindDivisions() {
  for (const PartMusic& part : src_.parts)
    for (pugi::xml_node m : part.measures)
      for (pugi::xml_node a : m.children("attributes"))
        if (a.child("divisions")) return;
  noDivisions_ = 1;
  Warn(1, "the file gives no <divisions>; its durations are read as one division to a quarter note");
}

// The staves of a part and the voices on each staff: voices numbered from 1
// in ascending order, then any others in the order they come.
void Importer::ReadStavesAndVoices(size_t p) {
  PartMusic& part = src_.parts[p];
  for (pugi::xml_node m : part.measures)
    for (pugi::xml_node a : m.children("attributes"))
      if (pugi::xml_node s = a.child("staves"))
        part.staves = std::max(part.staves, Integer(s, 1, kMaxNumber, "<staves>"));
  std::map<int, std::vector<std::string>> seen;
  std::map<int, std::unordered_set<std::string>> known;
  for (pugi::xml_node m : part.measures)
    for (pugi::xml_node n : m.children("note")) {
      int staff = 1;
      if (pugi::xml_node s = n.child("staff")) staff = Integer(s, 1, part.staves, "<staff>");
      std::string voice = Trimmed(n.child_value("voice"));
      if (voice.empty()) voice = "1";
      if (known[staff].insert(voice).second) seen[staff].push_back(voice);
    }
  for (auto& [staff, voices] : seen) {
    std::stable_sort(voices.begin(), voices.end(), [](const std::string& a, const std::string& b) {
      bool na = !a.empty() && a.size() < 9 && std::all_of(a.begin(), a.end(), ::isdigit);
      bool nb = !b.empty() && b.size() < 9 && std::all_of(b.begin(), b.end(), ::isdigit);
      if (na != nb) return na;
      return na && std::stoi(a) < std::stoi(b);
    });
    std::unordered_map<std::string, int>& layers = info_[p].layers[staff];
    for (size_t i = 0; i < voices.size(); ++i) layers[voices[i]] = static_cast<int>(i) + 1;
    if (voices.size() > size_t(kMaxLayers))
      Warn(1, "part \"" + Cut(part.id) + "\", staff " + std::to_string(staff) + " has " +
                  std::to_string(voices.size()) + " voices; those after the 32nd are left out");
  }
}

void Importer::ReadAttributes(size_t p, size_t m, pugi::xml_node attr, double& div, bool atStart) {
  if (pugi::xml_node d = attr.child("divisions")) {
    div = Decimal(d, 0, 1e9, "<divisions>");
    if (div <= 0) throw Fault{d, Where(p, m) + "<divisions> must be above 0, not " + Cut(Trimmed(d.child_value()))};
  }
  // The transposition first: a key beside it is written in it.
  if (pugi::xml_node t = attr.child("transpose")) ReadTranspose(p, m, t);
  for (pugi::xml_node key : attr.children("key"))
    if (!key.attribute("number") || !std::strcmp(key.attribute("number").value(), "1")) ReadKey(p, m, key, atStart);
  for (pugi::xml_node time : attr.children("time")) ReadTime(p, m, time);
}

// The part's first transposition is its staves'; each one converts the keys
// from its measure on to concert pitch. The staves hold one transposition,
// so a change is read for the keys with a warning.
void Importer::ReadTranspose(size_t p, size_t m, pugi::xml_node t) {
  PartInfo& info = info_[p];
  const std::string& id = src_.parts[p].id;
  int measure = static_cast<int>(m + 1);
  double d = t.child("diatonic") ? Decimal(t.child("diatonic"), -1000, 1000, "<diatonic>") : 0;
  double c = Decimal(t.child("chromatic"), -1000, 1000, "<chromatic>");
  double o = t.child("octave-change") ? Decimal(t.child("octave-change"), -100, 100, "<octave-change>") : 0;
  const std::array<double, 3> read{d, c, o};
  if (info.transposeInForce == read) return;
  bool first = !info.transposeInForce;
  info.transposeInForce = read;
  if (d != std::floor(d) || c != std::floor(c) || o != std::floor(o)) {
    Warn(measure, "part \"" + Cut(id) + "\": a transposition by part of a semitone cannot be held; left out");
    return;
  }
  info.fifthsShift = 7 * c - 12 * d;
  if (!first) {
    Warn(measure, "part \"" + Cut(id) +
                      "\": the transposition changes; its staves keep their first one, and the "
                      "keys from here on are taken to concert pitch through the new one");
    return;
  }
  int interval = static_cast<int>(d + 7 * o), alteration = static_cast<int>(7 * c - 12 * d);
  bool narrow = interval >= -32 && interval <= 31 && alteration >= -32 && alteration <= 31;
  bool wide = interval >= -128 && interval <= 127 && alteration >= -8 && alteration <= 7;
  if (interval == 0 && alteration == 0) {
  } else if (narrow || wide) {
    info.transposition = json{{names::kInterval, interval}, {names::kAlteration, alteration}};
  } else {
    Warn(measure, "part \"" + Cut(id) + "\": its transposition cannot be held; left out");
  }
}

void Importer::ReadKey(size_t p, size_t m, pugi::xml_node key, bool atStart) {
  int measure = static_cast<int>(m + 1);
  if (!key.child("fifths")) {
    Warn(measure, "a key that is not a traditional key signature cannot be held; left out");
    return;
  }
  int fifths = Integer(key.child("fifths"), -99, 99, "<fifths>");
  std::string mode = Trimmed(key.child_value("mode"));
  bool major = mode.empty() || mode == "major" || mode == "none" || mode == "ionian";
  bool minor = mode == "minor" || mode == "aeolian";
  if (!major && !minor) {
    Warn(measure, "a key in the " + Cut(mode) + " mode cannot be held; left out");
    return;
  }
  double concert = fifths + info_[p].fifthsShift;
  // The transposition moves the key by whole octaves of fifths too.
  while (concert > 7) concert -= 12;
  while (concert < -7) concert += 12;
  measureKeys_.push_back(KeyRead{static_cast<uint16_t>((minor << 8) | (static_cast<int>(concert) & 0xFF)), atStart});
}

// At the barline: the key in force is the measure's (the first part's that
// gives one); the keys it replaced inside the measure are named as left out.
void Importer::SettleKey(size_t m) {
  if (measureKeys_.empty() || keys_.count(m)) return;
  const KeyRead& last = measureKeys_.back();
  keys_[m] = last.word;
  std::string left;
  if (!measureKeys_.front().atStart) left = "the key before the change";
  for (size_t i = 0; i + 1 < measureKeys_.size(); ++i)
    left += (left.empty() ? "" : ", ") + KeyShown(measureKeys_[i].word);
  if (!left.empty())
    Warn(static_cast<int>(m + 1), "the key changes inside the measure; the last, " + KeyShown(last.word) +
                                      ", is read as the measure's; left out: " + left);
}

// A time signature the host holds: beats over one beat type, the beats
// perhaps a sum ("3+2") and the beat types of several all the same (3+2/8
// and 3/8+2/8 are 5/8).
void Importer::ReadTime(size_t p, size_t m, pugi::xml_node time) {
  const PartMusic& part = src_.parts[p];
  std::vector<std::string> beats, types;
  for (pugi::xml_node b : time.children("beats")) beats.push_back(Trimmed(b.child_value()));
  for (pugi::xml_node b : time.children("beat-type")) types.push_back(Trimmed(b.child_value()));
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), ::isdigit);
  };
  std::string shown;
  TimeSig t{0, 0};
  bool held = !beats.empty() && beats.size() == types.size() && !time.child("senza-misura");
  for (size_t i = 0; i < beats.size(); ++i) {
    shown += (i ? "+" : "") + beats[i] + (i < types.size() ? "/" + types[i] : "");
    held = held && digits(types[i]) && types[i] == types[0];
    for (size_t from = 0; held; from = beats[i].find('+', from) + 1) {
      std::string b = beats[i].substr(from, beats[i].find('+', from) - from);
      held = digits(b) && (t.beats += std::stoi(b)) <= kMaxNumber;
      if (beats[i].find('+', from) == std::string::npos) break;
    }
  }
  if (held) t.beatType = std::stoi(types[0]);
  if (!held || t.beats < 1 || t.beatType < 1 || t.beatType > 4096 || (t.beatType & (t.beatType - 1)) != 0) {
    Warn(static_cast<int>(m + 1), "a time signature the host cannot hold (" +
                                      Cut(beats.empty() ? std::string("no beats") : shown) + "); left out");
    return;
  }
  int first = 1, last = part.staves;
  if (pugi::xml_attribute n = time.attribute("number")) {
    first = last = std::atoi(n.value());
    if (first < 1 || first > part.staves) return;
  }
  for (int s = first; s <= last; ++s) times_[m][part.firstInstrument + s - 1] = t;
}

void Importer::ReadMeasure(size_t p, size_t m) {
  PartMusic& part = src_.parts[p];
  double div = lastDivisions_[p];
  part.divisions[m] = div;
  Place at;
  Frames frames;
  measureKeys_.clear();
  bool first = true;
  for (pugi::xml_node c = part.measures[m].first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* name = c.name();
    if (!std::strcmp(name, "attributes")) {
      double before = div;
      ReadAttributes(p, m, c, div, first);
      if (div != before) at.Rebase(before);
      if (first) part.divisions[m] = div;
    } else if (!std::strcmp(name, "note")) {
      first = false;
      ReadNote(p, m, c, div, at, frames);
    } else if (!std::strcmp(name, "backup") || !std::strcmp(name, "forward")) {
      first = false;
      ReadMove(p, m, c, div, at);
    } else if (!std::strcmp(name, "direction")) {
      ReadDirection(p, m, c, at.Units(div), div);
    } else if (!std::strcmp(name, "barline") && p == 0) {
      ReadBarline(m, c);
    }
  }
  lastDivisions_[p] = div;
  SettleKey(m);
  AddEntries(p, m, frames);
}

void Importer::ReadNote(size_t p, size_t m, pugi::xml_node note, double div, Place& at, Frames& frames) {
  if (note.child("grace")) return;
  pugi::xml_node dn = note.child("duration");
  if (!dn) throw Fault{note, Where(p, m) + "a note has no <duration>"};
  double d = Decimal(dn, 0, 1e9, "<duration>");
  double u = Units(p, m, dn, d, div);
  if (note.child("chord")) return;
  int staff = note.child("staff") ? std::atoi(note.child_value("staff")) : 1;
  std::string voice = Trimmed(note.child_value("voice"));
  if (voice.empty()) voice = "1";
  int layer = info_[p].layers[staff][voice];
  if (layer <= kMaxLayers) frames[{staff, layer}] += u;
  at.divisions += d;
}

// A <backup> or <forward>; a <backup> never goes back past the measure's start.
void Importer::ReadMove(size_t p, size_t m, pugi::xml_node move, double div, Place& at) {
  bool backup = move.name()[0] == 'b';
  pugi::xml_node dn = move.child("duration");
  if (!dn) throw Fault{move, Where(p, m) + "<" + std::string(move.name()) + "> has no <duration>"};
  double d = Decimal(dn, 0, 1e9, "<duration>");
  Units(p, m, dn, d, div);
  at.divisions += backup ? -d : d;
  if (at.Units(div) < -1e-6)
    throw Fault{move, Where(p, m) + "the <backup> goes back " + Num(-at.Units(div) / kQuarterUnits) +
                          " quarter notes past the measure's start"};
}

void Importer::ReadBarline(size_t m, pugi::xml_node barline) {
  std::string loc = barline.attribute("location").value();
  if (!loc.empty() && loc != "right") return;
  std::string style = Trimmed(barline.child_value("bar-style"));
  bool backward = std::strcmp(barline.child("repeat").attribute("direction").value(), "backward") == 0;
  int s = BarStyleNumber(style, backward);
  if (s < 0)
    Warn(static_cast<int>(m + 1), "the bar style \"" + Cut(style) + "\" cannot be held; left out");
  else if (s > 0)
    barlines_[m] = s;
  else
    barlines_.erase(m);
}

// The entries of the measure: a layer's duration the sum of its notes'.
void Importer::AddEntries(size_t p, size_t m, const Frames& frames) {
  for (const auto& [at, u] : frames) {
    double rounded = std::round(u);
    if (rounded > 2147483647.0)
      throw Fault{src_.parts[p].measures[m], Where(p, m) + "the notes of a voice last longer than the host can hold"};
    entries_.push_back(json{{names::kStaff, src_.parts[p].firstInstrument + at.first - 1},
                            {names::kMeasure, m + 1},
                            {names::kLayer, at.second},
                            {names::kDuration, static_cast<int64_t>(rounded)}});
  }
}

// A direction at `at` host units into the measure, moved by its <offset>.
void Importer::ReadDirection(size_t p, size_t m, pugi::xml_node dir, double at, double div) {
  PartMusic& part = src_.parts[p];
  int staff = 1;
  if (pugi::xml_node s = dir.child("staff")) staff = Integer(s, 1, part.staves, "<staff>");
  if (pugi::xml_node o = dir.child("offset")) {
    double offset = Decimal(o, -1e9, 1e9, "<offset>");
    if (offset != 0 && div <= 0)
      throw Fault{dir, Where(p, m) + "a direction is placed before any <divisions> says where"};
    if (offset != 0) at += offset * kQuarterUnits / div;
  }
  double u = std::round(at);
  if (u < -2147483648.0 || u > 2147483647.0)
    throw Fault{dir, Where(p, m) + "a direction lies too far from its measure"};
  const std::string number = m < src_.measureNumbers.size() ? src_.measureNumbers[m] : "";
  for (pugi::xml_node dt : dir.children("direction-type")) {
    std::string kind, text = DirectionText(dt, kind);
    if (kind.empty()) continue;
    Checked(dt, text);
    // A text the host keeps: at most 4096 bytes, cut at a character's start.
    if (text.size() > 4096) {
      size_t cut = 4096;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text.resize(cut);
    }
    Expr e;
    e.staff = part.firstInstrument + staff - 1;
    e.position = static_cast<int64_t>(u);
    e.part = p;
    if (kind == "rehearsal") e.style = MarkStyle(Trimmed(text), number);
    e.text = Tagged(e.style ? Trimmed(text) : text);
    if (kind == "rehearsal" && SameMark(m, e, dt)) continue;
    if (kind == "rehearsal" && e.style == 0)
      Warn(static_cast<int>(m + 1),
           "the rehearsal mark \"" + Cut(text) + "\" is none the host writes; read as a text expression");
    expressions_[m].push_back(e);
    expressionNodes_[m].push_back(ExpressionNode{dt, {}});
  }
}

// A rehearsal mark of the same text and position as one a part above gave
// in this measure is that mark, printed in one more part (an orchestral
// score prints it over each group of staves); its node is kept beside the
// first one's. A part that prints it twice has two marks.
bool Importer::SameMark(size_t m, const Expr& e, pugi::xml_node directionType) {
  auto [it, added] =
      marks_.emplace(std::to_string(m) + ":" + std::to_string(e.position) + ":" + e.text, expressions_[m].size());
  if (added) return false;
  Expr& first = expressions_[m][it->second];
  if (first.part >= e.part) return false;
  first.part = e.part;
  expressionNodes_[m][it->second].copies.push_back(directionType);
  return true;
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
  if (!title.empty()) s[names::kTitle] = Checked(root_, title);
  BuildStaves();
  for (const auto& [m, style] : barlines_) Setting(m)[names::kBarline] = style == 5 ? json("final") : json(style);
  BuildTimes();
  BuildSystems();
  BuildPageFormat();
  json settingList = json::array();
  for (auto& [m, o] : settings_) settingList.push_back(std::move(o));
  s[names::kMeasures] = json{{names::kCount, count_}};
  if (!settingList.empty()) s[names::kMeasures][names::kSettings] = settingList;
  BuildMeasureNumbers();
  if (!entries_.empty()) s[names::kEntries] = std::move(entries_);
  BuildKeys();
  BuildExpressions();
}

// The measure settings of measure `m` (from 0), made when first asked for.
json& Importer::Setting(size_t m) {
  json& o = settings_[m];
  if (o.is_null()) o = json{{names::kMeasure, m + 1}};
  return o;
}

void Importer::BuildStaves() {
  json staves = json::array();
  for (size_t p = 0; p < src_.parts.size(); ++p)
    for (int k = 0; k < src_.parts[p].staves; ++k) {
      json st{{names::kInstrument, src_.parts[p].firstInstrument + k}};
      if (!info_[p].name.empty()) st[names::kName] = Tagged(info_[p].name);
      if (!info_[p].abbreviation.empty()) st[names::kAbbreviation] = info_[p].abbreviation;
      if (info_[p].transposition) st[names::kTransposition] = *info_[p].transposition;
      staves.push_back(st);
    }
  out_.score[names::kStaves] = staves;
}

// Time signatures: measure-wide where every staff agrees and the text can
// write it, else each staff's own; only where something changes.
void Importer::BuildTimes() {
  std::map<int, TimeSig> desired;
  for (const PartMusic& part : src_.parts)
    for (int k = 0; k < part.staves; ++k) desired[part.firstInstrument + k] = TimeSig{};
  TimeSig wide;
  std::map<int, TimeSig> own;  // a staff's own signature in force in the loader
  json staffTimes = json::array();
  for (const auto& [m, changes] : times_) {
    for (const auto& [inst, t] : changes) desired[inst] = t;
    const TimeSig& d0 = desired.begin()->second;
    bool same = std::all_of(desired.begin(), desired.end(), [&](const auto& kv) { return kv.second == d0; });
    if (same && Textable(d0)) {
      if (!(wide == d0) || !own.empty()) Setting(m)[names::kTimeSignature] = Text(d0);
      wide = d0;
      own.clear();
      continue;
    }
    for (const auto& [inst, t] : desired) {
      auto o = own.find(inst);
      if ((o != own.end() ? o->second : wide) == t) continue;
      json e{{names::kStaff, inst}, {names::kMeasure, m + 1}};
      if (Textable(t)) {
        e[names::kTimeSignature] = Text(t);
      } else {
        e[names::kBeats] = t.beats;
        e[names::kBeatDuration] = 4096 / t.beatType;
      }
      staffTimes.push_back(e);
      own[inst] = t;
    }
  }
  if (!staffTimes.empty()) out_.score[names::kStaffTimeSignatures] = staffTimes;
}

// Staff systems and pages: the file's own, or four measures to a system.
void Importer::BuildSystems() {
  for (size_t m = 1; m < count_; ++m)
    if (pageStart_[m]) Setting(m)[names::kPageBreak] = true;
  if (!src_.explicitLayout) {
    out_.score[names::kSystems] = json{{names::kMeasuresPerSystem, 4}};
    return;
  }
  json systems = json::array(), pages = json::array();
  bool paged = false;
  int number = 0;
  for (size_t m = 0; m < count_; ++m) {
    if (!systemStart_[m]) continue;
    ++number;
    json sys{{names::kFirstMeasure, m + 1}};
    std::optional<int> margin = systemMargin_[m] ? systemMargin_[m] : defaultMargin_;
    if (margin) sys[names::kLeftMargin] = *margin;
    systems.push_back(sys);
    if (pageStart_[m]) pages.push_back(json{{names::kFirstSystem, number}});
    paged = paged || (m > 0 && pageStart_[m]);
  }
  out_.score[names::kSystems] = systems;
  if (paged) out_.score[names::kPages] = pages;
}

// The page format as the engraver set the systems: the first system's
// margin, and the one most of the other systems share (each system's own,
// else the defaults'); the defaults' when no other system gives its own,
// and on a tie (without defaults, the tied margin that comes first).
void Importer::BuildPageFormat() {
  std::optional<int> first = systemMargin_[0] ? systemMargin_[0] : defaultMargin_, other = defaultMargin_;
  std::unordered_map<int, int> count;
  std::vector<int> order;  // the margins in the order the systems first give them
  bool own = false;
  for (size_t m = 1; src_.explicitLayout && m < count_; ++m) {
    if (!systemStart_[m]) continue;
    std::optional<int> margin = systemMargin_[m] ? systemMargin_[m] : defaultMargin_;
    own = own || systemMargin_[m];
    if (margin && count[*margin]++ == 0) order.push_back(*margin);
  }
  if (own) {
    int best = 0;
    bool tie = false;
    for (int v : order) {
      if (count[v] > best) {
        other = v;
        best = count[v];
        tie = false;
      } else if (count[v] == best) {
        tie = true;
      }
    }
    if (tie && defaultMargin_) other = defaultMargin_;
  }
  if (first || other)
    out_.score[names::kPageFormat] = json{{names::kScore,
                                           {{names::kFirstSystemLeftMargin, first.value_or(0)},
                                            {names::kOtherSystemsLeftMargin, other.value_or(0)}}}};
}

// Measure numbers: a region wherever the printed numbers stop running on.
void Importer::BuildMeasureNumbers() {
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
        Warn(static_cast<int>(m + 1), "the measure number \"" + Cut(n) +
                                          "\" cannot be shown by the host; it is "
                                          "numbered on from the measure before");
      continue;
    }
    long number = std::stol(digits);
    if (number == next && pre == prefix && suf == suffix) continue;
    json r{{names::kFirstMeasure, m + 1}, {names::kStartNumber, number}};
    if (!pre.empty()) r[names::kPrefix] = pre;
    if (!suf.empty()) r[names::kSuffix] = suf;
    regions.push_back(r);
    prefix = pre;
    suffix = suf;
    next = number;
  }
  if (!regions.empty()) out_.score[names::kMeasureNumbers] = regions;
}

void Importer::BuildKeys() {
  json keys = json::array();
  uint16_t key = 0;
  for (const auto& [m, word] : keys_) {
    if (word == key) continue;
    keys.push_back(json{{names::kMeasure, m + 1}, {names::kKeyWord, word}});
    key = word;
  }
  if (!keys.empty()) out_.score[names::kKeySignatures] = keys;
}

// Expressions, each through a definition of its text (and mark style).
void Importer::BuildExpressions() {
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
          throw Fault{expressionNodes_[m][i].directionType, "the score has more than 32767 different expressions"};
        json d{{names::kNumber, it->second}, {names::kText, e.text}};
        if (e.style) d[names::kRehearsalMarkStyle] = e.style;
        definitions.push_back(d);
      }
      if (e.style && e.style != 6 && HostMarkText(e.style, ++marks) != Untagged(e.text))
        Warn(static_cast<int>(m + 1), "the rehearsal mark \"" + Cut(Untagged(e.text)) +
                                          "\" is shown by the host as \"" + HostMarkText(e.style, marks) +
                                          "\", which letters its marks in order");
      json x{{names::kMeasure, m + 1}, {names::kDefinition, it->second}, {names::kStaff, e.staff}};
      if (e.position) x[names::kPosition] = e.position;
      placed.push_back(x);
    }
    src_.expressions[m] = std::move(expressionNodes_[m]);
  }
  if (!definitions.empty()) {
    out_.score[names::kExpressionDefinitions] = definitions;
    out_.score[names::kExpressions] = placed;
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
    error =
        name + ": " + (at >= 0 ? LineColumn(xml, static_cast<size_t>(at)) : std::string("the score")) + ": " + f.what;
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
