# cmake -DNM=... -DPROGRAMS="a;b" -P no_test_backends.cmake: fails when a program's symbols
# hold a test backend or fixture of tests/support (the link check says who links the
# library; this looks at what was really linked in).
set(pattern "tv::(Test(Keyboard|Mouse|Speaker|Host)|ScreenTextOutput|TempDirectory)|tv::test::")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${NM} -C ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE status
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${program}: ${errors}")
  endif()
  string(REGEX MATCH "[^\n]*(${pattern})[^\n]*" found "${symbols}")
  if(found)
    message(FATAL_ERROR "${program} holds test support code: ${found}")
  endif()
endforeach()
