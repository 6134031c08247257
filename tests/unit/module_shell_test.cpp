// The module shell on command tables of its own: which index names which
// command, what is offered, and that nothing a module's functions throw
// reaches the host.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "le.h"
#include "ntvplatform_sim.h"

namespace {

// The command functions are plain function pointers without an object to write to, so they record
// their runs in a global. SetUp empties it before each test.
std::vector<uint32_t> g_ran;  // the command indexes run, in order

void RunFirst(uint32_t index, EREGION*) { g_ran.push_back(0x1000 + index); }
void RunSecond(uint32_t index, EREGION*) { g_ran.push_back(0x2000 + index); }
void RunUnlisted(uint32_t index, EREGION*) { g_ran.push_back(0x3000 + index); }
void RunThrowing(uint32_t, EREGION*) { throw std::runtime_error("a command that fails"); }
bool Never() { return false; }
bool Throws() { throw std::runtime_error("cannot tell"); }
void RunThrowingInt(uint32_t, EREGION*) { throw 42; }
void RunThrowingLong(uint32_t, EREGION*) { throw std::runtime_error(std::string(100000, 'x')); }

class ModuleShellTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    g_ran.clear();
  }
  // The filler 0xA5 makes any byte written by the shell visible, including a written zero.
  std::vector<uint8_t> record = std::vector<uint8_t>(256, 0xA5);
};

TEST_F(ModuleShellTest, AnIndexNamesTheCommandAtItsPlaceInTheTable) {
  const ntvshell::Command commands[2] = {{"one", "first", "G/One", nullptr, RunFirst},
                                         {"two", "second", "G/Two", nullptr, RunSecond}};
  const ntvshell::CommandTable table{commands, 2, nullptr};
  EREGION selection{};
  // Only the lookup drops the high bits; the function receives the index whole. 0x10001 picks
  // entry 1 and is recorded as 0x2000 + 0x10001 = 0x12001.
  for (uint32_t index : {0u, 1u, 0x10001u, 2u, 0xFFFFu, 0x8000u}) ntvshell::InvokeCommand(table, index, &selection);
  // The low 16 bits count; past the table, and below 0, nothing runs.
  EXPECT_EQ(g_ran, (std::vector<uint32_t>{0x1000, 0x2001, 0x12001}));
  ASSERT_EQ(ntvshell::EnumerateCommand(table, 0x10001u, record.data()), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[registration::kName]), "two");
  // An index without a command must return 0 and leave the record as it was, not partly filled.
  for (uint32_t index : {2u, 0xFFFFu, 0x8000u}) {
    std::vector<uint8_t> untouched(256, 0xA5);
    EXPECT_EQ(ntvshell::EnumerateCommand(table, index, untouched.data()), 0u) << index;
    EXPECT_EQ(untouched, std::vector<uint8_t>(256, 0xA5)) << index;
  }
}

TEST_F(ModuleShellTest, UnlistedIndexesGoToTheTablesOwnHandler) {
  const ntvshell::Command commands[1] = {{"one", "first", "G/One", nullptr, RunFirst}};
  const ntvshell::CommandTable table{commands, 1, RunUnlisted};
  // Index 0 is in the table and runs its own function. The two others fall to the handler with
  // their index unchanged, and a null region is passed along.
  for (uint32_t index : {0u, 1u, 0xFFFFu}) ntvshell::InvokeCommand(table, index, nullptr);
  EXPECT_EQ(g_ran, (std::vector<uint32_t>{0x1000, 0x3001, 0x3000 + 0xFFFF}));
}

// The check is consulted when the command is enumerated, not when it is invoked.
TEST_F(ModuleShellTest, ACommandNotOfferedIsNotRegisteredButStillRuns) {
  const ntvshell::Command commands[1] = {{"one", "first", "G/One", Never, RunFirst}};
  const ntvshell::CommandTable table{commands, 1, nullptr};
  EXPECT_EQ(ntvshell::EnumerateCommand(table, 0, record.data()), 0u);
  EXPECT_EQ(record, std::vector<uint8_t>(256, 0xA5));
  ntvshell::InvokeCommand(table, 0, nullptr);
  EXPECT_EQ(g_ran, (std::vector<uint32_t>{0x1000}));
}

