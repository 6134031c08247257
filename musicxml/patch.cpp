/*
 * Edits an XML text in place: changes are recorded against a pugixml tree parsed from that text,
 * and the result is spliced from the original bytes. Elements made here live in the tree, while
 * new text and removals of original elements are kept in side tables keyed by node. Each change
 * marks the path up to the root, so that Emit descends only into marked elements and copies the
 * others byte for byte. Positions come from pugixml's offsets, so the tree must be parsed from the
 * same bytes. The document must outlive the patch, whose destructor undoes its edits to the tree.
 */
#include "patch.h"

#include <cstring>

namespace musicxml {

namespace {

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line end and indentation of whitespace before an element: from its
// last line end on ("" when it holds none, as in a file on one line).
std::string LastLine(const std::string& ws) {
  // Blank lines are not repeated: "\n\n    " gives "\n    ", and a "\r" before the last "\n" is
  // kept with it.
  size_t nl = ws.rfind('\n');
  if (nl == std::string::npos) return "";
  if (nl > 0 && ws[nl - 1] == '\r') --nl;
  return ws.substr(nl);
}

}  // namespace

std::string LargerThan(const char* what, size_t size, size_t bound) {
  return std::string("the written ") + what + " would hold " + std::to_string(size) + " bytes, more than the " +
         std::to_string(bound) + " a MusicXML file may hold";
}

std::string EscapedText(const std::string& text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // A parser turns a bare carriage return into a line feed, so only a character reference
      // keeps it.
      case '\r': out += "&#xD;"; break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      default:
        // XML 1.0 cannot hold these control characters, so they are dropped. Without the cast,
        // UTF-8 bytes from 0x80 up would be negative where char is signed, and would be dropped
        // too.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') break;
        // In an attribute a parser reads a raw tab or line feed as a space; references keep them.
        out += attribute && (c == '\t' || c == '\n') ? (c == '\t' ? "&#x9;" : "&#xA;") : std::string(1, c);
    }
  }
  return out;
}

Patch::Patch(const std::string& text, pugi::xml_document& doc) : text_(text), doc_(doc) {
  // One level of indentation: the root's first child's, past the root's own.
  pugi::xml_node root = doc.document_element();
  pugi::xml_node child = root.first_child();
  while (child && child.type() != pugi::node_element) child = child.next_sibling();
  if (root && child) {
    std::string outer = Indent(Start(root)), inner = Indent(Start(child));
    // With the root at column 0 and its child after two spaces, the unit is two spaces. If the
    // child is no deeper, or its indentation does not begin with the root's, unit_ keeps its
    // initial value.
    if (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0) unit_ = inner.substr(outer.size());
  }
}

// Puts the tree back as parsed: old attribute values return, attributes that were added go, and
// new elements are taken out. Original text and removed elements need no undoing, since the tree
// never lost them.
Patch::~Patch() {
  for (auto it = parsed_.rbegin(); it != parsed_.rend(); ++it) {
    auto& [element, name, value] = *it;
    if (value)
      element.attribute(name.c_str()).set_value(value->c_str());
    else
      element.remove_attribute(name.c_str());
  }
  std::vector<pugi::xml_node> made;
  for (pugi::xml_node_struct* n : fresh_) made.push_back(pugi::xml_node(n));
  for (pugi::xml_node n : made)
    if (!Fresh(n.parent())) n.parent().remove_child(n);
}

// Only the top element of a new subtree is in fresh_, so the ancestors are searched as well.
bool Patch::Fresh(pugi::xml_node n) const {
  for (; n; n = n.parent())
    if (fresh_.count(n.internal_object())) return true;
  return false;
}

// Keeps the rule that a marked element's ancestors are marked too, which is why the walk may stop
// at the first one already in the set. EmitElement relies on it to reach each change from the
// root.
void Patch::Touch(pugi::xml_node n) {
  for (; n && n.type() != pugi::node_document; n = n.parent())
    if (!dirty_.insert(n.internal_object()).second) return;
}

pugi::xml_node Patch::Made(pugi::xml_node parent, pugi::xml_node made) {
  // Inside a new parent nothing is recorded, because EmitNew writes that whole subtree from the
  // tree.
  if (!Fresh(parent)) {
    fresh_.insert(made.internal_object());
    Touch(parent);
  }
  return made;
}

