// Where the file dialogs open on a fresh installation that keeps its data
// beside the program (as "make run" does): never among the program's files.
// Qt's own dialog is opened and answered with typed keys, as a user does.
#include "app/tests/PrintoutsFixture.h"
#include "testsupport/qt/TypedFileDialog.h"

namespace penvik::testing {
namespace {

struct FreshInstall : Printouts {
  std::string home;
  void SetUp() override {
    Printouts::SetUp();
    // The program, its PDF library and its data in one folder, and no
    // settings file yet.
    fs::create_symlink(fs::path(PENVIK_BIN_DIR) / "libpagrin.so", fs::path(data) / "libpagrin.so");
    kor::SetExePath(data + "penvik");
    home = (root / "home").string();
  }

  // Answers the next file dialogs with Qt's own dialog: the keys of each in
  // turn are typed into its name field ("" leaves it and cancels); the
  // folder each opened in is kept.
  void TypeIntoDialogs(std::vector<std::string> keys) {
    dialogs.fileAnswer = [this, keys](const platform::ui::TFileDialogRequest& request) {
      const std::size_t n = opened.size();
      screen::testing::TypedDialogSeen seen;
      std::string chosen = screen::testing::TypeIntoFileDialog(nullptr, request, n < keys.size() ? keys[n] : "",
                                                               seen, "Ja");
      opened.push_back(seen.folder);
      return chosen;
    };
  }
  // The print list's entries of the product run as "Lagre til PDF".
  void SaveEntriesAsPdf(int entries) {
    form->ShowPage(app::pgPrint);
    form->outputModes[2]->setChecked(true);
    QListWidget& list = *form->listPrint;
    ASSERT_GE(list.count(), entries);
    for (int e = 0; e < list.count(); ++e) list.item(e)->setCheckState(e < entries ? Qt::Checked : Qt::Unchecked);
    Pump();
    QTest::mouseClick(form->btGoPrint, Qt::LeftButton);
    Pump();
  }

  std::vector<std::string> opened;
};

TEST_F(FreshInstall, TheFirstDialogsOpenInTheHomeFolder) {
  struct Case {
    const char* road;
    std::function<void(FreshInstall&)> run;
  } cases[] = {
      {"Hent", [](FreshInstall& t) { QTest::mouseClick(t.form->btLoad, Qt::LeftButton); }},
      {"Lagre", [](FreshInstall& t) { QTest::mouseClick(t.form->btSave, Qt::LeftButton); }},
      {"Lagre til PDF", [](FreshInstall& t) { t.SaveEntriesAsPdf(1); }},
  };
  ASSERT_FALSE(kor::IsDataDirElsewhere());
  Start();
  Choose("Bankinnskudd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    opened.clear();
    TypeIntoDialogs({""});
    c.run(*this);
    Pump();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], home);
    form->ShowPage(app::pgInput);
  }
}

// With several entries ticked, each PDF dialog opens where the one before
// saved: the user types only the names after the first.
TEST_F(FreshInstall, EachPdfDialogOpensWhereTheLastPdfWasSaved) {
  const std::string folder = home + "/Utskrifter";
  fs::create_directories(folder);
  Start();
  Choose("Bankinnskudd");
  TypeIntoDialogs({folder + "/en.pdf", "to.pdf", "tre.pdf"});
  SaveEntriesAsPdf(3);
  EXPECT_EQ(opened, std::vector<std::string>({home, folder, folder}));
  for (const char* name : {"en.pdf", "to.pdf", "tre.pdf"}) EXPECT_TRUE(PdfChecks(folder + "/" + name)) << name;
  EXPECT_THAT(Messages(), ::testing::IsEmpty());

  // The next run starts there too.
  form->ShowPage(app::pgInput);
  opened.clear();
  TypeIntoDialogs({""});
  SaveEntriesAsPdf(1);
  EXPECT_EQ(opened, std::vector<std::string>({folder}));
}

}  // namespace
}  // namespace penvik::testing
