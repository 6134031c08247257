// The score file's names as the MusicXML side writes and reads them
// (score_names.h): each is a field the loader accepts where the name's
// object is, so a score name renamed in the field table or a section, but
// not there, fails here instead of in a file written without it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "score.h"
#include "score_names.h"
#include "simhost.h"

namespace {

using json = nlohmann::json;
namespace n = simhost::score_names;

// A score document that holds every name: systems given one by one, with
// pages. kLaidOut: the other form, systems made by a count of measures.
json EveryName() {
  return json{
      {n::kTitle, "Every name"},
      {n::kStaves, {{{n::kInstrument, 1}, {n::kName, "Flute"}, {n::kAbbreviation, "Fl."}},
                    {{n::kInstrument, 2}, {n::kTransposition, {{n::kInterval, 1}, {n::kAlteration, 2}}}}}},
      {n::kMeasures,
       {{n::kCount, 4},
        {n::kSettings,
         {{{n::kMeasure, 1}, {n::kTimeSignature, "3/4"}, {n::kPageBreak, false}},
          {{n::kMeasure, 4}, {n::kBarline, "final"}}}}}},
      {n::kEntries, {{{n::kStaff, 1}, {n::kMeasure, 1}, {n::kLayer, 1}, {n::kDuration, 1024}}}},
      {n::kStaffTimeSignatures,
       {{{n::kStaff, 1}, {n::kMeasure, 2}, {n::kTimeSignature, "2/4"}},
        {{n::kStaff, 2}, {n::kMeasure, 3}, {n::kBeats, 3}, {n::kBeatDuration, 1024}}}},
      {n::kSystems, {{{n::kFirstMeasure, 1}, {n::kLeftMargin, 100}}, {{n::kFirstMeasure, 3}}}},
      {n::kPages, {{{n::kFirstSystem, 1}}}},
      {n::kPageFormat, {{n::kScore, {{n::kFirstSystemLeftMargin, 10}, {n::kOtherSystemsLeftMargin, 20}}}}},
      {n::kMeasureNumbers,
       {{{n::kFirstMeasure, 1}, {n::kLastMeasure, 4}, {n::kStartNumber, 5}, {n::kPrefix, "A"}, {n::kSuffix, "b"}}}},
      {n::kKeySignatures, {{{n::kMeasure, 1}, {n::kKeyWord, 0}}, {{n::kMeasure, 2}, {n::kKey, "D major"}}}},
      {n::kExpressionDefinitions, {{{n::kNumber, 1}, {n::kText, "A"}, {n::kRehearsalMarkStyle, 1}}}},
      {n::kExpressions,
       {{{n::kMeasure, 1}, {n::kDefinition, 1}, {n::kStaff, 1}, {n::kStaffList, 0}, {n::kPosition, 512}},
        {{n::kMeasure, 2}, {n::kStaff, 1}, {n::kNotText, true}}}},
  };
}

json LaidOut() {
  return json{{n::kStaves, {{{n::kInstrument, 1}}}},
              {n::kMeasures, {{n::kCount, 8}}},
              {n::kSystems, {{n::kMeasuresPerSystem, 4}, {n::kLeftMargin, 50}}}};
}

void AddKeys(const json& v, std::set<std::string>& keys) {
  if (v.is_object())
    for (auto it = v.begin(); it != v.end(); ++it) {
      keys.insert(it.key());
      AddKeys(it.value(), keys);
    }
  if (v.is_array())
    for (const json& e : v) AddKeys(e, keys);
}

TEST(ScoreNames, EachIsAFieldTheLoaderAcceptsWhereItsObjectIs) {
  // The loader refuses a field its object does not list: both documents
  // load, so each name is a field of the table or of a section.
  for (const json& doc : {EveryName(), LaidOut()}) {
    SCOPED_TRACE(doc.dump());
    simhost::Document d;
    simhost::ScoreInfo info;
    std::string error;
    EXPECT_TRUE(simhost::LoadScoreValue(doc, "every-name.json", d, info, error)) << error;
  }
  // And the documents hold every name, a new one too.
  std::set<std::string> keys;
  AddKeys(EveryName(), keys);
  AddKeys(LaidOut(), keys);
  for (const char* name : n::kAll) EXPECT_TRUE(keys.count(name)) << "the documents above do not use \"" << name << "\"";
}

// The test above fails for a name the loader does not know.
TEST(ScoreNames, ANameTheLoaderDoesNotKnowIsRefused) {
  json doc = LaidOut();
  doc[n::kSystems].erase(n::kLeftMargin);
  doc[n::kSystems]["leftIndent"] = 50;
  simhost::Document d;
  simhost::ScoreInfo info;
  std::string error;
  EXPECT_FALSE(simhost::LoadScoreValue(doc, "renamed.json", d, info, error));
  EXPECT_NE(error.find("unknown field \"leftIndent\""), std::string::npos) << error;
}

}  // namespace
