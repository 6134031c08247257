// Compressed MusicXML (.mxl) archives.
#ifndef NOTAVO_MUSICXML_ARCHIVE_H
#define NOTAVO_MUSICXML_ARCHIVE_H

#include <string>

#include "musicxml.h"

namespace musicxml {

// The score inside an archive's bytes, and its path there. False with what
// is wrong (without the file's name).
// The score is inflated no further than `bound` bytes.
bool ExtractScore(const std::string& bytes, std::string& xml, std::string& rootPath, std::string& error,
                  size_t bound = kMaxXmlBytes);
// An archive of the score at rootPath; the other entries of `original` (an
// archive's bytes, or empty) come along unchanged, compressed bytes and all,
// in their order.
bool PackScore(const std::string& xml, const std::string& rootPath, const std::string& original,
               std::string& bytes, std::string& error);

}  // namespace musicxml

#endif  // NOTAVO_MUSICXML_ARCHIVE_H
