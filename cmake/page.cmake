# The embedded page: assembles the page folder from src/ and node_modules into
# ${CMAKE_BINARY_DIR}/page, then generates the brotli-compressed page table and
# builds it as the static library ruvo_page_table.
#
# Included from native/CMakeLists.txt. Nothing here downloads anything: the
# libraries come from node_modules, installed by `npm ci` (tools/setup.sh).

get_filename_component(RUVO_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(RUVO_PAGE_SRC "${RUVO_ROOT}/src")
set(RUVO_NODE_MODULES "${RUVO_ROOT}/node_modules")
set(RUVO_WINDOW_ICON "${RUVO_ROOT}/native/icons/32x32.png")

# The page script is written in parts, one concern each, in src/js/main/. The
# build joins them in this order into the one plain script the page loads, so
# that every top-level name stays shared with js/shortcut.js. What a part runs
# as the script loads may use only what the parts before it define.
set(RUVO_PAGE_SCRIPT_PARTS
  page_state.js navigation.js notices.js dialogs.js file_list.js preview.js
  editor.js lists.js settings.js git.js vim_mode.js start.js)

# Every page file once, in the order the table stores them: its key, how it
# enters the page folder (copy, join, minify or icon_css) and where it comes from.
set(_ruvo_page_files
  /index.html                   copy     "${RUVO_PAGE_SRC}/index.html"
  /css/styles.css               copy     "${RUVO_PAGE_SRC}/css/styles.css"
  /js/main.js                   join     "${RUVO_PAGE_SRC}/js/main"
  /js/shortcut.js               copy     "${RUVO_PAGE_SRC}/js/shortcut.js"
  /assets/ruvo.svg              copy     "${RUVO_PAGE_SRC}/assets/ruvo.svg"
  /js/easymde.js                copy     "${RUVO_NODE_MODULES}/easymde/dist/easymde.min.js"
  /js/purify.min.js             copy     "${RUVO_NODE_MODULES}/dompurify/dist/purify.min.js"
  /css/easymde.min.css          copy     "${RUVO_NODE_MODULES}/easymde/dist/easymde.min.css"
  /js/vim.min.js                minify   "${RUVO_NODE_MODULES}/codemirror/keymap/vim.js"
  /js/bootstrap.bundle.min.js   copy     "${RUVO_NODE_MODULES}/bootstrap/dist/js/bootstrap.bundle.min.js"
  /css/boostrap.min.css         copy     "${RUVO_NODE_MODULES}/bootstrap/dist/css/bootstrap.min.css"
  /css/bootsrap-icons.css       icon_css "${RUVO_NODE_MODULES}/bootstrap-icons/font/bootstrap-icons.css"
  /fonts/bootstrap-icons.woff2  copy     "${RUVO_NODE_MODULES}/bootstrap-icons/font/fonts/bootstrap-icons.woff2"
  /fonts/bootstrap-icons.woff   copy     "${RUVO_NODE_MODULES}/bootstrap-icons/font/fonts/bootstrap-icons.woff")

# ---- The libraries must be installed before anything is assembled. ----
foreach(_file IN LISTS _ruvo_page_files ITEMS "${RUVO_NODE_MODULES}/terser/bin/terser")
  string(FIND "${_file}" "${RUVO_NODE_MODULES}/" _at)
  if(_at EQUAL 0 AND NOT EXISTS "${_file}")
    message(FATAL_ERROR
      "The page libraries are missing (${_file} not found): "
      "run make build / npm ci")
  endif()
endforeach()

# A fresh or removed install reconfigures, so that the checks above run again
# (npm writes node_modules/.package-lock.json on every install).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${RUVO_ROOT}/package-lock.json" "${RUVO_NODE_MODULES}/.package-lock.json")


set(_ruvo_page_outputs)

# Copies one file into the page folder under the given key.
function(ruvo_page_copy source key)
  set(out "${RUVO_PAGE_DIR}${key}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${out}"
    DEPENDS "${source}"
    COMMENT "Page file ${key}"
    VERBATIM)
  set(_ruvo_page_outputs ${_ruvo_page_outputs} "${out}" PARENT_SCOPE)
endfunction()

# The page script's parts, joined in their order.
function(ruvo_page_join folder key)
  set(out "${RUVO_PAGE_DIR}${key}")
  set(parts)
  foreach(part IN LISTS RUVO_PAGE_SCRIPT_PARTS)
    list(APPEND parts "${folder}/${part}")
  endforeach()
  string(REPLACE ";" "," part_names "${RUVO_PAGE_SCRIPT_PARTS}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DFOLDER=${folder}" "-DPARTS=${part_names}" "-DOUTPUT=${out}"
            -P "${RUVO_ROOT}/cmake/page_join.cmake"
    DEPENDS ${parts} "${RUVO_ROOT}/cmake/page_join.cmake"
    COMMENT "Page file ${key} (joining its parts)"
    VERBATIM)
  set(_ruvo_page_outputs ${_ruvo_page_outputs} "${out}" PARENT_SCOPE)
endfunction()

# The Vim key map ships unminified; it is minified on its way in.
function(ruvo_page_minify source key)
  set(out "${RUVO_PAGE_DIR}${key}")
  get_filename_component(out_dir "${out}" DIRECTORY)
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND "${RUVO_NODE}" "${RUVO_NODE_MODULES}/terser/bin/terser" "${source}"
            --compress --mangle --comments some --output "${out}"
    DEPENDS "${source}" "${RUVO_NODE_MODULES}/terser/package.json"
    COMMENT "Page file ${key} (minifying)"
    VERBATIM)
  set(_ruvo_page_outputs ${_ruvo_page_outputs} "${out}" PARENT_SCOPE)
