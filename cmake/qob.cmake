# Helpers every subsystem folder uses, so that adding a module or a test file
# needs no edit of any CMakeLists: sources are found by glob.
#
#   qob_subsystem(<name> [DEPS <lib>...] [SOURCES <extra>...] [EXCLUDE <regex>]
#                 [TEST_LIBS <lib>...] [TEST_SOURCES <file>...])
#     builds the static library qob_<name> from the folder's *.cpp and those
#     of its platform folders (<name>/<platform>/*.cpp) and, when tests/*.cpp
#     exist, the test program <name>_tests linked with GoogleTest; each
#     platform folder with tests/*.cpp gets its own <name>_<platform>_tests,
#     and its fuzz/*.cpp become fuzz targets.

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

# The checkout's and the build's folders, compiled into this one object
# only: a test names its files through qobSourcePath and qobBuildPath, so
# its own objects are the same in every clone and the compiler cache serves
# them. qob_test_paths(<target> <NAME=expression>...) gives a test or fuzz
# program the object, the header and its definitions (C++ sources only, not
# its Windows resources).
add_library(qob_test_paths OBJECT ${CMAKE_SOURCE_DIR}/tests/support/srcpath.cpp)
target_include_directories(qob_test_paths PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(qob_test_paths PRIVATE QOB_SOURCE_ROOT="${CMAKE_SOURCE_DIR}"
                           QOB_BUILD_ROOT="${CMAKE_BINARY_DIR}")
qob_warnings(qob_test_paths)
function(qob_test_paths target)
  cmake_parse_arguments(P "PCH" "" "" ${ARGN})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:qob_test_paths>)
  if(P_PCH)
    # The precompiled header leads with srcpath.h: GCC takes a precompiled
    # header only as the first thing a file includes.
    target_precompile_headers(${target} REUSE_FROM qob_gtest_pch)
  else()
    target_compile_options(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/srcpath.h>")
  endif()
  foreach(d ${P_UNPARSED_ARGUMENTS})
    target_compile_definitions(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${d}>")
  endforeach()
endfunction()

# A test program's own code: straight-line calls into the libraries.
# Optimising it costs a third of a test's compile (twice that under the
# sanitizers) and gains nothing a test measures. Windows tests stay at -O1:
# unoptimised, two tests that compare result bits with the test's own
# arithmetic fail there.
function(qob_test_options target)
  if(CMAKE_CROSSCOMPILING)
    target_compile_options(${target} PRIVATE -O1)
  elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# GoogleTest's header is two thirds of a test file's compile: every test
# program takes it (with srcpath.h) precompiled once, with the tests' own
# flags. Only macros no header here reads differ between the programs.
#
# The header names its clone's own paths, so each clone compiles its own,
# never from the compiler cache; the cache keys the tests that use it by
# a checksum of the header's preprocessed text (<header>.sum beside it),
# which is the same in every clone of one tree.
if(NOT QOB_FUZZ)
  add_library(qob_gtest_pch OBJECT ${CMAKE_SOURCE_DIR}/tests/support/gtest_pch.cpp)
  qob_warnings(qob_gtest_pch)
  qob_test_options(qob_gtest_pch)
  target_link_libraries(qob_gtest_pch PRIVATE GTest::gtest)
  # Named from the checkout's root, so the generated header is the same
  # text in every clone.
  target_include_directories(qob_gtest_pch PRIVATE ${CMAKE_SOURCE_DIR})
  target_precompile_headers(qob_gtest_pch PRIVATE [["tests/support/srcpath.h"]] <gtest/gtest.h>)
  set_target_properties(qob_gtest_pch PROPERTIES CXX_COMPILER_LAUNCHER "")
  set(pch ${CMAKE_BINARY_DIR}/CMakeFiles/qob_gtest_pch.dir/cmake_pch.hxx)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(pch_sum ${pch}.pch.sum)
  else()
    set(pch_sum ${pch}.gch.sum)
  endif()
  separate_arguments(pch_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  add_custom_command(OUTPUT ${pch_sum}
    COMMAND sh -c "\"$0\" \"$@\" | sha256sum >${pch_sum}" ${CMAKE_CXX_COMPILER} ${pch_flags} -std=c++20
            -w -I${CMAKE_SOURCE_DIR} -isystem /usr/src/googletest/googletest/include
            -E -P -MD -MF ${pch_sum}.d -MT ${pch_sum} -x c++-header ${pch}
    DEPFILE ${pch_sum}.d
    DEPENDS ${pch}
    VERBATIM)
  add_custom_target(qob_gtest_pch_sum DEPENDS ${pch_sum})
  add_dependencies(qob_gtest_pch qob_gtest_pch_sum)
endif()

# The layers the fuzz targets drive (the file readers and what they reach)
# carry the fuzzers' coverage in the native build; the platforms above them
# do not: their tests ran slower with it than unoptimised without it, and no
# fuzz target reaches them. The fuzz build instruments everything.
set(QOB_FUZZED_LIBS qob_kit qob_hostlogic qob_foundation qob_shell qob_table qob_display
    qob_formula qob_io qob_fit_core)
function(qob_fuzz_coverage target)
  if(QOB_FUZZERS AND NOT QOB_FUZZ AND target IN_LIST QOB_FUZZED_LIBS)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# The test programs that take longest natively or under Wine: ctest starts
# them first (with the catalogue's shards), so that none of them is left
# running alone at the end of the run.
set(QOB_LONG_TESTS doe_tests shell_tests display_tests table_tests sheet_tests e2e_runner_tests)

# A test program's files (*_test.cpp) are compiled a batch at a time:
# most of a test file's compile is GoogleTest's templates, instantiated
# once a batch instead of once a file (a cold build of the tests takes about half the
# time). The batch names its files from the checkout's root, so it is the
# same text in every clone and the compiler cache serves it. The files of
# one program share a batch, so each file's own helpers need names no other
# file of its program uses (a clash is a compile error, not a silent mix).
# Tests of the Windows host take NO_BATCH: Windows' headers define macros
# (SetPort among them) that the Toolbox's names must be kept from, each
# file in its own order.
set(QOB_TEST_BATCH 8)
function(qob_test_batches target out)
  set(files)
  set(rest)
  foreach(s ${ARGN})
    string(FIND "${s}" "${CMAKE_SOURCE_DIR}/" at)
    if(s MATCHES "_test\\.cpp$" AND at EQUAL 0)
      list(APPEND files ${s})
    else()
      list(APPEND rest ${s})
    endif()
  endforeach()
  list(LENGTH files n)
  if(n LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(text "")
  set(i 0)
  set(done 0)
  set(batches)
  foreach(s ${files})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${s})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR i "${i} + 1")
    math(EXPR done "${done} + 1")
    if(i EQUAL QOB_TEST_BATCH OR done EQUAL n)
      list(LENGTH batches k)
      set(f ${CMAKE_CURRENT_BINARY_DIR}/${target}_batch${k}.cpp)
      file(CONFIGURE OUTPUT ${f} CONTENT "${text}" @ONLY)
      list(APPEND batches ${f})
      set(text "")
      set(i 0)
    endif()
  endforeach()
  set(${out} ${batches} ${rest} PARENT_SCOPE)
endfunction()

# A GoogleTest program run by ctest in both builds (under Wine for win).
# QOB_TEST_DATA names its tests/data folder (DATA, else this folder's).
function(qob_gtest target)
  cmake_parse_arguments(T "NO_TEST;NO_BATCH" "DATA" "SOURCES;LIBS" ${ARGN})
  if(NOT T_DATA)
    set(T_DATA ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  set(sources ${T_SOURCES})
  if(NOT T_NO_BATCH)
    qob_test_batches(${target} sources ${T_SOURCES})
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  qob_warnings(${target})
  qob_test_options(${target})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QOB_BIN})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${T_DATA})
  qob_test_paths(${target} PCH "QOB_TEST_DATA=qobSourcePath(\"${rel}\")")
  if(NOT T_NO_TEST)
    add_test(NAME ${target} COMMAND ${target} --gtest_output=xml:${QOB_RESULTS} WORKING_DIRECTORY ${QOB_BIN})
    set_tests_properties(${target} PROPERTIES TIMEOUT 900)
    if(target IN_LIST QOB_LONG_TESTS)
      set_tests_properties(${target} PROPERTIES COST 500)
    endif()
  endif()
  if(TARGET qob_runtime_files)
    add_dependencies(${target} qob_runtime_files)
  endif()
