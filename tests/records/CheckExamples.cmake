# Regenerates the sample record files from their CSV into OUT and compares
# the bytes with the committed ones, and dumps the committed files back to
# check that the CSV is the tool's own form. Run with -P and
# -DTOOL=... -DEXAMPLES=... -DOUT=...
file(MAKE_DIRECTORY ${OUT})
foreach(kind cars requests)
  if(kind STREQUAL "cars")
    set(records Cars.txt)
  else()
    set(records Zapros.txt)
  endif()
  execute_process(COMMAND ${TOOL} ${kind}-from-csv ${EXAMPLES}/${kind}.csv ${OUT}/${records}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "examples/${kind}.csv does not convert")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXAMPLES}/${records}
                          ${OUT}/${records} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "examples/${records} is not what examples/${kind}.csv gives; "
                        "regenerate it as examples/README.md says")
  endif()
  execute_process(COMMAND ${TOOL} ${kind}-to-csv ${EXAMPLES}/${records} ${OUT}/${kind}.csv
                  RESULT_VARIABLE status)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXAMPLES}/${kind}.csv
                          ${OUT}/${kind}.csv RESULT_VARIABLE differs)
  if(NOT status EQUAL 0 OR NOT differs EQUAL 0)
    message(FATAL_ERROR "examples/${records} does not dump back to examples/${kind}.csv")
  endif()
endforeach()
