// Runs this program again as a child process with a time limit, so that a
// module that crashes or hangs in the child ends only the child. Natively the
// child leads a process group of its own, which is killed whole on a
// timeout, when the child ends (a module's forked processes end with it) and
// when this program dies (Linux: the child's parent-death signal).
#ifndef NOTAVO_SIM_CHILD_PROCESS_H
#define NOTAVO_SIM_CHILD_PROCESS_H

#include <array>
#include <string>
#include <utility>
#include <vector>

struct ChildOutcome {
  enum Kind { kExited, kCrashed, kTimedOut, kNotStarted } kind = kNotStarted;
  int status = 0;       // exit status; the signal (natively) or exception code (Windows) of a crash
  std::string detail;   // a crash in words ("SIGSEGV", "access violation"); why it did not start
};

// Runs this program with `args` (without the program name), its standard
// input and output on the null device and its standard error in the file
// `errorPath` (natively; the null device on Windows), and waits at most
// `timeoutMs`; a child still running then is killed.
ChildOutcome RunSelf(const std::vector<std::string>& args, int timeoutMs, const std::string& errorPath);
// What a module printed: the first bytes of its standard output and error,
// and how many it printed in all.
struct ModuleOutput {
  static constexpr size_t kKept = 64 * 1024;
  std::string out, err;
  unsigned long long outBytes = 0, errBytes = 0;
};

// The same with this program's own standard input, output and error, for a
// child that does the whole work of a subcommand. Natively the child's file
// descriptors kModuleOutFd and kModuleErrFd are pipes read into `printed`,
// for the child to give the module as its standard output and error.
ChildOutcome RunSelfInheriting(const std::vector<std::string>& args, int timeoutMs, ModuleOutput* printed = nullptr);
constexpr int kModuleOutFd = 3, kModuleErrFd = 4;

// In a child started by RunSelf or RunSelfInheriting: ends the process and
// its group when its parent dies (Linux). Called first thing in main.
void TieToParent();

// In the child: while one lives, the process's standard output and error
// are the pipes of kModuleOutFd and kModuleErrFd (when they are open), for
// what a module prints; the program's own streams come back after it.
class ModuleOutputRedirect {
 public:
  ModuleOutputRedirect();
  ~ModuleOutputRedirect();
  ModuleOutputRedirect(const ModuleOutputRedirect&) = delete;
  ModuleOutputRedirect& operator=(const ModuleOutputRedirect&) = delete;

 private:
  int savedOut_ = -1, savedErr_ = -1;
  std::array<std::pair<unsigned long long, unsigned long long>, 2> pipes_{}, saved_{};
};

// A folder only this user can enter (mkdtemp in the temporary folder), for
// the files a parent and its child exchange; removed with all it holds.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  // The path of a file in it; throws std::runtime_error when the folder
  // could not be made.
  std::string File(const std::string& name) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_, error_;
};

// In the child: a crash signal (natively) or an abort writes one line to the
// file descriptor `fd` ("crash SIGSEGV", "abort") and the child ends; a crash
// also ends it at once, with no dialog and no debugger. The handlers call
// write(2) and nothing else that is not safe in a signal handler.
void ReportCrashesTo(int fd);

// Writes "WORD NAME\n" to `fd` (for a parent reading where the child was);
// nothing when fd is negative.
void WriteChildLine(int fd, const char* word, const char* name);

// A file the child writes such lines to: opened for writing (created,
// emptied; a symlink is not followed); -1 when it cannot be.
int OpenChildFile(const std::string& path);
void CloseChildFile(int fd);

#endif  // NOTAVO_SIM_CHILD_PROCESS_H
