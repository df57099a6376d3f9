# The program's parts are static libraries with explicit source lists. Each gets
# a link check: every object of the part, linked against only the parts it
# declares, so that a call into a part it may not use fails the build.
function(ruvo_part_link_check part)
  set(check_source "${CMAKE_CURRENT_BINARY_DIR}/${part}_link_check.cpp")
  if(NOT EXISTS "${check_source}")
    file(WRITE "${check_source}" "int main() { return 0; }\n")
  endif()
  add_executable(${part}_link_check "${check_source}")
  target_link_libraries(${part}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${part}>")
endfunction()
