// The export-table reader of notavo-sim validate, on module files built here
// byte by byte from the two formats: what it reads from a sound file, and
// that a damaged or cut file is refused without a read outside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "export_table.h"

namespace {

using File = std::vector<uint8_t>;

void Put(File& f, size_t at, uint64_t value, int width) {
  if (f.size() < at + static_cast<size_t>(width)) f.resize(at + static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}
void PutText(File& f, size_t at, const std::string& text) {
  for (size_t i = 0; i <= text.size(); ++i) Put(f, at + i, i < text.size() ? static_cast<uint8_t>(text[i]) : 0, 1);
}

// A 64-bit ELF shared object with a dynamic symbol table: two defined global
// functions, a hidden one, an undefined one and a weak defined one.
File Elf() {
  File f(0x200, 0);
  PutText(f, 0, "\x7f" "ELF");
  Put(f, 4, 2, 1);  // 64-bit
  Put(f, 5, 1, 1);  // little-endian
  Put(f, 0x28, 0x100, 8);  // section headers
  Put(f, 0x3A, 64, 2);
  Put(f, 0x3C, 3, 2);
  const std::string names = std::string("\0Alpha\0Hidden\0Undefined\0Weak\0Beta\0", 35);
  for (size_t i = 0; i < names.size(); ++i) Put(f, 0x40 + i, static_cast<uint8_t>(names[i]), 1);
  struct Sym {
    uint32_t name;
    uint8_t info, other;
    uint16_t shndx;
  } syms[] = {{0, 0, 0, 0}, {1, 0x12, 0, 9}, {7, 0x12, 2, 9}, {14, 0x12, 0, 0}, {24, 0x22, 0, 9}, {29, 0x12, 0, 9}};
  for (size_t i = 0; i < 6; ++i) {
    size_t at = 0x80 + i * 24;
    Put(f, at, syms[i].name, 4);
    Put(f, at + 4, syms[i].info, 1);
    Put(f, at + 5, syms[i].other, 1);
    Put(f, at + 6, syms[i].shndx, 2);
  }
  // [1] .dynsym, [2] .dynstr
  Put(f, 0x140 + 4, 11, 4);
  Put(f, 0x140 + 24, 0x80, 8);
  Put(f, 0x140 + 32, 6 * 24, 8);
  Put(f, 0x140 + 40, 2, 4);
  Put(f, 0x140 + 56, 24, 8);
  Put(f, 0x180 + 4, 3, 4);
  Put(f, 0x180 + 24, 0x40, 8);
  Put(f, 0x180 + 32, names.size(), 8);
  return f;
}

// A 32-bit DLL with one section holding an export directory of three
// functions, two of them named.
File Pe(const std::vector<std::string>& names = {"NotavoExtensionInit", "_Decorated@4"}) {
  File f(0x400, 0);
  PutText(f, 0, "MZ");
  Put(f, 0x3C, 0x40, 4);
  PutText(f, 0x40, "PE");
  Put(f, 0x44, 0x14C, 2);
  Put(f, 0x46, 1, 2);     // sections
  Put(f, 0x54, 224, 2);   // optional header size
  Put(f, 0x58, 0x10B, 2);  // PE32
  Put(f, 0x58 + 96, 0x1000, 4);
  Put(f, 0x58 + 100, 0x100, 4);
  size_t sec = 0x58 + 224;
  Put(f, sec + 8, 0x200, 4);
  Put(f, sec + 12, 0x1000, 4);
  Put(f, sec + 16, 0x200, 4);
  Put(f, sec + 20, 0x200, 4);
  Put(f, 0x200 + 20, 3, 4);
  Put(f, 0x200 + 24, names.size(), 4);
  Put(f, 0x200 + 32, 0x1040, 4);
  for (size_t i = 0; i < names.size(); ++i) {
    Put(f, 0x240 + 4 * i, 0x1080 + 0x20 * i, 4);
    PutText(f, 0x280 + 0x20 * i, names[i]);
  }
  return f;
}

TEST(ExportTable, ReadsTheDefinedVisibleSymbolsOfAnElfObject) {
  ExportTable t;
  std::string error;
  ASSERT_TRUE(ReadExportTable(Elf(), &t, &error)) << error;
  EXPECT_FALSE(t.windows);
  EXPECT_EQ(t.names, (std::vector<std::string>{"Alpha", "Weak", "Beta"}));
}

TEST(ExportTable, ReadsTheNamesOfADllAndCountsTheUnnamedEntries) {
  ExportTable t;
  std::string error;
  ASSERT_TRUE(ReadExportTable(Pe(), &t, &error)) << error;
  EXPECT_TRUE(t.windows);
  EXPECT_EQ(t.names, (std::vector<std::string>{"NotavoExtensionInit", "_Decorated@4"}));
  EXPECT_EQ(t.unnamed, 1u);
}

// Every cut of a sound file is refused or read as far as it goes, never past
// its end (the sanitizers see a read outside the bytes).
TEST(ExportTable, ACutFileIsNeverReadPastItsEnd) {
  for (const File& whole : {Elf(), Pe()}) {
    ExportTable full;
    std::string fullError;
    ASSERT_TRUE(ReadExportTable(whole, &full, &fullError));
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(n);
      File cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      cut.shrink_to_fit();
      ExportTable t;
      std::string error;
      if (!ReadExportTable(cut, &t, &error)) {
        EXPECT_FALSE(error.empty());
      } else {
        EXPECT_THAT(full.names, ::testing::IsSupersetOf(t.names));
      }
    }
  }
}

TEST(ExportTable, DamagedTablesAreRefused) {
  struct Damage {
    const char* what;
    File file;
  };
  std::vector<Damage> cases;
  File f = Elf();
  Put(f, 0x3C, 0xFFFF, 2);  // more section headers than the file holds
  cases.push_back({"ELF section count", f});
  f = Elf();
  Put(f, 0x140 + 40, 3, 4);  // linked to a section past the table, which looks like the string table
  for (size_t i = 0; i < 64; ++i) f[0x1C0 + i] = f[0x180 + i];
  cases.push_back({"ELF string table link", f});
  f = Elf();
  Put(f, 0x80 + 24, 40, 4);  // a name past the end of the string table, inside the file
  cases.push_back({"ELF symbol name", f});
  f = Elf();
  Put(f, 0x140 + 32, 0x7FFFFFFFFFFFull, 8);  // a symbol table larger than the file
  cases.push_back({"ELF symbol table size", f});
  f = Pe();
  Put(f, 0x200 + 20, 1, 4);  // more names than functions
  cases.push_back({"PE name count", f});
  f = Pe();
  Put(f, 0x240, 0x9000, 4);  // a name outside every section
  cases.push_back({"PE name address", f});
  f = Pe();
  Put(f, 0x58 + 96, 0x11F0, 4);  // an export directory running past its section
  cases.push_back({"PE export directory", f});
  f = Pe();
  for (size_t i = 0x280; i < 0x400; ++i) f[i] = 'A';  // a name without its zero byte
  cases.push_back({"PE unterminated name", f});
  cases.push_back({"neither format", File{'#', '!', '/', 'b'}});
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    ExportTable t;
    std::string error;
    EXPECT_FALSE(ReadExportTable(d.file, &t, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
