// One Lua interpreter for one script run (or one console): the bounded
// allocator, the instruction limit, the sandboxed libraries, the framework's
// classes, and print lines collected instead of written.
#ifndef NOTAVO_SCRIPTING_LUA_SESSION_H
#define NOTAVO_SCRIPTING_LUA_SESSION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lua.hpp"
#include "notavo_abi.h"

namespace ntvlua {

// What a script may use. The header of a script may raise both, up to the
// maxima.
struct Limits {
  static constexpr uint64_t kDefaultInstructions = 200'000'000;
  static constexpr uint64_t kMaxInstructions = 4'000'000'000;
  static constexpr size_t kDefaultMemory = size_t{64} << 20;
  static constexpr size_t kMaxMemory = size_t{512} << 20;
  uint64_t instructions = kDefaultInstructions;
  size_t memory = kDefaultMemory;
};

// The outcome of running a chunk: its error (file:line: message, and a
// traceback for runtime errors) or its results, printed as Lua values.
struct ChunkOutcome {
  bool ok = false;
  std::string error;
  std::vector<std::string> results;
};

class Session {
 public:
  explicit Session(const Limits& limits);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // False when the interpreter could not be made (no memory): every run fails.
  bool ok() const { return L_ != nullptr; }
  // Makes `selection` the global of that name (an NCMusicRegion).
  void SetSelection(const EREGION& region);
  // Compiles the text (never bytecode) under the chunk name ("@Scripts/a.lua"
  // names the file in messages) and runs it in protected mode. The
  // instruction count goes on across runs of one session.
  ChunkOutcome Run(const std::string& text, const std::string& chunkName);
  // Whether the text compiles (a console tries "return TEXT" first).
  bool Compiles(const std::string& text, const std::string& chunkName);
  // Results as a console shows them: strings quoted, as Lua writes them.
  void QuoteStringResults(bool on) { quoteStrings_ = on; }
  // Starts the instruction count again (a console's limit is per input).
  void ResetInstructions() { instructions_ = 0; }
  // Whether the text is an incomplete chunk (a console reads more lines).
  bool IsIncomplete(const std::string& text, const std::string& chunkName);

  const std::vector<std::string>& Printed() const { return printed_; }
  std::vector<std::string>& Printed() { return printed_; }
  uint64_t InstructionsUsed() const { return instructions_; }
  size_t MemoryUsed() const { return used_; }
  lua_State* State() { return L_; }

  // The session that owns an interpreter.
  static Session& Of(lua_State* L);
  // The buffer the binding keeps result and error texts in.
  std::string& Text() { return text_; }

 private:
  static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize);
  static void CountHook(lua_State* L, lua_Debug* ar);
  static int Print(lua_State* L);
  static int LoadText(lua_State* L);
  static int MessageHandler(lua_State* L);

  Limits limits_;
  size_t used_ = 0;
  bool memoryRefused_ = false;
  uint64_t instructions_ = 0;
  bool quoteStrings_ = false;
  std::vector<std::string> printed_;
  std::string text_;
  lua_State* L_ = nullptr;
};

// Whether the bytes are UTF-8 text; else the offset of the first byte that
// is not, in *offset.
bool IsUtf8(const std::string& bytes, size_t* offset);

}  // namespace ntvlua

#endif  // NOTAVO_SCRIPTING_LUA_SESSION_H
