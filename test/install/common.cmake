# SPDX-License-Identifier: MIT
# Helpers of the install checks.

# Runs a command; its standard output is left in run_output, and a failure
# ends the check with the command's output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# A consumer program reads the zmap file with the same record counts that
# zmapdump --check finds in it.
function(check_consumer_reads consumer zmapdump zmap)
  run("${consumer}" "${zmap}")
  set(read "${run_output}")
  run("${zmapdump}" --check "${zmap}")
  if(NOT run_output STREQUAL "${zmap}: valid zmap, ${read}")
    message(FATAL_ERROR "${consumer} read '${read}', zmapdump says '${run_output}'")
  endif()
endfunction()
