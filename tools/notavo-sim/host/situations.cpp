/*
 * Turns the host-situation options into changed behaviour of the simulated host and of the process
 * around it. AddSituationOptions binds the command line to a Situation, which must therefore live
 * until parsing is done; ApplySituation then sets the host's failure hook and size extras. Its
 * other effects are process-wide and are not undone here: on Windows it shortens names in the
 * program's own export table, elsewhere it lowers the address-space limit. SelectionFor picks the
 * pointer for the command separately.
 */
#include "situations.h"

#include <cerrno>
#include <cstring>

#include "commands.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

std::set<NotavoCallback> Situation::LeftOut() const {
  std::set<NotavoCallback> out;
  for (const std::string& name : without) {
    std::optional<NotavoCallback> callback = CallbackNamed(name);
    if (!callback) {
      std::string nearest = Nearest(name, simhost::SimHost::CallbackNames());
      throw UsageError("--without " + name + ": not a host callback" +
                       (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
    }
    // A name given twice is kept once.
    out.insert(*callback);
  }
  return out;
}

std::string Situation::Options() const {
  std::string o;
  auto add = [&o](const std::string& option) { o += (o.empty() ? "" : " ") + option; };
  if (refuseSaves) add("--refuse-saves");
  if (lyingSizes) add("--lying-sizes");
  // One option for each name, since --without is repeatable: refused saves and two names A and B
  // give "--refuse-saves --without A --without B".
  for (const std::string& name : without) add("--without " + name);
  if (emptySelection) add("--empty-selection");
  if (nullSelection) add("--null-selection");
  return o;
}

void AddSituationOptions(CLI::App* cmd, Situation& s) {
  const char* group = "Host situations";
  cmd->add_flag("--refuse-saves", s.refuseSaves, "The host refuses every record save and create")->group(group);
  cmd->add_flag("--lying-sizes", s.lyingSizes,
                "Size queries answer " + std::to_string(kLyingSizeExtra) + " bytes more than a record holds, " +
                    std::to_string(kLyingSizeGrowth) + " more each time, and loads report " +
                    std::to_string(kLyingSizeExtra) + " bytes more than they copied")
      ->group(group);
  cmd->add_option("--without", s.without, "The host does not export this callback (repeatable)")
      ->type_name("CALLBACK")
      ->group(group);
  // The option is kept so that --null-selection can exclude it; giving both is then a parse error.
  auto* empty = cmd->add_flag("--empty-selection", s.emptySelection,
                              "Invoke the command on an empty selection (start and end measure 0)")
                    ->group(group);
  cmd->add_flag("--null-selection", s.nullSelection, "Invoke the command with a null selection pointer")
      ->group(group)
      ->excludes(empty);
  // The range applies only to a value that is given; without the option the field stays 0, which
  // means no limit.
  cmd->add_option("--memory-limit", s.memoryLimitMiB,
                  "The process that runs the module may take at most MIB MiB of address space (natively); "
                  "the simulated host's own allocations then fail, and are reported as the host's")
      ->check(CLI::Range(16, 1 << 20))
      ->type_name("MIB")
      ->group(group);
}

namespace {

#if defined(_WIN32)
// A callback the host does not export: its name in this program's export
// table loses its last character, so that GetProcAddress no longer finds it.
// The table stays sorted (a shorter name sorts just before the full one), so
// the other names are still found.
void HideExports(const std::set<NotavoCallback>& callbacks) {
  if (callbacks.empty()) return;
  auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (dir.VirtualAddress == 0) return;
  auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  auto* nameRvas = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    char* name = reinterpret_cast<char*>(base + nameRvas[i]);
    std::optional<NotavoCallback> callback = CallbackNamed(name);
    if (!callback || !callbacks.count(*callback)) continue;
    size_t n = std::strlen(name);
    // The shortened name must still sort after the one before it, or the loader's binary search
    // could miss names. With "NX_AA" before "NX_AB", the cut gives "NX_A", which sorts ahead of
    // "NX_AA", so this is refused.
    if (i > 0) {
      const char* before = reinterpret_cast<const char*>(base + nameRvas[i - 1]);
      if (std::strncmp(before, name, n - 1) == 0 && std::strlen(before) >= n - 1)
        throw Failure(std::string("cannot leave out ") + name + ": the export table would lose its order");
    }
    // Only the last character is overwritten, so its page is made writable for that one store and
    // then gets its former protection back from `old`.
    DWORD old = 0;
    if (!VirtualProtect(name + n - 1, 1, PAGE_READWRITE, &old))
      throw Failure(std::string("cannot leave out ") + name + ": the export table cannot be written");
    name[n - 1] = 0;
    VirtualProtect(name + n - 1, 1, old, &old);
  }
}
#endif

}  // namespace

std::string MemoryLimitText(const Situation& s) {
  if (s.memoryLimitMiB > 0)
    return "its address space is limited to " + std::to_string(s.memoryLimitMiB) + " MiB by --memory-limit";
#if defined(_WIN32)
  return "a 32-bit process has at most 2 GiB of address space";
#else
  rlimit limit{};
  // The limit is in bytes, and the shift rounds down to whole MiB: 67108864 gives 64.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return "its address space is limited to " + std::to_string(limit.rlim_cur >> 20) + " MiB by ulimit -v";
  return "no limit is set on its address space, so the machine's memory ran out";
#endif
}

void ApplySituation(const Situation& s, simhost::SimHost& host) {
  if (s.refuseSaves) {
    // The hook captures nothing, so it does not depend on how long the Situation lives.
    host.failWhen = [](const simhost::TraceEntry& e) {
      return e.callback == NotavoCallback::NX_SaveEData || e.callback == NotavoCallback::NX_CreateEData;
    };
  }
  if (s.lyingSizes) {
    host.overreportBytes = kLyingSizeExtra;
    host.sizeQueryExtra = kLyingSizeExtra;
    host.sizeQueryGrowth = kLyingSizeGrowth;
  }
#if defined(_WIN32)
  // Thrown before HideExports, so the export table is still untouched when this option is refused.
  if (s.memoryLimitMiB > 0) throw UsageError("--memory-limit: the Windows build cannot limit its memory");
  HideExports(s.LeftOut());
#else
  if (s.memoryLimitMiB > 0) {
    rlimit limit{};
    // The cast comes before the shift because the largest value, 1 << 20 MiB, is 2^40 bytes and
    // would overflow an int. The hard limit is lowered too, so an unprivileged process cannot
    // raise it again; asking for more than the present hard limit makes setrlimit fail for such a
    // process.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(s.memoryLimitMiB) << 20;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      throw Failure("--memory-limit " + std::to_string(s.memoryLimitMiB) + ": " + std::strerror(errno));
  }
#endif
}

EREGION* SelectionFor(const Situation& s, EREGION* region) {
  if (s.nullSelection) return nullptr;
  // Clears the caller's own record in place, so its earlier selection is lost after this call.
  if (s.emptySelection) std::memset(region->bytes, 0, sizeof region->bytes);
  return region;
}
