#include "score_argument.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "score_limits.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Standard input, read no further than a score file may be long.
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
  char chunk[1 << 16];
  while (text.size() <= simhost::kMaxScoreFileBytes) {
    size_t want = std::min(sizeof chunk, simhost::kMaxScoreFileBytes + 1 - text.size());
    size_t got = std::fread(chunk, 1, want, stdin);
    text.append(chunk, got);
    if (got < want) break;
  }
  if (std::ferror(stdin)) {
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
