/*
 * Finds the Lua scripts beside the module, loads their text and parses the comment lines at their
 * top into names and limits. ScriptsFolder yields the path that ListScripts scans, and a Script
 * from that list can then go to ReadScript for its whole, checked text. ReadHeader opens no file:
 * it works on whatever text it is handed, be it a whole script or just its beginning.
 */
#include "script_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ntvplatform.h"

namespace ntvscript {
namespace {

std::string Trim(std::string s) {
  const char* space = " \t\r\n";
  s.erase(0, s.find_first_not_of(space));
  const size_t end = s.find_last_not_of(space);
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

// A header number, within 1 .. maximum; the default for anything else.
template <class T>
T HeaderNumber(const std::string& text, T fallback, T maximum, T unit) {
  // strtoull sets errno on overflow but does not clear it, so an older error would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // The number must fill the whole text: "128 MB" stops at the blank and falls back. The minus
  // test is needed because strtoull accepts "-1" and wraps it to a huge value.
  if (errno || end == text.c_str() || *end || text[0] == '-' || v == 0) return fallback;
  // Dividing the maximum avoids the overflow that multiplying v could cause.
  if (v > maximum / unit) return maximum;
  // A value below the default yields the default, so a header can raise a limit but not lower it.
  return std::max(static_cast<T>(v) * unit, fallback);
}

}  // namespace

std::string ScriptsFolder() {
  char path[1024];
  const int n = plat::GetModuleFileNameOfAddress(reinterpret_cast<const void*>(&ScriptsFolder), path, sizeof path);
  if (n <= 0) return {};
  std::error_code ec;
  const std::filesystem::path module(std::string(path, static_cast<size_t>(n)));
  return (module.parent_path() / "Scripts").string();
}

std::vector<Script> ListScripts(const std::string& folder) {
  std::vector<Script> scripts;
  if (folder.empty()) return scripts;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  size_t seen = 0;
  // Every entry counts towards the cap, script or not, and an error while stepping ends the loop
  // with the scripts found so far.
  for (; !ec && it != end && seen < kMaxFolderEntries; it.increment(ec), ++seen) {
    const std::filesystem::path& p = it->path();
    if (p.extension() != ".lua") continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    scripts.push_back({p.string(), p.filename().string()});
  }
  // Directory order is unspecified, so sorting comes before the cut: it settles which scripts stay
  // and keeps their order the same between calls while the folder is unchanged.
  std::sort(scripts.begin(), scripts.end(), [](const Script& a, const Script& b) { return a.file < b.file; });
  if (scripts.size() > kMaxScripts) scripts.resize(kMaxScripts);
  return scripts;
}

bool ReadScript(const Script& script, std::string& text, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(script.path, ec);
  if (ec) {
    error = script.file + ": the script cannot be read (" + ec.message() + ")";
    return false;
  }
  if (size > kMaxScriptBytes) {
    error = script.file + ": the script is " + std::to_string(size) + " bytes, more than the " +
            std::to_string(kMaxScriptBytes) + " a script may have";
    return false;
  }
  std::FILE* f = std::fopen(script.path.c_str(), "rb");
  if (!f) {
    error = script.file + ": the script cannot be read";
    return false;
  }
  text.assign(static_cast<size_t>(size), '\0');
  const size_t got = std::fread(text.data(), 1, text.size(), f);
  // One byte more tells a file that grew since its size was taken.
  char extra;
  const bool grew = std::fread(&extra, 1, 1, f) == 1;
  std::fclose(f);
  if (got != text.size() || grew) {
    error = script.file + ": the script changed while it was read";
    return false;
  }
  size_t offset = 0;
  if (!ntvlua::IsUtf8(text, &offset)) {
    // The offset counts from 0, the message from 1.
    error = script.file + ": the script is not UTF-8 text (byte " + std::to_string(offset + 1) + ")";
    return false;
  }
  return true;
}

ScriptHeader ReadHeader(const std::string& text, const std::string& file) {
  ScriptHeader h;
  size_t pos = 0;
  // A first line of "#!" is Lua's to skip, and so is it here.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Blank lines are passed over until a name is set; after that a blank line ends the header.
    if (line.empty() && h.name.empty()) continue;
    if (line.rfind("--", 0) != 0) break;
    const std::string body = Trim(line.substr(2));
    // The first colon splits, so "name: Intro: slow" keeps "Intro: slow" as its value.
    const size_t colon = body.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trim(body.substr(0, colon));
    const std::string value = Trim(body.substr(colon + 1));
    if (key == "name" && !value.empty()) h.name = value;
    else if (key == "group" && !value.empty()) h.group = value;
    else if (key == "description") h.description = value;
    else if (key == "instructions")
      h.limits.instructions = HeaderNumber<uint64_t>(value, ntvlua::Limits::kDefaultInstructions,
                                                     ntvlua::Limits::kMaxInstructions, 1);
    else if (key == "memory")
      h.limits.memory = HeaderNumber<size_t>(value, ntvlua::Limits::kDefaultMemory, ntvlua::Limits::kMaxMemory,
                                             size_t{1} << 20);
  }
  const std::string stem = std::filesystem::path(file).stem().string();
  if (h.name.empty()) h.name = stem;
  if (h.description.empty()) h.description = "Runs the script " + file + ".";
  h.menuPath = h.group + "/" + h.name;
  return h;
}

}  // namespace ntvscript
