# Compiles resources/qob/*.rtxt into QOB.RSR and resources/asiport/*.rtxt
# into ASIPORT.RSR beside the program. The globs are re-read at every build,
# so adding a source file needs no edit here.
get_property(qob_rc GLOBAL PROPERTY QOB_RC_COMMAND)
get_property(qob_rc_deps GLOBAL PROPERTY QOB_RC_DEPENDS)

foreach(pair "qob;QOB.RSR" "asiport;ASIPORT.RSR")
  list(GET pair 0 dir)
  list(GET pair 1 out)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.rtxt)
  list(SORT srcs)
  add_custom_command(OUTPUT ${QOB_BIN}/${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QOB_BIN}
    COMMAND ${qob_rc} -o ${QOB_BIN}/${out} ${srcs}
    DEPENDS ${srcs} ${qob_rc_deps}
    COMMENT "Compiling ${out}"
    VERBATIM)
  list(APPEND QOB_RSR_OUTPUTS ${QOB_BIN}/${out})
  # The fuzz build seeds the resource file reader with the compiled files.
  if(QOB_FUZZERS)
    set(seed ${CMAKE_BINARY_DIR}/seeds/fuzz_kit_rsrc_file/${out})
    add_custom_command(OUTPUT ${seed}
      COMMAND ${CMAKE_COMMAND} -E copy ${QOB_BIN}/${out} ${seed}
      DEPENDS ${QOB_BIN}/${out}
      VERBATIM)
    list(APPEND QOB_RSR_OUTPUTS ${seed})
  endif()
endforeach()
