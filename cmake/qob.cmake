# Helpers every subsystem folder uses, so that adding a module or a test file
# needs no edit of any CMakeLists: sources are found by glob.
#
#   qob_subsystem(<name> [DEPS <lib>...] [SOURCES <extra>...] [EXCLUDE <regex>])
#     builds the static library qob_<name> from the folder's *.cpp and, when
#     tests/*.cpp exist, the test program <name>_tests linked with GoogleTest.

set(QOB_BIN ${CMAKE_BINARY_DIR}/bin)
if(CMAKE_CROSSCOMPILING)
  set(QOB_RESULTS "Z:${CMAKE_BINARY_DIR}/results/")
else()
  set(QOB_RESULTS "${CMAKE_BINARY_DIR}/results/")
endif()

function(qob_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  if(NOT CMAKE_CROSSCOMPILING AND QOB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A GoogleTest program run by ctest in both builds (under Wine for win).
function(qob_gtest target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  qob_warnings(${target})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QOB_BIN})
  target_compile_definitions(${target} PRIVATE QOB_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  add_test(NAME ${target} COMMAND ${target} --gtest_output=xml:${QOB_RESULTS} WORKING_DIRECTORY ${QOB_BIN})
  set_tests_properties(${target} PROPERTIES TIMEOUT 900)
  if(TARGET qob_runtime_files)
    add_dependencies(${target} qob_runtime_files)
  endif()
endfunction()

function(qob_subsystem name)
  cmake_parse_arguments(S "" "EXCLUDE" "DEPS;SOURCES;TEST_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(S_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${S_EXCLUDE}")
  endif()
  add_library(qob_${name} STATIC ${srcs} ${S_SOURCES})
  qob_warnings(qob_${name})
  target_include_directories(qob_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(qob_${name} PUBLIC ${S_DEPS})
  qob_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests qob_${name} ${S_TEST_LIBS})
  qob_fuzzers(${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz qob_${name} ${S_TEST_LIBS})
endfunction()

# <dir>/*.cpp become one test program <name>_tests.
function(qob_tests name dir)
  if(QOB_FUZZ)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(tests)
    string(REPLACE "/" "_" tname "${name}")
    qob_gtest(${tname}_tests SOURCES ${tests} LIBS ${ARGN})
  endif()
endfunction()

# In the fuzz build, each <dir>/*.cpp is a libFuzzer target fuzz_<name>_<file>.
# Seeds go in ${CMAKE_BINARY_DIR}/seeds/<target>/ (a target may add a step
# that writes them); scripts/test runs every target for a bounded time.
function(qob_fuzzers name dir)
  if(NOT QOB_FUZZ)
    return()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/*.cpp)
  string(REPLACE "/" "_" fname "${name}")
  foreach(src ${fuzzers})
    get_filename_component(base ${src} NAME_WE)
    set(t fuzz_${fname}_${base})
    add_executable(${t} ${src})
    target_link_libraries(${t} PRIVATE ${ARGN})
    target_link_options(${t} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QOB_BIN}/fuzz)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/seeds/${t})
  endforeach()
endfunction()
