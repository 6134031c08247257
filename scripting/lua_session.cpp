/*
 * Runs Lua text inside limits on memory and instructions and hands back errors, results and
 * printed lines as C++ strings. The constructor builds the interpreter around an allocator that
 * keeps the memory count, opens a reduced set of libraries, and only then starts the instruction
 * hook. Lua's callbacks are static and find their session through the state's extra space or the
 * allocator's user data. Work that may raise a Lua error goes through a protected call, and the
 * public calls leave the Lua stack empty. If construction fails, L_ stays null and later calls
 * check for that.
 */
#include "lua_session.h"

#include <cstdlib>
#include <cstring>

#include "lua_binding.h"
#include "ncregion.h"

namespace ntvlua {
namespace {

// The hook runs every this many instructions.
constexpr int kHookEvery = 1000;
// Console results and print lines are cut here.
constexpr size_t kMaxPrintedLine = 4096;
constexpr size_t kMaxPrintedLines = 1000;

// The base library without what reads files or runs bytecode; load gets its
// own version that compiles text only.
constexpr const char* kWithheld[] = {"dofile", "loadfile"};

}  // namespace

// Lua copies the main thread's extra space into each new thread, so this also works when L is a
// coroutine.
Session& Session::Of(lua_State* L) { return **static_cast<Session**>(lua_getextraspace(L)); }

// Serves as malloc, realloc and free for Lua, and keeps used_ equal to the bytes Lua holds.
void* Session::Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* self = static_cast<Session*>(ud);
  // For a new block osize tells its kind, not a size.
  const size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    std::free(ptr);
    self->used_ -= old;
    return nullptr;
  }
  // Only growth is checked, as a difference, because used_ + nsize could wrap. With a limit of 64
  // MiB and 60 in use, growing a block from 1 to 4 MiB adds 3 and passes; growing it to 6 adds 5
  // and is refused. used_ never exceeds the limit, so the right side cannot wrap either.
  if (nsize > old && nsize - old > self->limits_.memory - self->used_) {
    self->memoryRefused_ = true;
    return nullptr;  // Lua raises its memory error
  }
  void* block = std::realloc(ptr, nsize);
  // On failure the old block still belongs to Lua, so used_ must stay as it was.
  if (!block) return nullptr;
  self->used_ = self->used_ - old + nsize;
  return block;
}

// The count moves in steps of kHookEvery, so a limit of 200,000,000 trips at 200,001,000. The
// counter is not reset here, so a script that catches the error with pcall meets it again at the
// next hook.
void Session::CountHook(lua_State* L, lua_Debug*) {
  Session& self = Of(L);
  self.instructions_ += kHookEvery;
  if (self.instructions_ > self.limits_.instructions)
    luaL_error(L, "the script ran past its limit of %I instructions (raise it with '-- instructions: N' in its header)",
               static_cast<lua_Integer>(self.limits_.instructions));
}

int Session::Print(lua_State* L) {
  const int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t length = 0;
  const char* line = lua_tolstring(L, -1, &length);
  Session& self = Of(L);
  if (self.printed_.size() < kMaxPrintedLines) {
    try {
      self.printed_.emplace_back(line, length < kMaxPrintedLine ? length : kMaxPrintedLine);
    } catch (...) {
      // A line that cannot be kept is dropped; the script goes on.
    }
  }
  return 0;
}

// load(text [, chunkname [, mode [, env]]]), always in text mode.
int Session::LoadText(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const char* name = luaL_optstring(L, 2, "=(load)");
  // An explicit nil counts as an environment; only a missing fourth argument keeps the globals.
  const int env = !lua_isnone(L, 4) ? 4 : 0;
  // A compile error is returned as a fail value plus the message, not raised.
  if (luaL_loadbufferx(L, text, length, name, "t") != LUA_OK) {
    luaL_pushfail(L);
    lua_insert(L, -2);
    return 2;
  }
  if (env) {
    lua_pushvalue(L, env);
    // The first upvalue of a loaded chunk is _ENV. lua_setupvalue pops the value only when it
    // succeeds, hence the pop on failure.
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return 1;
}

// Runs at the point of the error, before the stack unwinds, so the traceback can still see the
// failing calls. Level 1 leaves this handler out of it.
int Session::MessageHandler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  luaL_traceback(L, L, message, 1);
  return 1;
}

Session::Session(const Limits& limits) : limits_(limits) {
  L_ = lua_newstate(&Session::Allocate, this);
  if (!L_) return;
  *static_cast<Session**>(lua_getextraspace(L_)) = this;
  // Opening the libraries can run out of memory too: in protected mode.
  lua_pushcclosure(L_, [](lua_State* L) -> int {
    const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},         {LUA_STRLIBNAME, luaopen_string},
                                  {LUA_TABLIBNAME, luaopen_table},   {LUA_MATHLIBNAME, luaopen_math},
                                  {LUA_UTF8LIBNAME, luaopen_utf8}};
    for (const luaL_Reg& lib : libraries) {
      luaL_requiref(L, lib.name, lib.func, 1);
      lua_pop(L, 1);
    }
    for (const char* name : kWithheld) {
      lua_pushnil(L);
      lua_setglobal(L, name);
    }
    lua_pushcfunction(L, &Session::Print);
    lua_setglobal(L, "print");
    lua_pushcfunction(L, &Session::LoadText);
    lua_setglobal(L, "load");
    // string.dump makes bytecode, which nothing here loads.
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
    // The loaded-library table would hand the withheld functions back.
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    OpenFramework(L);
    return 0;
  }, 0);
  if (lua_pcall(L_, 0, 0, 0) != LUA_OK) {
    lua_close(L_);
    L_ = nullptr;
    return;
  }
  // Set last, so opening the libraries does not count against the script.
  lua_sethook(L_, &Session::CountHook, LUA_MASKCOUNT, kHookEvery);
}

