// The database client libraries, each opened when a store of its kind is first opened and kept
// for the life of the process.
#include <dlfcn.h>

#include "production/libpq.h"
#include "production/libsqlite.h"

namespace torvu::production::detail {

namespace {

// A library's functions, or why they cannot be had.
template <typename Functions>
struct Loaded {
  Functions functions;
  std::string error;  // empty once every function was found
};

// Opens `library` (by the name its package installs, with its major version) for `what`.
void* Open(const char* library, const char* what, std::string& error) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = std::string("the ") + what + " cannot be loaded (" + (reason != nullptr ? reason : library) + ")";
  }
  return handle;
}

#define TORVU_FIND_FUNCTION(name)                                                                       \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                    \
  if (loaded.functions.name == nullptr && loaded.error.empty()) {                                      \
    loaded.error = std::string("the ") + kWhat + " " + kLibrary + " lacks " + #name;                   \
  }

Loaded<LibPq> LoadPq() {
  constexpr const char* kLibrary = "libpq.so.5";
  constexpr const char* kWhat = "PostgreSQL client library";
  Loaded<LibPq> loaded;
  void* handle = Open(kLibrary, kWhat, loaded.error);
  if (handle == nullptr) return loaded;
  TORVU_LIBPQ_FUNCTIONS(TORVU_FIND_FUNCTION)
  return loaded;
}

Loaded<LibSqlite> LoadSqlite() {
  constexpr const char* kLibrary = "libsqlite3.so.0";
  constexpr const char* kWhat = "SQLite library";
  Loaded<LibSqlite> loaded;
  void* handle = Open(kLibrary, kWhat, loaded.error);
  if (handle == nullptr) return loaded;
  TORVU_SQLITE_FUNCTIONS(TORVU_FIND_FUNCTION)
  return loaded;
}

#undef TORVU_FIND_FUNCTION

}  // namespace

const LibPq* LoadLibPq(std::string& why) {
  static const Loaded<LibPq> loaded = LoadPq();
  if (!loaded.error.empty()) {
    why = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

const LibSqlite* LoadLibSqlite(std::string& why) {
  static const Loaded<LibSqlite> loaded = LoadSqlite();
  if (!loaded.error.empty()) {
    why = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace torvu::production::detail
