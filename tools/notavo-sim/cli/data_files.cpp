// Where notavo-sim finds the files it reads beside itself: the bundled scores
// and the module template, in a folder share/NotavoPDK/ next to the program
// or one or two folders above it (bin/notavo-sim of an installed SDK, the
// build tree's tools/notavo-sim/notavo-sim, NOTAVO.EXE at the top of a
// Windows build). Nothing is looked up where the program was built, so an
// installed SDK can be moved.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "commands.h"

namespace fs = std::filesystem;

namespace {

fs::path ProgramPath() {
#if defined(_WIN32)
  std::vector<char> buffer(MAX_PATH);
  for (int i = 0; i < 6; ++i) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return fs::path(std::string(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
  return {};
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
#endif
}

}  // namespace

std::vector<std::string> DataDirectories() {
  std::vector<std::string> dirs;
  fs::path dir = ProgramPath().parent_path();
  if (dir.empty()) return dirs;
  for (int up = 0; up < 3; ++up) {
    dirs.push_back((dir / "share" / "NotavoPDK").string());
    if (!dir.has_parent_path() || dir.parent_path() == dir) break;
    dir = dir.parent_path();
  }
  return dirs;
}

std::string BundledFile(const std::string& relative) {
  std::error_code ec;
  for (const std::string& dir : DataDirectories()) {
    fs::path candidate = fs::path(dir) / relative;
    if (fs::exists(candidate, ec)) return candidate.lexically_normal().string();
  }
  return "";
}
