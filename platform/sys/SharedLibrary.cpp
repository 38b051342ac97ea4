#include "sys/SharedLibrary.h"

#include <dlfcn.h>

namespace platform::sys {

void* LoadedSymbol(const std::string& path, const char* symbol) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  void* address = dlsym(handle, symbol);
  if (!address) dlclose(handle);
  return address;
}

}  // namespace platform::sys
