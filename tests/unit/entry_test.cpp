// The six entry points as the host sees them: the handshake and its state,
// initialisation, command registration, invocation and the menu status.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "le.h"

namespace {

constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kRecordBytes = 512;  // more than the plug-in may write

// A command registration record as the host hands it over: every byte a
// sentinel, so that whatever the plug-in writes, or fails to write, shows.
std::vector<uint8_t> FreshRecord() { return std::vector<uint8_t>(kRecordBytes, kSentinel); }

const char* const kName0 = "Quarvo Indent System (after Final Barlines)";
const char* const kDescription0 = "Indents/unindents systems after final barlines.";
const char* const kMenuPath0 = "Indent System/Final Barlines";
const char* const kName1 = "Quarvo Indent System (for Show Full Names)";
const char* const kDescription1 = "Indents/unindents systems with the 'Show Full Staff & Group Names' setting.";
const char* const kMenuPath1 = "Indent System/Show Full Names";

// The 64 bytes a text field must hold: the text cut to 63 characters, then
// zero bytes to the end of the field.
std::vector<uint8_t> ExpectedField(const std::string& text) {
  std::vector<uint8_t> field(registration::kTextField, 0);
  size_t n = std::min<size_t>(text.size(), registration::kTextField - 1);
  std::memcpy(field.data(), text.data(), n);
  return field;
}

std::vector<uint8_t> FieldOf(const std::vector<uint8_t>& record, int offset) {
  return std::vector<uint8_t>(record.begin() + offset, record.begin() + offset + registration::kTextField);
}

// Checks a filled record: three text fields, the two 16-bit fields, and not
// a byte written past them.
void ExpectCommandRecord(const std::vector<uint8_t>& record, const char* name, const char* description,
                         const char* menuPath) {
  EXPECT_EQ(FieldOf(record, registration::kName), ExpectedField(name));
  EXPECT_EQ(FieldOf(record, registration::kDescription), ExpectedField(description));
  EXPECT_EQ(FieldOf(record, registration::kMenuPath), ExpectedField(menuPath));
  EXPECT_EQ(le::Get16(record.data(), registration::kField192), 1);
  EXPECT_EQ(le::Get16(record.data(), registration::kField194), 0);
  for (size_t i = registration::kWrittenBytes; i < record.size(); ++i)
    ASSERT_EQ(record[i], kSentinel) << "byte " << i << " past the record's fields was written";
}

// --- The handshake ---------------------------------------------------------

struct HandshakeCase {
  uint32_t hostVersion;
  bool showFullNames;
};

void PrintTo(const HandshakeCase& c, std::ostream* os) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", c.hostVersion);
  *os << text;
}

class HandshakeTest : public HostTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(HandshakeTest, Handshake_StoresTheVersionAndOffersCommandOneOnlyAbove0x0FFFFFFF) {
  const HandshakeCase c = GetParam();
  EXPECT_EQ(NotavoExtensionVersion(c.hostVersion), 0x0E010000u);
  EXPECT_EQ(RunningNotavoVersion, c.hostVersion);
  EXPECT_EQ(supports_show_full_names_setting, c.showFullNames);

  std::vector<uint8_t> record = FreshRecord();
  EXPECT_EQ(NotavoExtensionEnumerate(0, 1, record.data()), c.showFullNames ? 1u : 0u);
  if (c.showFullNames)
    ExpectCommandRecord(record, kName1, kDescription1, kMenuPath1);
  else
    EXPECT_EQ(record, FreshRecord()) << "a refused index must leave the record untouched";

  // Command 0 is offered whatever the host.
  record = FreshRecord();
  EXPECT_EQ(NotavoExtensionEnumerate(0, 0, record.data()), 1u);
  ExpectCommandRecord(record, kName0, kDescription0, kMenuPath0);
}

