// Changes to a parsed MusicXML file written as the file's own bytes with only
// the changed elements replaced, inserted or taken out, as a source rewriter
// does: each original element is found in the text by its offset, and
// everything the changes do not touch (declaration, byte-order mark,
// indentation, comments, entity and character references, empty-element
// forms, whitespace) is copied byte for byte. A new element takes the
// indentation and line ends of its neighbours.
//
//   Patch patch(text, doc);
//   pugi::xml_node print = patch.Prepend(measure, "print");   // a new element
//   patch.SetAttribute(print, "new-system", "yes");
//   patch.SetText(leftMargin, "108.5");                         // an element's text
//   patch.Remove(direction);
//   std::string out;
//   if (!patch.Emit(out, kMaxFileBytes, error)) ...
//
// Only elements of the document are changed; the DOM of `doc` is changed
// alongside for new elements, so that later lookups find them, until the
// patch ends. An element taken out stays in the DOM: look children up
// through Child(), which skips it.
#ifndef NOTAVO_MUSICXML_PATCH_H
#define NOTAVO_MUSICXML_PATCH_H

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace musicxml {

class Patch {
 public:
  // `text`: the bytes `doc` was parsed from (UTF-8), so that each node's
  // offset is its place in them.
  Patch(const std::string& text, pugi::xml_document& doc);
  // Takes the new elements and attribute values out of the DOM again, so
  // that the document is as parsed for the next patch.
  ~Patch();
  Patch(const Patch&) = delete;
  Patch& operator=(const Patch&) = delete;

  // A new element, as the first or last child, or beside a sibling.
  pugi::xml_node Prepend(pugi::xml_node parent, const char* name);
  pugi::xml_node Append(pugi::xml_node parent, const char* name);
  pugi::xml_node InsertAfter(pugi::xml_node parent, const char* name, pugi::xml_node sibling);
  pugi::xml_node InsertBefore(pugi::xml_node parent, const char* name, pugi::xml_node sibling);
  // The element's content becomes `text`.
  void SetText(pugi::xml_node element, const std::string& text);
  void SetAttribute(pugi::xml_node element, const char* name, const std::string& value);
  void Remove(pugi::xml_node element);

  bool Removed(pugi::xml_node element) const { return removed_.count(element.internal_object()) != 0; }
  // The first child element of that name not taken out.
  pugi::xml_node Child(pugi::xml_node parent, const char* name) const;
  // Whether anything was changed.
  bool Changed() const { return !dirty_.empty(); }

  // The patched file; false (with a message) when it would pass `bound` bytes.
  bool Emit(std::string& out, size_t bound, std::string& error) const;

 private:
  bool Fresh(pugi::xml_node n) const;
  void Touch(pugi::xml_node n);
  pugi::xml_node Made(pugi::xml_node parent, pugi::xml_node made);

  // Places in the text: where an element starts ('<'), where its start tag
  // ends (after '>'), where the element ends.
  size_t Start(pugi::xml_node element) const;
  size_t StartTagEnd(size_t start, bool& empty) const;
  size_t End(size_t start) const;
  // The indentation before `start` (spaces and tabs after the line end), and
  // the line end before it ("" when the element does not begin a line).
  std::string Indent(size_t start) const;
  std::string LineEnd(size_t start) const;

  void EmitElement(pugi::xml_node e, size_t start, std::string& out) const;
  // The start tag as read, with its changed attributes; `open`: as a start
  // tag even when it was an empty element.
  void EmitStartTag(pugi::xml_node e, size_t start, size_t tagEnd, bool open, std::string& out) const;
  // A new element after `ws` (its line end and indentation).
  void EmitNew(pugi::xml_node n, const std::string& ws, std::string& out) const;

  const std::string& text_;
  pugi::xml_document& doc_;
  std::string unit_ = "  ";  // one level of the file's indentation
  std::unordered_set<pugi::xml_node_struct*> fresh_, dirty_, removed_;
  std::unordered_map<pugi::xml_node_struct*, std::string> texts_;
  std::unordered_map<pugi::xml_node_struct*, std::vector<std::pair<std::string, std::string>>> attributes_;
  // The DOM as parsed: the attributes set, with their values then (none:
  // the attribute was not there).
  std::vector<std::tuple<pugi::xml_node, std::string, std::optional<std::string>>> parsed_;
};

// A text as element content and as an attribute value: &, <, > (and " in an
// attribute) as references, a carriage return as "&#xD;", other control
// characters XML cannot hold left out.
std::string EscapedText(const std::string& text, bool attribute = false);
// "the written WHAT would hold SIZE bytes, more than the BOUND a MusicXML
// file may hold".
std::string LargerThan(const char* what, size_t size, size_t bound);

}  // namespace musicxml

#endif  // NOTAVO_MUSICXML_PATCH_H
