# Helpers shared by every subsystem's CMakeLists.txt.

# tx_library(NAME SOURCES ... [DEPS ...]): a subsystem's static library tx_NAME.
# Headers are included as "NAME/header.h" from src/.
function(tx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tx_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(tx_${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# tx_test(NAME SOURCES ... [LIBS ...]): a GoogleTest executable registered with CTest.
function(tx_test name)
  if(NOT TX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Where the tests find the source tree and the programs built beside them.
  target_compile_definitions(${name} PRIVATE
    TX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# tx_fuzz(NAME SOURCES ... [LIBS ...]): a libFuzzer target, built only with TX_FUZZ.
function(tx_fuzz name)
  if(NOT TX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY TX_FUZZ_TARGETS ${name})
endfunction()
