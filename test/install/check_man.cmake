# SPDX-License-Identifier: MIT
# A man page renders without a single groff warning, and keyconv's page
# documents every warning message that the reader can give.
# Its title line carries the project's version.
# Variables: GROFF, PAGE, VERSION, SOURCES (optional: directory of the reader's sources).
execute_process(COMMAND "${GROFF}" -man -ww -z -Tutf8 "${PAGE}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (${rc}):\n${err}")
endif()

file(STRINGS "${PAGE}" title LIMIT_COUNT 1 REGEX "^\\.TH ")
string(FIND "${title}" "\"keyconv ${VERSION}\"" at)
if(NOT VERSION OR at EQUAL -1)
  message(FATAL_ERROR "${PAGE}: the title line does not name keyconv ${VERSION}: ${title}")
endif()

if(SOURCES)
  file(READ "${PAGE}" page)
  file(GLOB sources "${SOURCES}/*.cpp")
  set(count 0)
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "warn\\(state, \"")
    foreach(line ${lines})
      string(REGEX MATCH "warn\\(state, \"([^\"]*)\"" ignored "${line}")
      string(REPLACE "\\'" "'" message "${CMAKE_MATCH_1}")
      string(FIND "${page}" "${message}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${PAGE} does not document the warning \"${message}\"")
      endif()
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
  if(count LESS 10)
    message(FATAL_ERROR "found only ${count} warning messages in ${SOURCES}")
  endif()
endif()
