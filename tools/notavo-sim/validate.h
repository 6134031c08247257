// `notavo-sim validate`: a conformance and misbehaviour suite for a plug-in
// module. The parent (validate.cpp) runs each case in a child process,
// `notavo-sim validate-case KIND PLUGIN ...` (validate_case.cpp, a hidden
// subcommand), and reads what the child wrote to its report file, one line
// at a time:
//
//   step NAME          the entry point about to be called
//   fail KIND TEXT     a fault of the module (KIND is one word: stack, text, ...)
//   warn KIND TEXT     something a developer should look at; not a failure
//   note TEXT          what the module answered or wrote
//   commands I J ...   the command indexes the module registered
//   skip TEXT          the case does not apply to this module
//   record TEXT        a record the command created, changed or deleted
//   error TEXT         the case itself could not run (a score that does not load)
//   crash SIGNAL       a crash signal arrived (natively; the child then ends by it)
//   abort              the module ended the process through abort()
//   done               the case ran to its end
//
// A report without "done" tells where the child crashed, hung or ended.
#ifndef NOTAVO_SIM_VALIDATE_H
#define NOTAVO_SIM_VALIDATE_H

#include <CLI/CLI.hpp>

#include <cstdint>

// `validate PLUGIN`.
void AddValidateCommand(CLI::App& app);
// `validate-case KIND PLUGIN`: one case, in the child process.
void AddValidateCaseCommand(CLI::App& app);

// The host version words a case is run under beside the one asked for: just
// below and at each threshold the host interface knows (record layouts at
// 0x0F000000, the show-full-names setting above 0x0FFFFFFF, part names above
// 0x10FFFFFF).
constexpr uint32_t kThresholdVersions[] = {0x0EFFFFFFu, 0x0F000000u, 0x0FFFFFFFu,
                                           0x10000000u, 0x10FFFFFFu, 0x11000000u};
// The host version of an old host, for the handshake and the enumeration.
constexpr uint32_t kOldHostVersion = 0x0F000200u;
// The version every callback that is not a record callback is passed, and the
// record versions a host of this interface knows.
constexpr uint32_t kRecordVersions[] = {0x0F000200u, 0x0F000000u, 0x0A000000u};

#endif  // NOTAVO_SIM_VALIDATE_H
