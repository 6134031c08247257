// A fresh simulated host for each test, and a module that has just been
// loaded: no host bindings, the default host version word.
#ifndef NOTAVO_TESTS_HOST_FIXTURE_H
#define NOTAVO_TESTS_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "entry.h"
#include "notavo_host.h"
#include "ntvplatform_sim.h"
#include "simhost.h"

inline void ResetModuleState() {
  plat::sim::Reset();
  plat::sim::UseScriptedUi(true);
  pdk::ForgetHostBindings();
  RunningNotavoVersion = 0x0F000200u;
  supports_show_full_names_setting = false;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    host = std::make_unique<simhost::SimHost>();
  }
  void TearDown() override {
    host.reset();
    ResetModuleState();
  }
  // Replaces the host by one presenting itself under another name, or
  // leaving callbacks out.
  void UseHost(const std::string& moduleName, std::set<NotavoCallback> leaveOut = {}) {
    host.reset();
    ResetModuleState();
    host = std::make_unique<simhost::SimHost>(moduleName, std::move(leaveOut));
  }
  simhost::Document& doc() { return host->Doc(); }

  std::unique_ptr<simhost::SimHost> host;
};

#endif  // NOTAVO_TESTS_HOST_FIXTURE_H
