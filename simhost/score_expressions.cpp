/*
 * Reads and writes the categories, text expression definitions, expressions and articulations of a
 * score file. Most fields go through the field table of their record kind with ReadNamed and
 * WriteNamed; what needs a lookup or a rule of its own is done by hand beside them. Load works
 * from the bottom up: definitions are checked against the category numbers just read, and
 * expressions against the definition numbers, the staff order and the measure count. Write goes
 * the same way and gathers the numbers it has written, so that it does not name a category or
 * definition the file lacks.
 */
#include "score_sections.h"

#include <algorithm>
#include <map>
#include <set>

#include "expression_records.h"
#include "record_kinds.h"
#include "records.h"
#include "staves.h"

namespace simhost::score_expressions {

namespace {

using namespace score_fields;

// The highest category number, 16383, for the loader and the writer alike; it is lower than the
// limit for definitions and articulations.
constexpr int kMaxCategory = 0x3FFF;

// The fields of a category, a definition, an expression and an
// articulation, in the order the file lists them.
const std::vector<std::string> kCategoryKeys = Keys(rec::KindOf(rec::kCategoryTag), nullptr);
// Names wrapped in Named must exist in the field table, the plain ones must not, and kTableKeys
// stands for the rest of the table. Keys throws a logic_error when a change to the table breaks
// this, so both have to be changed together.
const std::vector<std::string> kDefinitionKeys =
    Keys(rec::KindOf(rec::kTextExpressionDefTag), nullptr,
         {"number", "text", Named("description"), Named("category"), kTableKeys});
// "notText" and "position" are the section's own keys, so ReadNamed passes over them and
// LoadExpressions and Write handle them by hand.
const std::vector<std::string> kExpressionKeys =
    Keys(rec::KindOf(rec::kExpressionTag), nullptr,
         {"measure", Named("definition"), "notText", kTableKeys, "position"});
// "main" and "flipped" are groups of the table, each an object of its own in the file.
const std::vector<std::string> kArticulationKeys =
    Keys(rec::KindOf(rec::kArticulationDefTag), nullptr, {"number", Named("main"), Named("flipped")});

// The number of each element of a section, checked to be new.
class Numbers : public Once<int> {
 public:
  // section: the section's field; what: what an element of it is called.
  Numbers(const char* section, const char* what) : Once(std::string("/") + section), what_(what) {}
  // Answers the element's number once it is in range and new to the section. The numbers stay in
  // the set, so a later section can ask with Has whether a reference leads anywhere.
  int Take(const Obj& e, int lo, int hi, size_t i) {
    int n = static_cast<int>(Int(e.At("number"), e.Ptr("number"), lo, hi));
    Add(n, i, e.Ptr("number"), std::string(what_) + " " + std::to_string(n) + " is already at");
    return n;
  }

