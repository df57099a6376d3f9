# Writes a C++ source holding the page-side scripts as byte arrays, one
# std::string_view per file named after the file's stem.
# Inputs: OUTPUT (the .cpp to write), SCRIPTS (a ;-list of .js files).
set(body "// Generated from native/src/shell/scripts by the build. Do not edit.\n#include \"shell/scripts.hpp\"\n\nnamespace ruvo::shell::scripts {\nnamespace {\n")
set(views "")
foreach(script IN LISTS SCRIPTS)
  get_filename_component(stem ${script} NAME_WE)
  file(READ ${script} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char k_${stem}[] = {${bytes} '\\0'};\n")
  string(APPEND views "const std::string_view ${stem}{k_${stem}, ${size}};\n")
endforeach()
string(APPEND body "}  // namespace\n\n${views}\n}  // namespace ruvo::shell::scripts\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
