// The file as the importer read it, with the nodes the writer changes.
#ifndef NOTAVO_MUSICXML_SOURCE_H
#define NOTAVO_MUSICXML_SOURCE_H

#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "musicxml.h"

namespace musicxml {

struct PartMusic {
  std::string id;
  int firstInstrument = 0;  // the instrument of its staff 1
  int staves = 1;
  // The node holding the part's music in each measure: a <measure> of the
  // part (partwise), or the <part> inside each <measure> (timewise).
  std::vector<pugi::xml_node> measures;
  // Divisions of a quarter note in force at the start of each measure (0
  // before the first).
  std::vector<double> divisions;
};

// One expression the importer made, in the order it made them in a measure.
struct ExpressionNode {
  pugi::xml_node directionType;  // the <direction-type> it came from
  // The same rehearsal mark printed in the parts below (same text, measure
  // and position): one mark of the score, these its further nodes.
  std::vector<pugi::xml_node> copies;
};

class Source {
 public:
  pugi::xml_document doc;
  // The text `doc` was parsed from (each node's offset is its place there),
  // and whether it is UTF-8: the writer patches UTF-8 text only.
  std::string text;
  bool utf8 = true;
  bool timewise = false;
  bool compressed = false;
  std::string version = "1.0";
  std::vector<PartMusic> parts;
  // The <measure> elements of the first part (partwise) or of the score
  // (timewise): their number attributes.
  std::vector<std::string> measureNumbers;
  // Whether the file gives its own staff systems (a <print new-system> or
  // <print new-page> after measure 1).
  bool explicitLayout = false;
  // Tenths to host units, from <scaling>: units = tenths * unitsPerTenth.
  std::optional<double> unitsPerTenth;
  std::string defaultRightMargin = "0";
  // Per measure (index 0 = measure 1), the expressions read there.
  std::vector<std::vector<ExpressionNode>> expressions;
  // A compressed file: its bytes and the path of the score inside it.
  std::string archive;
  std::string rootPath;
};

// Imports MusicXML text (the file's, or the score inside a compressed one).
bool ImportXml(const std::string& xml, const std::string& name, Import& out, SourcePtr* source, std::string& error);

}  // namespace musicxml

#endif  // NOTAVO_MUSICXML_SOURCE_H
