// Linked into programs that load plug-in modules natively (notavo-sim): makes
// the program's simulated platform the one its modules see.
#include "state.h"

extern "C" __attribute__((visibility("default"))) void* NtvPlatformSharedState() {
  return &plat::LocalState();
}
