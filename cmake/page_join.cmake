# Joins the parts of the page script, in the order given, into one script. Each
# part starts on a line of its own after a line naming it, so that a place in
# the joined script can be traced to its part.
# Run as: cmake -DFOLDER=... -DPARTS=a.js,b.js -DOUTPUT=... -P page_join.cmake
string(REPLACE "," ";" _parts "${PARTS}")
set(_script "")
foreach(_part IN LISTS _parts)
  file(READ "${FOLDER}/${_part}" _text)
  if(NOT _text MATCHES "\n$")
    message(FATAL_ERROR "${FOLDER}/${_part}: the part does not end with a line break")
  endif()
  string(APPEND _script "// ---- ${_part} ----\n" "${_text}")
endforeach()
file(WRITE "${OUTPUT}.part" "${_script}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