Session::~Session() {
  // Closing calls Allocate for every block, so it must happen while the session's members still
  // exist.
  if (L_) lua_close(L_);
}

void Session::SetSelection(const EREGION& region) {
  if (!L_) return;
  lua_pushcclosure(L_, [](lua_State* L) -> int {
    auto* record = static_cast<const EREGION*>(lua_touserdata(L, 1));
    NCMusicRegion* region = nullptr;
    // A C++ exception must not travel through Lua's frames; on failure the global is left as it
    // was.
    try {
      region = new NCMusicRegion(record);
    } catch (...) {
      return 0;
    }
    PushObject(L, region, FindClass("NCMusicRegion"), true, 0);
    lua_setglobal(L, "selection");
    return 0;
  }, 0);
  // A bare pointer is enough, since the protected call ends before the caller's region can go
  // away.
  lua_pushlightuserdata(L_, const_cast<EREGION*>(&region));
  lua_pcall(L_, 1, 0, 0);
  lua_settop(L_, 0);
}

bool Session::Compiles(const std::string& text, const std::string& chunkName) {
  if (!L_) return false;
  const bool ok = luaL_loadbufferx(L_, text.data(), text.size(), chunkName.c_str(), "t") == LUA_OK;
  lua_settop(L_, 0);
  return ok;
}

bool Session::IsIncomplete(const std::string& text, const std::string& chunkName) {
  if (!L_) return false;
  const int status = luaL_loadbufferx(L_, text.data(), text.size(), chunkName.c_str(), "t");
  bool incomplete = false;
  if (status == LUA_ERRSYNTAX) {
    size_t length = 0;
    const char* message = lua_tolstring(L_, -1, &length);
    const char eof[] = "<eof>";
    // Lua ends a syntax error with this mark when the text stopped too early: "x =" gives
    // "unexpected symbol near <eof>".
    incomplete = message && length >= sizeof(eof) - 1 &&
                 std::strcmp(message + length - (sizeof(eof) - 1), eof) == 0;
  }
  lua_settop(L_, 0);
  return incomplete;
}

ChunkOutcome Session::Run(const std::string& text, const std::string& chunkName) {
  ChunkOutcome outcome;
  if (!L_) {
    outcome.error = "the script interpreter could not be started (not enough memory)";
    return outcome;
  }
  lua_settop(L_, 0);
  // The handler stays at index 1, which is why lua_pcall is given 1 and results start at index 2.
  lua_pushcfunction(L_, &Session::MessageHandler);
  memoryRefused_ = false;
  int status = luaL_loadbufferx(L_, text.data(), text.size(), chunkName.c_str(), "t");
  if (status == LUA_OK) status = lua_pcall(L_, 0, LUA_MULTRET, 1);
  if (status != LUA_OK) {
    const char* message = lua_tostring(L_, -1);
    // The flag covers a script that caught the refusal and then raised an error of its own, where
    // the status is no longer LUA_ERRMEM.
    if (status == LUA_ERRMEM || memoryRefused_)
      outcome.error = std::string(message ? message : "not enough memory") +
                      " (the script ran past its memory limit of " + std::to_string(limits_.memory >> 20) +
                      " MiB; raise it with '-- memory: N' in its header)";
    else
      outcome.error = message ? message : "an error without a message";
    // The message is Lua's memory, so it is copied into the outcome before the stack is cleared.
    lua_settop(L_, 0);
    return outcome;
  }
  const int top = lua_gettop(L_);
  for (int i = 2; i <= top; ++i) {
    // luaL_tolstring can call __tostring, so it runs protected too.
    lua_pushcclosure(L_, [](lua_State* L) -> int {
      if (lua_toboolean(L, 2) && lua_type(L, 1) == LUA_TSTRING) {
        lua_getglobal(L, LUA_STRLIBNAME);
        lua_getfield(L, -1, "format");
        lua_pushliteral(L, "%q");
        lua_pushvalue(L, 1);
        lua_call(L, 2, 1);
        return 1;
      }
      luaL_tolstring(L, 1, nullptr);
      return 1;
    }, 0);
    lua_pushvalue(L_, i);
    lua_pushboolean(L_, quoteStrings_);
    if (lua_pcall(L_, 2, 1, 0) == LUA_OK) {
      size_t length = 0;
      const char* value = lua_tolstring(L_, -1, &length);
      // The cut comes after quoting, so a long quoted string can lose its closing quote.
      outcome.results.emplace_back(value ? value : "", value ? std::min(length, kMaxPrintedLine) : 0);
    } else {
      outcome.results.emplace_back("(a value that cannot be shown)");
    }
    lua_pop(L_, 1);
  }
  lua_settop(L_, 0);
  outcome.ok = true;
  return outcome;
}

// Decodes one sequence at a time; a break leaves i at the lead byte of the bad sequence, which
// becomes the offset. Bytes C3 A9 give 3, then 3 << 6 | 0x29 = 0xE9, which is accepted. Empty
// input is valid.
bool IsUtf8(const std::string& bytes, size_t* offset) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      break;
    }
    // The last byte of the sequence, at i + extra, must lie inside the text; a lone C3 at the end
    // stops here.
    if (i + extra >= n) break;
    bool good = true;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) good = false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // C0 AF decodes to 0x2F, below the least value 0x80 for two bytes, so it is rejected as
    // overlong.
    if (!good || cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) break;
    i += extra + 1;
  }
  if (i == n) return true;
  if (offset) *offset = i;
  return false;
}

}  // namespace ntvlua
