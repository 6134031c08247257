// Fuzz target: the MusicXML importer and writer on arbitrary bytes (text, or
// a compressed archive when they begin as one).
//
// Bytes are either refused, with a message that starts with the name given
// for the file, or imported; an imported score is a document the score
// loader accepts, and written back unchanged it imports as the same document
// again. Nothing may crash, throw or run without end.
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
  std::string out;
  std::vector<std::string> warnings;
  FUZZ_CHECK(musicxml::Write(*source, document, document, false, out, warnings, error));
  musicxml::Import again;
  if (!musicxml::ImportBytes(out, "fuzz.musicxml", again, nullptr, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    FUZZ_CHECK(!"a file written back imports again");
  }
  nlohmann::json againDocument;
  FUZZ_CHECK(Loaded(again, againDocument));
  FUZZ_CHECK(againDocument == document);
  return 0;
}
