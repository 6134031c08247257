// The simulated host the fuzz targets run against: made once, with a small
// font table; each input starts from an empty trace.
#ifndef NOTAVO_FUZZ_HOST_H
#define NOTAVO_FUZZ_HOST_H

#include <cstdio>
#include <cstdlib>

#include "simhost.h"

namespace fuzz {

inline simhost::SimHost& Host() {
  static simhost::SimHost* host = [] {
    auto* h = new simhost::SimHost();
    h->fonts = {{0, "Times New Roman"}, {1, "Arial"}, {7, "Petrucci"}, {-3, "Negative"},
                {200, std::string(300, 'W')}};
    return h;
  }();
  host->ClearTrace();
  return *host;
}

// A broken property is a finding like a crash.
#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

}  // namespace fuzz

#endif  // NOTAVO_FUZZ_HOST_H
