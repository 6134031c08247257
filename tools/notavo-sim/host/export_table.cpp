/*
 * Lists the names a module exports by parsing the file's bytes, without loading the module.
 * ReadExportTable clears the table, picks the format from the first bytes and passes on to ReadElf
 * or ReadPe, which read through the bounds-checked Bytes. Offsets and counts come from the file
 * itself, so they are checked against its size before a table is walked. On failure the error text
 * says what was wrong, and the table may already hold some of the names.
 */
#include "export_table.h"

#include <fstream>
#include <iterator>

namespace {

// Little-endian reads that answer false past the end of the bytes.
class Bytes {
 public:
  explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
  // Subtracts instead of adding at + n, which could wrap around for huge values from the file and
  // pass the test.
  bool Has(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  bool U(uint64_t at, int width, uint64_t* out) const {
    if (!Has(at, static_cast<uint64_t>(width))) return false;
    uint64_t v = 0;
    // Goes from the highest byte down: the bytes 34 12 give 0x12, then 0x1234.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b_[at + static_cast<uint64_t>(i)];
    *out = v;
    return true;
  }
  // A zero-terminated text starting at `at`, at most 4096 bytes, ending
  // inside the file.
  bool Text(uint64_t at, std::string* out) const {
    // When no zero is found in range the result is false, and `out` holds the characters read so
    // far.
    out->clear();
    for (uint64_t i = at; i < b_.size() && i - at < 4096; ++i) {
      if (b_[i] == 0) return true;
      out->push_back(static_cast<char>(b_[i]));
    }
    return false;
  }
  size_t Size() const { return b_.size(); }

 private:
  const std::vector<uint8_t>& b_;
};

bool Damaged(std::string* error, const std::string& what) {
  *error = "damaged " + what;
  return false;
}

bool ReadElf(const Bytes& f, ExportTable* t, std::string* error) {
  uint64_t cls = 0, data = 0;
  // The results of these two reads can be ignored: a file too short leaves 0, which the tests
  // below reject.
  f.U(4, 1, &cls);
  f.U(5, 1, &data);
  if (data != 1) return Damaged(error, "ELF file: not little-endian");
  const bool is64 = cls == 2;
  if (!is64 && cls != 1) return Damaged(error, "ELF file: unknown class");
  uint64_t shoff = 0, shentsize = 0, shnum = 0;
  if (!f.U(is64 ? 0x28 : 0x20, is64 ? 8 : 4, &shoff) || !f.U(is64 ? 0x3A : 0x2E, 2, &shentsize) ||
      !f.U(is64 ? 0x3C : 0x30, 2, &shnum))
    return Damaged(error, "ELF header");
  // Entries may be larger than this minimum, so the table is walked in steps of shentsize, not of
  // the minimum.
  const uint64_t minEntry = is64 ? 64 : 40;
  if (shnum == 0 || shentsize < minEntry || !f.Has(shoff, shnum * shentsize))
    return Damaged(error, "ELF section table");
  struct Section {
    uint64_t type = 0, offset = 0, size = 0, link = 0, entsize = 0;
  };
  // Field offsets and widths differ between the two classes: the section's file offset is 8 bytes
  // at 24 in a 64-bit entry, 4 bytes at 16 in a 32-bit one.
  auto section = [&](uint64_t i, Section* s) {
    uint64_t at = shoff + i * shentsize;
    int w = is64 ? 8 : 4;
    return f.U(at + 4, 4, &s->type) && f.U(at + (is64 ? 24 : 16), w, &s->offset) &&
           f.U(at + (is64 ? 32 : 20), w, &s->size) && f.U(at + (is64 ? 40 : 24), 4, &s->link) &&
           f.U(at + (is64 ? 56 : 36), w, &s->entsize);
  };
  for (uint64_t i = 0; i < shnum; ++i) {
    Section dynsym;
    if (!section(i, &dynsym)) return Damaged(error, "ELF section table");
    if (dynsym.type != 11) continue;  // SHT_DYNSYM
    Section strtab;
    const uint64_t symSize = is64 ? 24 : 16;
    // The link field of a dynamic symbol section is the index of the section with its names, so it
    // must lie within the section table.
    if (dynsym.link >= shnum || !section(dynsym.link, &strtab) || dynsym.entsize < symSize ||
        !f.Has(dynsym.offset, dynsym.size) || !f.Has(strtab.offset, strtab.size))
      return Damaged(error, "ELF dynamic symbol table");
    for (uint64_t at = dynsym.offset; at + symSize <= dynsym.offset + dynsym.size; at += dynsym.entsize) {
      uint64_t name = 0, info = 0, other = 0, shndx = 0;
      f.U(at, 4, &name);
      f.U(at + (is64 ? 4 : 12), 1, &info);
      f.U(at + (is64 ? 5 : 13), 1, &other);
      f.U(at + (is64 ? 6 : 14), 2, &shndx);
      // Binding and type share one byte: 0x12 is binding 1 (global) and type 2 (a function).
      uint64_t bind = info >> 4, type = info & 0xF;
      bool global = bind == 1 || bind == 2 || bind == 10;  // GLOBAL, WEAK, GNU_UNIQUE
      bool visible = (other & 3) == 0 || (other & 3) == 3;  // DEFAULT, PROTECTED
      // Section index 0 marks a symbol the module imports rather than defines; types 3 and 4 stand
      // for sections and source files.
      if (shndx == 0 || !global || !visible || type == 3 || type == 4) continue;
      std::string text;
      if (name >= strtab.size || !f.Text(strtab.offset + name, &text) || text.size() > strtab.size - name)
        return Damaged(error, "ELF symbol name");
      t->names.push_back(text);
    }
    return true;
  }
  return true;  // no dynamic symbols: nothing exported
}

bool ReadPe(const Bytes& f, ExportTable* t, std::string* error) {
  t->windows = true;
  uint64_t lfanew = 0, sig = 0;
  if (!f.U(0x3C, 4, &lfanew) || !f.U(lfanew, 4, &sig) || sig != 0x00004550) return Damaged(error, "PE header");
  const uint64_t coff = lfanew + 4;
  uint64_t nSections = 0, optSize = 0, magic = 0;
  if (!f.U(coff + 2, 2, &nSections) || !f.U(coff + 16, 2, &optSize) || !f.U(coff + 20, 2, &magic))
    return Damaged(error, "PE header");
  const uint64_t opt = coff + 20;
  // The data directories begin after the fixed fields, 96 bytes in for a 32-bit image and 112 for
  // a 64-bit one; the export directory is the first of them.
  uint64_t dirAt = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  if (dirAt == 0) return Damaged(error, "PE optional header");
  uint64_t exportRva = 0, exportSize = 0;
  if (optSize < dirAt + 8 || !f.U(opt + dirAt, 4, &exportRva) || !f.U(opt + dirAt + 4, 4, &exportSize))
    return Damaged(error, "PE optional header");
  if (exportRva == 0) return true;  // exports nothing
  const uint64_t sections = opt + optSize;
  if (!f.Has(sections, nSections * 40)) return Damaged(error, "PE section table");
  // A relative address of the loaded image to an offset in the file.
  auto offsetOf = [&](uint64_t rva, uint64_t n, uint64_t* out) {
    for (uint64_t i = 0; i < nSections; ++i) {
      uint64_t vsize = 0, va = 0, rawSize = 0, raw = 0, at = sections + i * 40;
      f.U(at + 8, 4, &vsize);
      f.U(at + 12, 4, &va);
      f.U(at + 16, 4, &rawSize);
      f.U(at + 20, 4, &raw);
      // Uses the smaller of the two sizes, so that an address in the zero-filled tail of a
      // section, which has no bytes in the file, is not translated. A virtual size of 0 falls back
      // to the raw size.
      uint64_t size = vsize > rawSize ? rawSize : vsize;
      if (size == 0) size = rawSize;
      // The n bytes must fit in the same section. With a section at address 0x1000 and file offset
      // 0x400, address 0x1234 becomes 0x634.
      if (rva >= va && rva - va < size && n <= size - (rva - va)) {
        *out = raw + (rva - va);
        return f.Has(*out, n);
      }
    }
    return false;
  };
  uint64_t dir = 0, nFunctions = 0, nNames = 0, namesRva = 0;
  if (!offsetOf(exportRva, 40, &dir) || !f.U(dir + 20, 4, &nFunctions) || !f.U(dir + 24, 4, &nNames) ||
      !f.U(dir + 32, 4, &namesRva))
    return Damaged(error, "PE export directory");
  // Keeps the subtraction at the end from going below zero and bounds the loop over the names.
  if (nNames > nFunctions || nFunctions > 65536) return Damaged(error, "PE export directory");
  uint64_t names = 0;
  if (nNames > 0 && !offsetOf(namesRva, nNames * 4, &names)) return Damaged(error, "PE export name table");
  for (uint64_t i = 0; i < nNames; ++i) {
    uint64_t rva = 0, at = 0;
    std::string text;
    if (!f.U(names + i * 4, 4, &rva) || !offsetOf(rva, 1, &at) || !f.Text(at, &text))
      return Damaged(error, "PE export name");
    t->names.push_back(text);
  }
  // Functions beyond the number of names: 10 functions and 7 names give 3.
  t->unnamed = static_cast<uint32_t>(nFunctions - nNames);
  return true;
}

}  // namespace

bool ReadExportTable(const std::vector<uint8_t>& file, ExportTable* table, std::string* error) {
  *table = ExportTable{};
  Bytes f(file);
  // Has comes first in each test, so a file shorter than the signature is never indexed past its
  // end.
  if (f.Has(0, 4) && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F') return ReadElf(f, table, error);
  if (f.Has(0, 2) && file[0] == 'M' && file[1] == 'Z') return ReadPe(f, table, error);
  *error = "neither an ELF shared object nor a Windows DLL";
  return false;
}

// Reads the whole file into memory, then parses it with the overload above; an empty file opens
// normally and fails there as an unknown format.
bool ReadExportTable(const std::string& path, ExportTable* table, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot be read";
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadExportTable(bytes, table, error);
}
