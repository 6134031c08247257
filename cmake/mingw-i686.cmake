# Cross build of the 32-bit Windows module and its tests with Debian's
# mingw-w64 i686 toolchain. Programs built here run under Wine.
#
# The Windows SDK installs this file beside its package configuration
# (lib/cmake/NotavoPDK/): used from there, it also makes find_package find
# that SDK, wherever it was moved.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/NotavoPDKConfig.cmake)
  get_filename_component(_ntv_sdk_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH ${_ntv_sdk_prefix})
  unset(_ntv_sdk_prefix)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
