# The program's parts are static libraries with explicit source lists, one per
# folder of native/src, each declared with
#
#   ruvo_part(<target> <folder> USES <folder>...)
#
# Its USES list is the one table of what the part may use: the folders named
# there may be included and are linked. From the list come:
#
# - the includes: before the part compiles, cmake/part_boundary.cmake reads the
#   includes of its sources and headers, and one that names a folder of
#   native/src the list does not allow fails the build with
#   "<file>:<line> includes <header>; <part> may use: <USES>";
# - the links: the part links the parts of the folders it uses, and a link check
#   links every object of the part against those alone, so a call into a part
#   it may not use fails the build too.
#
# A part can only use parts declared before it, so the parts cannot go round in
# a circle.

if(NOT DEFINED RUVO_PART_SOURCES)
  set(RUVO_PART_SOURCES "${PROJECT_SOURCE_DIR}/native/src")
endif()
set(RUVO_PART_CHECK "${CMAKE_CURRENT_LIST_DIR}/part_boundary.cmake")

# Declares the part `target` built from native/src/<folder>, which may use what
# follows USES. HEADERS names the headers of the folder that this target owns,
# where one folder holds two targets (the shell's plain rules build without
# GTK); without it the target owns them all.
function(ruvo_part target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "USES;HEADERS")
  target_include_directories(${target} PUBLIC "${RUVO_PART_SOURCES}")
  foreach(use IN LISTS arg_USES)
    if(use MATCHES "/")
      message(FATAL_ERROR "${folder}/ uses ${use}: USES names folders, never single headers")
    endif()
    get_property(used GLOBAL PROPERTY RUVO_PART_OF_${use})
    if(NOT used)
      message(FATAL_ERROR "${folder}/ uses ${use}/, which is not declared before it")
    endif()
    target_link_libraries(${target} PUBLIC ${used})
  endforeach()
  set_property(GLOBAL PROPERTY RUVO_PART_OF_${folder} ${target})

  # The part's own files: its sources in the folder and the headers it owns.
  set(own "${RUVO_PART_SOURCES}/${folder}")
  set(files)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(FIND "${path}" "${own}/" at)
    if(at EQUAL 0)
      list(APPEND files "${path}")
    endif()
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS "${own}/*.hpp")
  foreach(header IN LISTS headers)
    get_filename_component(header_name "${header}" NAME)
    if(NOT arg_HEADERS OR header_name IN_LIST arg_HEADERS)
      list(APPEND files "${header}")
    endif()
  endforeach()
  list(SORT files)

  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_boundary.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DPART=${folder}" "-DUSES=${arg_USES}" "-DROOT=${RUVO_PART_SOURCES}"
            "-DFILES=${files}" "-DSTAMP=${stamp}" -P "${RUVO_PART_CHECK}"
    DEPENDS ${files} "${RUVO_PART_CHECK}"
    COMMENT "Checking what ${folder}/ includes"
    VERBATIM)
  add_custom_target(${target}_boundary DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_boundary)

  set(link_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_link_check.cpp")
  file(CONFIGURE OUTPUT "${link_source}" CONTENT "int main() { return 0; }\n" @ONLY)
  add_executable(${target}_link_check "${link_source}")
  target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()
