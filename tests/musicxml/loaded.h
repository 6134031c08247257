// The MusicXML tests' way in: a fixture file imported and loaded into a
// document of the simulated host, as the loader writes it back, and a value
// of it expected.
#ifndef NOTAVO_TESTS_MUSICXML_LOADED_H
#define NOTAVO_TESTS_MUSICXML_LOADED_H

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "musicxml.h"
#include "score.h"
#include "simhost.h"

namespace musicxml_test {

inline std::string Fixture(const std::string& name) { return std::string(NTV_MUSICXML_FIXTURES) + "/" + name; }

struct Loaded {
  nlohmann::json score;  // the document as the loader writes it
  std::vector<std::string> warnings;
  musicxml::SourcePtr source;
};

// Imports bytes and loads the result into a document of the simulated host.
inline Loaded LoadBytes(const std::string& bytes, const std::string& name) {
  Loaded out;
  musicxml::Import imported;
  std::string error;
  EXPECT_TRUE(musicxml::ImportBytes(bytes, name, imported, &out.source, error)) << error;
  simhost::Document doc;
  simhost::ScoreInfo info;
  EXPECT_TRUE(simhost::LoadScoreValue(imported.score, name, doc, info, error)) << error;
  out.score = nlohmann::json::parse(simhost::WriteScoreText(doc, info));
  out.warnings = imported.warnings;
  return out;
}

inline Loaded Load(const std::string& name) {
  std::string bytes, error;
  EXPECT_TRUE(musicxml::ReadFileBytes(Fixture(name), bytes, error)) << error;
  return LoadBytes(bytes, name);
}

// The loaded file's value at a JSON pointer is `expected` (JSON).
inline void ExpectValue(const std::string& file, const char* pointer, const char* expected) {
  Loaded l = Load(file);
  nlohmann::json::json_pointer ptr(pointer);
  ASSERT_TRUE(l.score.contains(ptr)) << file << pointer << " missing in\n" << l.score.dump(1);
  EXPECT_EQ(l.score[ptr], nlohmann::json::parse(expected)) << file << pointer;
}

}  // namespace musicxml_test

#endif  // NOTAVO_TESTS_MUSICXML_LOADED_H
