// The scripts' interpreter and the framework binding, against the simulated
// host: what a script reads and writes goes through the framework to the
// host's records; wrong calls, stale objects and the limits become Lua
// errors, never crashes; objects a script owns are freed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "doc_fixture.h"
#include "lua_session.h"
#include "script_folder.h"

using ::testing::HasSubstr;

namespace {

class LuaBindingTest : public DocTest {
 protected:
  ntvlua::ChunkOutcome Run(const std::string& code, ntvlua::Limits limits = {}) {
    session = std::make_unique<ntvlua::Session>(limits);
    EXPECT_TRUE(session->ok());
    const EREGION region = MakeRegion(1, 8);
    session->SetSelection(region);
    return session->Run(code, "@Scripts/test.lua");
  }
  std::string One(const std::string& code) {
    ntvlua::ChunkOutcome o = Run(code);
    EXPECT_TRUE(o.ok) << o.error;
    return o.ok && !o.results.empty() ? o.results[0] : std::string("(none)");
  }
  std::unique_ptr<ntvlua::Session> session;
};

TEST_F(LuaBindingTest, ReadsAndWritesRecordsThroughTheFramework) {
  AddMeasures(8);
  AddSystems({1, 5}, 8);
  AddPageFormats();
  SetBarline(4, 5);
  EXPECT_EQ(One("local m = NCMeasure() return m:Load(4) and m:GetBarline() == NCMeasure.BARLINE_FINAL"), "true");
  EXPECT_EQ(One("local s = NCStaffSystem() s:Load(2) s:SetLeftMargin(333) return s:Save()"), "true");
  EXPECT_EQ(LeftMargin(2), 333);
  EXPECT_EQ(One("local n = 0 local c = NCStaffSystems() c:LoadAll() for s in c:Items() do n = n + s:GetFirstMeasure() end "
                "return n"),
            "6");
  EXPECT_EQ(One("return selection:GetStartMeasure() .. '-' .. selection:GetEndMeasure()"), "1-8");
  EXPECT_EQ(One("local p = NCPageFormatPrefs() p:Load(NCPageFormatPrefs.kScoreItem) return p:GetFirstSystemLeftMargin()"),
            std::to_string(kFirstLeft));
}

// Each wrong call names the method, the argument's place and what it takes.
TEST_F(LuaBindingTest, WrongArgumentsAreNamed) {
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"NCStaffSystem():SetLeftMargin('x')",
       "test.lua:1: NCStaffSystem:SetLeftMargin: argument 1: expected an integer from -32768 to 32767, got string"},
      {"NCStaffSystem():SetLeftMargin(1.5)", "argument 1: expected an integer from -32768 to 32767, got number"},
      {"NCStaffSystem():SetLeftMargin(32768)", "argument 1: expected an integer from -32768 to 32767, got number"},
      {"NCMeasure():Load(-1)", "NCMeasure:Load: argument 1: expected an integer from 0 to 65535, got number"},
      {"NCMeasure():Load()", "NCMeasure:Load: argument 1: expected an integer from 0 to 65535, got nothing"},
      {"NCMeasure():SetShowFullNames(1)", "NCMeasure:SetShowFullNames: argument 1: expected a boolean, got number"},
      {"NCExpression():AssignTextExpressionDef(NCMeasure())",
       "NCExpression:AssignTextExpressionDef: argument 1: expected NCTextExpressionDef or nil, got NCMeasure"},
      {"NCStaffSystem.GetLeftMargin(NCMeasure())", "NCStaffSystem:GetLeftMargin: call it on NCStaffSystem object"},
      {"NCStaffSystem.GetLeftMargin({})", "call it on NCStaffSystem object, as object:GetLeftMargin(...) (got table)"},
      {"NCCell('a', 1)", "NCCell: argument 1: expected an integer from -2147483648 to 2147483647, got string"},
      {"NCUI.AlertInfo(1, 'x')", "NCUI.AlertInfo: argument 1: expected a string, got number"},
      {"NCMeasures():Items()", ""},  // a collection: no error
      {"assert(NCMeasure().Items == nil)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ntvlua::ChunkOutcome o = Run(c.code);
    if (c.message[0] == 0) {
      EXPECT_TRUE(o.ok) << o.error;
    } else {
      EXPECT_FALSE(o.ok);
      EXPECT_THAT(o.error, HasSubstr(c.message));
    }
  }
}

