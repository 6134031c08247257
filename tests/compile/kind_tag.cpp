// KindOf for a tag the code names: a tag of the record list compiles, any
// other does not. tests/CMakeLists.txt compiles this file both ways.
#include "record_kinds.h"

#ifdef NTV_UNLISTED_TAG
constexpr uint32_t kTag = simhost::Tag("ZZZZ");
#else
constexpr uint32_t kTag = simhost::rec::kMeasureTag;
#endif

int KindSize() { return simhost::rec::KindOf(kTag).size; }
