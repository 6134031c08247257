// Runs this program again as a child process with a time limit, so that a
// module that crashes or hangs in the child ends only the child.
#ifndef NOTAVO_SIM_CHILD_PROCESS_H
#define NOTAVO_SIM_CHILD_PROCESS_H

#include <string>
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
// The same with this program's own standard input, output and error, for a
// child that does the whole work of a subcommand.
ChildOutcome RunSelfInheriting(const std::vector<std::string>& args, int timeoutMs);

// In the child: a crash signal (natively) or an abort writes one line to the
// file descriptor `fd` ("crash SIGSEGV", "abort") and the child ends; a crash
// also ends it at once, with no dialog and no debugger. The handlers call
// write(2) and nothing else that is not safe in a signal handler.
void ReportCrashesTo(int fd);

// Writes "WORD NAME\n" to `fd` (for a parent reading where the child was);
// nothing when fd is negative.
void WriteChildLine(int fd, const char* word, const char* name);

// A file the child writes such lines to: opened for writing (created,
// emptied); -1 when it cannot be.
int OpenChildFile(const std::string& path);
void CloseChildFile(int fd);

#endif  // NOTAVO_SIM_CHILD_PROCESS_H
