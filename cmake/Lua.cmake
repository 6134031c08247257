# Lua 5.4 for the scripting module, built from Debian's lua5.4 source package
# as a static C library, the same for the native and the 32-bit Windows build.
# scripts/install-deps.sh unpacks the package into build/_deps/lua5.4 (or
# where NTV_LUA_SOURCE_DIR in the environment says); nothing of Lua is kept
# in the repository.
#
# Lua is compiled as C: its errors are longjmp, and the module's C++ code
# lets no such jump cross a frame with destructors (scripting/ explains how).
enable_language(C)

# The first configure keeps the folder in the cache, so that a later one
# (ninja's own, after a source list changed) finds it without the variable.
set(ntv_lua_default "${PROJECT_SOURCE_DIR}/build/_deps/lua5.4")
if(DEFINED ENV{NTV_LUA_SOURCE_DIR})
  set(ntv_lua_default "$ENV{NTV_LUA_SOURCE_DIR}")
endif()
set(NTV_LUA_SOURCE_DIR "${ntv_lua_default}" CACHE PATH
    "The unpacked lua5.4 source package (scripts/install-deps.sh fetches it)")
if(NOT EXISTS "${NTV_LUA_SOURCE_DIR}/src/lua.h")
  message(FATAL_ERROR "The Lua sources are missing from ${NTV_LUA_SOURCE_DIR}: run scripts/install-deps.sh "
                      "(it fetches Debian's lua5.4 source package), or set NTV_LUA_SOURCE_DIR")
endif()

# The interpreter and its libraries; not the stand-alone programs (lua.c,
# luac.c). A module links only the libraries it opens.
set(ntv_lua_names lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate
    lstring ltable ltm lundump lvm lzio lauxlib lbaselib lcorolib ldblib liolib lmathlib loadlib loslib
    lstrlib ltablib lutf8lib linit)
list(TRANSFORM ntv_lua_names PREPEND "${NTV_LUA_SOURCE_DIR}/src/" OUTPUT_VARIABLE ntv_lua_sources)
list(TRANSFORM ntv_lua_sources APPEND ".c")
add_library(ntvlua STATIC ${ntv_lua_sources})
# Debian's luaconf.h takes the search path of C modules from a header its
# build writes; the module loads no C modules, so any triplet will do.
set(ntv_lua_config "${CMAKE_BINARY_DIR}/lua_config")
file(CONFIGURE OUTPUT "${ntv_lua_config}/lua5.4-deb-multiarch.h"
     CONTENT "#define DEB_HOST_MULTIARCH \"${CMAKE_LIBRARY_ARCHITECTURE}\"\n")
target_include_directories(ntvlua SYSTEM PUBLIC "${NTV_LUA_SOURCE_DIR}/src" "${ntv_lua_config}")
set_target_properties(ntvlua PROPERTIES C_STANDARD 99 C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
# Lua's own code, warnings and all, as Debian ships it.
target_compile_options(ntvlua PRIVATE -w)
if(NOT WIN32)
  target_compile_definitions(ntvlua PRIVATE LUA_USE_POSIX)
  target_link_libraries(ntvlua PUBLIC m)
endif()
