// The score the indent benchmarks run on, the C++ command and its script
// alike: four staves, four measures a system, six systems a page, a final
// barline every 32 measures.
#ifndef NTV_BENCH_INDENT_SCORE_H
#define NTV_BENCH_INDENT_SCORE_H

#include <string>

inline std::string IndentBenchScore(int measures) {
  std::string settings;
  for (int m = 32; m <= measures; m += 32)
    settings += std::string(settings.empty() ? "" : ", ") + "{\"measure\": " + std::to_string(m) +
                ", \"barline\": \"final\"}";
  return R"({"staves": [{"instrument": 1}, {"instrument": 2}, {"instrument": 3}, {"instrument": 4}],
             "measures": {"count": )" +
         std::to_string(measures) + R"(, "settings": [)" + settings + R"(]},
             "systems": {"measuresPerSystem": 4, "leftMargin": 0},
             "pages": {"systemsPerPage": 6},
             "pageFormat": {"score": {"firstSystemLeftMargin": 216, "otherSystemsLeftMargin": 0}}})";
}

#endif  // NTV_BENCH_INDENT_SCORE_H
