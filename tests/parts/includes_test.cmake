# The include boundaries of the parts, through the real compiler and the real
# include roots of the build (cmake/parts.cmake):
# - in each part's view, a header of a part it may not use is a compile error
#   ("no such file"), while a header of a part it may use compiles;
# - no include in native/src climbs out of the roots with "../" or an absolute
#   path, which would pass around them.
#
# cmake -DCOMPILER=<c++> -DROOTS=<build>/part_includes -DSOURCES=<native/src>
#       -DWORK=<scratch folder> -DPARTS=<the parts this build has> -P includes_test.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var COMPILER ROOTS SOURCES WORK PARTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "includes_test: ${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(failures)

# Compiles a source that includes `header` in the view of `part`; sets
# `out_ok` to whether it compiled and `out_text` to what the compiler said.
function(compile_in_view part header out_ok out_text)
  string(MAKE_C_IDENTIFIER "${part}_${header}" name)
  set(source "${WORK}/${name}.cpp")
  file(WRITE "${source}" "#include \"${header}\"\n")
  execute_process(
    COMMAND "${COMPILER}" -std=c++20 -fsyntax-only -I "${ROOTS}/${part}" "${source}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out
    TIMEOUT 120)
  if(result EQUAL 0)
    set(${out_ok} TRUE PARENT_SCOPE)
  else()
    set(${out_ok} FALSE PARENT_SCOPE)
  endif()
  set(${out_text} "${out}" PARENT_SCOPE)
endfunction()

# Each case: the part, a header it may not include ("-" for none), a header it may include.
set(cases
  "support  | content/record.hpp   | support/result.hpp"
  "content  | site/settings.hpp    | support/result.hpp"
  "site     | content/record.hpp   | support/result.hpp"
  "commands | shell/page_table.hpp | site/settings.hpp"
  "shell    | site/settings.hpp    | commands/commands.hpp"
  "shell    | content/record.hpp   | support/result.hpp"
  "app      | -                    | shell/page_table.hpp")
foreach(case IN LISTS cases)
  string(REGEX REPLACE " *\\| *" ";" fields "${case}")
  list(GET fields 0 part)
  list(GET fields 1 forbidden)
  list(GET fields 2 allowed)
  if(NOT part IN_LIST PARTS)
    continue()  # a build without the desktop has no shell or app
  endif()
  if(NOT forbidden STREQUAL "-")
    compile_in_view(${part} ${forbidden} ok text)
    string(FIND "${text}" "${forbidden}" named)
    if(ok)
      list(APPEND failures "${part}/ compiled an include of ${forbidden}")
    elseif(named EQUAL -1 OR NOT text MATCHES "No such file|file not found")
      list(APPEND failures "${part}/ including ${forbidden} failed for another reason:\n${text}")
    endif()
  endif()
  compile_in_view(${part} ${allowed} ok text)
  if(NOT ok)
    list(APPEND failures "${part}/ could not include ${allowed}:\n${text}")
  endif()
endforeach()

file(GLOB_RECURSE files "${SOURCES}/*.cpp" "${SOURCES}/*.hpp")
foreach(file IN LISTS files)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "[\"<](/|\\.\\./)" OR line MATCHES "/\\.\\./")
      file(RELATIVE_PATH shown "${SOURCES}" "${file}")
      list(APPEND failures "${shown}: ${line} leaves the include roots")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "Every part sees exactly the parts it may use")
