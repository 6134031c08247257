#include "child_process.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#endif

#if defined(_WIN32)
namespace {

// One argument quoted as the C runtime splits a command line.
std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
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
    si.hStdInput = si.hStdOutput = si.hStdError = handles[0];
  }
  PROCESS_INFORMATION pi{};
  std::vector<char> cmd(line.begin(), line.end());
  cmd.push_back(0);
  // What this program wrote so far comes before what the child writes.
  std::fflush(stdout);
  std::fflush(stderr);
  // The child and what it starts in a job that ends with this program (its
  // handle closing kills them) and is ended with the child; where a job
  // cannot be had, the child alone, as before.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  BOOL ok = CreateProcessA(self, cmd.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi);
  for (HANDLE h : handles)
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) {
    r.detail = "CreateProcess failed with Windows error " + std::to_string(GetLastError());
    if (job) CloseHandle(job);
    return r;
  }
  if (job && !AssignProcessToJobObject(job, pi.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  auto endJob = [&] {
    if (!job) return;
    TerminateJobObject(job, 1);
    CloseHandle(job);
  };
  DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs));
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    endJob();
    r.kind = ChildOutcome::kTimedOut;
    return r;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  endJob();
  r.status = static_cast<int>(code);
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
// The module's output is not captured on Windows: it shares the console.
ChildOutcome RunSelfInheriting(const std::vector<std::string>& args, int timeoutMs, ModuleOutput*) {
  return Spawn(args, timeoutMs, true);
}

void TieToParent() {}
ModuleOutputRedirect::ModuleOutputRedirect() {}
ModuleOutputRedirect::~ModuleOutputRedirect() {}

PrivateFolder::PrivateFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[32];
    snprintf(name, sizeof name, "notavo-sim-%08x", static_cast<unsigned>(random()));
    std::filesystem::path candidate = base / name;
    if (CreateDirectoryA(candidate.string().c_str(), nullptr)) path_ = candidate.string();
  }
  if (path_.empty()) error_ = "no private temporary folder in " + base.string();
}

#else

