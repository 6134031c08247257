// `notavo-sim new NAME [DIR]`: a new plug-in module from the template that
// comes with notavo-sim (share/NotavoPDK/template/): a CMakeLists.txt that
// builds it against the installed SDK, one command on the framework, tests
// that run it in notavo-sim, and a README.
//
// The folder is written whole or not at all: the files go into a temporary
// folder beside DIR, which is renamed into place at the end.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "ntv_version.h"

namespace fs = std::filesystem;

namespace {

// A module's name is its CMake target, its file name (NAME.so, NAME.dll) and
// the group of its menu commands: the texts built from it stay within the
// 62 characters a registration field holds with its terminator.
constexpr size_t kMaxNameLength = 40;

struct NewOptions {
  std::string name;
  std::string dir;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Why NAME cannot name a module; empty when it can.
std::string NameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    return "it is a path: give the module's name, and the folder as DIR";
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return "it must start with a letter (A-Z, a-z)";
  for (char c : name) {
    if (letter(c) || (c >= '0' && c <= '9') || c == '_') continue;
    if (c > ' ' && c < 0x7F) return std::string("'") + c + "' is not a letter, digit or underscore";
    return "it may hold only the letters A-Z and a-z, digits and underscores";
  }
  if (name.size() > kMaxNameLength)
    return "it has " + std::to_string(name.size()) + " characters; at most " + std::to_string(kMaxNameLength) +
           " fit the module's menu texts";
  // Names CMake keeps for its own targets, and names Windows keeps for its
  // devices (a module NUL.dll cannot be loaded).
  static const std::array<const char*, 14> kReserved = {
      "all", "clean", "help", "install", "test", "package", "package_source", "edit_cache",
      "rebuild_cache", "list_install_components", "con", "prn", "aux", "nul"};
  std::string lower = Lower(name);
  for (const char* r : kReserved)
    if (lower == r) return "'" + name + "' is a name CMake or Windows keeps for itself";
  if (lower.size() == 4 && (lower.rfind("com", 0) == 0 || lower.rfind("lpt", 0) == 0) && lower[3] >= '1' &&
      lower[3] <= '9')
    return "'" + name + "' is a name Windows keeps for a device";
  return "";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The template's placeholders and what they become.
std::string Fill(std::string text, const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  text = Replace(std::move(text), "@MODULE_NAME@", name);
  text = Replace(std::move(text), "@MODULE_NAME_UPPER@", upper);
  text = Replace(std::move(text), "@SDK_VERSION@",
                 std::to_string(NTV_VERSION_MAJOR) + "." + std::to_string(NTV_VERSION_MINOR));
  return text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot read the template file " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Failure("cannot read the template file " + path.string());
  return text.str();
}

// Writes one file of the new folder; a failure names the folder the user
// asked for and the file, with the system's reason.
void WriteFile(const fs::path& path, const std::string& text, const std::string& shownDir, const fs::path& file) {
  errno = 0;
  std::FILE* out = std::fopen(path.string().c_str(), "wb");
  int error = errno;
  if (out) {
    size_t written = std::fwrite(text.data(), 1, text.size(), out);
    error = written == text.size() ? 0 : (errno ? errno : EIO);
    if (std::fclose(out) != 0 && !error) error = errno ? errno : EIO;
  } else if (!error) {
    error = EACCES;
  }
  if (error)
    throw Failure(shownDir + ": cannot be written: " + file.generic_string() + ": " + std::strerror(error));
}

// Removes the temporary folder unless the work was done.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(fs::path path) : path_(std::move(path)) {}
  ~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  fs::path path_;
};

// The installed SDK's prefix when notavo-sim is part of one (its data folder
// is PREFIX/share/NotavoPDK beside PREFIX/lib/cmake/NotavoPDK); empty
// otherwise. The Windows program gives it as the build system sees it: under
// Wine, whose drive Z: is the host's root, Z:\opt\pdk is /opt/pdk.
std::string SdkPrefix(const fs::path& templateDir) {
  fs::path prefix = templateDir.parent_path().parent_path().parent_path();
  std::error_code ec;
  bool found = false;
  for (const char* lib : {"lib", "lib64"})
    found = found || fs::exists(prefix / lib / "cmake" / "NotavoPDK" / "NotavoPDKConfig.cmake", ec);
  if (!found) return "";
  std::string text = prefix.string();
#if defined(_WIN32)
  if (text.size() > 2 && (text[0] == 'Z' || text[0] == 'z') && text[1] == ':' && (text[2] == '\\' || text[2] == '/')) {
    text.erase(0, 2);
    std::replace(text.begin(), text.end(), '\\', '/');
  }
#endif
  return text;
}

// A word of a shell command: quoted when it holds anything but plain
// characters.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./:+=@") ==
                           std::string::npos)
    return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The folders made for DIR's missing parents, removed again unless the work
