// Names for the cases of a parameterised suite, which gtest prints after the
// test's name ("Keys/KeyTable.CalculationsAndName/G_major") in place of the
// case's index.
#ifndef NOTAVO_TESTS_CASE_NAME_H
#define NOTAVO_TESTS_CASE_NAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// A text as a case name: each character other than a letter or a digit
// written as '_'.
inline std::string CaseName(const std::string& text) {
  std::string name = text;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The name generator of a suite whose cases print themselves (PrintTo): each
// case named by what it prints.
struct PrintedCaseName {
  template <class T>
  std::string operator()(const testing::TestParamInfo<T>& info) const {
    return CaseName(testing::PrintToString(info.param));
  }
};

#endif  // NOTAVO_TESTS_CASE_NAME_H
