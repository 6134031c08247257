#include "score_expressions.h"

#include <algorithm>
#include <map>
#include <set>

#include "expression_records.h"
#include "record_kinds.h"
#include "records.h"

namespace simhost::score_expressions {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using namespace score_fields;

constexpr int kMaxCategory = 0x3FFF;
constexpr int kMaxNumber = 32767;
// The incis of a measure's expressions are 16-bit identifiers: 0 to 65535.
constexpr size_t kMaxIncis = 65536;

std::string At(const char* section, size_t i) { return std::string("/") + section + "/" + std::to_string(i); }

// The number of each element of a section, checked to be new.
class Numbers {
 public:
  // section: the section's field; what: what an element of it is called.
  Numbers(const char* section, const char* what) : section_(section), what_(what) {}
  int Take(const json& e, const std::string& ptr, int lo, int hi, size_t i) {
    int n = static_cast<int>(Int(Field(e, ptr, "number"), ptr + "/number", lo, hi));
    if (seen_.count(n))
      throw Fault{ptr + "/number", std::string(what_) + " " + std::to_string(n) + " is already at " +
                                       At(section_, seen_[n])};
    seen_[n] = i;
    return n;
  }
  bool Has(int n) const { return seen_.count(n) != 0; }

 private:
  const char* section_;
  const char* what_;
  std::map<int, size_t> seen_;
};

template <size_t N>
void Values(const json& e, const std::string& ptr, const char* key, std::array<int16_t, N>& into) {
  if (!e.contains(key)) return;
  const json& v = e.at(key);
  if (!v.is_array() || v.size() != N)
    throw Fault{ptr + "/" + key, "must be a list of " + std::to_string(N) + " whole numbers, not " + Shown(v)};
  for (size_t k = 0; k < N; ++k)
    into[k] = static_cast<int16_t>(Int(v[k], ptr + "/" + key + "/" + std::to_string(k), -32768, 32767));
}

uint16_t NextFree(const Document& doc, uint32_t tag) {
  uint16_t highest = 0;
  for (const Ids& ids : doc.records.AllOf(tag))
    if (ids.id1 != 0xFFFF) highest = std::max(highest, ids.id1);
  return static_cast<uint16_t>(highest + 1);
}

void LoadCategories(const json& list, Document& doc, Numbers& numbers) {
  for (size_t i = 0; i < list.size(); ++i) {
    std::string ptr = At("categories", i);
    const json& e = list[i];
    CheckFields(e, ptr, {"number", "values"});
    rec::Category c;
    c.number = static_cast<int16_t>(numbers.Take(e, ptr, 1, kMaxCategory, i));
    Values(e, ptr, "values", c.values);
    doc.records.Put(rec::kCategoryTag, Ids{static_cast<uint16_t>(c.number)}, rec::Encode(c));
  }
}

void LoadDefinitions(const json& list, Document& doc, const Numbers& categories, Numbers& numbers) {
  for (size_t i = 0; i < list.size(); ++i) {
    std::string ptr = At("expressionDefinitions", i);
    const json& e = list[i];
    CheckFields(e, ptr, {"number", "text", "description", "category", "rehearsalMarkStyle", "categoryValues"});
    const uint16_t number = static_cast<uint16_t>(numbers.Take(e, ptr, 1, kMaxNumber, i));
    const json& text = Field(e, ptr, "text");
    if (!text.is_string()) throw Fault{ptr + "/text", "must be a text in double quotes, not " + Shown(text)};
    rec::TextExpressionDef d;
    if (e.contains("description")) {
      const json& v = e.at("description");
      if (!v.is_string()) throw Fault{ptr + "/description", "must be a text in double quotes, not " + Shown(v)};
      d.description = v.get<std::string>();
    }
    if (e.contains("category")) {
      int category = static_cast<int>(Int(e.at("category"), ptr + "/category", 0, kMaxCategory));
      if (category != 0 && !categories.Has(category))
        throw Fault{ptr + "/category", "there is no category " + std::to_string(category) + " in /categories"};
      d.categoryWord = static_cast<uint16_t>(category);
    }
    if (e.contains("rehearsalMarkStyle"))
      d.rehearsalStyle = static_cast<int16_t>(Int(e.at("rehearsalMarkStyle"), ptr + "/rehearsalMarkStyle", 0, 6));
    Values(e, ptr, "categoryValues", d.categoryValues);

    // The text in a raw text of expressions and a text block of its own.
    const uint16_t raw = NextFree(doc, rec::kExpressionRawTextTag);
    doc.records.Put(rec::kExpressionRawTextTag, Ids{raw}, rec::EncodeRawText(text.get<std::string>()));
    rec::TextBlock block;
    block.rawText = static_cast<int16_t>(raw);
    block.field8 = 100;
    block.flags = 0x1A08;
    block.textKind = rec::kExpressionTextKind;
    d.textBlock = NextFree(doc, rec::kTextBlockTag);
    doc.records.Put(rec::kTextBlockTag, Ids{d.textBlock}, rec::Encode(block));
    doc.records.Put(rec::kTextExpressionDefTag, Ids{number}, rec::Encode(d));
  }
}

void LoadExpressions(const json& list, int measureCount, Document& doc, const Numbers& definitions) {
  // The next inci of each measure; one past the last inci would wrap round
  // and replace the measure's first expression.
  std::map<uint16_t, size_t> incis;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string ptr = At("expressions", i);
    const json& e = list[i];
    CheckFields(e, ptr, {"measure", "definition", "notText", "staff", "staffList", "position"});
    const uint16_t measure = static_cast<uint16_t>(Int(Field(e, ptr, "measure"), ptr + "/measure", 1, measureCount));
    rec::Expression x;
    bool notText = false;
    if (e.contains("notText")) {
      if (!e.at("notText").is_boolean())
        throw Fault{ptr + "/notText", "must be true or false, not " + Shown(e.at("notText"))};
      notText = e.at("notText").get<bool>();
    }
    if (notText) {
      x.flags = rec::kExpressionNotText;
      if (e.contains("definition")) throw Fault{ptr + "/definition", "an expression that is no text has no definition"};
    } else {
      int definition = static_cast<int>(Int(Field(e, ptr, "definition"), ptr + "/definition", 1, kMaxNumber));
      if (!definitions.Has(definition))
        throw Fault{ptr + "/definition",
                    "there is no definition " + std::to_string(definition) + " in /expressionDefinitions"};
      x.definition = static_cast<uint16_t>(definition);
    }
    x.staff = Staff(Field(e, ptr, "staff"), ptr + "/staff", doc);
    if (e.contains("staffList"))
      x.staffList = static_cast<uint16_t>(Int(e.at("staffList"), ptr + "/staffList", 0, 65535));
    if (e.contains("position"))
      x.SetPosition(static_cast<int32_t>(Int(e.at("position"), ptr + "/position", INT32_MIN, INT32_MAX)));
    size_t& inci = incis[measure];
    if (inci >= kMaxIncis)
      throw Fault{ptr, "measure " + std::to_string(measure) + " already holds " + std::to_string(kMaxIncis) +
                           " expressions, the most a measure can hold"};
    doc.records.Put(rec::kExpressionTag, Ids{measure, static_cast<uint16_t>(inci++)}, rec::Encode(x));
    if (Bytes* m = doc.records.Find(rec::kMeasureTag, Ids{measure})) {
      rec::Measure me = rec::DecodeMeasure(*m);
      me.measureFlags |= rec::kMeExpression;
      *m = rec::Encode(me);
    }
  }
}