// was done, the deepest first.
class MadeParents {
 public:
  // Makes every missing folder above `target`; throws Failure naming `shown`.
  MadeParents(const fs::path& target, const std::string& shown) {
    std::error_code ec;
    for (fs::path p = target.parent_path(); !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
      made_.push_back(p);
      if (p == p.parent_path()) break;
    }
    std::reverse(made_.begin(), made_.end());
    for (size_t i = 0; i < made_.size(); ++i) {
      if (!fs::create_directory(made_[i], ec) || ec) {
        made_.resize(i);
        throw Failure(shown + ": the folder " + target.parent_path().string() + " cannot be made: " +
                      (ec ? ec.message() : "it exists"));
      }
    }
  }
  ~MadeParents() {
    std::error_code ec;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ec);
  }
  MadeParents(const MadeParents&) = delete;
  MadeParents& operator=(const MadeParents&) = delete;
  void Keep() { made_.clear(); }

 private:
  std::vector<fs::path> made_;
};

void RunNew(const NewOptions& o) {
  if (std::string problem = NameProblem(o.name); !problem.empty())
    throw UsageError("new: NAME '" + o.name + "': " + problem);
  fs::path dir = o.dir.empty() ? fs::path(o.name) : fs::path(o.dir);
  std::error_code ec;
  fs::path target = fs::absolute(dir, ec).lexically_normal();
  if (!ec && target.filename().empty()) target = target.parent_path();  // "DIR/"
  if (ec || target.filename().empty()) throw UsageError("new: DIR '" + dir.string() + "' is not a folder one can write");
  bool existed = fs::exists(fs::symlink_status(target, ec));
  if (existed) {
    if (!fs::is_directory(target, ec)) throw Failure(dir.string() + ": exists and is not a folder");
    if (!fs::is_empty(target, ec) || ec) throw Failure(dir.string() + ": exists and is not empty");
  }
  fs::path parent = target.parent_path();
  if (fs::exists(fs::symlink_status(parent, ec)) && !fs::is_directory(parent, ec))
    throw Failure(dir.string() + ": " + parent.string() + " is not a folder");

  std::string templateDir = BundledFile("template");
  if (templateDir.empty()) {
    std::string places;
    for (const std::string& d : DataDirectories()) places += (places.empty() ? "" : ", ") + d;
    throw Failure("the module template is missing: it belongs in share/NotavoPDK/template beside notavo-sim (looked in " +
                  (places.empty() ? std::string("no folder: the program's own path is unknown") : places) + ")");
  }

  // Every file of the template, in a stable order.
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(templateDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), templateDir));
  if (ec) throw Failure("cannot read the module template " + templateDir + ": " + ec.message());
  if (files.empty()) throw Failure("the module template " + templateDir + " holds no files");
  std::sort(files.begin(), files.end());

  // DIR's missing parents are made, and go again when the folder is not
  // written.
  MadeParents parents(target, dir.string());
  fs::path leaf = target.filename();
  fs::path tempPath;
  for (int n = 0; n < 100 && tempPath.empty(); ++n) {
    fs::path candidate = parent / ("." + leaf.string() + ".new" + std::to_string(n));
    if (!fs::exists(fs::symlink_status(candidate, ec))) tempPath = candidate;
  }
  if (tempPath.empty()) throw Failure(dir.string() + ": too many temporary folders beside it");
  if (!fs::create_directory(tempPath, ec) || ec)
    throw Failure(dir.string() + ": cannot be written: " + (ec ? ec.message() : "the folder exists"));
  TemporaryFolder temp(tempPath);
  for (const fs::path& file : files) {
    fs::path written = temp.path() / file;
    fs::create_directories(written.parent_path(), ec);
    if (ec) throw Failure(dir.string() + ": cannot be written: " + ec.message());
    WriteFile(written, Fill(ReadFile(fs::path(templateDir) / file), o.name), dir.string(), file);
  }
  // An empty DIR gives way to the new one; one that something filled
  // meanwhile is left alone, and the rename fails.
  if (existed) fs::remove(target, ec);
  fs::rename(temp.path(), target, ec);
  if (ec) throw Failure(dir.string() + ": cannot be written: " + ec.message());
  temp.Keep();
  parents.Keep();

  // The next steps, with this SDK's own prefix where this program is part
  // of one: the native SDK for notavo-sim, the Windows SDK for NOTAVO.EXE.
  // The other SDK's folder is the developer's to give.
  std::string own = SdkPrefix(fs::path(templateDir));
