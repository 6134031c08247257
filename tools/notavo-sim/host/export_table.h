// The names a module file exports, read from the file itself: the dynamic
// symbols of an ELF shared object, or the export table of a Windows DLL.
// The file is outside input: every offset and count is checked against its
// size before use.
#ifndef NOTAVO_SIM_EXPORT_TABLE_H
#define NOTAVO_SIM_EXPORT_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

struct ExportTable {
  bool windows = false;           // a DLL (PE), else an ELF shared object
  std::vector<std::string> names;  // exported names, in table order
  uint32_t unnamed = 0;            // DLL entries exported by ordinal only
};

// Reads the export table of the module file; false with a reason in `error`
// when the file is neither format or its tables are damaged.
bool ReadExportTable(const std::string& path, ExportTable* table, std::string* error);

// The same, from the bytes of a file.
bool ReadExportTable(const std::vector<uint8_t>& file, ExportTable* table, std::string* error);

#endif  // NOTAVO_SIM_EXPORT_TABLE_H
