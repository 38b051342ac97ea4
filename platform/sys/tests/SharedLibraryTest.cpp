/*
 * Tests symbol lookup in shared libraries. A reason is written only when the library itself cannot
 * be opened, and it is cleared when just the symbol is missing. Asking whether a library is
 * already in the process must not load it. The folder of the code that holds an address is the
 * executable's own folder.
 */
#include "platform/sys/SharedLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace platform::sys;

namespace {

struct LoadCase {
  const char* what;
  std::string path;
  const char* symbol;
  bool found;
  bool reasonGiven;
};

}  // namespace

TEST(SharedLibrary, LoadedSymbolSaysWhyOnlyWhenTheLibraryCannotBeLoaded) {
  const std::vector<LoadCase> cases = {
      {"present", "libm.so.6", "cos", true, false},
      {"symbol missing", "libm.so.6", "NoSuchEntryInLibm", false, false},
      {"no such file", "/nonexistent/libnothing.so", "cos", false, true},
  };
  for (const LoadCase& c : cases) {
    // "why" starts non-empty so that the missing-symbol case shows the call clears it.
    std::string why = "before";
    void* address = LoadedSymbol(c.path, c.symbol, &why);
    EXPECT_EQ(address != nullptr, c.found) << c.what;
    if (c.reasonGiven) {
      EXPECT_NE(why.find("libnothing.so"), std::string::npos) << c.what << ": " << why;
    } else if (!c.found) {
      EXPECT_TRUE(why.empty()) << c.what << ": " << why;
    }
  }
  // Without the reason argument, a failed load still gives a null address.
  EXPECT_EQ(LoadedSymbol("/nonexistent/libnothing.so", "cos"), nullptr);
}

TEST(SharedLibrary, LibraryInProcessLoadsNothing) {
  EXPECT_TRUE(LibraryInProcess("libc.so.6"));
  // This program has no Qt, and asking must not bring it in.
  EXPECT_FALSE(LibraryInProcess("libQt6Widgets.so.6"));
  // The repeated question shows that the first one did not load the library.
  EXPECT_FALSE(LibraryInProcess("libQt6Widgets.so.6"));
}

TEST(SharedLibrary, FolderOfCodeIsTheProgramsOwn) {
  const std::string folder = FolderOfCode(reinterpret_cast<const void*>(&FolderOfCode));
  EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical("/proc/self/exe").parent_path());
  EXPECT_EQ(FolderOfCode(nullptr), "");
}
