#include "production/libpq.h"

#include <dlfcn.h>

namespace torvu::production::detail {

namespace {

// The library's name as its package installs it (its major version has been 5 for decades).
constexpr const char* kLibraryName = "libpq.so.5";

struct Loaded {
  LibPq library;
  std::string error;  // empty once every function was found
};

Loaded Load() {
  Loaded loaded;
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    loaded.error = "the PostgreSQL client library cannot be loaded (" + std::string(error != nullptr ? error : kLibraryName) + ")";
    return loaded;
  }
#define TORVU_LIBPQ_FIND(name)                                                                          \
  loaded.library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                      \
  if (loaded.library.name == nullptr && loaded.error.empty()) {                                         \
    loaded.error = std::string("the PostgreSQL client library ") + kLibraryName + " lacks " + #name;    \
  }
  TORVU_LIBPQ_FUNCTIONS(TORVU_LIBPQ_FIND)
#undef TORVU_LIBPQ_FIND
  // The handle stays open for the life of the process: the store's connections use it.
  return loaded;
}

}  // namespace

const LibPq* LoadLibPq(std::string& why) {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) {
    why = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace torvu::production::detail
