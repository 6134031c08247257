// The simulated platform's state, shared between a program and the plug-in
// modules it loads (see CurrentState).
#ifndef NOTAVO_PLATFORM_STATE_H
#define NOTAVO_PLATFORM_STATE_H

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ntvplatform_sim.h"

namespace plat {
namespace sim {
struct SimModule {
  std::string name;
  SymbolLookup symbols;
  std::map<UINT, std::string> strings;
};
}  // namespace sim

struct State {
  std::vector<std::unique_ptr<sim::SimModule>> modules;
  std::vector<std::string> lookups;
  std::vector<sim::MessageBoxCall> boxes;
  std::deque<int> answers;
  std::vector<UINT> beeps;
  int failingBeeps = 0;
  HWND activeWindow = reinterpret_cast<HWND>(0x1000);
#if defined(_WIN32)
  bool scriptedUi = false;
#else
  bool scriptedUi = true;
#endif
  bool unterminatedStrings = false;
  std::vector<sim::CaughtException> caught;
};

State& LocalState();
State& CurrentState();

}  // namespace plat

#endif  // NOTAVO_PLATFORM_STATE_H
