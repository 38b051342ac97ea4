/*
 * Tests TStdVerd against a fresh data folder per test: naming and reading the numbered
 * account-type files, registering the printer job categories, converting the legacy INNSKSTV.INI
 * table into those files, and editing one type through a dialog that works on a temporary copy.
 * Each test builds its own TStdVerd after preparing files, so the constructor's loading and
 * conversion run on the prepared state. The dialog hooks of TGlobalDialogs are replaced where a
 * test needs a dialog to answer. Message boxes are checked through the fixture's recorded dialogs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "rtf/print/ExtendedPrinterSetup.h"
#include "app/products/Globals.h"
#include "library/files/KorIni.h"
#include "app/products/tests/ProductsTestSupport.h"

using namespace penvik;
using penvik::testing::DataFolder;
using penvik::testing::ProductsFixture;

namespace {

// Adds a data folder to the products fixture; the folder is made after the base set-up and
// released after the base tear-down.
struct StdVerdFixture : ProductsFixture {
  std::unique_ptr<DataFolder> data;
  void SetUp() override {
    ProductsFixture::SetUp();
    data = std::make_unique<DataFolder>();
  }
  void TearDown() override {
    ProductsFixture::TearDown();
    data.reset();
  }
  // Reads one key of a file in the data folder with "(mangler)" as the default, so an expected ""
  // means the key is there with an empty value, and "(mangler)" means it is missing.
  std::string Key(const std::string& file, const char* section, const char* key) {
    std::string value = "(mangler)";
    kor::ReadIniString(data->dir + file, section, key, "(mangler)", value);
    return value;
  }
};

// The registry's dialogs are made by the page groups; these tests stand in
// for one with a dialog that runs the given action.
struct FakeDialogs {
  // Its address is handed out as the dialog object; the shared_ptr is built with the aliasing
  // constructor on an empty owner, so releasing it deletes nothing.
  int dummy = 0;
  // The given action runs in place of the dialog, and its return value is the dialog's result: the
  // tests use 1 for accepted and 2 for cancelled.
  explicit FakeDialogs(std::function<int()> run) {
    // The lambda captures this, so the FakeDialogs object must live as long as dialogs are made
    // through the hook.
    TGlobalDialogs::MakeDialog = [this](const std::string&, const std::string&, const TDialogCallbacks&) {
      return std::shared_ptr<TMultiplePagesSetup>(std::shared_ptr<void>(),
                                                  reinterpret_cast<TMultiplePagesSetup*>(&dummy));
    };
    TGlobalDialogs::RunPopupDialog = [run](TMultiplePagesSetup&) { return run(); };
  }
};

}  // namespace

// Names are 0-based but the files are numbered from 1: Names()[1] comes from knttype.2, and an
// empty or unnamed file is named by its number, as "< kontotype 3 >" for index 2.
TEST_F(StdVerdFixture, NamesMenuCaptionsAndValuesOfTheAccountTypes) {
  data->CopyTypes();
  TStdVerd stdVerd("Std.spc", "Products.spc");
  EXPECT_TRUE(stdVerd.Writable());
  ASSERT_EQ(stdVerd.Names().size(), 9u);
  EXPECT_EQ(stdVerd.Names()[0], "Brukskonto");
  EXPECT_EQ(stdVerd.Names()[1], "Sparekonto");
  EXPECT_EQ(stdVerd.Names()[2], "< kontotype 3 >");  // an empty file
  EXPECT_EQ(stdVerd.Names()[3], "< kontotype 4 >");  // a file without a name
  EXPECT_EQ(stdVerd.MenuCaptions()[3], "< kontotype 4 > ...");
  EXPECT_EQ(stdVerd.MenuCaptions()[1], "Sparekonto ...");

  // The lower-case "sparekonto" still finds "Sparekonto", so the match does not depend on case.
  EXPECT_EQ(stdVerd.GetAccountTypeValues("sparekonto"),
            (std::vector<std::string>{"Rente#0=3", "Rente#1=3,5", "Grense#1=100000", "Kapital=1", "InnskValDgr=3",
                                      "UttakValDgr=4"}));
  const std::vector<std::string> defaults = {"Rente#0=1,5",   "Grense#0=",     "Kapital=12",
                                             "InnskValDgr=0", "UttakValDgr=0", "RntBroek=365/365"};
  EXPECT_EQ(stdVerd.GetAccountTypeValues("Default konto"), defaults);
  // An unknown name gets the same values as "Default konto".
  EXPECT_EQ(stdVerd.GetAccountTypeValues("Ukjent"), defaults);
  EXPECT_TRUE(stdVerd.GetAccountTypeValues("< kontotype 3 >").empty());
  // Index -1 is the default type and maps to knttype.0, one below the first named type.
  EXPECT_EQ(TStdVerd::AccountTypeFile(-1), data->dir + "knttype.0");
}

// Two TStdVerd objects are built, yet each job type (1, 2, 3 and 10) is listed only once, so
// construction does not register the categories twice.
TEST_F(StdVerdFixture, ThePrinterJobCategories) {
  TStdVerd first("Std.spc", "Products.spc");
  TStdVerd second("Std.spc", "Products.spc");
  rtf::TPrinterSetup& setup = rtf::GetPrinterSetup();
  std::vector<std::pair<int, std::string>> registered;
  for (const auto& job : setup.Jobs) registered.emplace_back(job->JobType, job->Caption);
  EXPECT_EQ(registered, (std::vector<std::pair<int, std::string>>{
                            {1, "Brev/Dokumenter"}, {2, "Forl\xF8p/Rapporter"}, {3, "Grafiske fremstillinger"},
                            {10, "Andre utskrifter"}}));
}

// A successful conversion deletes INNSKSTV.INI and shows no message, so building a second TStdVerd
// would find nothing to convert.
TEST_F(StdVerdFixture, TheLegacyTableIsConvertedOnce) {
  data->CopyTypes();
  data->CopyIn("INNSKSTV.INI");
  TStdVerd stdVerd("Std.spc", "Products.spc");
  EXPECT_FALSE(std::filesystem::exists(data->dir + "INNSKSTV.INI"));
  EXPECT_TRUE(dialogs.boxes.empty()) << LastBox();
  const struct {
    const char* file;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"knttype.1", "KntTypeNavn", "Kontotype", "H\xF8yrente"},
      {"knttype.1", "KntTypeRnt", "Rente#0", "2,5"},
      {"knttype.1", "KntTypeRnt", "Grense#0", ""},
      {"knttype.1", "KntTypeRnt", "Rente#1", "3,000"},
      {"knttype.1", "KntTypeRnt", "Grense#1", "50000"},
      {"knttype.1", "KntTypeRnt", "Rente#2", ""},  // a step of 0: the tier is empty
      {"knttype.1", "KntTypeRnt", "Grense#2", ""},
      {"knttype.1", "KntTypeRnt", "Rente#3", "3,250"},
      {"knttype.1", "KntTypeRnt", "Grense#3", ""},  // a zero threshold is empty
      {"knttype.1", "KntTypeStd", "Kapital", "12"},
      {"knttype.1", "KntTypeStd", "ValDgr", "2"},
      {"knttype.1", "KntTypeStd", "Beregn", ""},
      {"knttype.1", "KntTypeStd", "DbtRnt", "9,75"},
      {"knttype.1", "KntTypeStd", "RntBroek", "365(6)/360"},
      {"knttype.1", "KntTypeStd", "InnskValDgr", "1"},  // keys of the old file stay
      {"knttype.2", "KntTypeNavn", "Kontotype", ""},
      {"knttype.2", "KntTypeRnt", "Rente#0", ""},
      {"knttype.2", "KntTypeStd", "Kapital", ""},
      {"knttype.2", "KntTypeStd", "RntBroek", "365/365"},
      {"knttype.3", "KntTypeStd", "RntBroek", "360/360"},  // no legacy section
      {"knttype.9", "KntTypeStd", "ValDgr", "2"},
  };
  // The file name and key are streamed into a failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(Key(c.file, c.section, c.key), c.value) << c.file << " " << c.key;
  // The converted name replaces the old one, and knttype.2, whose converted name is empty, falls
  // back to its number.
  EXPECT_EQ(stdVerd.Names()[0], "H\xF8yrente");
  EXPECT_EQ(stdVerd.Names()[1], "< kontotype 2 >");
}

// A file that cannot be written leaves every account-type file and the
// legacy table as they were; the failure is shown once and not retried.
TEST_F(StdVerdFixture, AFailedConversionKeepsTheLegacyTable) {
  // Replacing knttype.5 with a directory makes writing that one file fail partway through the
  // conversion.
  data->CopyTypes();
  data->CopyIn("INNSKSTV.INI");
  std::filesystem::remove(data->dir + "knttype.5");
  std::filesystem::create_directory(data->dir + "knttype.5");
  const std::string before = data->Read("knttype.1");
  TStdVerd stdVerd("Std.spc", "Products.spc");
  EXPECT_TRUE(std::filesystem::exists(data->dir + "INNSKSTV.INI"));
  // knttype.1 comes before knttype.5, yet it is unchanged, so no file is written unless all of
  // them can be.
  EXPECT_EQ(data->Read("knttype.1"), before);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_NE(dialogs.boxes[0].text.find("INNSKSTV.INI"), std::string::npos);
  EXPECT_EQ(stdVerd.Names()[0], "Brukskonto");
  // Loading again after the failure neither retries the conversion nor shows a second box.
  stdVerd.LoadAccountTypes();
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(data->Read("knttype.1"), before);
}

TEST_F(StdVerdFixture, AnEditedAccountTypeIsCopiedBackWhole) {
  data->CopyTypes();
  // The dialog edits this copy in the user folder, never the account-type file itself.
  const std::string copy = data->dir + "user/penvik/knttype.tmp";
  int answer = 1;
  std::string seen;
  FakeDialogs fake([&] {
    // Records what the dialog was given, then changes only the name, so the test can check that
    // the whole copy goes back and not just the changed key.
    seen = std::filesystem::exists(copy) ? kor::ReadFileBytes(copy) : "";
    kor::WriteIniString(copy, "KntTypeNavn", "Kontotype", "Boligsparing");
    return answer;
  });
  TStdVerd stdVerd("Std.spc", "Products.spc");
  EXPECT_TRUE(stdVerd.EditAccountType(1));
  // The copy handed to the dialog is byte for byte the untouched test file for index 1, that is
  // knttype.2.
  EXPECT_EQ(seen, kor::ReadFileBytes(std::string(PENVIK_TEST_DATA) + "/types/knttype.2"));
  EXPECT_EQ(Key("knttype.2", "KntTypeNavn", "Kontotype"), "Boligsparing");
  // A key the dialog did not touch survives the copy back.
  EXPECT_EQ(Key("knttype.2", "KntTypeRnt", "Rente#1"), "3,5");
  EXPECT_EQ(stdVerd.Names()[1], "Boligsparing");
  // The temporary copy is removed after an accepted edit.
  EXPECT_FALSE(std::filesystem::exists(copy));

  // Cancelled: nothing goes back.
  answer = 2;
  // A cancelled edit returns false, writes nothing back and still removes the copy.
  EXPECT_FALSE(stdVerd.EditAccountType(0));
  EXPECT_EQ(Key("knttype.1", "KntTypeNavn", "Kontotype"), "Brukskonto");
  EXPECT_FALSE(std::filesystem::exists(copy));

  // The default type, which has no file yet in the data folder of a new office.
  answer = 1;
  std::filesystem::remove(data->dir + "knttype.0");
  // Editing the default type works even when knttype.0 does not exist; accepting creates it.
  EXPECT_TRUE(stdVerd.EditAccountType(-1));
  EXPECT_EQ(Key("knttype.0", "KntTypeNavn", "Kontotype"), "Boligsparing");
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(StdVerdFixture, AnEditThatCannotBeSavedSaysSo) {
  data->CopyTypes();
  // knttype.3, the file of index 2, is replaced by a directory so the copy back fails.
  std::filesystem::remove(data->dir + "knttype.3");
  std::filesystem::create_directory(data->dir + "knttype.3");
  const std::string copy = data->dir + "user/penvik/knttype.tmp";
  FakeDialogs fake([&] {
    kor::WriteIniString(copy, "KntTypeNavn", "Kontotype", "Boligsparing");
    return 1;
  });
  TStdVerd stdVerd("Std.spc", "Products.spc");
  // A failed copy back returns false, shows one box that names the file, and still removes the
  // temporary copy.
  EXPECT_FALSE(stdVerd.EditAccountType(2));
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_NE(dialogs.boxes[0].text.find("knttype.3"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(data->dir + "user/penvik/knttype.tmp"));
}

TEST_F(StdVerdFixture, TheOfficeDialog) {
  FakeDialogs fake([] { return 1; });
  TStdVerd stdVerd("Std.spc", "Products.spc");
  EXPECT_TRUE(stdVerd.EditOffice());
}

// On a data folder that cannot be written the dialogs only show the values,
// the legacy table is left alone and an accepted edit is not copied back.
TEST_F(StdVerdFixture, AReadOnlyDataFolderChangesNothing) {
  data->CopyTypes();
  // Points the data folder at a path that does not exist.
  kor::SetDataDir(data->dir + "mangler/");  // a folder that cannot be written
  std::vector<std::uint8_t> statuses;
  TDialogCallbacks callbacks;
  int dummy = 0;
  // Keeps the callbacks the dialog was built with, so the field setup can be called as the dialog
  // would.
  TGlobalDialogs::MakeDialog = [&](const std::string&, const std::string&, const TDialogCallbacks& given) {
    callbacks = given;
    return std::shared_ptr<TMultiplePagesSetup>(std::shared_ptr<void>(),
                                                reinterpret_cast<TMultiplePagesSetup*>(&dummy));
  };
  TGlobalDialogs::RunPopupDialog = [&](TMultiplePagesSetup&) {
    // Feeds each status through fieldSetup to see how a read-only folder changes it.
    for (std::uint8_t status : {fsHidden, fsShown, fsEditable, fsCopied}) {
      TSetupItem item;
      item.Status = status;
      callbacks.fieldSetup("StdKonto", "Rente", item);
      statuses.push_back(item.Status);
    }
    return 1;
  };
  TStdVerd stdVerd("Std.spc", "Products.spc");
  EXPECT_FALSE(stdVerd.Writable());
  EXPECT_TRUE(stdVerd.EditAccountType(1));  // accepted, though nothing could be saved
  // Only fsEditable is lowered, to fsShown; hidden, shown and copied fields keep their status.
  EXPECT_EQ(statuses, (std::vector<std::uint8_t>{fsHidden, fsShown, fsShown, fsCopied}));
  // The missing folder is not created, so nothing was written there.
  EXPECT_FALSE(std::filesystem::exists(data->dir + "mangler"));
  EXPECT_TRUE(dialogs.boxes.empty());
}
