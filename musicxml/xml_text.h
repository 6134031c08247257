// Small helpers over the text of MusicXML elements, for the importer and
// the writer.
#ifndef NOTAVO_MUSICXML_XML_TEXT_H
#define NOTAVO_MUSICXML_XML_TEXT_H

#include <cstdint>
#include <pugixml.hpp>
#include <string>

namespace musicxml {

// The text without spaces, tabs and line ends at either end.
std::string Trimmed(const std::string& text);
// A text as a message shows it: cut to 40 characters, control characters
// as "?".
std::string Cut(const std::string& text);
// Whether the text is well-formed UTF-8 (what a score document holds).
bool IsUtf8(const std::string& text);
// "line L, column C" of a byte offset into `text`.
std::string LineColumn(const std::string& text, size_t offset);
// A text in the host's tagged text, where "^" starts a tag: "^" as "^^";
// Untagged undoes it and leaves out the tags.
std::string Tagged(const std::string& plain);
std::string Untagged(const std::string& tagged);
// A name of a <score-part> (`what` is "part-name" or "part-abbreviation"):
// the text of its -display form when it has one, else its own.
std::string DisplayText(pugi::xml_node scorePart, const char* what);
// A <metronome> as text: "quarter = 120", "dotted half = 40".
std::string MetronomeText(pugi::xml_node metronome);
// The score format's barline style of a right barline's <bar-style> (and a
// backward repeat), -1 for one the host cannot hold; and back.
int BarStyleNumber(const std::string& barStyle, bool backwardRepeat);
const char* BarStyleName(int style);
// The text the host shows for rehearsal mark `number` in style 1 to 5.
std::string HostMarkText(int style, int64_t number);

}  // namespace musicxml

#endif  // NOTAVO_MUSICXML_XML_TEXT_H