// A new element's place among its siblings in the tree decides where it is written. An element
// already marked as removed can still be the sibling to insert beside, as it stays in the tree.
pugi::xml_node Patch::Prepend(pugi::xml_node parent, const char* name) {
  return Made(parent, parent.prepend_child(name));
}
pugi::xml_node Patch::Append(pugi::xml_node parent, const char* name) {
  return Made(parent, parent.append_child(name));
}
pugi::xml_node Patch::InsertAfter(pugi::xml_node parent, const char* name, pugi::xml_node sibling) {
  return Made(parent, parent.insert_child_after(name, sibling));
}
pugi::xml_node Patch::InsertBefore(pugi::xml_node parent, const char* name, pugi::xml_node sibling) {
  return Made(parent, parent.insert_child_before(name, sibling));
}

void Patch::SetText(pugi::xml_node element, const std::string& text) {
  if (Fresh(element)) {
    while (element.first_child()) element.remove_child(element.first_child());
    element.append_child(pugi::node_pcdata).set_value(text.c_str());
    return;
  }
  // The tree keeps the old text, so reading the element back through pugixml does not show the new
  // one. A second call replaces the first.
  texts_[element.internal_object()] = text;
  Touch(element);
}

void Patch::SetAttribute(pugi::xml_node element, const char* name, const std::string& value) {
  pugi::xml_attribute a = element.attribute(name);
  if (!Fresh(element)) {
    auto& list = attributes_[element.internal_object()];
    bool seen = false;
    for (auto& [n, v] : list)
      if (n == name) v = value, seen = true;
    if (!seen) {
      // The parsed value is saved only at the first change of a name. Setting "12" to "13" and
      // then "14" saves "12" for the destructor and leaves "14" to write; no value means the
      // attribute did not exist.
      parsed_.emplace_back(element, name, a ? std::optional<std::string>(a.value()) : std::nullopt);
      list.push_back({name, value});
      Touch(element);
    }
  }
  if (!a) a = element.append_attribute(name);
  a.set_value(value.c_str());
}

void Patch::Remove(pugi::xml_node element) {
  if (Fresh(element)) {
    // Forgotten before it is freed: a later node could get the same address and be taken for a
    // recorded one.
    fresh_.erase(element.internal_object());
    element.parent().remove_child(element);
    return;
  }
  // An original element is only marked, since EmitElement still needs its position to skip its
  // bytes.
  removed_.insert(element.internal_object());
  Touch(element.parent());
}

pugi::xml_node Patch::Child(pugi::xml_node parent, const char* name) const {
  for (pugi::xml_node c = parent.child(name); c; c = c.next_sibling(name))
    if (!Removed(c)) return c;
  return pugi::xml_node();
}

size_t Patch::Start(pugi::xml_node element) const {
  // The offset is that of the element's name, one past the "<": a name at 41 gives 40.
  std::ptrdiff_t at = element.offset_debug();
  return at > 0 ? static_cast<size_t>(at - 1) : 0;
}

size_t Patch::StartTagEnd(size_t start, bool& empty) const {
  const size_t n = text_.size();
  for (size_t i = start + 1; i < n; ++i) {
    char c = text_[i];
    // Quoted values are skipped whole, as a ">" may stand in them: for <a b="x>y"/> the answer is
    // 12, the index past the last character, with `empty` true.
    if (c == '"' || c == '\'') {
      size_t close = text_.find(c, i + 1);
      if (close == std::string::npos) break;
      i = close;
    } else if (c == '>') {
      empty = text_[i - 1] == '/';
      return i + 1;
    }
  }
  // An unfinished tag counts as empty and reaches to the end of the text, so End stops there as
  // well.
  empty = true;
  return n;
}

