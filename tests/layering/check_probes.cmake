# Builds the probes that must not compile, each to its end, and checks that
# every one of them failed in its own source for the reason it probes.
if(GENERATOR MATCHES "Ninja")
  set(keep_going -k 0)
else()
  set(keep_going -k)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layering_probe_clean
                RESULT_VARIABLE clean_status OUTPUT_VARIABLE clean_output ERROR_VARIABLE clean_output)
if(NOT clean_status EQUAL 0)
  message(FATAL_ERROR "the clean probe does not build:\n${clean_output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layering_probes -- ${keep_going}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "the probes compiled:\n${output}")
endif()
set(failed "")
foreach(probe ${PROBES})
  # GCC and Clang name the source, the line and column, then the error
  # (for time() and open(), the macro that stands in for it), or the
  # source's include of a header that a poisoned name makes fail.
  if(NOT output MATCHES "probes/${probe}\\.cpp:[0-9]+:[0-9]+: ((fatal )?error: [^\n]*(poison|No such file|not found|host_time_is_not_for_programs|host_files_are_not_for_programs)|note: in expansion of macro)"
     AND NOT output MATCHES "included from [^\n]*probes/${probe}\\.cpp:[0-9]+:\n[^\n]*error: [^\n]*poison")
    list(APPEND failed ${probe})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "probes not stopped by the layering: ${failed}\n${output}")
endif()
message(STATUS "every probe failed to compile, as it must")
