/*
 * Calls the entry points of a loaded module through one template, Call, which announces the name,
 * makes the call and turns trouble into a fault report. Each public method hands Call the same
 * call twice: as a lambda for a direct call, and as an address with 32-bit words for the counted
 * call of 32-bit Windows builds. The two forms must list the same arguments in the same order. A
 * false result means that an exception left the module and *answer was not written.
 */
#include "entry_calls.h"

#include <exception>
#include <vector>

#if defined(_WIN32) && defined(__i386__)
// ntv_counted_call(fn, args, count, removed): pushes args[count-1] ... args[0],
// calls fn, and answers its result in EAX; *removed becomes the number of
// bytes of arguments the callee took off the stack. ESP is restored from the
// frame whatever the callee did, so a callee of the wrong convention cannot
// unbalance this program.
extern "C" uint32_t ntv_counted_call(const void* fn, const uint32_t* args, uint32_t count, uint32_t* removed);
// Four registers are saved, so ESP is EBP - 12 before the arguments go on. After the call, ESP
// minus the address of the last pushed argument is the number of bytes removed: with three
// arguments a standard callee gives 12, one that leaves the cleaning to its caller gives 0. EAX is
// left alone after the call because it carries the result.
asm(R"(
    .text
    .globl _ntv_counted_call
_ntv_counted_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  movl 8(%ebp), %eax
    call *%eax
    movl %esp, %ecx
    leal -12(%ebp), %esp
    movl 16(%ebp), %edx
    shll $2, %edx
    leal -12(%ebp), %esi
    subl %edx, %esi
    subl %esi, %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");
#define NTV_COUNTED_CALLS 1
#endif

bool EntryCalls::ChecksStack() {
#if defined(NTV_COUNTED_CALLS)
  return true;
#else
  return false;
#endif
}

namespace {
// A pointer argument as the 32-bit stack slot it takes (only read where
// pointers are 32 bits wide).
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

template <typename Direct>
bool EntryCalls::Call(const char* name, uint32_t* answer, Direct direct, const void* fn,
                      std::initializer_list<uint32_t> args) {
  // Comes before the call, so that the name is already known if the call never returns.
  step_(name);
  uint32_t result = 0;
  try {
#if defined(NTV_COUNTED_CALLS)
    (void)direct;
    std::vector<uint32_t> a(args);
    uint32_t removed = 0;
    result = ntv_counted_call(fn, a.data(), static_cast<uint32_t>(a.size()), &removed);
    uint32_t expected = static_cast<uint32_t>(4 * a.size());
    // A wrong count is reported but does not fail the call: the stack is already restored, so the
    // answer is still stored and the result is true.
    if (removed != expected)
      fault_("stack", std::string(name) + " removed " + std::to_string(static_cast<int32_t>(removed)) +
                          " bytes of arguments from the stack instead of " + std::to_string(expected) +
                          " (not the standard calling convention)");
#else
    (void)fn;
    (void)args;
    result = direct();
#endif
  } catch (const std::exception& e) {
    fault_("exception", std::string("an exception left ") + name + ": " + e.what());
    return false;
  } catch (...) {
    fault_("exception", std::string("an exception left ") + name);
    return false;
  }
  if (answer) *answer = result;
  return true;
}

bool EntryCalls::Version(uint32_t hostVersion, uint32_t* answer) {
  return Call("NotavoExtensionVersion", answer, [&] { return m_.Version(hostVersion); },
              reinterpret_cast<const void*>(m_.Version), {hostVersion});
}

bool EntryCalls::Init(uint32_t* flags, uint32_t* answer) {
  return Call("NotavoExtensionInit", answer, [&] { return m_.Init(0, flags); },
              reinterpret_cast<const void*>(m_.Init), {0, Word(flags)});
}

bool EntryCalls::Enumerate(uint32_t index, void* record, uint32_t* answer) {
  return Call("NotavoExtensionEnumerate", answer, [&] { return m_.Enumerate(0, index, record); },
              reinterpret_cast<const void*>(m_.Enumerate), {0, index, Word(record)});
}

bool EntryCalls::Invoke(uint32_t index, EREGION* selection, uint32_t* answer) {
  return Call("NotavoExtensionInvoke", answer, [&] { return m_.Invoke(0, index, selection, 0); },
              reinterpret_cast<const void*>(m_.Invoke), {0, index, Word(selection), 0});
}

bool EntryCalls::Terminate() {
  // The entry point's result is not used: the lambda supplies a 0 to fit Call, and the null answer
  // pointer means nothing is stored.
  return Call("NotavoExtensionTerminate", nullptr,
              [&] {
                m_.Terminate(0);
                return 0u;
              },
              reinterpret_cast<const void*>(m_.Terminate), {0});
}

bool EntryCalls::GetMenuStatus(uint32_t* answer) {
  return Call("NotavoExtensionGetMenuStatus", answer, [&] { return m_.GetMenuStatus(0); },
              reinterpret_cast<const void*>(m_.GetMenuStatus), {0});
}
