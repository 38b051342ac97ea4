/*
 * Tests a dialog registry that is a template over a fake dialog type. The Hooks helper installs
 * the registry's static make, callback-passing and run functions, and clears them again when it
 * goes out of scope. Dialogs added as not deferred are made at AddDialog time. Deferred ones are
 * made from their file and full name on each Execute and are not kept. The tests also cover lookup
 * by the name after ';', the results of a failed make or a missing run hook, and how callbacks are
 * handed to each made dialog.
 */
#include <gtest/gtest.h>

#include "app/setup/GlobalDialogs.h"

using namespace penvik;

namespace {

// Stands for a pop-up page group.
struct FakeDialog {
  std::string file, name;
  int runs = 0;
  int pagesLoadedSeen = 0;
  TDialogCallbacks callbacks;
};

using Registry = TDialogRegistry<FakeDialog>;

// The registry's hooks are static, so they are set up in the constructor and reset to null in the
// destructor; otherwise a later test would run with this test's lambdas and their dangling this.
struct Hooks {
  std::vector<std::string> made;
  Hooks() {
    Registry::MakeDialog = [this](const std::string& file, const std::string& name, const TDialogCallbacks& c) {
      made.push_back(name);
      // Any name containing "Feil" makes an empty pointer, so the registry sees a dialog whose
      // loading failed.
      if (name.find("Feil") != std::string::npos) return std::shared_ptr<FakeDialog>();
      auto dialog = std::make_shared<FakeDialog>();
      dialog->file = file;
      dialog->name = name;
      dialog->callbacks = c;
      return dialog;
    };
    Registry::PassCallbacks = [](FakeDialog& d, const TDialogCallbacks& c) { d.callbacks = c; };
    Registry::RunPopupDialog = [](FakeDialog& d) {
      ++d.runs;
      // Kontor answers 1 and every other dialog answers 6, so the result shows which dialog ran.
      return d.name == "General;Kontor" ? 1 : 6;
    };
  }
  ~Hooks() {
    Registry::MakeDialog = nullptr;
    Registry::PassCallbacks = nullptr;
    Registry::RunPopupDialog = nullptr;
  }
};

}  // namespace

TEST(GlobalDialogs, MadeAtOnceOrWhenRunByTheSetupNameRule) {
  Hooks hooks;
  Registry dialogs;
  dialogs.AddDialog("Std.spc", "StdKonto", true);
  dialogs.AddDialog("Screen.spc", "General;Kontor", false);
  dialogs.AddDialog("Screen.spc", "General;Feil", false);
  // StdKonto was added as deferred, so only the two immediate ones were made here.
  EXPECT_EQ(hooks.made, (std::vector<std::string>{"General;Kontor", "General;Feil"}));

  ASSERT_NE(dialogs.FindDialog("Kontor"), nullptr);
  EXPECT_EQ(dialogs.Execute("Kontor"), 1);
  EXPECT_EQ(dialogs.Execute("kontor"), 1);
  EXPECT_EQ(dialogs.FindDialog("Kontor")->runs, 2);  // kept between runs
  // The part before ';' must not differ from the stored one: X;Kontor is not found.
  EXPECT_EQ(dialogs.Execute("X;Kontor"), Registry::kCancelled);

  // A deferred dialog is made from its file and full name for each run.
  EXPECT_EQ(dialogs.Execute("StdKonto"), 6);
  EXPECT_EQ(hooks.made.back(), "StdKonto");
  // The deferred dialog was made for that run but is not kept for lookup.
  EXPECT_EQ(dialogs.FindDialog("StdKonto"), nullptr);

  EXPECT_EQ(dialogs.Execute("Feil"), Registry::kCancelled);   // made, but loading failed
  EXPECT_EQ(dialogs.Execute("Ukjent"), Registry::kCancelled);
}

TEST(GlobalDialogs, CallbacksReachEveryDialog) {
  Hooks hooks;
  Registry dialogs;
  dialogs.AddDialog("Screen.spc", "General;Kontor", false);
  int loaded = 0;
  dialogs.SetOnPageLoaded([&](TPageSetup&) { ++loaded; });
  FakeDialog* kontor = dialogs.FindDialog("Kontor");
  ASSERT_TRUE(kontor->callbacks.pageLoaded);
  dialogs.AddDialog("Screen.spc", "General;Annen", false);
  // A dialog added after SetOnPageLoaded gets the stored callbacks when it is made.
  EXPECT_TRUE(dialogs.FindDialog("Annen")->callbacks.pageLoaded);  // made with the stored callbacks
  EXPECT_FALSE(kontor->callbacks.variable);
  EXPECT_FALSE(kontor->callbacks.pageKey);
  TPageSetup page;
  kontor->callbacks.pageLoaded(page);
  EXPECT_EQ(loaded, 1);

  // Without the pop-up side installed nothing runs.
  Registry::RunPopupDialog = nullptr;
  // With the run hook null, Execute answers kCancelled and shows nothing.
  EXPECT_EQ(dialogs.Execute("Kontor"), Registry::kCancelled);
}