endfunction()

function(qob_subsystem name)
  cmake_parse_arguments(S "" "EXCLUDE" "DEPS;SOURCES;TEST_LIBS;TEST_SOURCES" ${ARGN})
  string(REPLACE "/" "_" lib "${name}")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # Platform folders: every subfolder but tests/ and fuzz/ that holds sources.
  file(GLOB subdirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(platforms)
  foreach(d ${subdirs})
    get_filename_component(dn ${d} NAME)
    if(IS_DIRECTORY ${d} AND NOT dn STREQUAL "tests" AND NOT dn STREQUAL "fuzz")
      file(GLOB psrcs CONFIGURE_DEPENDS ${d}/*.cpp)
      if(psrcs)
        list(APPEND srcs ${psrcs})
        list(APPEND platforms ${dn})
      endif()
    endif()
  endforeach()
  if(S_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${S_EXCLUDE}")
  endif()
  if(NOT srcs AND NOT S_SOURCES)
    return()
  endif()
  # Dependencies that do not exist yet are left out, so a folder can join
  # the build before everything under it has been written.
  set(deps)
  foreach(d ${S_DEPS})
    if(TARGET ${d})
      list(APPEND deps ${d})
    endif()
  endforeach()
  set(tlibs)
  foreach(d ${S_TEST_LIBS})
    if(TARGET ${d} OR NOT d MATCHES "^qob_")
      list(APPEND tlibs ${d})
    endif()
  endforeach()
  add_library(qob_${lib} STATIC ${srcs} ${S_SOURCES})
  qob_warnings(qob_${lib})
  qob_fuzz_coverage(qob_${lib})
  target_include_directories(qob_${lib} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(qob_${lib} PUBLIC ${deps})
  qob_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests qob_${lib} ${tlibs} EXTRA ${S_TEST_SOURCES})
  qob_fuzzers(${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz qob_${lib} ${tlibs})
  foreach(p ${platforms})
    qob_tests(${name}/${p} ${CMAKE_CURRENT_SOURCE_DIR}/${p}/tests qob_${lib} ${tlibs} EXTRA ${S_TEST_SOURCES}
              DATA ${CMAKE_CURRENT_SOURCE_DIR}/${p}/tests/data)
    qob_fuzzers(${name}/${p} ${CMAKE_CURRENT_SOURCE_DIR}/${p}/fuzz qob_${lib} ${tlibs})
  endforeach()
endfunction()

# <dir>/*.cpp become one test program <name>_tests; sources after EXTRA are
# compiled into it too, and DATA names its QOB_TEST_DATA folder.
function(qob_tests name dir)
  if(QOB_FUZZ)
    return()
  endif()
  cmake_parse_arguments(Q "" "DATA" "EXTRA" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(tests)
    string(REPLACE "/" "_" tname "${name}")
    qob_gtest(${tname}_tests SOURCES ${tests} ${Q_EXTRA} LIBS ${Q_UNPARSED_ARGUMENTS} DATA "${Q_DATA}")
  endif()
endfunction()

# In the fuzz build, each <dir>/*.cpp is a libFuzzer target fuzz_<name>_<file>.
# Seeds go in ${CMAKE_BINARY_DIR}/seeds/<target>/ (a target may add a step
# that writes them); scripts/test runs every target for a bounded time.
function(qob_fuzzers name dir)
  if(NOT QOB_FUZZERS)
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
    if(NOT QOB_FUZZ)
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${QOB_BIN}/QOB.RSR)
    qob_test_paths(${t} "QOB_RSR_PATH=qobBuildPath(\"${rel}\")")
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QOB_BIN}/fuzz)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/seeds/${t})
    set_property(GLOBAL APPEND PROPERTY QOB_FUZZ_TARGETS ${t})
  endforeach()
endfunction()

# A subsystem of platforms (analyses, fits, graphs, quality charts, designs):
# its library builds on the floor, and its tests link the whole program as
# the scenario runner does, with the shell's test host in place of the
# Windows host.
function(qob_platform_subsystem name)
  cmake_parse_arguments(P "" "" "DEPS" ${ARGN})
  set(libs)
  foreach(n analyses_univariate analyses_bivariate fit_core fit_personalities graphs quality doe
          tables io display shell table numeric formula foundation hostlogic)
    list(APPEND libs $<TARGET_NAME_IF_EXISTS:qob_${n}>)
  endforeach()
  qob_subsystem(${name} DEPS ${P_DEPS} qob_display qob_numeric qob_formula qob_table qob_shell qob_foundation qob_kit
                TEST_LIBS ${libs} ${QOB_STANDINS} qob_host_headless qob_kit
                TEST_SOURCES ${QOB_TEST_HOST})
endfunction()

# The shell's test host (tests/doubles/host.cpp, trace.cpp), compiled once
# and linked as objects into every test, fuzz and bench program that runs the
# shell without the Windows host.
add_library(qob_test_host OBJECT ${CMAKE_SOURCE_DIR}/shell/tests/doubles/host.cpp
                                 ${CMAKE_SOURCE_DIR}/shell/tests/doubles/trace.cpp)
target_include_directories(qob_test_host PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/kit/include)
qob_warnings(qob_test_host)
set(QOB_TEST_HOST $<TARGET_OBJECTS:qob_test_host>)