INSTANTIATE_TEST_SUITE_P(HostVersions, HandshakeTest,
                         ::testing::Values(HandshakeCase{0x00000000u, false}, HandshakeCase{0x0F000200u, false},
                                           HandshakeCase{0x0FFFFFFFu, false}, HandshakeCase{0x10000000u, true},
                                           HandshakeCase{0x11000000u, true}, HandshakeCase{0xFFFFFFFFu, true}),
                         [](const ::testing::TestParamInfo<HandshakeCase>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Host%08X", info.param.hostVersion);
                           return std::string(name);
                         });

TEST_F(HostTest, Handshake_BeforeItRunsTheDefaultVersionHoldsAndCommandOneIsRefused) {
  EXPECT_EQ(RunningNotavoVersion, 0x0F000200u);
  std::vector<uint8_t> record = FreshRecord();
  EXPECT_EQ(NotavoExtensionEnumerate(0, 1, record.data()), 0u);
  EXPECT_EQ(record, FreshRecord());
}

TEST_F(HostTest, Handshake_ALaterHandshakeOverwritesTheVersionAndTheFlag) {
  NotavoExtensionVersion(0x11000000u);
  ASSERT_TRUE(supports_show_full_names_setting);
  NotavoExtensionVersion(0x0F000000u);
  EXPECT_EQ(RunningNotavoVersion, 0x0F000000u);
  EXPECT_FALSE(supports_show_full_names_setting);
  std::vector<uint8_t> record = FreshRecord();
  EXPECT_EQ(NotavoExtensionEnumerate(0, 1, record.data()), 0u);
  EXPECT_EQ(record, FreshRecord());
}

// The host may call these before anything else: they must not look for the
// host module or reach a callback.
TEST_F(HostTest, EntryPoints_OtherThanInvokeNeitherLookUpTheHostNorCallIt) {
  uint32_t flags = 0;
  std::vector<uint8_t> record = FreshRecord();
  NotavoExtensionVersion(0x11000000u);
  NotavoExtensionInit(0, &flags);
  NotavoExtensionEnumerate(0, 0, record.data());
  NotavoExtensionEnumerate(0, 1, record.data());
  NotavoExtensionGetMenuStatus(0);
  NotavoExtensionTerminate(0);
  EXPECT_TRUE(plat::sim::ModuleLookups().empty());
  EXPECT_TRUE(host->trace.empty());
}

// --- Initialisation ---------------------------------------------------------

TEST_F(HostTest, Init_SetsBitZeroAndKeepsTheOtherBits) {
  const std::array<std::pair<uint32_t, uint32_t>, 4> cases{{
      {0x00000000u, 0x00000001u},
      {0x80000000u, 0x80000001u},
      {0x00000001u, 0x00000001u},
      {0xFFFFFFFEu, 0xFFFFFFFFu},
  }};
  for (auto [before, after] : cases) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << before);
    uint32_t flags = before;
    EXPECT_EQ(NotavoExtensionInit(0x12345678u, &flags), 1u);
    EXPECT_EQ(flags, after);
  }
}

TEST_F(HostTest, Init_WithoutAFlagsWordAnswersOne) { EXPECT_EQ(NotavoExtensionInit(0, nullptr), 1u); }

// --- Command registration ----------------------------------------------------

class EnumerateTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    NotavoExtensionVersion(0x11000000u);
  }
};

TEST_F(EnumerateTest, Enumerate_FillsCommandZero) {
  std::vector<uint8_t> record = FreshRecord();
  ASSERT_EQ(NotavoExtensionEnumerate(0, 0, record.data()), 1u);
  ExpectCommandRecord(record, kName0, kDescription0, kMenuPath0);
}

// The description of command 1 is 75 characters: its field keeps the first
// 63 and ends in a zero byte at offset 127, so the host's C-string read stops
// inside the field instead of running into the menu path.
TEST_F(EnumerateTest, Enumerate_CutsALongDescriptionTo63CharactersAndAZeroByte) {
  ASSERT_EQ(std::strlen(kDescription1), 75u);
  std::vector<uint8_t> record = FreshRecord();
  ASSERT_EQ(NotavoExtensionEnumerate(0, 1, record.data()), 1u);
  ExpectCommandRecord(record, kName1, kDescription1, kMenuPath1);
  EXPECT_EQ(record[127], 0);
  const char* description = reinterpret_cast<const char*>(record.data() + registration::kDescription);
  EXPECT_EQ(std::string(description), std::string(kDescription1, 63));
  // The menu path that follows is zero-padded to the end of its field.
  for (int i = registration::kMenuPath + static_cast<int>(std::strlen(kMenuPath1)); i < 192; ++i)
    ASSERT_EQ(record[i], 0) << "byte " << i;
}

