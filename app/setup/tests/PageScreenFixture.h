#pragma once
// A shown form with one panel (cells of 6 x 21, 60 columns to a box), the
// fixture setup file of the pages on screen, a fixed date and an empty
// setup list; every field change the pages report is logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "library/files/KorPaths.h"
#include "app/setup/PageGroups.h"
#include "app/setup/SetupList.h"
#include "testsupport/qt/WinFixture.h"

namespace penvik::testing {

struct PageScreenFixture : screen::testing::WinFixture {
  kor::ScopedFixedClock clock{2026, 12, 14};
  std::vector<std::string> changes;

  void SetUp() override {
    WinFixture::SetUp();
    kor::SetDataDir(PENVIK_TEST_DATA);
    ResetSetupList();
  }
  void TearDown() override {
    FieldHelpHandler = nullptr;
    WinFixture::TearDown();
    ResetSetupList();
  }
  // A group on the fixture's panel, loaded and built.
  std::unique_ptr<TMultiplePagesSetup> Group(const std::string& setup) {
    auto group = std::make_unique<TMultiplePagesSetup>(panel);
    group->SetOnFieldChanged([this](TPageSetup& page, const std::string& field) {
      changes.push_back(page.ItemPart() + ":" + field);
    });
    EXPECT_TRUE(group->LoadFromFile("Sider.spc", setup)) << LastBox();
    screen::testing::Pump();
    return group;
  }
  std::string LastBox() const {
    return dialogs.boxes.empty() ? std::string() : dialogs.boxes.back().caption + " | " + dialogs.boxes.back().text;
  }
  // The user commits a value of a one-record page's field, as a field does
  // when it is left: the screen value, then the panel's change message.
  static void Commit(TPageSetup& page, int field, const std::string& stored) {
    screen::TKorObject* object = page.Window()->Page()->FindObject(field);
    ASSERT_NE(object, nullptr);
    // Typing changes the field without a message; leaving it commits.
    screen::TKorPanel& panel = *object->Panel();
    panel.ChangeActive = panel.UpdateActive = true;
    object->SetStr(stored);
    panel.ChangeActive = panel.UpdateActive = false;
    object->Changed();
    screen::testing::Pump();
  }
};

}  // namespace penvik::testing