// An element of a collection lives as long as the collection holds it: after
// a reload that no longer has it (which deletes the old elements) the script
// gets an error, not a read of freed memory, and the element keeps its
// collection alive. (A reload that puts a new element at the same place and
// address hands the new one on: a live object either way.)
TEST_F(LuaBindingTest, ElementsAreCheckedAgainstTheirCollection) {
  AddMeasures(8);
  AddSystems({1, 5}, 8);
  ntvlua::ChunkOutcome stale = Run(
      "local c = NCMeasures() c:LoadRegion(selection) local m = c:GetItemAt(7) assert(m:Load(8)) "
      "c:LoadRegion(NCMusicRegion()) return m:GetBarline()");
  EXPECT_FALSE(stale.ok);
  EXPECT_THAT(stale.error, HasSubstr("NCMeasure:GetBarline: call it on NCMeasure object"));
  EXPECT_EQ(One("local function first() local c = NCStaffSystems() c:LoadAll() return c:GetItemAt(1) end "
                "local s = first() collectgarbage() collectgarbage() return s:GetFirstMeasure()"),
            "5");
  EXPECT_EQ(One("local c = NCStaffSystems() c:LoadAll() return c:GetItemAt(7)"), "nil");
}

// An element is one Lua value while its collection holds it: Items() and
// GetItemAt hand out the same one in every loop (made once, not once a
// loop), and a reload gives new values that work, never the stale ones.
TEST_F(LuaBindingTest, AnElementIsOneValueUntilItsCollectionReloads) {
  AddMeasures(8);
  EXPECT_EQ(One("local c = NCMeasures() c:LoadRegion(selection) local first = c:GetItemAt(0) "
                "local again, loops = 0, 0 "
                "for _ = 1, 3 do for m in c:Items() do loops = loops + 1 if rawequal(m, first) then again = again + 1 end "
                "end end "
                "c:LoadRegion(NCMusicRegion()) c:LoadRegion(selection) local barlines = 0 "
                "for m in c:Items() do if m:GetBarline() then barlines = barlines + 1 end end "
                "return again .. ' ' .. loops .. ' ' .. barlines .. ' ' .. tostring(c:GetItemAt(0):GetBarline() ~= nil)"),
            "3 24 8 true");
}

// Owned objects are freed when collected: the interpreter's memory comes back
// to where it was (the framework objects' own memory is the C++ heap's, and
// the sanitizer build sees it leak otherwise).
TEST_F(LuaBindingTest, OwnedObjectsAreFreedWhenCollected) {
  ntvlua::ChunkOutcome o = Run(
      "for i = 1, 20000 do local s = NCString() s:SetCString(string.rep('x', 100)) end collectgarbage() "
      "return collectgarbage('count')");
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_LT(std::stod(o.results[0]), 400.0);
  EXPECT_EQ(One("local s = NCString() s:SetCString('Allegro') s:Append(' vivace') return s:GetCString()"),
            "Allegro vivace");
}

TEST_F(LuaBindingTest, TheLimitsStopAScript) {
  ntvlua::Limits small;
  small.instructions = 100000;
  ntvlua::ChunkOutcome loop = Run("while true do end", small);
  EXPECT_FALSE(loop.ok);
  EXPECT_THAT(loop.error, HasSubstr("ran past its limit of 100000 instructions"));
  EXPECT_LE(session->InstructionsUsed(), 101000u);

  ntvlua::Limits tight;
  tight.memory = size_t{4} << 20;
  ntvlua::ChunkOutcome hungry = Run("local t = {} for i = 1, 1e9 do t[i] = i end", tight);
  EXPECT_FALSE(hungry.ok);
  EXPECT_THAT(hungry.error, HasSubstr("memory limit of 4 MiB"));
  EXPECT_LE(session->MemoryUsed(), tight.memory);
  // The interpreter still works after either.
  EXPECT_TRUE(session->Run("return 1", "=again").ok);
}

