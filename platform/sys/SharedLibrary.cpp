/*
 * Wraps the dynamic loader: it loads a library for one symbol, tests whether a library is already
 * mapped, and finds the folder of loaded code.
 */
#include "platform/sys/SharedLibrary.h"

#include <dlfcn.h>

namespace platform::sys {

void* LoadedSymbol(const std::string& path, const char* symbol, std::string* why) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (why) {
      const char* reason = dlerror();
      *why = reason ? reason : path;
    }
    return nullptr;
  }
  void* address = dlsym(handle, symbol);
  // An empty `why` tells the caller that the library loaded but lacked the symbol; the handle is
  // closed because nothing in it is used.
  if (!address) {
    if (why) why->clear();
    dlclose(handle);
  }
  return address;
}

bool LibraryInProcess(const char* name) {
  void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

std::string FolderOfCode(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace platform::sys
