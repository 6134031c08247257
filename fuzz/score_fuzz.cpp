// Fuzz target: the score loader on arbitrary text.
//
// A text is either refused, with a message that starts with the name given
// for the file and a document left as it was, or loaded; a loaded score
// written out loads again and writes out the same text. Nothing the loader
// does may crash, throw or run without end, whatever the nesting or size.
#include <cstdint>
#include <string>

#include "fuzz_host.h"
#include "score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  simhost::Document doc;
  doc.measuresPerSystem = 3;
  simhost::ScoreInfo info;
  std::string error;
  if (!simhost::LoadScoreText(text, "fuzz.json", doc, info, error)) {
    FUZZ_CHECK(error.rfind("fuzz.json: ", 0) == 0 && error.size() > 11);
    FUZZ_CHECK(doc.records.Size() == 0 && doc.measuresPerSystem == 3);
    return 0;
  }
  const std::string written = simhost::WriteScoreText(doc, info);
  simhost::Document again;
  simhost::ScoreInfo againInfo;
  if (!simhost::LoadScoreText(written, "again.json", again, againInfo, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    FUZZ_CHECK(!"a written score loads again");
  }
  FUZZ_CHECK(simhost::WriteScoreText(again, againInfo) == written);
  return 0;
}
