#pragma once
// libpagrin.so loaded by name from the build's program folder, as a program
// loads it: the tests of the whole library call its exports so, in a
// private folder.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "library/dates/Clock.h"
#include "library/dates/FormatPictures.h"
#include "testsupport/pdf/PdfTestTools.h"
#include "pagrin.h"

namespace pagrin::testing {

// The day the system clock gives, as `picture` writes it: what a DATE field
// shows in a conversion through libpagrin.so, whose clock no test fixes.
inline std::string TodayAs(std::string_view picture) {
  const kor::CivilTime now = kor::Clock::SystemNow();
  return kor::FormatDateTimePicture(picture, kor::EncodeDateTime(now.year, now.month, now.day));
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    Load();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
    // PENVIK_KEEP_OFFICE=1 keeps the folder, with the documents LibreOffice
    // converted beside ours, to look at.
    if (!std::getenv("PENVIK_KEEP_OFFICE")) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  // Loads the library and finds its exports; the test fails when it cannot.
  void Load() {
    handle_ = dlopen((std::string(PENVIK_BIN_DIR) + "/libpagrin.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_TRUE(handle_) << dlerror();
    toFile_ = reinterpret_cast<RTFfileToPDFfileFunc>(dlsym(handle_, "RTFfileToPDFfile"));
    toStream_ = reinterpret_cast<RTFstreamToPDFfileFunc>(dlsym(handle_, "RTFstreamToPDFfile"));
    ASSERT_TRUE(toFile_ && toStream_);
  }

  std::filesystem::path dir_;
  void* handle_ = nullptr;
  RTFfileToPDFfileFunc toFile_ = nullptr;
  RTFstreamToPDFfileFunc toStream_ = nullptr;
};

}  // namespace pagrin::testing
