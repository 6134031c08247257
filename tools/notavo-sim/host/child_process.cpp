/*
 * Starts this same executable as a child, waits for it up to a deadline and sorts its end into
 * exited, crashed, timed out or not started. A Windows Spawn and a POSIX Spawn do the parent's
 * half behind the same two functions, which differ in the streams the child gets. The rest runs in
 * the child: a descriptor from OpenChildFile can go to ReportCrashesTo, which keeps it in
 * g_crashFd for the handlers, and to WriteChildLine. That descriptor has to stay open as long as a
 * handler may still write to it.
 */
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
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
  // An empty argument is quoted too; bare, it would vanish from the command line and shift the
  // ones after it.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special to the C runtime just before a quote, so there they are doubled and
    // one more escapes the quote: one backslash and a quote become three backslashes and a quote.
    // Before other characters they are copied unchanged.
    if (c == '"') out.append(slashes * 2 + 1, '\\');
    else out.append(slashes, '\\');
    slashes = 0;
    out += c;
  }
  // Trailing backslashes meet the closing quote, so they are doubled; otherwise the last one would
  // escape that quote and the next argument would run into this one.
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


// A handle of this process that a child can inherit (a duplicate), or the
// null device when there is none.
HANDLE Inheritable(DWORD which) {
  // The caller owns the handle returned and closes it after the spawn. As it is a duplicate,
  // closing it leaves this program's own stream open.
  HANDLE own = GetStdHandle(which);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (own && own != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return copy;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                     nullptr);
}

ChildOutcome Spawn(const std::vector<std::string>& args, int timeoutMs, bool inherit) {
  ChildOutcome r;
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  // A path too long for the buffer is cut and answered with the buffer size, so that result counts
  // as a failure as well.
  if (n == 0 || n >= sizeof self) {
    r.detail = "the program's own path is unknown";
    return r;
  }
  std::string line = Quote(self);
  for (const std::string& a : args) line += " " + Quote(a);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  std::vector<HANDLE> handles;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  if (inherit) {
    handles = {Inheritable(STD_INPUT_HANDLE), Inheritable(STD_OUTPUT_HANDLE), Inheritable(STD_ERROR_HANDLE)};
    si.hStdInput = handles[0];
    si.hStdOutput = handles[1];
    si.hStdError = handles[2];
  } else {
    handles = {CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr)};
    // One handle serves all three streams and is listed once in `handles`, so the loop below
    // closes it once.
    si.hStdInput = si.hStdOutput = si.hStdError = handles[0];
  }
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes the command line as a non-const pointer, so it gets a writable copy with
  // its own terminating zero.
  std::vector<char> cmd(line.begin(), line.end());
  cmd.push_back(0);
  // What this program wrote so far comes before what the child writes.
  std::fflush(stdout);
  std::fflush(stderr);
  BOOL ok = CreateProcessA(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The child holds its own inherited handles by now, so this program's copies are closed whether
  // or not the start succeeded.
  for (HANDLE h : handles)
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) {
    r.detail = "CreateProcess failed with Windows error " + std::to_string(GetLastError());
    return r;
  }
  CloseHandle(pi.hThread);
  DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs));
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    // TerminateProcess only requests the end; this second wait makes sure the child is gone before
    // the caller goes on.
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    r.kind = ChildOutcome::kTimedOut;
    return r;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  r.status = static_cast<int>(code);
  // An unhandled exception leaves its code as the exit code: 0xC0000005 is reported as a crash,
  // "access violation", while 3 is an ordinary exit. A child that itself exits with such a high
  // value also counts as crashed.
  if (code >= 0xC0000000u) {
    r.kind = ChildOutcome::kCrashed;
    r.detail = CrashName(code);
  } else {
    r.kind = ChildOutcome::kExited;
  }
  return r;
}

}  // namespace

ChildOutcome RunSelf(const std::vector<std::string>& args, int timeoutMs, const std::string&) {
  return Spawn(args, timeoutMs, false);
}
ChildOutcome RunSelfInheriting(const std::vector<std::string>& args, int timeoutMs) {
  return Spawn(args, timeoutMs, true);
}

#else