TEST_F(LuaBindingTest, TheSandboxWithholdsFilesProcessesAndBytecode) {
  for (const char* code : {"return io", "return os", "return package", "return require", "return dofile",
                           "return loadfile", "return string.dump", "return debug"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(One(code), "nil");
  }
  EXPECT_EQ(One("return load('return 6 * 7')()"), "42");
  ntvlua::ChunkOutcome binary = Run("return assert(load('\\27Lua'))");
  EXPECT_FALSE(binary.ok);
  EXPECT_THAT(binary.error, HasSubstr("attempt to load a binary chunk"));
  EXPECT_FALSE(session->Run("\x1bLua", "=bytes").ok);
  ntvlua::ChunkOutcome print = Run("print('a', 1, nil) print(NCMeasure ~= nil)");
  ASSERT_TRUE(print.ok);
  EXPECT_THAT(session->Printed(), ::testing::ElementsAre("a\t1\tnil", "true"));
}

TEST(ScriptFolderTest, UnicodeTextIsToldApart) {
  const struct {
    const char* name;
    std::string bytes;
    bool utf8;
    size_t offset;
  } cases[] = {
      {"ascii", "print(1)\n", true, 0},
      {"two-byte", "-- caf\xc3\xa9\n", true, 0},
      {"four-byte", "-- \xf0\x9d\x84\x9e\n", true, 0},
      {"latin-1", "-- caf\xe9\n", false, 6},
      {"cut at the end", "ab\xe2\x82", false, 2},
      {"overlong", "\xc0\xaf", false, 0},
      {"surrogate", "x\xed\xa0\x80", false, 1},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false, 0},
      {"lone continuation", "a\x80", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t offset = 99;
    EXPECT_EQ(ntvlua::IsUtf8(c.bytes, &offset), c.utf8);
    if (!c.utf8) {
      EXPECT_EQ(offset, c.offset);
    }
  }
}

TEST(ScriptFolderTest, TheHeaderNamesTheCommandAndRaisesTheLimits) {
  ntvscript::ScriptHeader h = ntvscript::ReadHeader(
      "-- name:  Fix Margins \n-- group: Layout\n-- description: Does it.\n-- instructions: 900000000\n"
      "-- memory: 100\nprint(1)\n-- name: Not This\n",
      "fix.lua");
  EXPECT_EQ(h.name, "Fix Margins");
  EXPECT_EQ(h.menuPath, "Layout/Fix Margins");
  EXPECT_EQ(h.description, "Does it.");
  EXPECT_EQ(h.limits.instructions, 900000000u);
  EXPECT_EQ(h.limits.memory, size_t{100} << 20);

  ntvscript::ScriptHeader plain = ntvscript::ReadHeader("print(1)\n", "plain.lua");
  EXPECT_EQ(plain.name, "plain");
  EXPECT_EQ(plain.menuPath, "Scripts/plain");
  // Limits below the defaults, past the maxima or not numbers.
  for (const char* value : {"10", "-5", "lots", "99999999999999999999999"}) {
    SCOPED_TRACE(value);
    ntvscript::ScriptHeader odd = ntvscript::ReadHeader(
        std::string("-- instructions: ") + value + "\n-- memory: " + value + "\n", "odd.lua");
    EXPECT_GE(odd.limits.instructions, ntvlua::Limits::kDefaultInstructions);
    EXPECT_LE(odd.limits.instructions, ntvlua::Limits::kMaxInstructions);
    EXPECT_GE(odd.limits.memory, ntvlua::Limits::kDefaultMemory);
    EXPECT_LE(odd.limits.memory, ntvlua::Limits::kMaxMemory);
  }
}

}  // namespace
