// The score loader's limits on what it reads: the size of a file, the depth
// of its nesting, and the length of a value shown in a message.
#ifndef NOTAVO_SIMHOST_SCORE_LIMITS_H
#define NOTAVO_SIMHOST_SCORE_LIMITS_H

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace simhost {

// Checks a score text against kMaxScoreFileBytes and kMaxScoreNesting before
// it is parsed. On a breach answers false with the place ("byte N" or "line
// L, column C") and what is wrong.
bool WithinScoreLimits(const std::string& text, std::string& place, std::string& what);
// "line L, column C" of the byte at `at`, both counted from 1.
std::string LineAndColumn(const std::string& text, size_t at);

// Reads at most kMaxScoreFileBytes + 1 bytes of a file, so that a device that
// never ends is read no further than a file that is too large. False with a
// message naming the file when it cannot be read.
bool ReadScoreBytes(const std::string& path, std::string& text, std::string& error);
// Reads an open stream (standard input) onto the end of `text` until it holds
// more than `bound` bytes or the stream ends: false on a read error.
bool ReadScoreStream(std::FILE* f, std::string& text, size_t bound);

// While one lives, Shown shows a number with a fraction or an exponent
// as the file wrote it ("1e3", not 1000.0): by its value, in `numbers`.
class WrittenNumbers {
 public:
  explicit WrittenNumbers(const std::map<double, std::string>& numbers);
  ~WrittenNumbers();
  WrittenNumbers(const WrittenNumbers&) = delete;
  WrittenNumbers& operator=(const WrittenNumbers&) = delete;

 private:
  const std::map<double, std::string>* before_;
};

// A value as a message shows it: its JSON text cut to about 40 characters,
// produced no further than that, whatever the size or depth of the value.
std::string Shown(const nlohmann::json& v);

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_SCORE_LIMITS_H