#if defined(_WIN32)
  std::string nativePrefix, windowsPrefix = own;
#else
  std::string nativePrefix = own, windowsPrefix;
#endif
  std::string shown = ShellWord(dir.string()), shownDir = dir.string();
  Say("created module %s in %s: %s\n", o.name.c_str(), shownDir.c_str(),
      Plural(static_cast<long long>(files.size()), "file", "files").c_str());
  Say("\nbuild and test it natively%s:\n",
      nativePrefix.empty() ? " (NOTAVO_PDK: the folder the native SDK is installed in)" : "");
  Say("  cmake -S %s -B %s/build -DCMAKE_PREFIX_PATH=%s\n", shown.c_str(), shown.c_str(),
      nativePrefix.empty() ? "\"$NOTAVO_PDK\"" : ShellWord(nativePrefix).c_str());
  Say("  cmake --build %s/build && ctest --test-dir %s/build\n", shown.c_str(), shown.c_str());
  Say("and as the 32-bit Windows DLL, against the Windows SDK (tests under Wine)%s:\n",
      windowsPrefix.empty() ? "; NOTAVO_PDK_WINDOWS: the folder the Windows SDK is unpacked in" : "");
  Say("  cmake -S %s -B %s/build-windows --toolchain %s/lib/cmake/NotavoPDK/mingw-i686.cmake\n", shown.c_str(),
      shown.c_str(), windowsPrefix.empty() ? "\"$NOTAVO_PDK_WINDOWS\"" : ShellWord(windowsPrefix).c_str());
  Say("  cmake --build %s/build-windows && ctest --test-dir %s/build-windows\n", shown.c_str(), shown.c_str());
  Say("(%s/README.md says more)\n", shownDir.c_str());
}

}  // namespace

void AddNewCommand(CLI::App& app) {
  auto o = std::make_shared<NewOptions>();
  CLI::App* cmd = app.add_subcommand("new", "Start a plug-in module of your own from the template");
  cmd->footer(
      "Writes a module that builds at once against the installed SDK (find_package(NotavoPDK)):\n"
      "its CMakeLists.txt, one command on the framework, tests that run it in notavo-sim\n"
      "(validate --level full, and run on a small score of its own) and a README. NAME is the\n"
      "module's name: letters, digits and underscores, starting with a letter, at most 40\n"
      "characters. DIR (default: NAME) must not exist or be empty; it is written whole or not\n"
      "at all, and the folders above it that are missing are made. The instructions it prints\n"
      "name the SDK this program is part of. The guide: share/doc/NotavoPDK/writing-a-module.md\n"
      "and README.md (what the SDK holds) in the SDK.");
  cmd->add_option("NAME", o->name, "The module's name, as in NAME.so and NAME.dll")->required()->type_name("NAME");
  cmd->add_option("DIR", o->dir, "The folder to write (default: NAME)")->type_name("DIR");
  cmd->callback([o] { RunNew(*o); });
}