namespace {

// errorPath empty: the child keeps this program's standard streams.
ChildOutcome Spawn(const std::vector<std::string>& args, int timeoutMs, const std::string& errorPath) {
  ChildOutcome r;
  std::vector<std::string> all{"notavo-sim"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so `all` must not change from here until the spawn is
  // done.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errorPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = 0;
  // /proc/self/exe names the running executable whatever argv[0] says or the current directory is.
  // The error comes back as the result, not in errno.
  int err = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    r.detail = std::string("posix_spawn failed: ") + std::strerror(err);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  // The pause between polls doubles while it is below 20 ms: 1, 2, 4, 8, 16, then 32 ms from there
  // on. Short children are noticed quickly and long ones cost little polling.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      r.detail = std::string("waitpid failed: ") + std::strerror(errno);
      return r;
    }
    // Checked after waitpid, so a child that has already ended is reported by how it ended, even
    // when the deadline has passed.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // The killed child is still collected, or it would remain as a zombie; an interrupted wait
      // is repeated.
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
    // The abbreviation comes without its prefix ("SEGV") and is null for a signal without a name,
    // which is then given by number.
    const char* name = sigabbrev_np(r.status);
    r.detail = name ? std::string("SIG") + name : "signal " + std::to_string(r.status);
  } else {
    r.kind = ChildOutcome::kExited;
    r.status = WEXITSTATUS(status);
  }
  return r;
}

}  // namespace

ChildOutcome RunSelf(const std::vector<std::string>& args, int timeoutMs, const std::string& errorPath) {
  // To Spawn an empty path means inherited streams, so an empty path from the caller is turned
  // into the null device here.
  return Spawn(args, timeoutMs, errorPath.empty() ? std::string("/dev/null") : errorPath);
}
ChildOutcome RunSelfInheriting(const std::vector<std::string>& args, int timeoutMs) {
  return Spawn(args, timeoutMs, std::string());
}

#endif

// --- in the child ---

namespace {

// Shared with the signal handlers, which have no other way to learn the descriptor. While it is
// -1, WriteRaw drops the text.
int g_crashFd = -1;

size_t Length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

void WriteRaw(int fd, const char* text) {
  if (fd < 0) return;
  size_t n = Length(text);
#if defined(_WIN32)
  (void)!_write(fd, text, static_cast<unsigned>(n));
#else
  (void)!write(fd, text, n);
#endif
}

// _Exit skips exit handlers and static destructors, which might not survive the state that led to
// the abort. The parent sees an ordinary exit with status 3, so the "abort" line is what marks it
// as an abort.
extern "C" void OnAbortSignal(int) {
  WriteRaw(g_crashFd, "abort\n");
  std::_Exit(3);
}

#if defined(_WIN32)
// Writes no line: this answer lets the process end with the exception code as its exit code, from
// which the parent's Spawn names the crash.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }
#else
// The report says which signal came, then the signal takes its course (a
// sanitizer's own handler would end the child with a plain exit status).
extern "C" void OnCrashSignal(int signal) {
  const char* line = "crash a signal\n";
  switch (signal) {
    case SIGSEGV: line = "crash SIGSEGV\n"; break;
    case SIGBUS: line = "crash SIGBUS\n"; break;
    case SIGILL: line = "crash SIGILL\n"; break;
    case SIGFPE: line = "crash SIGFPE\n"; break;
    default: break;
  }
  WriteRaw(g_crashFd, line);
  ::signal(signal, SIG_DFL);
  // With the default action restored and SA_NODEFER leaving the signal unblocked, this ends the
  // child by the same signal, and the parent finds it through WIFSIGNALED.
  raise(signal);
}
#endif

}  // namespace

void ReportCrashesTo(int fd) {
  // Set before the handlers are installed, so that a crash right afterwards already finds its
  // descriptor.
  g_crashFd = fd;
  std::signal(SIGABRT, OnAbortSignal);
#if defined(_WIN32)
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);
#else
  // Its own stack, so that a stack overflow is reported too.
  static std::vector<char> altStack(1 << 16);
  // The stack is static because the kernel keeps using it after this function returns. It applies
  // to the calling thread; SA_ONSTACK below makes the handler run on it.
  stack_t ss{};
  ss.ss_sp = altStack.data();
  ss.ss_size = altStack.size();
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnCrashSignal;
  sa.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
#endif
}

// Builds the whole line first and hands it over in one write. It allocates, so it must not be
// called from a signal handler.
void WriteChildLine(int fd, const char* word, const char* name) {
  if (fd < 0) return;
  std::string line(word);
  line.append(" ").append(name).append("\n");
  WriteRaw(fd, line.c_str());
}

int OpenChildFile(const std::string& path) {
#if defined(_WIN32)
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Never one of the standard streams: a program started with its standard
  // output closed would otherwise print its report into this file.
  if (fd >= 0 && fd <= 2) {
    // Takes the lowest free descriptor from 3 up, then drops the low one: a file opened as 1 may
    // move to 3. If duplicating fails, the result is -1, as for a failed open.
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = high;
  }
  return fd;
#endif
}

void CloseChildFile(int fd) {
  if (fd < 0) return;
#if defined(_WIN32)
  _close(fd);
#else
  close(fd);
#endif
}
