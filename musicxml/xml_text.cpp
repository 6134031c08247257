/*
 * Converts between score XML content, the host's tagged text and style numbers, and plain strings
 * for names and messages. The functions keep no state between calls, so they can run in any order.
 * Those that read pugixml nodes walk the children in document order and lean on Trimmed. The two
 * barline functions share one table whose index is the style number.
 */
#include "xml_text.h"

#include <cstring>

namespace musicxml {

std::string Trimmed(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

std::string Cut(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Tested before appending, so a text of exactly 40 bytes comes back without the dots.
    if (out.size() >= 40) return out + "...";
    // Without the cast, bytes from 0x80 up would be negative where char is signed and turn into
    // "?".
    out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  }
  return out;
}

bool IsUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
    // invalid lead.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] >> 6) != 2) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Smallest code point allowed per length, which rejects overlong forms: C0 80 decodes to 0,
    // below 0x80. Surrogates are refused too.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string LineColumn(const std::string& text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string Tagged(const std::string& plain) {
  std::string out;
  for (char c : plain) {
    if (c == '^') out += '^';
    out += c;
  }
  return out;
}

std::string Untagged(const std::string& tagged) {
  std::string out;
  for (size_t i = 0; i < tagged.size(); ++i) {
    if (tagged[i] != '^') {
      out += tagged[i];
    } else if (i + 1 < tagged.size() && tagged[i + 1] == '^') {
      out += '^';
      ++i;
    } else {
      size_t close = tagged.find(')', i);
      // A tag with no ")" swallows the rest of the text.
      if (close == std::string::npos) break;
      i = close;
    }
  }
  return out;
}

std::string DisplayText(pugi::xml_node scorePart, const char* what) {
  std::string display = std::string(what) + "-display";
  if (pugi::xml_node d = scorePart.child(display.c_str())) {
    std::string out;
    for (pugi::xml_node e = d.first_child(); e; e = e.next_sibling()) {
      if (!std::strcmp(e.name(), "display-text")) out += e.child_value();
      if (!std::strcmp(e.name(), "accidental-text")) {
        std::string a = Trimmed(e.child_value());
        out += a == "flat" ? "b" : a == "sharp" ? "#" : "";
      }
    }
    // A blank display form falls through to the plain element.
    if (!Trimmed(out).empty()) return out;
  }
  return Trimmed(scorePart.child_value(what));
}

std::string MetronomeText(pugi::xml_node metronome) {
  std::string out;
  size_t unit = 0;  // where the last beat unit begins
  for (pugi::xml_node e = metronome.first_child(); e; e = e.next_sibling()) {
    if (!std::strcmp(e.name(), "beat-unit")) {
      if (!out.empty()) out += " = ";
      unit = out.size();
      out += Trimmed(e.child_value());
    } else if (!std::strcmp(e.name(), "beat-unit-dot")) {
      // The dot follows its unit in the XML but is worded before it: "quarter = half" has unit at
      // 10, giving "quarter = dotted half".
      out.insert(unit, "dotted ");
    } else if (!std::strcmp(e.name(), "per-minute")) {
      out += " = " + Trimmed(e.child_value());
    }
  }
  return out;
}

namespace {
// The score format's styles 0 to 6, by bar style.
const char* const kBarStyles[] = {"regular", "light-light", "heavy", "dashed", "none", "light-heavy", "light-heavy"};
}  // namespace

int BarStyleNumber(const std::string& barStyle, bool backwardRepeat) {
  if (backwardRepeat) return 6;
  if (barStyle.empty()) return 0;
  // Stops before index 6, which repeats the text of 5; only a backward repeat yields 6.
  for (int i = 0; i < 6; ++i)
    if (barStyle == kBarStyles[i]) return i;
  return -1;
}

const char* BarStyleName(int style) { return style >= 0 && style <= 6 ? kBarStyles[style] : "regular"; }

std::string HostMarkText(int style, int64_t number) {
  // Number 28 gives v 27, q 1, r 1: "BB" in style 1, "B1" in style 2.
  int64_t v = number - 1, q = v / 26, r = v - 26 * q;
  if (style == 5) return std::to_string(number);
  // Zero makes r negative and -25 makes q negative; the upper bound limits the repeated letters.
  if (r < 0 || q < 0 || q > 1000) return "?";
  char unit = static_cast<char>((style <= 2 ? 'A' : 'a') + r);
  if (style == 1 || style == 3) return std::string(static_cast<size_t>(q + 1), unit);
  return std::string(1, unit) + (v > 25 ? std::to_string(q) : std::string());
}

}  // namespace musicxml