endfunction()

# The icon style sheet sits one folder away from its fonts in the page folder.
function(ruvo_page_icon_css source key)
  set(out "${RUVO_PAGE_DIR}${key}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DINPUT=${source}" "-DOUTPUT=${out}"
            -P "${RUVO_ROOT}/cmake/page_icon_css.cmake"
    DEPENDS "${source}" "${RUVO_ROOT}/cmake/page_icon_css.cmake"
    COMMENT "Page file ${key}"
    VERBATIM)
  set(_ruvo_page_outputs ${_ruvo_page_outputs} "${out}" PARENT_SCOPE)
endfunction()

# The table's keys, in the order they are stored.
set(RUVO_PAGE_KEYS)
list(LENGTH _ruvo_page_files _count)
math(EXPR _last "${_count} - 1")
foreach(_i RANGE 0 ${_last} 3)
  math(EXPR _j "${_i} + 1")
  math(EXPR _k "${_i} + 2")
  list(GET _ruvo_page_files ${_i} _key)
  list(GET _ruvo_page_files ${_j} _how)
  list(GET _ruvo_page_files ${_k} _source)
  cmake_language(CALL ruvo_page_${_how} "${_source}" "${_key}")
  list(APPEND RUVO_PAGE_KEYS "${_key}")
endforeach()

add_custom_target(ruvo_page_folder DEPENDS ${_ruvo_page_outputs})

# ---- The table generator, a host tool. ----
add_executable(ruvo_page_table_gen "${RUVO_ROOT}/tools/page_table_gen.cpp")
target_link_libraries(ruvo_page_table_gen PRIVATE PkgConfig::BROTLIENC PkgConfig::BROTLIDEC PkgConfig::PIXBUF)

set(_table_cpp "${CMAKE_BINARY_DIR}/page_table.cpp")
add_custom_command(OUTPUT "${_table_cpp}"
  COMMAND ruvo_page_table_gen "${_table_cpp}" "${RUVO_WINDOW_ICON}" "${RUVO_PAGE_DIR}"
          ${RUVO_PAGE_KEYS}
  DEPENDS ruvo_page_table_gen ${_ruvo_page_outputs} "${RUVO_WINDOW_ICON}"
  COMMENT "Compressing the page table"
  VERBATIM)

add_library(ruvo_page_table STATIC "${_table_cpp}")
# The generated table defines what shell/page_table.hpp declares.
target_include_directories(ruvo_page_table PUBLIC "${RUVO_ROOT}/native/src")
add_dependencies(ruvo_page_table ruvo_page_folder)

# ---- Its check: every entry decompresses to its page file. Needs no desktop. ----
