#pragma once
// Shared libraries of ours loaded by file name, the stand-in for LoadLibrary
// and GetProcAddress.
#include <string>

namespace platform::sys {

// The address of `symbol` in the shared library at `path`, which stays loaded
// for the rest of the run; null when the library cannot be loaded or lacks
// the symbol (a library loaded for nothing is let go again). When it cannot
// be loaded, `why` (if given) gets the loader's reason; when it lacks the
// symbol, `why` is left empty.
void* LoadedSymbol(const std::string& path, const char* symbol, std::string* why = nullptr);

// Whether the shared library of that name is in the process already; loads nothing.
bool LibraryInProcess(const char* name);

// The folder of the shared library or program whose code holds `address`;
// empty when the loader cannot tell.
std::string FolderOfCode(const void* address);

}  // namespace platform::sys