// Articulations: every field the table names, the symbols' in their own
// objects.
constexpr const char* kSymbols[] = {"main", "flipped"};

void LoadArticulations(const json& list, Document& doc) {
  const rec::KindDef& kind = *rec::KindOf(rec::kArticulationDefTag);
  std::vector<std::string> known = {"number", kSymbols[0], kSymbols[1]};
  for (const std::string& key : NamedFields(kind, nullptr)) known.push_back(key);
  Numbers numbers("articulations", "articulation");
  for (size_t i = 0; i < list.size(); ++i) {
    Obj e(list[i], At("articulations", i), known);
    const uint16_t number = static_cast<uint16_t>(numbers.Take(list[i], e.ptr(), 1, kMaxNumber, i));
    Bytes b = rec::Encode(rec::ArticulationDef{});
    ReadNamed(kind, nullptr, e, b);
    for (const char* symbol : kSymbols)
      if (e.Has(symbol)) ReadNamed(kind, symbol, Obj(e.At(symbol), e.Ptr(symbol), NamedFields(kind, symbol)), b);
    doc.records.Put(rec::kArticulationDefTag, Ids{number}, b);
  }
}

template <size_t N>
bool AnyOf(const std::array<int16_t, N>& values) {
  return std::any_of(values.begin(), values.end(), [](int16_t v) { return v != 0; });
}

// Records named by a plain item number from 1 to 32767, as the sections
// write them.
std::vector<Ids> Items(const Document& doc, uint32_t tag) {
  std::vector<Ids> out;
  for (const Ids& ids : doc.records.AllOf(tag))
    if (ids.id1 >= 1 && ids.id1 <= kMaxNumber && ids.id2 == 0 && ids.id3 == 0 && ids.spare == 0) out.push_back(ids);
  return out;
}

}  // namespace

