// One run of a benchmark's work for callgrind, for the benchmarks whose
// instructions bench/instruction_count.sh counts: the options
// --instructions=KIND --measures=N, and MeasuredRun, the one function whose
// instructions are counted (--toggle-collect=*MeasuredRun*).
#ifndef NOTAVO_BENCH_INSTRUCTION_RUN_H
#define NOTAVO_BENCH_INSTRUCTION_RUN_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

__attribute__((noinline)) inline void MeasuredRun(const std::function<void()>& run) { run(); }

struct InstructionOptions {
  std::string kind;         // empty: no --instructions
  int measures = 0;
  std::vector<char*> rest;  // the other arguments, argv[0] first
};

inline InstructionOptions TakeInstructionOptions(int argc, char** argv) {
  InstructionOptions o;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--instructions=", 15) == 0)
      o.kind = argv[i] + 15;
    else if (std::strncmp(argv[i], "--measures=", 11) == 0)
      o.measures = std::atoi(argv[i] + 11);
    else
      o.rest.push_back(argv[i]);
  }
  return o;
}

// With --instructions: run(kind, measures)'s exit status, or 2 when
// --measures is not from 1 to 32767; nothing without it.
template <class Run>
std::optional<int> InstructionRunIfAsked(const char* program, const InstructionOptions& o, Run run) {
  if (o.kind.empty()) return std::nullopt;
  if (o.measures < 1 || o.measures > 32767) {
    std::fprintf(stderr, "%s: --instructions needs --measures=N, N from 1 to 32767\n", program);
    return 2;
  }
  return run(o.kind, o.measures);
}

}  // namespace bench

#endif  // NOTAVO_BENCH_INSTRUCTION_RUN_H
