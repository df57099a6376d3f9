# The one check of the include boundary between the parts, run before a part
# compiles (cmake/parts.cmake). Every include in the part's files that names a
# folder of native/src must name the part's own folder or a folder its USES list
# names; no include may climb out with "../"
# or name an absolute path, which would pass around the rule. Each crossing is
# told as "<file>:<line> includes <header>; <part> may use: <USES>".
#
# cmake -DPART=<folder> -DUSES=<its USES list> -DROOT=<native/src>
#       -DFILES=<its sources and headers> [-DSTAMP=<file to touch when clean>]
#       -P part_boundary.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var PART ROOT FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "part_boundary: ${var} is not set")
  endif()
endforeach()

file(GLOB entries LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
set(parts)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${ROOT}/${entry}")
    list(APPEND parts "${entry}")
  endif()
endforeach()

if(USES)
  list(JOIN USES ", " rule)
else()
  set(rule "no other part")
endif()

set(crossings)
foreach(file IN LISTS FILES)
  file(RELATIVE_PATH shown "${ROOT}" "${file}")
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*[\">]")
  if(NOT includes)
    continue()
  endif()
  file(READ "${file}" text)
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
    set(crossing "")
    if(header MATCHES "^/" OR header MATCHES "(^|/)\\.\\.(/|$)")
      set(crossing "includes ${header}; an include names a folder of native/src, never a path out of it")
    elseif(header MATCHES "^([^/]+)/")
      set(folder "${CMAKE_MATCH_1}")
      if(folder IN_LIST parts AND NOT folder STREQUAL PART AND NOT folder IN_LIST USES)
        set(crossing "includes ${header}; ${PART} may use: ${rule}")
      endif()
    endif()
    if(crossing)
      # The line number of the include's first appearance in the file.
      string(FIND "${text}" "${line}" at)
      string(SUBSTRING "${text}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks number)
      math(EXPR number "${number} + 1")
      # A text, not a list: the rule's own ";" stays in the line.
      string(APPEND crossings "${shown}:${number} ${crossing}\n")
    endif()
  endforeach()
endforeach()

if(crossings)
  string(REGEX REPLACE "\n$" "" crossings "${crossings}")
  message(NOTICE "${crossings}")
  message(FATAL_ERROR "${PART}/ includes what its USES list (cmake/parts.cmake) does not allow")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
