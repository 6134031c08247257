/*
 * Loads a score from a path or from bytes already read, telling MusicXML from the score format,
 * and turns a document back into the contents of an output. Both loaders send MusicXML through
 * LoadMusicXml, which imports it to a JSON score for the simulated host's loader; other input goes
 * to that host's loaders directly. Given a ScoreOrigin, the load also keeps the source and a JSON
 * snapshot of the document. ScoreOutput needs both to write MusicXML, so the same origin must be
 * passed to the load and then to the output.
 */
#include "score_files.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#ifdef NTV_WITH_MUSICXML
#include "musicxml.h"
#endif

namespace {

// Only the path's letters are lowered, so the endings listed here must be lower case; "Song.MXL"
// matches ".mxl". The length check keeps the unsigned subtraction from wrapping.
bool NamedMusicXml(const std::string& path) {
  auto ends = [&](const char* e) {
    std::string x = e;
    if (path.size() < x.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(path[path.size() - x.size() + i])) != x[i]) return false;
    return true;
  };
  return ends(".musicxml") || ends(".xml") || ends(".mxl");
}

// The first bytes of a file: MusicXML when they begin as XML or a zip does.
bool StartsAsMusicXml(const std::string& path) {
  if (path == "-") return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened counts as not MusicXML, which leaves LoadScore to pass it to
  // LoadScoreFile.
  if (!f) return false;
  char b[64] = {};
  size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  std::string head(b, n);
  if (head.compare(0, 4, "PK\x03\x04") == 0) return true;
  // A UTF-8 byte order mark and white space may come before the "<", as long as it falls within
  // the 64 bytes read.
  size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
  return i < head.size() && head[i] == '<';
}

}  // namespace

struct ScoreOrigin::Kept {
#ifdef NTV_WITH_MUSICXML
  musicxml::SourcePtr source;
  // The document as loaded, before a command changes it; ScoreOutput passes it to the writer
  // beside the changed one.
  nlohmann::json before;
#endif
};

// The special members are defined here because the unique_ptr to Kept can be destroyed only where
// Kept is a complete type.
ScoreOrigin::ScoreOrigin() = default;
ScoreOrigin::~ScoreOrigin() = default;
ScoreOrigin::ScoreOrigin(ScoreOrigin&&) noexcept = default;
ScoreOrigin& ScoreOrigin::operator=(ScoreOrigin&&) noexcept = default;
bool ScoreOrigin::IsMusicXml() const { return kept != nullptr; }

bool IsMusicXmlOutput(const std::string& path) { return path != "-" && NamedMusicXml(path); }

namespace {

// A MusicXML file, imported (from its path or from bytes already read) and
// loaded by the score loader; its warnings on standard error.
template <class ImportFn>
bool LoadMusicXml(const std::string& name, ImportFn import, simhost::Document& doc, simhost::ScoreInfo& info,
                  std::string& error, ScoreOrigin* origin) {
#ifdef NTV_WITH_MUSICXML
  musicxml::Import imported;
  musicxml::SourcePtr source;
  if (!import(imported, origin ? &source : nullptr, error)) return false;
  for (const std::string& w : imported.warnings) std::fprintf(stderr, "notavo-sim: warning: %s: %s\n", name.c_str(), w.c_str());
  if (!simhost::LoadScoreValue(imported.score, name, doc, info, error)) return false;
  if (origin) {
    std::string text;
    // The snapshot is made by the same writer as ScoreOutput's text, so the two differ only by
    // what changed in the document and its info in between.
    if (!simhost::WriteScoreText(doc, info, text, error)) return false;
    // Set only after import, load and snapshot succeeded; an earlier failure returns with the
    // origin as it was.
    origin->kept = std::make_unique<ScoreOrigin::Kept>();
    origin->kept->source = std::move(source);
    origin->kept->before = nlohmann::json::parse(text);
  }
  return true;
#else
  (void)import, (void)doc, (void)info, (void)origin;
  error = name + ": MusicXML needs the native build of notavo-sim (its 'import' writes a score file this build reads)";
  return false;
#endif
}

}  // namespace