namespace {

constexpr const char* kParentVariable = "NOTAVO_SIM_PARENT";

#if defined(__linux__)
// The signal a child is sent when its parent dies: one no module expects.
const int kParentGoneSignal = SIGRTMAX;

extern "C" void OnParentGone(int) { kill(0, SIGKILL); }
#endif

// One end of a pipe the child writes and this program reads.
struct Capture {
  int fd = -1;
  std::string* kept = nullptr;
  unsigned long long* bytes = nullptr;
  // Reads what there is; false at the end of the pipe.
  bool Read() {
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    *bytes += static_cast<unsigned long long>(n);
    size_t room = ModuleOutput::kKept - std::min(kept->size(), ModuleOutput::kKept);
    kept->append(chunk, std::min(room, static_cast<size_t>(n)));
    return true;
  }
};

// Waits up to `ms` for the captures to have something, and reads it; the
// captures that ended are closed.
void ReadCaptures(std::vector<Capture>& captures, int ms) {
  std::vector<pollfd> fds;
  for (const Capture& c : captures)
    if (c.fd >= 0) fds.push_back({c.fd, POLLIN, 0});
  if (fds.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  if (poll(fds.data(), fds.size(), ms) <= 0) return;
  for (Capture& c : captures) {
    if (c.fd < 0) continue;
    for (const pollfd& p : fds)
      if (p.fd == c.fd && (p.revents & (POLLIN | POLLHUP | POLLERR)) && !c.Read()) {
        close(c.fd);
        c.fd = -1;
      }
  }
}

// A pipe whose ends are above the standard streams and the module's
// descriptors, closed on exec; false when there is none.
bool HighPipe(int ends[2]) {
  int raw[2];
  if (pipe(raw) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
    close(raw[i]);
  }
  return ends[0] >= 0 && ends[1] >= 0;
}

// errorPath empty: the child keeps this program's standard streams.
ChildOutcome Spawn(const std::vector<std::string>& args, int timeoutMs, const std::string& errorPath,
                   ModuleOutput* printed) {
  ChildOutcome r;
  std::vector<std::string> all{"notavo-sim"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The environment, with the parent the child is tied to.
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, kParentVariable, std::strlen(kParentVariable)) != 0) environment.push_back(*e);
  environment.push_back(std::string(kParentVariable) + "=" + std::to_string(getpid()));
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errorPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  }
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  std::vector<Capture> captures;
  if (printed) {
    if (!HighPipe(outPipe) || !HighPipe(errPipe)) {
      for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
        if (fd >= 0) close(fd);
      posix_spawn_file_actions_destroy(&actions);
      r.detail = std::string("no pipe for the module's output: ") + std::strerror(errno);
      return r;
    }
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], kModuleOutFd);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], kModuleErrFd);
    captures = {{outPipe[0], &printed->out, &printed->outBytes}, {errPipe[0], &printed->err, &printed->errBytes}};
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = 0;
  int err = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (printed) {
    close(outPipe[1]);
    close(errPipe[1]);
  }
  auto closeCaptures = [&] {
    for (Capture& c : captures)
      if (c.fd >= 0) close(c.fd);
  };
  if (err != 0) {
    closeCaptures();
    r.detail = std::string("posix_spawn failed: ") + std::strerror(err);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  int pause = 1;
  bool timedOut = false;
  for (;;) {
    // Seen ended but not yet reaped, so that its group cannot be another's
    // when it is killed below.
    siginfo_t info{};
    int seen = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (seen == 0 && info.si_pid == pid) break;
    if (seen < 0 && errno != EINTR) {
      kill(-pid, SIGKILL);
      closeCaptures();
      r.detail = std::string("waitpid failed: ") + std::strerror(errno);
      return r;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      timedOut = true;
      break;
    }
    ReadCaptures(captures, pause);
    if (pause < 20) pause *= 2;
  }
  // What the child left running (a module's forked processes) ends with it.
  kill(-pid, SIGKILL);
  if (!timedOut)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  // The rest of what was printed; a process that left the group and keeps a
  // pipe open is not waited for long.
  auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::any_of(captures.begin(), captures.end(), [](const Capture& c) { return c.fd >= 0; }) &&
         std::chrono::steady_clock::now() < drained)
    ReadCaptures(captures, 20);
  closeCaptures();
  if (timedOut) {
    r.kind = ChildOutcome::kTimedOut;
    return r;
  }
  if (WIFSIGNALED(status)) {
    r.kind = ChildOutcome::kCrashed;
    r.status = WTERMSIG(status);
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
  return Spawn(args, timeoutMs, errorPath.empty() ? std::string("/dev/null") : errorPath, nullptr);
}
ChildOutcome RunSelfInheriting(const std::vector<std::string>& args, int timeoutMs, ModuleOutput* printed) {
  return Spawn(args, timeoutMs, std::string(), printed);
}

void TieToParent() {
  const char* parent = std::getenv(kParentVariable);
  if (!parent) return;
  long expected = std::strtol(parent, nullptr, 10);
  unsetenv(kParentVariable);
#if defined(__linux__)
  // The signal ends the child's whole group, the processes a module forked
  // too (they do not inherit the parent-death signal).
  struct sigaction sa {};
  sa.sa_handler = OnParentGone;
  sigemptyset(&sa.sa_mask);
  sigaction(kParentGoneSignal, &sa, nullptr);
  prctl(PR_SET_PDEATHSIG, kParentGoneSignal);
#endif
  // A parent that died before the line above is not waited for.
  if (getppid() != static_cast<pid_t>(expected)) _exit(1);
}

