#pragma once
// A program folder of its own (also the data folder) with a help folder,
// stub desktop openers on PATH that record their arguments, and recorded
// message boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/help/KorHelp.h"
#include "library/files/KorPaths.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "testsupport/app/TestFiles.h"

namespace app::testhelp {

using app::testfiles::ReadAll;
using app::testfiles::Write;

class HelpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    root_ = fs::temp_directory_path().string() + "/penvik-help-" + std::to_string(getpid()) + "/";
    fs::remove_all(root_);
    prog_ = root_ + "prog/";
    Write(prog_ + "penvik", "");
    kor::SetExePath(prog_ + "penvik");
    kor::ResetPathState();
    kor::SetDataDir(prog_);
    setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
    for (const char* opener : {"xdg-open", "xdg-email"}) {
      std::string stub = root_ + "bin/" + opener;
      Write(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + root_ + opener + ".tmp'; mv '" + root_ + opener +
                      ".tmp' '" + root_ + opener + ".args'\n");
      fs::permissions(stub, fs::perms::owner_all);
    }
    oldPath_ = std::getenv("PATH");
    setenv("PATH", (root_ + "bin:" + oldPath_).c_str(), 1);
    ResetHelp();
  }
  void TearDown() override {
    ResetHelp();
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    kor::SetExePath("");
    kor::ResetPathState();
    std::filesystem::remove_all(root_);
  }
  // The arguments an opener was started with, waiting for it a little.
  std::string OpenerArgs(const std::string& opener) {
    std::string file = root_ + opener + ".args";
    for (int i = 0; i < 250 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadAll(file);
  }
  // The page the help window shows, relative to the root, with its anchor.
  std::string Shown() {
    THelpForm* form = HelpForm();
    if (!form) return "(none)";
    std::string page = form->CurrentPage();
    return page.rfind(root_, 0) == 0 ? page.substr(root_.size()) : page;
  }

  std::string root_, prog_, oldPath_;
  screen::testing::RecordingDialogs dialogs_;
};

}  // namespace app::testhelp
