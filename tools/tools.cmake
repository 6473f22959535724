# The resource compiler qobrc. It runs on the build machine: in a cross
# build this folder is configured again as its own project with the native
# compiler, and the outer build runs the program that one builds. The
# global property QOB_RC_COMMAND names the program, QOB_RC_DEPENDS what a
# custom command must depend on to run it.
set(QOB_KIT_SRC ${CMAKE_CURRENT_LIST_DIR}/../kit/src)

# The resource text language as a library: the compiler links it, and so do
# the kit's tests (in both builds) to make resource files from text. It
# needs the kit's resource-file format and Mac Roman tables: qob_kit gives
# them to the tests, the compiler compiles them in.
add_library(qob_rtxt STATIC ${CMAKE_CURRENT_LIST_DIR}/rtxt.cpp)
target_include_directories(qob_rtxt PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
if(COMMAND qob_warnings)
  qob_warnings(qob_rtxt)
endif()

if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/tools-host)
  set(host_rc ${host_dir}/tools/qobrc)
  ExternalProject_Add(qobrc_host
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${host_rc}
    USES_TERMINAL_BUILD OFF)
  set_property(GLOBAL PROPERTY QOB_RC_COMMAND ${host_rc})
  set_property(GLOBAL PROPERTY QOB_RC_DEPENDS qobrc_host ${host_rc})
else()
  add_executable(qobrc
    ${CMAKE_CURRENT_LIST_DIR}/qobrc.cpp
    ${QOB_KIT_SRC}/rsrc_format.cpp
    ${QOB_KIT_SRC}/os_macroman.cpp)
  target_link_libraries(qobrc PRIVATE qob_rtxt)
  if(COMMAND qob_warnings)
    qob_warnings(qobrc)
  endif()
  set_target_properties(qobrc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  set_property(GLOBAL PROPERTY QOB_RC_COMMAND $<TARGET_FILE:qobrc>)
  set_property(GLOBAL PROPERTY QOB_RC_DEPENDS qobrc)
endif()
