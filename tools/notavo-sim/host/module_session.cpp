#include "module_session.h"

#include <cstdlib>
#include <exception>

#include "child_process.h"
#include "commands.h"
#include "le.h"

namespace {

int g_stepFile = -1;

// A module's text (an exception's message) as printable characters.
std::string Printable(const char* text) {
  std::string out;
  for (const char* p = text; p && *p && out.size() < 200; ++p)
    out += (static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x7F) ? *p : '?';
  return out;
}

// The most command indexes asked for; a host stops at the first refusal.
constexpr uint32_t kMaxCommands = 64;
// The host's registration record is larger than what the plug-in may write.
constexpr size_t kRecordBytes = 512;

}  // namespace

std::string CaughtText(const plat::sim::CaughtException& c) {
  std::string who = c.entryPoint == "NotavoExtensionInvoke" ? "the command" : "the module";
  return who + " threw " + Printable(c.type.c_str()) + (c.what.empty() ? "" : ": " + Printable(c.what.c_str())) +
         " in " + Printable(c.entryPoint.c_str()) + "; the shell caught it";
}

RegisteredText ReadField(const uint8_t* record, int offset) {
  RegisteredText f;
  for (int i = 0; i < registration::kTextField; ++i) {
    uint8_t c = le::Get8(record, offset + i);
    if (c == 0) {
      f.terminated = true;
      break;
    }
    f.text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return f;
}

ModuleSession::ModuleSession(simhost::SimHost& host, const std::string& path) : host_(host) {
  std::string error;
  module_ = PluginModule::Load(path, &error);
  if (!module_ && LooksLikeScoreFile(path))
    throw UsageError(error + " (it is a score file; PLUGIN is the module, and a score comes after it)");
  if (!module_) throw Failure(error);
}

ModuleSession::~ModuleSession() {
  if (terminated_) return;
  try {
    module_->Terminate(0);
  } catch (...) {
    // Ending after a failure: the failure is the news, not this.
  }
}

namespace {
// The simulated host ran out of memory inside a callback: the child notes
// which one and ends at once, since nothing it did after could be trusted,
// and the parent reports it as the host's failure.
void HostOutOfMemory(NotavoCallback callback) {
  try {
    WriteChildLine(g_stepFile, "host-memory", CallbackName(callback));
  } catch (...) {
    // Too little memory even for the line: the exit status still tells.
  }
  std::_Exit(kExitFailure);
}
}  // namespace

void ModuleSession::SetStepFile(int fd) {
  g_stepFile = fd;
  simhost::SimHost::onOutOfMemory = fd >= 0 ? &HostOutOfMemory : nullptr;
}

template <typename F>
uint32_t ModuleSession::Call(const char* entry, F f) {
  WriteChildLine(g_stepFile, "enter", entry);
  uint32_t answer = 0;
  try {
    answer = f();
  } catch (const std::exception& e) {
    WriteChildLine(g_stepFile, "leave", entry);
    throw Failure(std::string("the module let an exception leave ") + entry + ": " + Printable(e.what()));
  } catch (...) {
    WriteChildLine(g_stepFile, "leave", entry);
    throw Failure(std::string("the module let an exception leave ") + entry);
  }
  WriteChildLine(g_stepFile, "leave", entry);
  return answer;
}

EntryCall& ModuleSession::Enter(std::string call) {
  entries_.push_back(EntryCall{host_.trace.size(), std::move(call), {}});
  return entries_.back();
}

uint32_t ModuleSession::Handshake(uint32_t hostVersion) {
  Enter("NotavoExtensionVersion(" + VersionWordText(hostVersion) + ")");
  uint32_t answer = Call("NotavoExtensionVersion", [&] { return module_->Version(hostVersion); });
  entries_.back().answer = VersionWordText(answer);
  Enter("NotavoExtensionInit(0, flags)");
  initAnswer_ = Call("NotavoExtensionInit", [&] { return module_->Init(0, &initFlags_); });
  entries_.back().answer = std::to_string(initAnswer_);
  return answer;
}

const std::vector<RegisteredCommand>& ModuleSession::Enumerate() {
  commands_.clear();
  for (uint32_t index = 0; index < kMaxCommands; ++index) {
    std::vector<uint8_t> record(kRecordBytes, 0);
    Enter("NotavoExtensionEnumerate(0, " + std::to_string(index) + ", registration)");
    uint32_t filled = Call("NotavoExtensionEnumerate", [&] { return module_->Enumerate(0, index, record.data()); });
    entries_.back().answer = std::to_string(filled);
    if (!filled) break;
    RegisteredCommand c;
    c.index = index;
    c.name = ReadField(record.data(), registration::kName);
    c.description = ReadField(record.data(), registration::kDescription);
    c.menuPath = ReadField(record.data(), registration::kMenuPath);
    commands_.push_back(c);
  }
  return commands_;
}

uint32_t ModuleSession::Invoke(uint32_t command, EREGION* selection) {
  Enter("NotavoExtensionInvoke(0, " + std::to_string(command) + ", selection, 0)");
  uint32_t answer = Call("NotavoExtensionInvoke", [&] { return module_->Invoke(0, command, selection, 0); });
  entries_.back().answer = std::to_string(answer);
  return answer;
}

uint32_t ModuleSession::MenuStatus() {
  Enter("NotavoExtensionGetMenuStatus(0)");
  uint32_t answer = Call("NotavoExtensionGetMenuStatus", [&] { return module_->GetMenuStatus(0); });
  entries_.back().answer = std::to_string(answer);
  return answer;
}

void ModuleSession::Terminate() {
  if (terminated_) return;
  Enter("NotavoExtensionTerminate(0)");
  terminated_ = true;
  Call("NotavoExtensionTerminate", [&] {
    module_->Terminate(0);
    return 0u;
  });
}
