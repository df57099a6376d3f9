# Rewrites the Bootstrap Icons style sheet for the page folder, where the
# style sheet lives in css/ and its fonts in fonts/: each font URL becomes
# "../fonts/bootstrap-icons.<ext>" without its cache-busting query.
# Run as: cmake -DINPUT=... -DOUTPUT=... -P page_icon_css.cmake
file(READ "${INPUT}" _css)
set(_font_url "\\./fonts/bootstrap-icons\\.(woff2?)(\\?[0-9A-Za-z]*)?\"")
string(REGEX MATCHALL "${_font_url}" _found "${_css}")
list(LENGTH _found _count)
if(NOT _count EQUAL 2)
  message(FATAL_ERROR "${INPUT}: expected two font URLs, found ${_count}")
endif()
string(REGEX REPLACE "${_font_url}" "../fonts/bootstrap-icons.\\1\"" _css "${_css}")
file(WRITE "${OUTPUT}" "${_css}")