namespace {

// What a descriptor stands for, to tell whether a module closed it and
// another file took its number.
std::pair<unsigned long long, unsigned long long> Identity(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return {0, 0};
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

}  // namespace

ModuleOutputRedirect::ModuleOutputRedirect() {
  if (fcntl(kModuleOutFd, F_GETFD) < 0 || fcntl(kModuleErrFd, F_GETFD) < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  savedOut_ = fcntl(1, F_DUPFD_CLOEXEC, 10);
  savedErr_ = fcntl(2, F_DUPFD_CLOEXEC, 10);
  pipes_ = {Identity(kModuleOutFd), Identity(kModuleErrFd)};
  saved_ = {Identity(savedOut_), Identity(savedErr_)};
  dup2(kModuleOutFd, 1);
  dup2(kModuleErrFd, 2);
}

ModuleOutputRedirect::~ModuleOutputRedirect() {
  if (savedOut_ < 0 && savedErr_ < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // Only what is still the program's own comes back (a module may have
  // closed it, and its number be another file's now).
  int saved[2] = {savedOut_, savedErr_};
  for (int i = 0; i < 2; ++i) {
    if (saved[i] < 0 || Identity(saved[i]) != saved_[i]) continue;
    dup2(saved[i], i + 1);
    close(saved[i]);
  }
  // The pipes end with what the module printed, once its forked processes
  // are gone.
  if (Identity(kModuleOutFd) == pipes_[0]) close(kModuleOutFd);
  if (Identity(kModuleErrFd) == pipes_[1]) close(kModuleErrFd);
}

PrivateFolder::PrivateFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string name = (base / "notavo-sim-XXXXXX").string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data())) path_ = buffer.data();
  else error_ = std::string("no private temporary folder in ") + base.string() + ": " + std::strerror(errno);
}

#endif

PrivateFolder::~PrivateFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string PrivateFolder::File(const std::string& name) const {
  if (path_.empty()) throw std::runtime_error(error_);
  return (std::filesystem::path(path_) / name).string();
}

// --- in the child ---

namespace {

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

extern "C" void OnAbortSignal(int) {
  WriteRaw(g_crashFd, "abort\n");
  std::_Exit(3);
}

#if defined(_WIN32)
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
  raise(signal);
}
#endif

}  // namespace

void ReportCrashesTo(int fd) {
  g_crashFd = fd;
  std::signal(SIGABRT, OnAbortSignal);
#if defined(_WIN32)
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);
#else
  // Its own stack, so that a stack overflow is reported too.
  static std::vector<char> altStack(1 << 16);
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

namespace {

// The child file as opened: a module that closes descriptors it does not
// own and opens files of its own may be given its number, so each line is
// written only while the number still stands for that file, and the file
// is opened again (at its end) when it does not.
struct ChildFile {
  std::string path;
  int given = -1, now = -1;
#if !defined(_WIN32)
  dev_t device = 0;
  ino_t inode = 0;
  bool Intact() const {
    struct stat st {};
    return fstat(now, &st) == 0 && st.st_dev == device && st.st_ino == inode;
  }
#endif
} g_childFile;

#if !defined(_WIN32)
int HighDescriptor(int fd) {
  // Never one of the standard streams: a program started with its standard
  // output closed would otherwise print its report into this file.
  if (fd >= 0 && fd <= 2) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = high;
  }
  return fd;
}
#endif

// The descriptor to write `fd`'s lines to now.
int ChildFileNow(int fd) {
#if !defined(_WIN32)
  if (fd < 0 || fd != g_childFile.given || g_childFile.Intact()) return fd == g_childFile.given ? g_childFile.now : fd;
  int again = HighDescriptor(open(g_childFile.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (again >= 0 && (fstat(again, &st) != 0 || st.st_dev != g_childFile.device || st.st_ino != g_childFile.inode)) {
    close(again);
    again = -1;
  }
  g_childFile.now = again;
  if (g_crashFd == fd) g_crashFd = again;
  return again;
#else
  return fd;
#endif
}

}  // namespace

void WriteChildLine(int fd, const char* word, const char* name) {
  if (fd < 0) return;
  std::string line(word);
  line.append(" ").append(name).append("\n");
  WriteRaw(ChildFileNow(fd), line.c_str());
}

int OpenChildFile(const std::string& path) {
#if defined(_WIN32)
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd = HighDescriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0) {
    g_childFile.path = path;
    g_childFile.given = g_childFile.now = fd;
    g_childFile.device = st.st_dev;
    g_childFile.inode = st.st_ino;
  }
  return fd;
#endif
}

void CloseChildFile(int fd) {
  if (fd < 0) return;
  if (fd == g_childFile.given) {
    fd = ChildFileNow(fd);
    g_childFile = ChildFile();
    if (fd < 0) return;
  }
#if defined(_WIN32)
  _close(fd);
#else
  close(fd);
#endif
}
