// Fuzz target: the tag operations of NCString on arbitrary text.
//
// Input: one mode byte, then the text. Mode bit 0 set: the text is read as
// little-endian 16-bit units (any unit, 0 included); clear: each byte is one
// unit, widened as a signed byte (zero bytes included). Mode bit 1 makes the
// host fill font-name buffers without a terminator.
//
// Besides running under the sanitizers, every result is compared with a
// second reading of the text: the text is split once into literal units and
// tags by the grammar, and the results of the five operations are derived
// from that split.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "ncstring.h"

namespace {

using Units = std::vector<int16_t>;

struct Token {
  bool isTag = false;
  bool closed = false;
  Units units;  // a literal unit, or a tag from its "^" through its ")"
};

std::vector<Token> Tokenize(const Units& u) {
  std::vector<Token> tokens;
  size_t i = 0;
  const size_t n = u.size();
  while (i < n) {
    if (u[i] == '^' && i + 1 < n && u[i + 1] == '^') {
      tokens.push_back({false, false, {'^'}});
      i += 2;
    } else if (u[i] == '^') {
      size_t j = i + 1;
      while (j < n && u[j] != ')') ++j;
      bool closed = j < n;
      size_t end = closed ? j + 1 : n;
      tokens.push_back({true, closed, Units(u.begin() + static_cast<long>(i), u.begin() + static_cast<long>(end))});
      i = end;
    } else {
      tokens.push_back({false, false, {u[i]}});
      ++i;
    }
  }
  return tokens;
}

// The 8-bit form as a reader that stops at the terminator sees it.
std::string Narrow(const Units& u) {
  std::string s;
  for (int16_t unit : u) {
    char c = static_cast<char>(unit & 0xFF);
    if (c == 0) break;
    s += c;
  }
  return s;
}

bool BeginsWith(const Units& u, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (u.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<char>(u[i] & 0xFF) != prefix[i]) return false;
  return true;
}

bool IsFontTag(const Units& tag) {
  return BeginsWith(tag, "^font") || BeginsWith(tag, "^Font") || BeginsWith(tag, "^nfx") ||
         BeginsWith(tag, "^size");
}

std::vector<Units> Components(const Units& tag) {
  std::vector<Units> parts;
  bool open = false;
  for (size_t i = 1; i < tag.size(); ++i) {
    int16_t u = tag[i];
    if (u == ',' || u == '(' || u == ')') {
      open = false;
    } else {
      if (!open) parts.emplace_back();
      open = true;
      parts.back().push_back(u);
    }
  }
  return parts;
}

int32_t ReadInteger(const std::string& text, size_t position) {
  if (position > text.size()) return 0;
  long long v = std::strtoll(text.c_str() + position, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

std::string HostFontName(simhost::SimHost& host, int16_t number) {
  auto it = host.fonts.find(number);
  if (it == host.fonts.end()) return "Times New Roman";
  std::string name = it->second;
  if (host.unterminatedFontNames) {
    name.resize(256, '#');
    name.resize(255);
  }
  if (name.size() > 255) name.resize(255);
  return name;
}

Units UnitsOf(const NCString& s) {
  Units u;
  for (int32_t i = 0; i < s.GetLength(); ++i) u.push_back(s.GetItemAt(i));
  return u;
}

void CheckStorage(const NCString& s) {
  FUZZ_CHECK(s.GetLength() >= 0);
  FUZZ_CHECK(s.GetCapacity() % 10 == 0);
  FUZZ_CHECK(s.GetCapacity() > s.GetLength() || (s.GetCapacity() == 0 && s.GetLength() == 0));
  FUZZ_CHECK(std::strlen(s.GetCString()) <= static_cast<size_t>(s.GetLength()));
}

std::unique_ptr<NCString> Make(const Units& u) {
  auto s = std::make_unique<NCString>();
  s->_ExpandStorageIfNecessary(static_cast<int32_t>(u.size()));
  for (int16_t unit : u) s->Append(unit);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  simhost::SimHost& host = fuzz::Host();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  host.unterminatedFontNames = (mode & 2) != 0;

  Units input;
  if (mode & 1) {
    for (size_t i = 0; i + 1 < size; i += 2) input.push_back(static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
  } else {
    for (size_t i = 0; i < size; ++i) input.push_back(static_cast<int16_t>(static_cast<int8_t>(data[i])));
  }
  const std::vector<Token> tokens = Tokenize(input);

  // TrimVellixTags: the literal units; the storage stays.
  {
    Units expected;
    bool anyTag = false;
    for (const Token& t : tokens) {
      if (t.isTag) anyTag = true;
      else expected.push_back(t.units[0]);
    }
    auto s = Make(input);
    int32_t capacity = s->GetCapacity();
    FUZZ_CHECK(s->TrimVellixTags() == anyTag);
    FUZZ_CHECK(UnitsOf(*s) == expected);
    FUZZ_CHECK(s->GetCapacity() == capacity);
    CheckStorage(*s);
  }

  // TrimVellixFontTags: literals and closed tags other than font tags.
  {
    Units expected;
    bool anyFontTag = false;
    for (const Token& t : tokens) {
      if (!t.isTag) {
        expected.push_back(t.units[0]);
      } else if (t.closed) {
        if (IsFontTag(t.units)) anyFontTag = true;
        else expected.insert(expected.end(), t.units.begin(), t.units.end());
      }
    }
    auto s = Make(input);
    FUZZ_CHECK(s->TrimVellixFontTags() == anyFontTag);
    FUZZ_CHECK(UnitsOf(*s) == expected);
    CheckStorage(*s);
  }

  // CreateVellixStrings and CreateVellixComponents: the tags, and each tag's
  // components.
  auto text = Make(input);
  std::unique_ptr<NCStrings> tags(text->CreateVellixStrings());
  FUZZ_CHECK(tags != nullptr);
  std::vector<const Token*> tagTokens;
  for (const Token& t : tokens)
    if (t.isTag) tagTokens.push_back(&t);
  FUZZ_CHECK(tags->GetCount() == static_cast<int32_t>(tagTokens.size()));
  for (int32_t k = 0; k < tags->GetCount(); ++k) {
    NCString* tag = tags->GetItemAt(k);
    FUZZ_CHECK(tag != nullptr);
    FUZZ_CHECK(UnitsOf(*tag) == tagTokens[static_cast<size_t>(k)]->units);
    CheckStorage(*tag);
    std::unique_ptr<NCStrings> components(tag->CreateVellixComponents());
    if (tag->GetLength() <= 1) {
      FUZZ_CHECK(components == nullptr);
      continue;
    }
    FUZZ_CHECK(components != nullptr);
    std::vector<Units> expected = Components(UnitsOf(*tag));
    FUZZ_CHECK(components->GetCount() == static_cast<int32_t>(expected.size()));
    for (int32_t c = 0; c < components->GetCount(); ++c) {
      FUZZ_CHECK(UnitsOf(*components->GetItemAt(c)) == expected[static_cast<size_t>(c)]);
      CheckStorage(*components->GetItemAt(c));
    }
  }
  {
    std::unique_ptr<NCStrings> notATag(Make(input)->CreateVellixComponents());
    bool isTag = input.size() > 1 && input[0] == '^';
    FUZZ_CHECK((notATag != nullptr) == isTag);
  }

  // CreateLastFontInfo: the font tags folded in order over the defaults.
  std::unique_ptr<NCFontInfo> font(text->CreateLastFontInfo());
  FUZZ_CHECK(font != nullptr);
  {
    std::string name = "Times New Roman";
    int16_t fontSize = 12;
    uint16_t effects = 0;
    for (const Token* t : tagTokens) {
      std::vector<Units> parts = Components(t->units);
      if (parts.empty()) continue;
      std::string tagName = Narrow(parts[0]);
      if (tagName == "font" || tagName == "fontMus" || tagName == "fontTxt" || tagName == "fontNum") {
        if (parts.size() < 2) continue;
        if (BeginsWith(parts[1], "Font"))
          name = HostFontName(host, static_cast<int16_t>(ReadInteger(Narrow(parts[1]), 4)));
        else
          name = Narrow(parts[1]).substr(0, 255);
      } else if (tagName == "nfx" && parts.size() >= 2) {
        effects = static_cast<uint16_t>(ReadInteger(Narrow(parts[1]), 0));
      } else if (tagName == "size" && parts.size() >= 2) {
        fontSize = static_cast<int16_t>(ReadInteger(Narrow(parts[1]), 0));
      }
    }
    FUZZ_CHECK(std::strlen(font->GetName()) <= 255);
    FUZZ_CHECK(name == font->GetName());
    FUZZ_CHECK(fontSize == font->GetSize());
    FUZZ_CHECK(effects == font->GetEffects());
  }

  // The font written as tags reads back as the same font, for names that
  // need no escaping and are not read as a font number.
  {
    std::string name = font->GetName();
    bool plainName = !name.empty() && name.find_first_of(",()") == std::string::npos &&
                     name.compare(0, 4, "Font") != 0;
    NCString written;
    font->MakeVellixString(&written);
    CheckStorage(written);
    std::unique_ptr<NCFontInfo> back(written.CreateLastFontInfo());
    FUZZ_CHECK(back->GetSize() == font->GetSize());
    FUZZ_CHECK(back->GetEffects() == font->GetEffects());
    if (plainName) FUZZ_CHECK(back->IsIdenticalTo(font.get()));
  }
  return 0;
}
