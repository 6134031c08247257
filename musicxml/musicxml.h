// MusicXML for the simulated host: a score in MusicXML (.musicxml, .xml, or
// compressed .mxl) read as a score document of docs/score-format.md, which
// the score loader then reads, and the changes a module made to that
// document written back into the original file. docs/musicxml.md describes
// what is read and written.
//
//   musicxml::Import imported;
//   std::unique_ptr<musicxml::Source> source;
//   if (!musicxml::ImportFile(path, imported, &source, error)) ...   "FILE: PLACE: what is wrong"
//   simhost::LoadScoreValue(imported.score, path, doc, info, error);
//   ... a module runs on doc ...
//   musicxml::WriteFile(*source, before, after, mxl, bytes, warnings, error);
//
// Everything a file holds is outside input: sizes, counts and numbers are
// bounded before use; entities are never expanded; a compressed file is
// inflated no further than kMaxXmlBytes.
#ifndef NOTAVO_MUSICXML_H
#define NOTAVO_MUSICXML_H

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace musicxml {

// A MusicXML file (or a compressed file) holds at most this many bytes, and
// so does the score inside a compressed file once inflated.
inline constexpr size_t kMaxFileBytes = size_t(256) << 20;
inline constexpr size_t kMaxXmlBytes = size_t(256) << 20;
// The container file of a compressed file.
inline constexpr size_t kMaxContainerBytes = size_t(1) << 20;

// What an import gives: the score document and one line for each thing left
// out ("measure 12: ...").
struct Import {
  nlohmann::json score;
  std::vector<std::string> warnings;
};

// The file as read, kept for writing the changes back into it.
class Source;
struct SourceDeleter {
  void operator()(Source* s) const;
};
using SourcePtr = std::unique_ptr<Source, SourceDeleter>;

// A path that names a MusicXML file by its extension (.musicxml, .xml,
// .mxl, in any case); IsCompressedPath: .mxl.
bool IsMusicXmlPath(const std::string& path);
bool IsCompressedPath(const std::string& path);
// Bytes that begin as a zip archive does ("PK\3\4"), or as XML does (after
// spaces and a byte-order mark, "<").
bool LooksCompressed(const std::string& bytes);
bool LooksLikeXml(const std::string& bytes);

// Reads a file of at most `bound` bytes, reading no further than one byte
// past it (a device that never ends is refused too).
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error, size_t bound = kMaxFileBytes);

// Imports MusicXML text, or a compressed file's bytes (told by their first
// bytes); `name` stands for the file in messages. On failure answers false
// and puts "NAME: PLACE: what is wrong" in `error`. `source` may be null.
bool ImportBytes(const std::string& bytes, const std::string& name, Import& out, SourcePtr* source,
                 std::string& error);
bool ImportFile(const std::string& path, Import& out, SourcePtr* source, std::string& error);

// Patches the changes between two score documents (`before`, the document
// as imported; `after`, the same after a module ran, both as the score
// loader writes them) into the file as read: staff systems, pages and their
// left margins, right barlines, rehearsal marks (lettered as the host
// letters them) and text expressions, measure numbers, key and time
// signatures, staff names and abbreviations. Everything else is the file's own bytes; a file whose
// document did not change comes back identical. `compressed` writes a .mxl
// archive. False with a message when the changes cannot be written: among
// them, a change the file cannot be given, one line each ("measure 12: a
// staff's time signature changed: not written"); with `lossy` those lines are
// warnings and the rest is written. Nothing is written on failure, and
// never more than kMaxFileBytes. The source is left as read: it may be
// written again.
bool Write(Source& source, const nlohmann::json& before, const nlohmann::json& after, bool compressed,
           std::string& bytes, std::vector<std::string>& warnings, std::string& error, bool lossy = false);

// The MusicXML version the file declares ("1.0" when it declares none).
std::string Version(const Source& source);

}  // namespace musicxml

#endif  // NOTAVO_MUSICXML_H
