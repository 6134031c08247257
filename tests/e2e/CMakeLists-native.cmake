# The example scores through notavo-sim run and the native module, checked for
# the margins they end up with. Include from tests/CMakeLists.txt with
#   include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/CMakeLists-native.cmake)
# (it registers nothing in a cross build; the comparison with the DLL under
# Wine is tests/e2e/examples_e2e.sh).
if(NOT CMAKE_CROSSCOMPILING)
  find_program(NTV_BASH bash REQUIRED)
  add_test(NAME examples_native COMMAND ${NTV_BASH} ${CMAKE_CURRENT_LIST_DIR}/native_examples_test.sh)
  set_tests_properties(examples_native PROPERTIES
    ENVIRONMENT "NATIVE_BUILD=${PROJECT_BINARY_DIR};SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 120)
endif()
