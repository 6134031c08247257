// Fuzz target: the MusicXML importer and writer on arbitrary bytes (text, or
// a compressed archive when they begin as one).
//
// Bytes are either refused, with a message that starts with the name given
// for the file, or imported; an imported score is a document the score
// loader accepts; written back unchanged it is the same bytes, and written
// back with changes (margins, a barline, an expression) it imports again
// with the changed systems. Nothing may crash, throw or run without end.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "musicxml.h"
#include "score.h"

namespace {

bool Loaded(const musicxml::Import& imported, nlohmann::json& written) {
  simhost::Document doc;
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreValue(imported.score, "fuzz.musicxml", doc, info, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  written = nlohmann::json::parse(simhost::WriteScoreText(doc, info));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  musicxml::Import imported;
  musicxml::SourcePtr source;
  std::string error;
  if (!musicxml::ImportBytes(bytes, "fuzz.musicxml", imported, &source, error)) {
    FUZZ_CHECK(error.rfind("fuzz.musicxml", 0) == 0 && error.size() > 15);
    FUZZ_CHECK(!source);
    return 0;
  }
  nlohmann::json document;
  FUZZ_CHECK(Loaded(imported, document) || !"an imported score is one the loader accepts");
  // Written back unchanged: the very bytes read (an archive as it was).
  const bool compressed = musicxml::LooksCompressed(bytes);
  std::string out;
  std::vector<std::string> warnings;
  FUZZ_CHECK(musicxml::Write(*source, document, document, compressed, out, warnings, error));
  FUZZ_CHECK(out == bytes);
  // Written back changed (the margins, a barline, a text expression): it
  // imports as the changed document, and the source is left as read.
  nlohmann::json after = document;
  if (after.contains("systems") && after["systems"].is_array())
    for (nlohmann::json& system : after["systems"]) {
      int margin = system.value("leftMargin", 0);
      if (margin > -30000 && margin < 30000) system["leftMargin"] = margin + 10;
    }
  nlohmann::json& settings = after["measures"]["settings"];
  if (!settings.is_array()) settings = nlohmann::json::array();
  bool inFirst = false;
  for (nlohmann::json& s : settings)
    if (s.value("measure", 0) == 1) s["barline"] = 1, inFirst = true;
  if (!inFirst) settings.insert(settings.begin(), nlohmann::json{{"measure", 1}, {"barline", 1}});
  if (!after.contains("expressionDefinitions")) after["expressionDefinitions"] = nlohmann::json::array();
  if (!after.contains("expressions")) after["expressions"] = nlohmann::json::array();
  int number = static_cast<int>(after["expressionDefinitions"].size()) + 1;
  after["expressionDefinitions"].push_back(nlohmann::json{{"number", number}, {"text", "fuzz & <words>"}});
  after["expressions"].push_back(nlohmann::json{{"measure", 1}, {"definition", number}, {"staff", 1}, {"position", 512}});
  const bool written = musicxml::Write(*source, document, after, false, out, warnings, error, true);
  std::string unchanged, unchangedError;
  FUZZ_CHECK(musicxml::Write(*source, document, document, compressed, unchanged, warnings, unchangedError));
  FUZZ_CHECK(unchanged == bytes);
  if (!written) {
    // Only a margin without the scaling to give it in tenths, or a file in
    // another encoding than UTF-8, is refused.
    FUZZ_CHECK(error.find("<scaling>") != std::string::npos || error.find("UTF-8") != std::string::npos);
    return 0;
  }
  musicxml::Import again;
  if (!musicxml::ImportBytes(out, "fuzz.musicxml", again, nullptr, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    FUZZ_CHECK(!"a file written back imports again");
  }
  nlohmann::json againDocument;
  FUZZ_CHECK(Loaded(again, againDocument));
  FUZZ_CHECK(againDocument["systems"] == after["systems"]);
  return 0;
}
