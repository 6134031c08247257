/*
 * Runs this same program again as a child process and reports whether it exited, crashed or had to
 * be killed at the time limit. RunSelf has one body for Windows and one for other systems, chosen
 * when compiling; both start the child, wait up to the limit, and collect it before returning. If
 * the child cannot be started, only the detail is filled in.
 */
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

#if defined(_WIN32)
namespace {

// One argument quoted as the C runtime splits a command line.
std::string Quote(const std::string& arg) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  // Backslashes are held back, as their meaning depends on what follows. Before a quote they are
  // doubled and one is added to escape it, so one becomes three; before any other character they
  // stay as they are.
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') out.append(slashes * 2 + 1, '\\');
    else out.append(slashes, '\\');
    slashes = 0;
    out += c;
  }
  // Doubled at the end, or the last one would escape the closing quote.
  out.append(slashes * 2, '\\');
  return out + "\"";
}

std::string CrashName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "division by zero";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    default: {
      char text[32];
      snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
      return text;
    }
  }
}

}  // namespace

ChildOutcome RunSelf(const std::vector<std::string>& args, int timeoutMs, const std::string&) {
  ChildOutcome r;
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  // A length equal to the buffer size means the path was cut short.
  if (n == 0 || n >= sizeof self) {
    r.detail = "the program's own path is unknown";
    return r;
  }
  std::string line = Quote(self);
  for (const std::string& a : args) line += " " + Quote(a);
  // TRUE makes the null device's handle inheritable; the child can use it only with that and the
  // inherit flag given to CreateProcessA.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  std::vector<char> cmd(line.begin(), line.end());
  cmd.push_back(0);
  BOOL ok = CreateProcessA(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!ok) {
    r.detail = "CreateProcess failed with Windows error " + std::to_string(GetLastError());
    return r;
  }
  CloseHandle(pi.hThread);
  DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs));
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    // Termination is only requested above, so this waits until the process is really gone.
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    r.kind = ChildOutcome::kTimedOut;
    return r;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  r.status = static_cast<int>(code);
  // An unhandled exception becomes the exit code, and error codes of that kind start at
  // 0xC0000000; an access violation is 0xC0000005.
  if (code >= 0xC0000000u) {
    r.kind = ChildOutcome::kCrashed;
    r.detail = CrashName(code);
  } else {
    r.kind = ChildOutcome::kExited;
  }
  return r;
}

#else

ChildOutcome RunSelf(const std::vector<std::string>& args, int timeoutMs, const std::string& errorPath) {
  ChildOutcome r;
  std::vector<std::string> all{"notavo-sim"};
  all.insert(all.end(), args.begin(), args.end());
  // These point into the strings of the list above, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int err = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (err != 0) {
    r.detail = std::string("posix_spawn failed: ") + std::strerror(err);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  // The pause doubles from 1 to 32 ms, so a quick child is noticed at once and a slow one costs
  // little polling.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      r.detail = std::string("waitpid failed: ") + std::strerror(errno);
      return r;
    }
    // Checked after waitpid, so a child that has already ended keeps its result even past the
    // deadline.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child so that no zombie stays; a wait broken off by a signal is
      // repeated.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      r.kind = ChildOutcome::kTimedOut;
      return r;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  if (WIFSIGNALED(status)) {
    r.kind = ChildOutcome::kCrashed;
    r.status = WTERMSIG(status);
    // Gives the name without its prefix, such as SEGV, or null for a signal it does not know.
    const char* name = sigabbrev_np(r.status);
    r.detail = name ? std::string("SIG") + name : "signal " + std::to_string(r.status);
  } else {
    r.kind = ChildOutcome::kExited;
    r.status = WEXITSTATUS(status);
  }
  return r;
}

#endif