size_t Patch::End(size_t start) const {
  bool empty = false;
  size_t i = StartTagEnd(start, empty);
  if (empty) return i;
  const size_t n = text_.size();
  auto past = [&](size_t from, const char* close) {
    size_t at = text_.find(close, from);
    return at == std::string::npos ? n : at + std::strlen(close);
  };
  // Counts open elements without comparing names, which relies on well-formed text. In
  // <a><b/><c></c></a> the depth goes 1, 1, 2, 1, 0. Comments, CDATA and processing instructions
  // are jumped over because tags inside them must not count.
  for (size_t depth = 1; i < n;) {
    i = text_.find('<', i);
    if (i == std::string::npos) return n;
    if (text_.compare(i, 4, "<!--") == 0) {
      i = past(i + 4, "-->");
    } else if (text_.compare(i, 9, "<![CDATA[") == 0) {
      i = past(i + 9, "]]>");
    } else if (text_.compare(i, 2, "<?") == 0) {
      i = past(i + 2, "?>");
    } else if (text_.compare(i, 2, "</") == 0) {
      i = past(i + 2, ">");
      if (--depth == 0) return i;
    } else {
      bool e = false;
      i = StartTagEnd(i, e);
      if (!e) ++depth;
    }
  }
  return n;
}

std::string Patch::Indent(size_t start) const {
  size_t i = start;
  while (i > 0 && (text_[i - 1] == ' ' || text_[i - 1] == '\t')) --i;
  return text_.substr(i, start - i);
}

std::string Patch::LineEnd(size_t start) const {
  // Answers "" when anything but spaces and tabs comes before the element on its line, or when
  // that line is the first of the text.
  size_t i = start - Indent(start).size();
  if (i == 0 || text_[i - 1] != '\n') return "";
  return i >= 2 && text_[i - 2] == '\r' ? "\r\n" : "\n";
}

