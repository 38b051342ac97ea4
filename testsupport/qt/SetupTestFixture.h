#pragma once
// The setup engine's tests share one fixture setup file, a fixed date, the
// process-wide setup list emptied around each test, and a dialog service
// that records message boxes.
#include <gtest/gtest.h>

#include <string>

#include "library/dates/Clock.h"
#include "library/files/KorPaths.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "app/setup/SetupList.h"

namespace penvik::testing {

struct SetupFixture : ::testing::Test {
  screen::testing::RecordingDialogs dialogs;
  kor::ScopedFixedClock clock{2026, 12, 14};

  void SetUp() override {
    kor::SetDataDir(PENVIK_TEST_DATA);
    ResetSetupList();
  }
  void TearDown() override { ResetSetupList(); }

  std::string LastBox() const {
    return dialogs.boxes.empty() ? std::string() : dialogs.boxes.back().caption + " | " + dialogs.boxes.back().text;
  }
};

}  // namespace penvik::testing
