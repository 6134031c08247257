#include "score_argument.h"

#include <cstdio>
#include <optional>

#include "score.h"
#include "score_limits.h"

#ifdef NTV_WITH_MUSICXML
#include "musicxml.h"
#endif

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Standard input, read no further than a score file may be long (a MusicXML
// score, than a MusicXML file may be).
bool ReadStandardInput(std::string& text, std::string& error) {
  static std::optional<std::string> kept;
  if (kept) {
    text = *kept;
    return true;
  }
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  text.clear();
  bool read = simhost::ReadScoreStream(stdin, text, simhost::kMaxScoreFileBytes);
#ifdef NTV_WITH_MUSICXML
  // A MusicXML score may be longer than a score file: the rest of it, up to
  // MusicXML's own bound, which the importer then holds it to.
  const bool musicXml = musicxml::LooksLikeXml(text) || musicxml::LooksCompressed(text);
  if (read && text.size() > simhost::kMaxScoreFileBytes && musicXml)
    read = simhost::ReadScoreStream(stdin, text, musicxml::kMaxFileBytes);
#endif
  if (!read) {
    error = "standard input: cannot be read";
    return false;
  }
  kept = text;
  return true;
}

}  // namespace

std::string ScoreArgumentName(const std::string& arg) { return arg == "-" ? "standard input" : arg; }

bool ReadScoreArgument(const std::string& arg, std::string& text, std::string& name, std::string& error) {
  name = ScoreArgumentName(arg);
  if (arg == "-") return ReadStandardInput(text, error);
  return simhost::ReadScoreBytes(arg, text, error);
}

bool LoadScoreArgument(const std::string& arg, simhost::Document& doc, simhost::ScoreInfo& info, std::string& error,
                       ScoreOrigin* origin) {
  if (arg != "-") return LoadScore(arg, doc, info, error, origin);
  std::string text, name;
  if (!ReadScoreArgument(arg, text, name, error)) return false;
  return LoadScoreBytes(text, name, doc, info, error, origin);
}