void Patch::EmitStartTag(pugi::xml_node e, size_t start, size_t tagEnd, bool open, std::string& out) const {
  std::string tag = text_.substr(start, tagEnd - start);
  auto changes = attributes_.find(e.internal_object());
  // Where the tag closes: before "/>" or ">", and the spaces before them.
  auto closing = [&]() {
    // In "<a />" this gives 2, right after the name, so an added attribute makes <a x="1" /> and
    // the original spacing before the slash stays.
    size_t at = tag.size() - 1;
    if (at > 0 && tag[at - 1] == '/') --at;
    while (at > 0 && Space(tag[at - 1])) --at;
    return at;
  };
  if (changes != attributes_.end()) {
    for (const auto& [name, value] : changes->second) {
      // The attribute's value in the tag, when it has one.
      size_t i = 1, from = std::string::npos, to = 0;
      while (i < tag.size() && !Space(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
      // Steps from attribute to attribute past each quoted value, so that text inside a value is
      // not taken for a name.
      while (i < tag.size()) {
        while (i < tag.size() && Space(tag[i])) ++i;
        if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') break;
        size_t nameStart = i;
        while (i < tag.size() && tag[i] != '=' && !Space(tag[i])) ++i;
        std::string found = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && tag[i] != '"' && tag[i] != '\'') ++i;
        if (i >= tag.size()) break;
        size_t close = tag.find(tag[i], i + 1);
        if (close == std::string::npos) break;
        if (found == name) {
          from = i + 1;
          to = close;
        }
        i = close + 1;
      }
      if (from != std::string::npos)
        tag.replace(from, to - from, EscapedText(value, true));
      else
        tag.insert(closing(), " " + name + "=\"" + EscapedText(value, true) + "\"");
    }
  }
  // A self-closed tag that is to get content loses its slash: "<a />" becomes "<a>", and the
  // caller writes the end tag.
  if (open && tag.size() >= 2 && tag[tag.size() - 2] == '/') tag.replace(closing(), std::string::npos, ">");
  out += tag;
}

void Patch::EmitNew(pugi::xml_node n, const std::string& ws, std::string& out) const {
  out += ws;
  out += '<';
  out += n.name();
  for (pugi::xml_attribute a : n.attributes()) {
    out += ' ';
    out += a.name();
    out += "=\"" + EscapedText(a.value(), true) + "\"";
  }
  pugi::xml_node first = n.first_child();
  if (!first) {
    out += "/>";
    return;
  }
  out += '>';
  // A new element holds either text, of which the first node is written, or child elements.
  if (first.type() == pugi::node_pcdata) {
    out += EscapedText(first.value());
  } else {
    // With `ws` a line end and two spaces and a unit of two, children stand at four spaces and the
    // end tag at two. An empty `ws` keeps the whole subtree on one line.
    std::string inner = ws.empty() ? std::string() : ws + unit_;
    for (pugi::xml_node c : n.children())
      if (c.type() == pugi::node_element) EmitNew(c, inner, out);
    out += ws;
  }
  out += "</";
  out += n.name();
  out += '>';
}

void Patch::EmitElement(pugi::xml_node e, size_t start, std::string& out) const {
  bool empty = false;
  const size_t tagEnd = StartTagEnd(start, empty);
  const size_t end = empty ? tagEnd : End(start);
  // Its own line end and indentation, one level deeper: for children of an
  // element that has none to follow.
  const std::string own = LineEnd(start) + Indent(start);
  auto text = texts_.find(e.internal_object());
  // New text replaces the whole content, so child elements and changes recorded inside them are
  // not written.
  if (text != texts_.end()) {
    EmitStartTag(e, start, tagEnd, true, out);
    out += EscapedText(text->second);
    out += "</";
    out += e.name();
    out += '>';
    return;
  }
  bool anyNew = false;
  for (pugi::xml_node c = e.first_child(); c && !anyNew; c = c.next_sibling())
    anyNew = fresh_.count(c.internal_object()) != 0;
  EmitStartTag(e, start, tagEnd, anyNew, out);
  // Only the start tag could have changed here.
  if (empty && !anyNew) return;
  std::vector<pugi::xml_node> waiting;  // new elements before the next original one
  std::string ws;                       // the whitespace before the last original child
  bool anyOld = false;  // an original child, kept or taken out
  size_t cursor = tagEnd;
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
    // Text and comments need no handling: they lie between `cursor` and the next element and are
    // copied with the bytes there.
    if (c.type() != pugi::node_element) continue;
    if (fresh_.count(c.internal_object())) {
      waiting.push_back(c);
      continue;
    }
    const size_t s = Start(c), after = End(s);
    size_t gap = s;
    while (gap > cursor && Space(text_[gap - 1])) --gap;
    ws = LastLine(text_.substr(gap, s - gap));
    // New elements go directly after the previous original child, each with the line end and
    // indentation of the next one. That child's own whitespace follows from the original text, so
    // the lines stay aligned.
    for (pugi::xml_node w : waiting) EmitNew(w, ws, out);
    waiting.clear();
    // Removed children count too, so an element put in place of the only child takes over its
    // indentation.
    anyOld = true;
    if (Removed(c)) {
      // With the line it stood on.
      out.append(text_, cursor, gap - cursor);
    } else {
      out.append(text_, cursor, s - cursor);
      if (dirty_.count(c.internal_object()))
        EmitElement(c, s, out);
      else
        out.append(text_, s, after - s);
    }
    cursor = after;
  }
  // With no original child to imitate, the new ones stand one unit deeper than this element, or on
  // the same line if it has no whitespace before it.
  if (!anyOld) ws = own.empty() ? std::string() : own + unit_;
  for (pugi::xml_node w : waiting) EmitNew(w, ws, out);
  if (empty) {
    out += own;
    out += "</";
    out += e.name();
    out += '>';
  } else {
    // The rest holds the whitespace after the last child and the original end tag.
    out.append(text_, cursor, end - cursor);
  }
}

bool Patch::Emit(std::string& out, size_t bound, std::string& error) const {
  if (!Changed()) {
    out = text_;
  } else {
    pugi::xml_node root = doc_.document_element();
    const size_t s = Start(root);
    out.clear();
    out.reserve(text_.size() + text_.size() / 16);
    // What stands before and after the root element, such as the XML declaration and the doctype,
    // is copied as it is.
    out.append(text_, 0, s);
    EmitElement(root, s, out);
    out.append(text_, End(s), std::string::npos);
  }
  // Checked once the text is built, and for an unchanged text as well; on failure `out` is left
  // empty.
  if (out.size() > bound) {
    error = LargerThan("score", out.size(), bound);
    out.clear();
    return false;
  }
  return true;
}

}  // namespace musicxml
