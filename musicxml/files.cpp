// MusicXML files: told apart by name and by their first bytes, read within
// their bound, and imported whole or compressed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "archive.h"
#include "source.h"

namespace musicxml {

namespace {

// Decides whether a path or some bytes look like MusicXML, and loads a score from either.
// ImportFile reads the file within its bound and passes the bytes to ImportBytes, which goes by
// their first bytes and not by the extension: zip data passes through ExtractScore first, anything
// else goes straight to ImportXml. Extensions are compared in lower case, and a dot in a directory
// name does not count.
std::string Extension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

}  // namespace

bool IsMusicXmlPath(const std::string& path) {
  std::string e = Extension(path);
  return e == "musicxml" || e == "xml" || e == "mxl";
}

bool IsCompressedPath(const std::string& path) { return Extension(path) == "mxl"; }

// Fewer than four bytes simply compare unequal, so short or empty input is not compressed.
bool LooksCompressed(const std::string& bytes) { return bytes.compare(0, 4, "PK\x03\x04") == 0; }

bool LooksLikeXml(const std::string& bytes) {
  size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // A UTF-16 mark is enough by itself, since the byte-wise search for "<" below assumes one-byte
  // characters.
  if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) return true;  // UTF-16
  while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
  return i < bytes.size() && bytes[i] == '<';
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error, size_t bound) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    error = path + ": cannot be read (no such file, or no permission)";
    return false;
  }
  bytes.clear();
  char chunk[1 << 16];
  while (bytes.size() <= bound) {
    // Asks for up to one byte past the bound, to tell a full file from a larger one. With a bound
    // of 10, a 10-byte file ends the loop by a short read and an 11-byte file is refused below.
    size_t want = std::min(sizeof chunk, bound + 1 - bytes.size());
    size_t got = std::fread(chunk, 1, want, f.get());
    bytes.append(chunk, got);
    if (got < want) break;
  }
  // A short read means either the end or an error, and only ferror tells them apart.
  if (std::ferror(f.get())) {
    error = path + ": cannot be read (a directory, or a read error)";
    return false;
  }
  if (bytes.size() > bound) {
    error = path + ": byte " + std::to_string(bound + 1) + ": the file is larger than the " +
            std::to_string(bound) + " bytes a MusicXML score may hold";
    return false;
  }
  return true;
}

bool ImportBytes(const std::string& bytes, const std::string& name, Import& out, SourcePtr* source,
                 std::string& error) {
  if (bytes.size() > kMaxFileBytes) {
    error = name + ": the file is larger than the " + std::to_string(kMaxFileBytes) +
            " bytes a MusicXML score may hold";
    return false;
  }
  if (!LooksCompressed(bytes)) return ImportXml(bytes, name, out, source, error);
  std::string xml, rootPath, what;
  if (!ExtractScore(bytes, xml, rootPath, what)) {
    error = name + ": " + what;
    return false;
  }
  if (!ImportXml(xml, name + " (" + rootPath + ")", out, source, error)) return false;
  // Keeps the archive's bytes and the score's path, which are what PackScore needs to put a score
  // back among the other entries. A caller that wants no source passes null.
  if (source && *source) {
    (*source)->compressed = true;
    (*source)->archive = bytes;
    (*source)->rootPath = rootPath;
  }
  return true;
}

bool ImportFile(const std::string& path, Import& out, SourcePtr* source, std::string& error) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes, error)) return false;
  return ImportBytes(bytes, path, out, source, error);
}

}  // namespace musicxml
