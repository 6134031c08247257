#include "score_argument.h"

#include <cstdio>
#include <optional>

#include "score.h"
#include "score_limits.h"

#ifdef NTV_WITH_MUSICXML
#include "musicxml.h"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// A stream (standard input, a FIFO, a pipe) read once, no further than a
// score file may be long (a MusicXML score, than a MusicXML file may be).
bool ReadStream(std::FILE* f, const std::string& name, std::string& text, std::string& error) {
  text.clear();
  bool read = simhost::ReadScoreStream(f, text, simhost::kMaxScoreFileBytes);
#ifdef NTV_WITH_MUSICXML
  // A MusicXML score may be longer than a score file: the rest of it, up to
  // MusicXML's own bound, which the importer then holds it to.
  const bool musicXml = musicxml::LooksLikeXml(text) || musicxml::LooksCompressed(text);
  if (read && text.size() > simhost::kMaxScoreFileBytes && musicXml)
    read = simhost::ReadScoreStream(f, text, musicxml::kMaxFileBytes);
#endif
  if (!read) error = name + ": cannot be read";
  return read;
}

// Standard input, read once and kept.
bool ReadStandardInput(std::string& text, std::string& error) {
  static std::optional<std::string> kept;
  if (kept) {
    text = *kept;
    return true;
  }
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  if (!ReadStream(stdin, "standard input", text, error)) return false;
  kept = text;
  return true;
}

// Whether the path names what can be read only once: a FIFO, or a pipe
// (a process substitution's /dev/fd/N).
bool ReadOnce(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Such a file, read once; one that no program opens for writing is given
// up after kScoreWriterWaitSeconds.
bool ReadSpecialFile(const std::string& path, std::string& text, std::string& error) {
#if defined(_WIN32)
  std::FILE* f = std::fopen(path.c_str(), "rb");
#else
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    // Until a writer comes, a FIFO opened this way is neither readable
    // nor at its end.
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do ready = poll(&p, 1, kScoreWriterWaitSeconds * 1000);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      close(fd);
      error = path + ": nothing was written to it within " + std::to_string(kScoreWriterWaitSeconds) +
              " s (a FIFO that no program writes to)";
      return false;
    }
  }
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f && fd >= 0) close(fd);
#endif
  if (!f) {
    error = path + ": cannot be read (no such file, or no permission)";
    return false;
  }
  bool read = ReadStream(f, path, text, error);
  std::fclose(f);
  return read;
}

}  // namespace

std::string ScoreArgumentName(const std::string& arg) { return arg == "-" ? "standard input" : arg; }

bool ReadScoreArgument(const std::string& arg, std::string& text, std::string& name, std::string& error) {
  name = ScoreArgumentName(arg);
  if (arg == "-") return ReadStandardInput(text, error);
  if (ReadOnce(arg)) return ReadSpecialFile(arg, text, error);
  return simhost::ReadScoreBytes(arg, text, error);
}

bool LoadScoreArgument(const std::string& arg, simhost::Document& doc, simhost::ScoreInfo& info, std::string& error,
                       ScoreOrigin* origin) {
  // A regular file is told by its name or its first bytes; anything else
  // is read once, and told by what it held.
  if (arg != "-" && !ReadOnce(arg)) return LoadScore(arg, doc, info, error, origin);
  std::string text, name;
  if (!ReadScoreArgument(arg, text, name, error)) return false;
  return LoadScoreBytes(text, name, doc, info, error, origin);
}
