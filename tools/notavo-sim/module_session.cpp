/*
 * Drives a loaded module through its entry points and keeps what it answered. Each entry point
 * call, except a Terminate left to the destructor, is first noted by Enter with the current length
 * of the host's trace, and its answer is filled in afterwards. Handshake comes first, as it sets
 * the init results; Terminate comes last and takes effect once.
 */
#include "module_session.h"

#include "commands.h"
#include "le.h"

namespace {

// The most command indexes asked for; a host stops at the first refusal.
constexpr uint32_t kMaxCommands = 64;
// The host's registration record is larger than what the plug-in may write.
constexpr size_t kRecordBytes = 512;

}  // namespace

RegisteredText ReadField(const uint8_t* record, int offset) {
  RegisteredText f;
  for (int i = 0; i < registration::kTextField; ++i) {
    uint8_t c = le::Get8(record, offset + i);
    if (c == 0) {
      f.terminated = true;
      break;
    }
    // One character goes in for each byte, so the text's size is the number of bytes used; RunMenu
    // relies on that to spot a full field.
    f.text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return f;
}

ModuleSession::ModuleSession(simhost::SimHost& host, const std::string& path) : host_(host) {
  std::string error;
  module_ = PluginModule::Load(path, &error);
  if (!module_) throw Failure(error);
}

// Does not run when the constructor throws, so module_ is set here.
ModuleSession::~ModuleSession() {
  if (!terminated_) module_->Terminate(0);
}

// The returned reference, like entries_.back(), holds only until the next Enter, which may move
// the vector's storage.
EntryCall& ModuleSession::Enter(std::string call) {
  entries_.push_back(EntryCall{host_.trace.size(), std::move(call), {}});
  return entries_.back();
}

uint32_t ModuleSession::Handshake(uint32_t hostVersion) {
  Enter("NotavoExtensionVersion(" + VersionWordText(hostVersion) + ")");
  uint32_t answer = module_->Version(hostVersion);
  entries_.back().answer = VersionWordText(answer);
  Enter("NotavoExtensionInit(0, flags)");
  initAnswer_ = module_->Init(0, &initFlags_);
  entries_.back().answer = std::to_string(initAnswer_);
  return answer;
}

const std::vector<RegisteredCommand>& ModuleSession::Enumerate() {
  commands_.clear();
  for (uint32_t index = 0; index < kMaxCommands; ++index) {
    // A fresh zeroed record for each index, so that no text of the previous command shows through
    // in a field the module leaves alone.
    std::vector<uint8_t> record(kRecordBytes, 0);
    Enter("NotavoExtensionEnumerate(0, " + std::to_string(index) + ", registration)");
    uint32_t filled = module_->Enumerate(0, index, record.data());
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
  uint32_t answer = module_->Invoke(0, command, selection, 0);
  entries_.back().answer = std::to_string(answer);
  return answer;
}

uint32_t ModuleSession::MenuStatus() {
  Enter("NotavoExtensionGetMenuStatus(0)");
  uint32_t answer = module_->GetMenuStatus(0);
  entries_.back().answer = std::to_string(answer);
  return answer;
}

void ModuleSession::Terminate() {
  if (terminated_) return;
  Enter("NotavoExtensionTerminate(0)");
  module_->Terminate(0);
  terminated_ = true;
}