// A record the host reuses: the plug-in's texts replace every earlier byte
// of each field.
TEST_F(EnumerateTest, Enumerate_OverwritesAWholeFieldOfAReusedRecord) {
  std::vector<uint8_t> record = FreshRecord();
  ASSERT_EQ(NotavoExtensionEnumerate(0, 1, record.data()), 1u);
  ASSERT_EQ(NotavoExtensionEnumerate(0, 0, record.data()), 1u);
  ExpectCommandRecord(record, kName0, kDescription0, kMenuPath0);
}

TEST_F(EnumerateTest, Enumerate_CountsOnlyTheLow16BitsOfTheIndex) {
  std::vector<uint8_t> record = FreshRecord();
  ASSERT_EQ(NotavoExtensionEnumerate(0, 0x00010000u, record.data()), 1u);
  ExpectCommandRecord(record, kName0, kDescription0, kMenuPath0);
  record = FreshRecord();
  ASSERT_EQ(NotavoExtensionEnumerate(0, 0xABCD0001u, record.data()), 1u);
  ExpectCommandRecord(record, kName1, kDescription1, kMenuPath1);
}

TEST_F(EnumerateTest, Enumerate_RefusesAnIndexItDoesNotDescribeAndLeavesTheRecordUntouched) {
  const uint32_t indexes[] = {2u, 3u, 0x7FFFu, 0x8000u, 0xFFFFu, 0xFFFFFFFFu, 0x00010002u,
                              static_cast<uint32_t>(-2)};
  for (uint32_t index : indexes) {
    SCOPED_TRACE(::testing::Message() << "index 0x" << std::hex << index);
    std::vector<uint8_t> record = FreshRecord();
    EXPECT_EQ(NotavoExtensionEnumerate(0, index, record.data()), 0u);
    EXPECT_EQ(record, FreshRecord());
  }
}

TEST_F(EnumerateTest, Enumerate_WithoutARecordAnswersZero) {
  EXPECT_EQ(NotavoExtensionEnumerate(0, 0, nullptr), 0u);
  EXPECT_EQ(NotavoExtensionEnumerate(0, 1, nullptr), 0u);
}

// --- Invocation and menu status ------------------------------------------------

TEST_F(HostTest, Invoke_AnswersOneForAnyCommandAndSelection) {
  NotavoExtensionVersion(0x11000000u);
  EREGION selection{};
  le::Set16(selection.bytes, eregion::kStartMeasure, 1);
  le::Set16(selection.bytes, eregion::kEndMeasure, 2);
  for (uint32_t index : {0u, 1u, 2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(::testing::Message() << "command " << index);
    EXPECT_EQ(NotavoExtensionInvoke(0, index, &selection, 0), 1u);
    // No selection at all is an empty selection.
    EXPECT_EQ(NotavoExtensionInvoke(0, index, nullptr, 0), 1u);
  }
}

TEST_F(HostTest, Invoke_AnswersOneWithoutAHost) {
  UseHost("");
  NotavoExtensionVersion(0x11000000u);
  EREGION selection{};
  EXPECT_EQ(NotavoExtensionInvoke(0, 0, &selection, 0), 1u);
  EXPECT_EQ(NotavoExtensionInvoke(0, 1, nullptr, 0), 1u);
}

TEST_F(HostTest, GetMenuStatus_AnswersOneWhateverTheArgument) {
  for (uint32_t arg : {0u, 1u, 2u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(NotavoExtensionGetMenuStatus(arg), 1u);
}

}  // namespace