std::string DefinitionText(const Document& doc, uint16_t definition) {
  const Bytes* d = doc.records.Find(rec::kTextExpressionDefTag, Ids{definition});
  if (!d) return "";
  const Bytes* block = doc.records.Find(rec::kTextBlockTag, Ids{rec::DecodeTextExpressionDef(*d).textBlock});
  if (!block) return "";
  const Bytes* raw = doc.records.Find(rec::kExpressionRawTextTag,
                                      Ids{static_cast<uint16_t>(rec::DecodeTextBlock(*block).rawText)});
  return raw ? rec::DecodeRawText(*raw) : "";
}

void Load(const json& root, int measureCount, Document& doc) {
  Numbers categories("categories", "category");
  Numbers definitions("expressionDefinitions", "definition");
  if (root.contains("categories")) LoadCategories(List(root, "categories"), doc, categories);
  if (root.contains("expressionDefinitions"))
    LoadDefinitions(List(root, "expressionDefinitions"), doc, categories, definitions);
  if (root.contains("expressions")) LoadExpressions(List(root, "expressions"), measureCount, doc, definitions);
  if (root.contains("articulations")) LoadArticulations(List(root, "articulations"), doc);
}

void Write(const Document& doc, ojson& root) {
  ojson categories = ojson::array();
  std::set<int> categoryNumbers;
  for (const Ids& ids : Items(doc, rec::kCategoryTag)) {
    rec::Category c = rec::DecodeCategory(*doc.records.Find(rec::kCategoryTag, ids));
    if (ids.id1 > kMaxCategory) continue;
    categoryNumbers.insert(ids.id1);
    ojson o = ojson::object();
    o["number"] = ids.id1;
    if (AnyOf(c.values)) o["values"] = c.values;
    categories.push_back(o);
  }
  if (!categories.empty()) root["categories"] = categories;

  ojson definitions = ojson::array();
  std::set<int> definitionNumbers;
  for (const Ids& ids : Items(doc, rec::kTextExpressionDefTag)) {
    rec::TextExpressionDef d = rec::DecodeTextExpressionDef(*doc.records.Find(rec::kTextExpressionDefTag, ids));
    definitionNumbers.insert(ids.id1);
    ojson o = ojson::object();
    o["number"] = ids.id1;
    o["text"] = DefinitionText(doc, ids.id1);
    if (!d.description.empty()) o["description"] = d.description;
    // A category the file cannot name reads as none.
    if (d.Category() != 0 && categoryNumbers.count(d.Category())) o["category"] = d.Category();
    if (d.rehearsalStyle >= 1 && d.rehearsalStyle <= 6) o["rehearsalMarkStyle"] = d.rehearsalStyle;
    if (AnyOf(d.categoryValues)) o["categoryValues"] = d.categoryValues;
    definitions.push_back(o);
  }
  if (!definitions.empty()) root["expressionDefinitions"] = definitions;

  ojson expressions = ojson::array();
  std::set<int16_t> staves(doc.staffOrder.begin(), doc.staffOrder.end());
  for (const Ids& ids : doc.records.AllOf(rec::kExpressionTag)) {
    rec::Expression x = rec::DecodeExpression(*doc.records.Find(rec::kExpressionTag, ids));
    // What the file cannot name is left out: a measure outside the score, a
    // staff outside /staves, a definition that is not listed.
    if (ids.id1 < 1 || ids.id1 > kMaxNumber || !doc.records.Find(rec::kMeasureTag, Ids{ids.id1}) ||
        !staves.count(x.staff))
      continue;
    const bool notText = (x.flags & rec::kExpressionNotText) != 0;
    if (!notText && !definitionNumbers.count(x.definition)) continue;
    ojson o = ojson::object();
    o["measure"] = ids.id1;
    if (notText)
      o["notText"] = true;
    else
      o["definition"] = x.definition;
    o["staff"] = x.staff;
    if (x.staffList != 0) o["staffList"] = x.staffList;
    if (x.Position() != 0) o["position"] = x.Position();
    expressions.push_back(o);
  }
  if (!expressions.empty()) root["expressions"] = expressions;

  ojson articulations = ojson::array();
  for (const Ids& ids : Items(doc, rec::kArticulationDefTag)) {
    const rec::KindDef& kind = *rec::KindOf(rec::kArticulationDefTag);
    const Bytes b = rec::Sized(*doc.records.Find(rec::kArticulationDefTag, ids), rec::kArticulationDefSize);
    ojson o = ojson::object();
    o["number"] = ids.id1;
    for (const char* symbol : kSymbols) o[symbol] = WriteNamed(kind, symbol, b);
    o.update(WriteNamed(kind, nullptr, b));
    articulations.push_back(o);
  }
  if (!articulations.empty()) root["articulations"] = articulations;
}

}  // namespace simhost::score_expressions
