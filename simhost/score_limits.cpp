/*
 * Bounds raw score text before parsing and renders JSON values briefly for messages.
 * ReadScoreBytes fills the text through ReadScoreStream, which stops one byte past the limit; that
 * extra byte is how WithinScoreLimits recognises an oversized file. Shown builds its text with
 * AppendShown, which consults the thread's current WrittenNumbers map for the original spelling of
 * floats.
 */
#include "score_limits.h"

#include <cstdio>
#include <memory>

#include "score.h"

namespace simhost {

namespace {

constexpr size_t kShownChars = 40;

// The numbers with a fraction or an exponent of the text being loaded, as
// the file wrote them.
thread_local const std::map<double, std::string>* writtenNumbers = nullptr;

// Appends v's JSON text to out until out holds more than `limit` characters.
void AppendShown(const nlohmann::json& v, std::string& out, size_t limit) {
  if (out.size() > limit) return;
  if (!v.is_structured()) {
    if (v.is_string()) {
      // A long text is cut before it is written out.
      const std::string& s = v.get_ref<const std::string&>();
      // Keeping limit + 1 bytes leaves the result over the limit, so Shown still sees that it was
      // cut. The cut may split a UTF-8 sequence, which dump would throw on without the replace
      // handler.
      nlohmann::json cut = s.size() > limit ? s.substr(0, limit + 1) : s;
      out += cut.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else if (v.is_number_float() && writtenNumbers && writtenNumbers->count(v.get<double>())) {
      out += writtenNumbers->at(v.get<double>());
    } else {
      out += v.dump();
    }
    return;
  }
  const bool object = v.is_object();
  out += object ? '{' : '[';
  bool first = true;
  // Each level adds its bracket before descending, so the length check also bounds the recursion,
  // however deep the value is.
  for (auto it = v.begin(); it != v.end() && out.size() <= limit; ++it) {
    if (!first) out += ',';
    first = false;
    if (object) out += nlohmann::json(it.key()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ':';
    AppendShown(*it, out, limit);
  }
  out += object ? '}' : ']';
}

}  // namespace

// Holds only a pointer, so the map must outlive this object. Nested instances must end in reverse
// order, on the thread that made them, for before_ to restore the right map.
WrittenNumbers::WrittenNumbers(const std::map<double, std::string>& numbers) : before_(writtenNumbers) {
  writtenNumbers = &numbers;
}
WrittenNumbers::~WrittenNumbers() { writtenNumbers = before_; }

bool WithinScoreLimits(const std::string& text, std::string& place, std::string& what) {
  if (text.size() > kMaxScoreFileBytes) {
    place = "byte " + std::to_string(kMaxScoreFileBytes + 1);
    what = "the file is larger than " + std::to_string(kMaxScoreFileBytes) +
           " bytes, the most a score file may hold";
    return false;
  }
  // Brackets outside texts.
  int depth = 0;
  bool inText = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inText) {
      // An escaped character is skipped whole, so in "\\" the second backslash escapes nothing and
      // the next quote ends the text.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inText = false;
      continue;
    }
    if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxScoreNesting) {
        place = LineAndColumn(text, i);
        what = "lists and objects are nested more than " + std::to_string(kMaxScoreNesting) +
               " deep, the most a score file may nest them";
        return false;
      }
    } else if (c == ']' || c == '}') {
      // A stray closer must not push depth below zero, or later openers would be undercounted.
      if (depth > 0) --depth;
    }
  }
  return true;
}

std::string LineAndColumn(const std::string& text, size_t at) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) {
    // Columns count bytes, not characters. For "a\nb" at 2, the newline resets column to 1 and
    // raises line to 2.
    column = text[i] == '\n' ? 1 : column + 1;
    line += text[i] == '\n';
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool ReadScoreBytes(const std::string& path, std::string& text, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    error = path + ": cannot be read (no such file, or no permission)";
    return false;
  }
  text.clear();
  if (!ReadScoreStream(f.get(), text, kMaxScoreFileBytes)) {
    error = path + ": cannot be read (a directory, or a read error)";
    return false;
  }
  return true;
}

bool ReadScoreStream(std::FILE* f, std::string& text, size_t bound) {
  char chunk[1 << 16];
  while (text.size() <= bound) {
    // With bound 10 and 8 bytes held, at most 3 more are read, ending at 11.
    size_t want = std::min(sizeof chunk, bound + 1 - text.size());
    size_t got = std::fread(chunk, 1, want, f);
    text.append(chunk, got);
    // A short read means end or error; ferror tells which.
    if (got < want) break;
  }
  return !std::ferror(f);
}

std::string Shown(const nlohmann::json& v) {
  std::string s;
  AppendShown(v, s, kShownChars);
  // 40 characters stay whole; 41 become 37 plus the dots.
  if (s.size() > kShownChars) s = s.substr(0, kShownChars - 3) + "...";
  return s;
}

}  // namespace simhost
