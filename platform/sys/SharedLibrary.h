#pragma once
// Shared libraries of ours loaded by file name, the stand-in for LoadLibrary
// and GetProcAddress.
#include <string>

namespace platform::sys {

// The address of `symbol` in the shared library at `path`, which stays loaded
// for the rest of the run; null when the library cannot be loaded or lacks
// the symbol (a library loaded for nothing is let go again).
void* LoadedSymbol(const std::string& path, const char* symbol);

}  // namespace platform::sys
