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

#endif  // NOTAVO_SIM_CHILD_PROCESS_H
