# The include boundary of the parts (cmake/parts.cmake, cmake/part_boundary.cmake)
# on a scratch tree of parts:
# - a project whose part includes a header of a part that its USES list does not
#   name fails to build, and the build says which file, line and include crossed
#   and what the part may use; without the crossing the same project builds;
# - a part that calls into a part its USES list does not name, without
#   including its header, fails the link check of the part;
# - an include that climbs out with "../" or names an absolute path fails the
#   check, and a folder named in USES may be included while another may not.
#
# cmake -DSOURCE=<checkout> -DWORK=<scratch folder> -DGENERATOR=<generator>
#       -DCOMPILER=<c++> -P boundary_test.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE WORK GENERATOR COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "boundary_test: ${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
set(src "${WORK}/project/native/src")
file(WRITE "${src}/support/text.hpp" "#pragma once\nint text_size();\n")
file(WRITE "${src}/support/text.cpp" "#include \"support/text.hpp\"\nint text_size() { return 1; }\n")
file(WRITE "${src}/site/settings.hpp" "#pragma once\ninline int setting() { return 2; }\n")
file(WRITE "${src}/shell/app.hpp" "#pragma once\ninline int app() { return 3; }\n")
file(WRITE "${src}/site/settings.cpp" "int setting_value() { return 4; }\n")
file(WRITE "${WORK}/project/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(boundary LANGUAGES CXX)
include(\"${SOURCE}/cmake/parts.cmake\")
add_library(ruvo_support STATIC native/src/support/text.cpp)
ruvo_part(ruvo_support support)
add_library(ruvo_site STATIC native/src/site/settings.cpp)
ruvo_part(ruvo_site site USES support)
add_library(ruvo_content STATIC native/src/content/articles.cpp)
ruvo_part(ruvo_content content USES support)
")

set(failures)

# Builds the scratch project; sets `out_ok` and `out_text`.
function(build_project out_ok out_text)
  set(build "${WORK}/build")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${WORK}/project" -B "${build}" -G "${GENERATOR}"
            "-DCMAKE_CXX_COMPILER=${COMPILER}"
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  if(configured EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
      RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  else()
    set(built 1)
  endif()
  if(built EQUAL 0)
    set(${out_ok} TRUE PARENT_SCOPE)
  else()
    set(${out_ok} FALSE PARENT_SCOPE)
  endif()
  set(${out_text} "${out}" PARENT_SCOPE)
endfunction()

file(WRITE "${src}/content/articles.cpp"
  "#include \"support/text.hpp\"\n#include \"site/settings.hpp\"\nint article() { return text_size() + setting(); }\n")
build_project(ok text)
set(expected "content/articles.cpp:2 includes site/settings.hpp; content may use: support\n")
string(FIND "${text}" "${expected}" told)
if(ok)
  list(APPEND failures "a crossing include built")
elseif(told EQUAL -1)
  list(APPEND failures "a crossing include failed without saying \"${expected}\":\n${text}")
endif()

file(WRITE "${src}/content/articles.cpp"
  "#include \"support/text.hpp\"\n\nint article() { return text_size(); }\n")
build_project(ok text)
if(NOT ok)
  list(APPEND failures "the project without the crossing did not build:\n${text}")
endif()

# A call across the boundary with no include to give it away: the part's own
# link check fails on the missing symbol.
file(WRITE "${src}/content/articles.cpp"
  "#include \"support/text.hpp\"\nint setting_value();\nint article() { return text_size() + setting_value(); }\n")
build_project(ok text)
string(FIND "${text}" "ruvo_content_link_check" named)
string(REGEX MATCH "undefined reference to [`']setting_value" undefined "${text}")
if(ok)
  list(APPEND failures "a call into a part that USES does not name linked")
elseif(named EQUAL -1 OR NOT undefined)
  list(APPEND failures "a crossing call failed without the link check naming the missing symbol:\n${text}")
endif()

# Each case: the file, the part's USES, and what the check says ("-" when it
# passes), with "%" for the semicolon that a list cannot hold.
file(WRITE "${src}/content/climbs.cpp" "#include <vector>\n\n#include \"../site/settings.hpp\"\n")
file(WRITE "${src}/content/absolute.cpp" "#include \"${src}/site/settings.hpp\"\n")
file(WRITE "${src}/content/used_folder.cpp" "#include \"site/settings.hpp\"\n#include \"content/own.hpp\"\n")
file(WRITE "${src}/content/other_folder.cpp" "// a note\n#include \"site/settings.hpp\"\n#include \"shell/app.hpp\"\n")
set(cases
  "climbs.cpp       | support                   | content/climbs.cpp:3 includes ../site/settings.hpp% an include names a folder of native/src, never a path out of it"
  "absolute.cpp     | support                   | content/absolute.cpp:1 includes ${src}/site/settings.hpp% an include names a folder of native/src, never a path out of it"
  "used_folder.cpp  | support,site | -"
  "other_folder.cpp | support,site | content/other_folder.cpp:3 includes shell/app.hpp% content may use: support, site")
foreach(case IN LISTS cases)
  string(REGEX REPLACE " *\\| *" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 uses)
  list(GET fields 2 said)
  string(REPLACE "%" ";" said "${said}")
  string(REPLACE "," ";" uses "${uses}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DPART=content "-DUSES=${uses}" "-DROOT=${src}" "-DFILES=${src}/content/${name}"
            -P "${SOURCE}/cmake/part_boundary.cmake"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
  if(said STREQUAL "-")
    if(NOT result EQUAL 0)
      list(APPEND failures "${name} was refused:\n${out}")
    endif()
  else()
    string(FIND "${out}" "${said}\n" told)
    if(result EQUAL 0 OR told EQUAL -1)
      list(APPEND failures "${name} did not fail with \"${said}\":\n${out}")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "A crossing include or call fails the build and says where")