TEST_F(ModuleShellTest, NothingAModuleThrowsLeavesTheShell) {
  const ntvshell::Command commands[2] = {{"one", "first", "G/One", Throws, RunThrowing},
                                         {"two", "second", "G/Two", nullptr, RunThrowing}};
  const ntvshell::CommandTable table{commands, 2, RunThrowing};
  // A check that throws counts as not offered: the result is 0 and the record stays untouched.
  EXPECT_NO_THROW(EXPECT_EQ(ntvshell::EnumerateCommand(table, 0, record.data()), 0u));
  EXPECT_EQ(record, std::vector<uint8_t>(256, 0xA5));
  // Index 1 throws from the command's own function. Index 5 is past the table, so there the
  // table's handler throws.
  EXPECT_NO_THROW(ntvshell::InvokeCommand(table, 1, nullptr));
  EXPECT_NO_THROW(ntvshell::InvokeCommand(table, 5, nullptr));
}

// What the shell caught reaches the platform layer, named by its type, its
// what() and the entry point, and is written as one line of debugger output
// that reads back the same.
TEST_F(ModuleShellTest, WhatTheShellCatchesIsReportedToThePlatform) {
  const ntvshell::Command commands[2] = {{"one", "first", "G/One", Throws, RunThrowing},
                                         {"two", "second", "G/Two", nullptr, RunThrowingInt}};
  const ntvshell::CommandTable table{commands, 2, nullptr};
  plat::sim::CaughtExceptions().clear();
  ntvshell::EnumerateCommand(table, 0, record.data());
  ntvshell::InvokeCommand(table, 0, nullptr);
  ntvshell::InvokeCommand(table, 1, nullptr);
  ntvshell::InvokeCommand(table, 7, nullptr);  // no command, nothing thrown
  const auto& caught = plat::sim::CaughtExceptions();
  ASSERT_EQ(caught.size(), 3u);
  const char* const expected[3][3] = {{"std::runtime_error", "cannot tell", "NotavoExtensionEnumerate"},
                                      {"std::runtime_error", "a command that fails", "NotavoExtensionInvoke"},
                                      {"int", "", "NotavoExtensionInvoke"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(caught[i].type, expected[i][0]);
    EXPECT_EQ(caught[i].what, expected[i][1]);
    EXPECT_EQ(caught[i].entryPoint, expected[i][2]);
    std::string line = plat::sim::DebugOutputLine(caught[i]);
    plat::sim::CaughtException back;
    ASSERT_TRUE(plat::sim::ReadDebugOutputLine(line, back)) << line;
    EXPECT_EQ(back.type, caught[i].type);
    EXPECT_EQ(back.what, caught[i].what);
    EXPECT_EQ(back.entryPoint, caught[i].entryPoint);
  }
  EXPECT_EQ(plat::sim::DebugOutputLine(caught[1]), "NotavoExtensionInvoke caught std::runtime_error: a command that fails\n");
  plat::sim::CaughtException other;
  EXPECT_FALSE(plat::sim::ReadDebugOutputLine("some other program's debug output\n", other));

  // A module's text is kept no longer than a report shows.
  const ntvshell::Command longer[1] = {{"one", "first", "G/One", nullptr, RunThrowingLong}};
  plat::sim::CaughtExceptions().clear();
  ntvshell::InvokeCommand(ntvshell::CommandTable{longer, 1, nullptr}, 0, nullptr);
  ASSERT_EQ(plat::sim::CaughtExceptions().size(), 1u);
  EXPECT_EQ(plat::sim::CaughtExceptions()[0].what, std::string(plat::sim::kCaughtTextMax, 'x'));
}

TEST_F(ModuleShellTest, ANullTextIsWrittenAsAnEmptyField) {
  const ntvshell::Command commands[1] = {{"one", nullptr, "G/One", nullptr, nullptr}};
  const ntvshell::CommandTable table{commands, 1, nullptr};
  ASSERT_EQ(ntvshell::EnumerateCommand(table, 0, record.data()), 1u);
  // The whole field must be zero, not just its first byte, or filler would remain behind the
  // terminator.
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + registration::kDescription,
                                 record.begin() + registration::kDescription + registration::kTextField),
            std::vector<uint8_t>(registration::kTextField, 0));
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[registration::kMenuPath]), "G/One");
  ntvshell::InvokeCommand(table, 0, nullptr);  // no function to run: nothing
  EXPECT_TRUE(g_ran.empty());
}

TEST_F(ModuleShellTest, AnEmptyTableRegistersAndRunsNothing) {
  // The count claims three entries but there is no array, so the shell must test the pointer
  // before it trusts the count.
  const ntvshell::CommandTable table{nullptr, 3, nullptr};
  for (uint32_t index : {0u, 1u, 2u}) {
    EXPECT_EQ(ntvshell::EnumerateCommand(table, index, record.data()), 0u) << index;
    ntvshell::InvokeCommand(table, index, nullptr);
  }
  EXPECT_EQ(record, std::vector<uint8_t>(256, 0xA5));
}

}  // namespace
