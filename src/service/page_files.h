// The dashboard's files, built into the program (cmake/embed_page.cmake): the page works on a
// line without internet and nothing is read from disk to serve it.
#pragma once

#include <cstddef>
#include <string_view>

namespace torvu::service {

struct PageFile {
  const char* path;  // "/index.html"
  const char* type;  // the media type
  std::string_view bytes;
};

extern const PageFile kPageFiles[];
extern const size_t kPageFileCount;

}  // namespace torvu::service
