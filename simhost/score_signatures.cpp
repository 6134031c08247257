/*
 * Turns the key signatures and single-staff time signatures of a score file into doc.signatures
 * and back. Load takes the keys first and then the staff times, checking entries one by one and
 * throwing a Fault that carries the JSON pointer of the bad value. The staff order and the measure
 * count must be in place by then, since staff and measure numbers are checked against them. Write
 * prefers readable text, a key name or "3/4", and falls back to raw numbers where KeyName or
 * MeasureTimeText gives nothing, so unusual values still load again.
 */
#include "score_sections.h"

#include <cctype>
#include <utility>

namespace simhost::score_signatures {

namespace {

using namespace score_fields;

// Beat durations count in units of which a whole note has 4096: a quarter is 1024 and a 64th is
// 64, the smallest MeasureTimeText accepts.
constexpr int32_t kWholeNote = 4096;
constexpr const char* kLetters = "ABCDEFG";
// Sharps of the major key on each plain letter A to G (F has one flat).
constexpr int kMajorSharps[7] = {3, 5, 0, 2, 4, -1, 1};
constexpr const char* kAlterations[3] = {"", " sharp", " flat"};
// Raising a root by a sharp adds seven sharps to its signature and a flat takes seven away: C
// major has 0, C sharp major 7, C flat major -7.
constexpr int kAlterationSharps[3] = {0, 7, -7};

// "3/4": 1 to 99 beats of a whole, half, quarter, ... or 64th note.
std::optional<TimeSignature> TimeText(const std::string& text) {
  size_t slash = text.find('/');
  // One or two characters on either side of the slash, which also keeps both numbers below 100. A
  // second slash passes here but fails the digit test below.
  if (slash == std::string::npos || slash == 0 || slash > 2 || text.size() - slash - 1 < 1 ||
      text.size() - slash - 1 > 2)
    return std::nullopt;
  int beats = 0, unit = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == slash) continue;
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    int& n = i < slash ? beats : unit;
    n = n * 10 + (text[i] - '0');
  }
  // A power of two shares no bit with the number below it: 4 & 3 is 0, while 6 & 5 is 4, so "3/6"
  // is refused. It also makes the division of 4096 exact.
  if (beats < 1 || unit < 1 || unit > 64 || (unit & (unit - 1)) != 0) return std::nullopt;
  return TimeSignature{static_cast<int16_t>(beats), static_cast<int16_t>(kWholeNote / unit)};
}

}  // namespace

TimeSignature MeasureTime(const json& v, const std::string& ptr) {
  std::optional<TimeSignature> read = v.is_string() ? TimeText(v.get<std::string>()) : std::nullopt;
  if (!read)
    throw Fault{ptr, "must be a time signature such as \"3/4\" (1 to 99 beats of a whole, half, quarter, ... or "
                     "64th note), not " + Shown(v)};
  return *read;
}

std::optional<std::string> MeasureTimeText(const TimeSignature& t) {
  // The lower bound on the duration comes before the remainder, so a zero never divides. A beat of
  // 1536 (a dotted quarter) leaves a remainder of 1024 and has no text.
  if (t.beats < 1 || t.beats > 99 || t.beatDuration < 64 || kWholeNote % t.beatDuration != 0) return std::nullopt;
  int unit = kWholeNote / t.beatDuration;
  if ((unit & (unit - 1)) != 0) return std::nullopt;
  return std::to_string(t.beats) + "/" + std::to_string(unit);
}

namespace {

void LoadKeys(const Obj& top, int measureCount, Document& doc) {
  Once<int16_t> seen("/keySignatures");
  Each(top, "keySignatures", {"measure", "key", "keyWord"}, [&](const Obj& e, size_t i) {
    int16_t measure = static_cast<int16_t>(Int(e.At("measure"), e.Ptr("measure"), 1, measureCount));
    seen.Add(measure, i, e.Ptr("measure"), "measure " + std::to_string(measure) + " already has its key at");
    // The two answers are equal when both fields are given or neither is; both cases are refused.
    if (e.Has("key") == e.Has("keyWord"))
      throw Fault{e.ptr(), "give either \"key\" (such as \"B flat major\") or \"keyWord\", one of the two"};
    uint16_t word = 0;
    if (e.Has("keyWord")) {
      // Any 16-bit word is taken, even one KeyName cannot name, so that what Write puts out as
      // "keyWord" can be read back.
      word = static_cast<uint16_t>(Int(e.At("keyWord"), e.Ptr("keyWord"), 0, 65535));
    } else {
      const json& key = e.At("key");
      std::optional<uint16_t> named = key.is_string() ? KeyWord(key.get<std::string>()) : std::nullopt;
      if (!named)
        throw Fault{e.Ptr("key"), "must name a key such as \"B flat major\" or \"f sharp minor\" (at most seven "
                                  "sharps or flats), not " + Shown(key)};
      word = *named;
    }
    doc.signatures.keys[measure] = word;
  });
}

void LoadStaffTimes(const Obj& top, int measureCount, Document& doc) {
  Once<std::pair<int16_t, int16_t>> seen("/staffTimeSignatures");
  const std::vector<std::string> keys = {"staff", "measure", "timeSignature", "beats", "beatDuration"};
  Each(top, "staffTimeSignatures", keys, [&](const Obj& e, size_t i) {
    // The staff is checked against the document, so the staves must be loaded before this section.
    int16_t staff = Staff(e.At("staff"), e.Ptr("staff"), doc);
    int16_t measure = static_cast<int16_t>(Int(e.At("measure"), e.Ptr("measure"), 1, measureCount));
    seen.Add({staff, measure}, i, e.Ptr("measure"),
             "staff " + std::to_string(staff) + " already has a time signature in measure " + std::to_string(measure) +
                 " at");
    TimeSignature t;
    if (e.Has("timeSignature")) {
      if (e.Has("beats") || e.Has("beatDuration"))
        throw Fault{e.ptr(), "give either \"timeSignature\" or \"beats\" with \"beatDuration\", not both"};
      t = MeasureTime(e.At("timeSignature"), e.Ptr("timeSignature"));
    } else {
      // The numeric form takes any positive pair, such as 3 beats of 1536, which the text form
      // cannot express.
      t.beats = static_cast<int16_t>(Int(e.At("beats"), e.Ptr("beats"), 1, 32767));
      t.beatDuration = static_cast<int16_t>(Int(e.At("beatDuration"), e.Ptr("beatDuration"), 1, 32767));
    }
    doc.signatures.staffTimes[staff][measure] = t;
  });
}

}  // namespace

