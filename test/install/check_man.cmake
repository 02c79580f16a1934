# SPDX-License-Identifier: MIT
# A man page renders without a single groff warning, on a UTF-8 terminal and
# on an ASCII one (man in the C locale: a character the device lacks is a
# warning there), its tables fit a 72-column terminal, and keyconv's page documents every warning message
# that the reader can give. Its title line carries the project's version,
# and its SEE ALSO names every other page of the project.
# Variables: GROFF, PAGE, VERSION, SEE_ALSO (the project's pages, as
# name(section)), SOURCES (optional: directory of the reader's sources).
foreach(device utf8 ascii)
  execute_process(COMMAND "${GROFF}" -t -man -ww -T${device} -rLL=72n "${PAGE}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff -T${device} on ${PAGE} (${rc}):\n${err}")
  endif()
endforeach()

file(STRINGS "${PAGE}" title LIMIT_COUNT 1 REGEX "^\\.TH ")
string(FIND "${title}" "\"keyconv ${VERSION}\"" at)
if(NOT VERSION OR at EQUAL -1)
  message(FATAL_ERROR "${PAGE}: the title line does not name keyconv ${VERSION}: ${title}")
endif()

file(READ "${PAGE}" page)
string(REGEX MATCH "\n\\.TH ([^ ]+) ([0-9])" ignored "\n${title}")
string(TOLOWER "${CMAKE_MATCH_1}(${CMAKE_MATCH_2})" self)
string(FIND "${page}" "\n.SH SEE ALSO\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no SEE ALSO section")
endif()
string(SUBSTRING "${page}" ${at} -1 see_also)
string(REGEX REPLACE "\n\\.SH SEE ALSO\n(.*)" "\\1" see_also "${see_also}")
string(REGEX REPLACE "\n\\.S[HS] .*" "" see_also "${see_also}")
foreach(other ${SEE_ALSO})
  string(REGEX REPLACE "^(.*)\\((.)\\)$" ".BR \\1 (\\2)" reference "${other}")
  string(FIND "${see_also}" "${reference}" at)
  if(NOT other STREQUAL self AND at EQUAL -1)
    message(FATAL_ERROR "${PAGE}: SEE ALSO does not name ${other}")
  endif()
endforeach()

if(SOURCES)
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
