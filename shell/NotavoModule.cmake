# notavo_add_module(<name> [SOURCES <file>...] [LIBRARIES <target>...])
#
# A Notavo plug-in module: the module shell (the six entry points,
# NotavoPDK::shell), the module's sources and libraries, and the framework.
# The module defines its command table, ntvshell::ModuleCommands(), once.
#
#   natively                  <name>.so, exporting the six entry points and
#                             nothing else (exports.map beside this file)
#   32-bit Windows (mingw)    <name>.dll, exporting them undecorated through
#                             exports.def beside this file, each removing its
#                             own arguments (stdcall), linked statically with
#                             the C++ runtime: it needs no DLL beyond Windows'
#
# The files it uses are found beside this file, in this repository's shell/
# folder or in the installed package, never in the caller's source tree.
include_guard(GLOBAL)

function(notavo_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "notavo_add_module(${name}): unknown arguments: ${arg_UNPARSED_ARGUMENTS} "
                        "(it takes SOURCES and LIBRARIES)")
  endif()
  if(NOT arg_SOURCES AND NOT arg_LIBRARIES)
    message(FATAL_ERROR "notavo_add_module(${name}): give the module's SOURCES (or LIBRARIES that hold them)")
  endif()
  set(files "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")

  add_library(${name} SHARED ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} NotavoPDK::shell NotavoPDK::framework)
  # Only the entry points leave the module, and the host loads it by its
  # plain name (IndentSystem.dll, not libIndentSystem.dll).
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_features(${name} PRIVATE cxx_std_20)
  if(WIN32)
    target_sources(${name} PRIVATE "${files}/exports.def")
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++
      # An entry point that lost its calling convention has no decorated name
      # for the .def file to export: the link fails instead of fixing it up.
      -Wl,--disable-stdcall-fixup)
  else()
    target_link_options(${name} PRIVATE "-Wl,--version-script=${files}/exports.map" -Wl,--no-undefined)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${files}/exports.map")
  endif()
endfunction()

# notavo_add_test(<name> <notavo-sim arguments>...)
#
# A CTest test that runs notavo-sim, the simulated host, with the arguments
# (generator expressions such as $<TARGET_FILE:MyModule> allowed). In a
# 32-bit Windows build it runs the Windows host, NOTAVO.EXE (the name a
# module looks for its host under), through CMAKE_CROSSCOMPILING_EMULATOR
# (wine) when cross-compiling.
function(notavo_add_test name)
  # Taken in through add_subdirectory, notavo-sim is built with the project
  # that tests with it, even when the repository is EXCLUDE_FROM_ALL.
  get_target_property(built NotavoPDK::notavo-sim ALIASED_TARGET)
  if(built AND NOT TARGET notavo_sim_for_tests)
    add_custom_target(notavo_sim_for_tests ALL)
    add_dependencies(notavo_sim_for_tests ${built})
  endif()
  if(WIN32)
    set(host "$<TARGET_FILE_DIR:NotavoPDK::notavo-sim>/NOTAVO.EXE")
  else()
    set(host "$<TARGET_FILE:NotavoPDK::notavo-sim>")
  endif()
  set(runner "")
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(runner ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  add_test(NAME ${name} COMMAND ${runner} ${host} ${ARGN})
endfunction()