 private:
  // Not a copy: the text passed in must outlive this object, as the string literals used here do.
  const char* what_;
};

// Fills `numbers` as it goes, which LoadDefinitions then checks against. The list of values may be
// left out, which keeps those of the encoded default.
void LoadCategories(const Obj& top, Document& doc, Numbers& numbers) {
  const rec::KindDef& kind = rec::KindOf(rec::kCategoryTag);
  Each(top, "categories", kCategoryKeys, [&](const Obj& e, size_t i) {
    rec::Category c;
    c.number = static_cast<int16_t>(numbers.Take(e, 1, kMaxCategory, i));
    Bytes b = rec::Encode(c);
    ReadNamedList(kind, "values", e, b);
    doc.records.Put(rec::kCategoryTag, Ids{static_cast<uint16_t>(c.number)}, b);
  });
}

// The fields are written straight into the encoded bytes, which are then decoded to check the
// category and to add the text block, and encoded once more for the store.
void LoadDefinitions(const Obj& top, Document& doc, const Numbers& categories, Numbers& numbers) {
  const rec::KindDef& kind = rec::KindOf(rec::kTextExpressionDefTag);
  Each(top, "expressionDefinitions", kDefinitionKeys, [&](const Obj& e, size_t i) {
    const uint16_t number = static_cast<uint16_t>(numbers.Take(e, 1, kMaxNumber, i));
    const std::string text = String(e.At("text"), e.Ptr("text"));
    rec::TextExpressionDef d;
    if (e.Has("description")) d.description = String(e.At("description"), e.Ptr("description"));
    Bytes b = rec::Encode(d);
    // The range given here replaces the one that follows from the field's width, so a style of 7
    // is refused even if the field could hold it.
    ReadNamed(kind, nullptr, e, b, {{"rehearsalMarkStyle", 0, 6}});
    ReadNamedList(kind, "categoryValues", e, b);
    d = rec::DecodeTextExpressionDef(b);
    // Category 0 stands for no category and needs no entry in /categories.
    if (d.Category() != 0 && !categories.Has(d.Category()))
      throw Fault{e.Ptr("category"), "there is no category " + std::to_string(d.Category()) + " in /categories"};

    // The text in a raw text of expressions and a text block of its own.
    d.textBlock = PutTextBlock(doc, rec::kExpressionRawTextTag, text, rec::kExpressionTextKind);
    doc.records.Put(rec::kTextExpressionDefTag, Ids{number}, rec::Encode(d));
  });
}

// Expressions are numbered within their measure in the order of the file: the first of measure 4
// gets the identifiers {4, 0}, the next one {4, 1}, even if others stand between them.
void LoadExpressions(const Obj& top, int measureCount, Document& doc, const Numbers& definitions) {
  // The next inci of each measure; one past the last inci would wrap round
  // and replace the measure's first expression.
  std::map<uint16_t, size_t> incis;
  const rec::KindDef& kind = rec::KindOf(rec::kExpressionTag);
  Each(top, "expressions", kExpressionKeys, [&](const Obj& e, size_t) {
    const uint16_t measure = static_cast<uint16_t>(Int(e.At("measure"), e.Ptr("measure"), 1, measureCount));
    const bool notText = e.Has("notText") && Bool(e.At("notText"), e.Ptr("notText"));
    if (notText && e.Has("definition"))
      throw Fault{e.Ptr("definition"), "an expression that is no text has no definition"};
    // ReadNamed skips a field that is not given, so a missing definition has to be caught here.
    if (!notText) e.At("definition");  // which must be there
    rec::Expression x;
    x.flags = notText ? rec::kExpressionNotText : 0;
    Bytes b = rec::Encode(x);
    // The lower bound of 1 rules out definition 0. The staff is kept back for the Staff call
    // below, which also checks that the staff is in the staff order.
    ReadNamed(kind, nullptr, e, b, {{"definition", 1, kMaxNumber}}, {"staff"});
    x = rec::DecodeExpression(b);
    if (!notText && !definitions.Has(x.definition))
      throw Fault{e.Ptr("definition"),
                  "there is no definition " + std::to_string(x.definition) + " in /expressionDefinitions"};
    x.staff = Staff(e.At("staff"), e.Ptr("staff"), doc);
    if (e.Has("position"))
      x.SetPosition(static_cast<int32_t>(Int(e.At("position"), e.Ptr("position"), INT32_MIN, INT32_MAX)));
    size_t& inci = incis[measure];
    if (inci >= kMaxIncis)
      throw Fault{e.ptr(), "measure " + std::to_string(measure) + " already holds " + std::to_string(kMaxIncis) +
                           " expressions, the most a measure can hold"};
    doc.records.Put(rec::kExpressionTag, Ids{measure, static_cast<uint16_t>(inci++)}, rec::Encode(x));
    // The measure has to carry the flag that it holds expressions. Or-ing it in keeps the other
    // flags and does no harm on the second expression of a measure. The measure records must have
    // been loaded before, as one that is not found is passed over.
    if (const Bytes* m = doc.records.Find(rec::kMeasureTag, Ids{measure})) {
      rec::Measure me = rec::DecodeMeasure(*m);
      me.measureFlags |= rec::kMeExpression;
      doc.records.Put(rec::kMeasureTag, Ids{measure}, rec::Encode(me));
    }
  });
}

// Articulations: every field the table names, the symbols' in their own
// objects.
constexpr const char* kSymbols[] = {"main", "flipped"};

// Articulations refer to no other section, so the set of their numbers lives only as long as this
// call.
void LoadArticulations(const Obj& top, Document& doc) {
  const rec::KindDef& kind = rec::KindOf(rec::kArticulationDefTag);
  Numbers numbers("articulations", "articulation");
  Each(top, "articulations", kArticulationKeys, [&](const Obj& e, size_t i) {
    const uint16_t number = static_cast<uint16_t>(numbers.Take(e, 1, kMaxNumber, i));
    Bytes b = rec::Encode(rec::ArticulationDef{});
    // With no group, this fills just the fields that stand directly in the element; those of
    // "main" and "flipped" follow from their own objects.
    ReadNamed(kind, nullptr, e, b);
    // The list from NamedFields makes Obj refuse an unknown field inside the symbol's object. A
    // symbol that is left out keeps the bytes of the default.
    for (const char* symbol : kSymbols)
      if (e.Has(symbol)) ReadNamed(kind, symbol, Obj(e.At(symbol), e.Ptr(symbol), NamedFields(kind, symbol)), b);
    doc.records.Put(rec::kArticulationDefTag, Ids{number}, b);
  });
}

// Lets the writer leave out a list in which all values are 0.
template <size_t N>
bool AnyOf(const std::array<int16_t, N>& values) {
  return std::any_of(values.begin(), values.end(), [](int16_t v) { return v != 0; });
}

// Records named by a plain item number from 1 to 32767, as the sections
// write them.
std::vector<Ids> Items(const Document& doc, uint32_t tag) {
  // A record such as {5, 1}, or one numbered 40000, is passed over, because the file's single
  // "number" could not give its identifiers back.
  std::vector<Ids> out;
  for (const Ids& ids : doc.records.AllOf(tag))
    if (ids.id1 >= 1 && ids.id1 <= kMaxNumber && ids.id2 == 0 && ids.id3 == 0 && ids.spare == 0) out.push_back(ids);
  return out;
}

}  // namespace

// Goes from the definition to its text block and on to the raw text.
std::string DefinitionText(const Document& doc, uint16_t definition) {
  const Bytes* d = doc.records.Find(rec::kTextExpressionDefTag, Ids{definition});
  return d ? TextBlockText(doc, rec::DecodeTextExpressionDef(*d).textBlock, rec::kExpressionRawTextTag) : "";
}

// The order matters: each step checks its references against the numbers that the steps before it
// collected, so a definition read before the categories would find none.
void Load(const Obj& top, Loaded& out) {
  Numbers categories("categories", "category");
  Numbers definitions("expressionDefinitions", "definition");
  LoadCategories(top, out.doc, categories);
  LoadDefinitions(top, out.doc, categories, definitions);
  LoadExpressions(top, out.count, out.doc, definitions);
  LoadArticulations(top, out.doc);
}

// Sections without elements are not added to `root`. The incis of expressions are not written
// either; loading numbers them anew from 0.
void Write(const Document& doc, const ScoreInfo&, ojson& root) {
  ojson categories = ojson::array();
  std::set<int> categoryNumbers;
  for (const Ids& ids : Items(doc, rec::kCategoryTag)) {
    const Bytes b = Held(doc.records, rec::kCategoryTag, ids);
    // The loader would refuse such a number. As it also stays out of categoryNumbers, a definition
    // that uses it is written without its category.
    if (ids.id1 > kMaxCategory) continue;
    categoryNumbers.insert(ids.id1);
    ojson o = {{"number", ids.id1}};
    if (AnyOf(rec::DecodeCategory(b).values))
      o["values"] = WriteNamedList(rec::KindOf(rec::kCategoryTag), "values", b);
    categories.push_back(o);
  }
  if (!categories.empty()) root["categories"] = categories;

  ojson definitions = ojson::array();
  std::set<int> definitionNumbers;
  const rec::KindDef& definitionKind = rec::KindOf(rec::kTextExpressionDefTag);
  for (const Ids& ids : Items(doc, rec::kTextExpressionDefTag)) {
    // Two views of one record: the description is decoded from the bytes as stored, while the
    // table's fields are read from the copy that Held fits to the size of the kind.
    const Bytes& stored = *doc.records.Find(rec::kTextExpressionDefTag, ids);
    const Bytes b = Held(doc.records, rec::kTextExpressionDefTag, ids);
    rec::TextExpressionDef d = rec::DecodeTextExpressionDef(stored);
    definitionNumbers.insert(ids.id1);
    // A category or style of 0 is left out, being the value that says nothing.
    ojson o = WriteNamed(definitionKind, nullptr, b, {{"category", 0}, {"rehearsalMarkStyle", 0}});
    o["number"] = ids.id1;
    o["text"] = DefinitionText(doc, ids.id1);
    if (!d.description.empty()) o["description"] = d.description;
    // A category the file cannot name reads as none.
    if (!categoryNumbers.count(d.Category())) o.erase("category");
    // The same range as in LoadDefinitions; a style outside it would make the file unreadable.
    if (d.rehearsalStyle < 0 || d.rehearsalStyle > 6) o.erase("rehearsalMarkStyle");
    if (AnyOf(d.categoryValues)) o["categoryValues"] = WriteNamedList(definitionKind, "categoryValues", b);
    definitions.push_back(InOrder(o, kDefinitionKeys));
  }
  if (!definitions.empty()) root["expressionDefinitions"] = definitions;

  ojson expressions = ojson::array();
  std::set<int16_t> staves(doc.staffOrder.begin(), doc.staffOrder.end());
  for (const Ids& ids : doc.records.AllOf(rec::kExpressionTag)) {
    const Bytes b = Held(doc.records, rec::kExpressionTag, ids);
    rec::Expression x = rec::DecodeExpression(b);
    // What the file cannot name is left out: a measure outside the score, a
    // staff outside /staves, a definition that is not listed.
    if (ids.id1 < 1 || ids.id1 > kMaxNumber || !doc.records.Find(rec::kMeasureTag, Ids{ids.id1}) ||
        !staves.count(x.staff))
      continue;
    const bool notText = (x.flags & rec::kExpressionNotText) != 0;
    // An expression that is no text needs no definition, so the test does not apply to it.
    if (!notText && !definitionNumbers.count(x.definition)) continue;
    ojson o = WriteNamed(rec::KindOf(rec::kExpressionTag), nullptr, b, {{"staffList", 0}});
    o["measure"] = ids.id1;
    // The loader refuses "notText" together with a definition, so whatever number the record holds
    // there must go.
    if (notText) {
      o.erase("definition");
      o["notText"] = true;
    }
    if (x.Position() != 0) o["position"] = x.Position();
    expressions.push_back(InOrder(o, kExpressionKeys));
  }
  if (!expressions.empty()) root["expressions"] = expressions;

  ojson articulations = ojson::array();
  for (const Ids& ids : Items(doc, rec::kArticulationDefTag)) {
    const rec::KindDef& kind = rec::KindOf(rec::kArticulationDefTag);
    const Bytes b = Held(doc.records, rec::kArticulationDefTag, ids);
    ojson o = ojson::object();
    o["number"] = ids.id1;
    for (const char* symbol : kSymbols) o[symbol] = WriteNamed(kind, symbol, b);
    // Adding the record's own fields last keeps the order number, symbols, other fields that
    // kArticulationKeys gives, without a call of InOrder.
    o.update(WriteNamed(kind, nullptr, b));
    articulations.push_back(o);
  }
  if (!articulations.empty()) root["articulations"] = articulations;
}

}  // namespace simhost::score_expressions