bool LoadScore(const std::string& path, simhost::Document& doc, simhost::ScoreInfo& info, std::string& error,
               ScoreOrigin* origin) {
  if (!NamedMusicXml(path) && !StartsAsMusicXml(path)) return simhost::LoadScoreFile(path, doc, info, error);
  // The lambda's parameters are auto so that it names no musicxml type; in a build without
  // MusicXML, LoadMusicXml never calls it.
  return LoadMusicXml(
      path,
      [&](auto& imported, auto* source, std::string& e) {
#ifdef NTV_WITH_MUSICXML
        return musicxml::ImportFile(path, imported, source, e);
#else
        (void)imported, (void)source, (void)e;
        return false;
#endif
      },
      doc, info, error, origin);
}

// Makes the same test as StartsAsMusicXml, but on all the bytes and without regard to the name,
// which serves for messages and the importer.
bool LoadScoreBytes(const std::string& bytes, const std::string& name, simhost::Document& doc,
                    simhost::ScoreInfo& info, std::string& error, ScoreOrigin* origin) {
  size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
  bool xml = bytes.compare(0, 4, "PK\x03\x04") == 0 || (i < bytes.size() && bytes[i] == '<');
  if (!xml) return simhost::LoadScoreText(bytes, name, doc, info, error);
  return LoadMusicXml(
      name,
      [&](auto& imported, auto* source, std::string& e) {
#ifdef NTV_WITH_MUSICXML
        return musicxml::ImportBytes(bytes, name, imported, source, e);
#else
        (void)imported, (void)source, (void)e;
        return false;
#endif
      },
      doc, info, error, origin);
}

std::string ScoreOutput(const std::string& path, const simhost::Document& doc, const simhost::ScoreInfo& info,
                        ScoreOrigin* origin, bool lossy, std::vector<std::string>* warningLines) {
  std::string text, error;
  if (!simhost::WriteScoreText(doc, info, text, error)) throw Failure("--out " + path + ": " + error);
  // Standard output has no name to tell the format by: the score's own.
  bool toStdout = path == "-";
  // A path is judged by its ending alone, so "x.json" gets the score format even for a MusicXML
  // score. Standard output gets MusicXML only when the score came from it.
  if (toStdout ? !(origin && origin->IsMusicXml()) : !IsMusicXmlOutput(path)) return text;
#ifdef NTV_WITH_MUSICXML
  if (!origin || !origin->kept)
    throw Failure("--out " + path + ": MusicXML is written by applying the command's changes to a MusicXML score; "
                  "this score is not one (write a .json file)");
  std::string bytes;
  std::vector<std::string> warnings;
  bool compressed = !toStdout && musicxml::IsCompressedPath(path);
  if (!musicxml::Write(*origin->kept->source, origin->kept->before, nlohmann::json::parse(text), compressed, bytes,
                       warnings, error, lossy)) {
    // A message of several lines: each line names the file.
    std::string lines;
    // Splits the message at line breaks. For "a\nb" the pieces start at 0 and 2, and the loop ends
    // when `at` reaches 4, past the size of 3. An empty message still gives one line with the
    // path.
    for (size_t at = 0, end; at <= error.size(); at = end + 1) {
      end = std::min(error.find('\n', at), error.size());
      lines += (lines.empty() ? "" : "\nnotavo-sim: ") + ("--out " + path + ": ") + error.substr(at, end - at);
    }
    throw Failure(lines);
  }
  for (const std::string& w : warnings) {
    // Collected lines carry no program name; it is added only when the line is printed here.
    std::string line = "warning: --out " + path + ": " + w;
    if (warningLines) warningLines->push_back(line);
    else std::fprintf(stderr, "notavo-sim: %s\n", line.c_str());
  }
  return bytes;
#else
  (void)origin;
  throw Failure("--out " + path + ": MusicXML needs the native build of notavo-sim");
#endif
}