std::optional<uint16_t> KeyWord(const std::string& name) {
  for (int mode = 0; mode < 2; ++mode)
    for (int letter = 0; letter < 7; ++letter)
      for (int alteration = 0; alteration < 3; ++alteration) {
        std::string text = std::string(1, kLetters[letter]) + kAlterations[alteration] + (mode ? " minor" : " major");
        bool same = text.size() == name.size();
        // Only the first letter may be in either case; the rest must match exactly, so "b flat
        // major" is found and "B Flat major" is not. An empty name fails the length test, so
        // name[0] is not read.
        for (size_t i = 0; same && i < text.size(); ++i)
          same = (i == 0 ? std::toupper(static_cast<unsigned char>(name[0])) : name[i]) == text[i];
        if (!same) continue;
        // A minor key has the accidentals of the major key a minor third up.
        int sharps = kMajorSharps[letter] + kAlterationSharps[alteration] - (mode ? 3 : 0);
        // G sharp major would need 1 + 7 = 8 sharps and is refused. No other combination spells
        // the same text, so the search can stop here.
        if (sharps < -7 || sharps > 7) return std::nullopt;
        // The mode goes in the high byte and the sharps, as a signed byte, in the low one. B flat
        // major is 5 - 7 = -2, giving 0x00FE; f sharp minor is -1 + 7 - 3 = 3, giving 0x0103.
        // Without the narrowing casts a negative count would spill into the mode.
        return static_cast<uint16_t>((mode << 8) | static_cast<uint8_t>(static_cast<int8_t>(sharps)));
      }
  return std::nullopt;
}

std::optional<std::string> KeyName(uint16_t keyWord) {
  int mode = keyWord >> 8;
  int sharps = static_cast<int8_t>(keyWord & 0xFF);
  if (mode > 1 || sharps < -7 || sharps > 7) return std::nullopt;
  for (int letter = 0; letter < 7; ++letter)
    for (int alteration = 0; alteration < 3; ++alteration) {
      // The values of the plain letters all differ modulo 7, so a count of sharps fits one root
      // only. For 0x01FE, mode 1 with -2, the match is G: 1 - 3 = -2, "g minor".
      if (kMajorSharps[letter] + kAlterationSharps[alteration] - (mode ? 3 : 0) != sharps) continue;
      char root = static_cast<char>(mode ? std::tolower(kLetters[letter]) : kLetters[letter]);
      return std::string(1, root) + kAlterations[alteration] + (mode ? " minor" : " major");
    }
  return std::nullopt;
}

void Load(const Obj& top, Loaded& out) {
  LoadKeys(top, out.count, out.doc);
  LoadStaffTimes(top, out.count, out.doc);
}

void Write(const Document& doc, const ScoreInfo&, ojson& root) {
  ojson keys = ojson::array();
  for (const auto& [measure, word] : doc.signatures.keys) {
    ojson e = ojson::object();
    e["measure"] = measure;
    if (std::optional<std::string> name = KeyName(word))
      e["key"] = *name;
    else
      e["keyWord"] = word;
    keys.push_back(e);
  }
  if (!keys.empty()) root["keySignatures"] = keys;

  ojson times = ojson::array();
  // Staves come in score order rather than by number, and a time held for a staff outside that
  // order is not written here.
  for (int16_t staff : doc.staffOrder) {
    auto own = doc.signatures.staffTimes.find(staff);
    if (own == doc.signatures.staffTimes.end()) continue;
    for (const auto& [measure, t] : own->second) {
      ojson e = ojson::object();
      e["staff"] = staff;
      e["measure"] = measure;
      if (std::optional<std::string> text = MeasureTimeText(t)) {
        e["timeSignature"] = *text;
      } else {
        e["beats"] = t.beats;
        e["beatDuration"] = t.beatDuration;
      }
      times.push_back(e);
    }
  }
  if (!times.empty()) root["staffTimeSignatures"] = times;
}

}  // namespace simhost::score_signatures
