# Libraries from Debian's packages for tools and tests (never for the module).
#
# nlohmann-json and CLI11 are header-only. The cross build must not search
# the build machine's /usr/include as a whole, so it sees just these two
# through a folder of links.
set(NTV_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party_include)
file(MAKE_DIRECTORY ${NTV_THIRD_PARTY_INCLUDE})
foreach(dir nlohmann CLI)
  if(NOT EXISTS ${NTV_THIRD_PARTY_INCLUDE}/${dir})
    if(NOT EXISTS /usr/include/${dir})
      message(FATAL_ERROR "/usr/include/${dir} is missing: install nlohmann-json3-dev and libcli11-dev")
    endif()
    file(CREATE_LINK /usr/include/${dir} ${NTV_THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(ntv_json INTERFACE)
target_include_directories(ntv_json SYSTEM INTERFACE ${NTV_THIRD_PARTY_INCLUDE})
add_library(ntv_cli11 INTERFACE)
target_include_directories(ntv_cli11 SYSTEM INTERFACE ${NTV_THIRD_PARTY_INCLUDE})

# GoogleTest: the installed library natively, built from Debian's sources for
# the cross build.
if(NTV_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)  # the matchers (HasSubstr, ElementsAre)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
