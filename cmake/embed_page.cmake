# Turns the dashboard's own files (HTML, JS, CSS) into a C++ source with one table: each file's
# name, its media type and its bytes, so that the service serves them from memory and a line
# without internet has the whole page.
#   cmake -DOUTPUT=out.cpp -DFILES="a.html;b.js" -P embed_page.cmake
set(rows "")
set(arrays "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  get_filename_component(ext "${path}" LAST_EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  else()
    message(FATAL_ERROR "${path}: the page takes .html, .js and .css files only")
  endif()
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char kFile${index}[] = {${bytes}'\\0'};\n")
  string(APPEND rows "    {\"/${name}\", \"${type}\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from src/service/page at build time; do not edit.\n"
"#include \"service/page_files.h\"\n\n"
"namespace torvu::service {\n\n"
"namespace {\n${arrays}}  // namespace\n\n"
"const PageFile kPageFiles[] = {\n${rows}};\n"
"const size_t kPageFileCount = sizeof kPageFiles / sizeof kPageFiles[0];\n\n"
"}  // namespace torvu::service\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
