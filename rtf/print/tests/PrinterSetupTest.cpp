// Printer settings per print-job type: the settings files, the page entries
// and their inheritance, the printers and their paper sources.
#include <gtest/gtest.h>

#include <chrono>

#include "library/files/KorIni.h"
#include "testsupport/rtf/PrintFixture.h"
#include "rtf/print/ExtendedPrinterSetup.h"

using namespace rtf;
using namespace rtf::test;

namespace {

// Every test here uses the settings-file paths, WriteFile and dir_ that PrintFixture provides.
class PrinterSetup : public PrintFixture {};

// The keys of a section as the file holds them, one "key=value" per line.
std::vector<std::string> SectionLines(const std::string& file, const std::string& section) {
  std::vector<std::string> lines;
  std::unique_ptr<kor::TKorIni> ini;
  // A file that does not open yields an empty list, so to the callers a missing file and an empty
  // section look the same.
  if (kor::OpenIniFile(ini, file)) {
    lines = ini->GetSectionLines(section);
    ini->Close();
  }
  return lines;
}

}  // namespace

// The setup is shared only when the data folder's file says CommonPrnSetup=Ja and the user's file
// has no non-empty OverrideCommonPrnSetup. An empty override value counts as no override, as the
// fourth case shows.
TEST_F(PrinterSetup, TheSharingFlagsChooseTheSettingsFile) {
  struct Case {
    const char* data;  // the data folder's file, "" for none
    const char* user;  // the per-user file
    bool shared, userFile;
  } cases[] = {
      {"", "", false, true},
      {"[Network]\r\nCommonPrnSetup=Ja\r\n", "", true, false},
      {"[Network]\r\nCommonPrnSetup=Ja\r\n", "[User]\r\nOverrideCommonPrnSetup=Ja\r\n", false, true},
      {"[Network]\r\nCommonPrnSetup=Ja\r\n", "[User]\r\nOverrideCommonPrnSetup=\r\n", true, false},
      {"[Network]\r\nCommonPrnSetup=Nei\r\n", "[User]\r\nOverrideCommonPrnSetup=Ja\r\n", false, true},
  };
  // Both files are removed before each case so that one case's file cannot leak into the next.
  for (const Case& c : cases) {
    std::filesystem::remove(DataIni());
    std::filesystem::remove(UserIni());
    // An empty string in the table means that file is not written at all.
    if (*c.data) WriteFile(DataIni(), c.data);
    if (*c.user) WriteFile(UserIni(), c.user);
    TPrinterSetup setup;
    // The two file texts are streamed after each check so that a failure shows which case broke.
    EXPECT_EQ(setup.GetShared(), c.shared) << c.data << c.user;
    EXPECT_EQ(setup.IniFileName, c.userFile ? UserIni() : DataIni()) << c.data << c.user;
  }
  // Reading created nothing.
  std::filesystem::remove(DataIni());
  // With neither file present, constructing a setup and adding a job type must leave both paths
  // absent.
  std::filesystem::remove(UserIni());
  TPrinterSetup reader;
  reader.AddJobType(1, "Brev/Dokumenter");
  EXPECT_FALSE(std::filesystem::exists(DataIni()));
  EXPECT_FALSE(std::filesystem::exists(UserIni()));
}

// Turning sharing off saves the job's section into the user's file and marks it there with
// OverrideCommonPrnSetup=Ja. Turning it back on sends the setup to the data folder's file again.
TEST_F(PrinterSetup, UntickingTheSharedSetupKeepsTheUsersOwnSettings) {
  WriteFile(DataIni(), "[Network]\r\nCommonPrnSetup=Ja\r\n");
  TPrinterSetup setup;
  setup.AddJobType(1, "Brev/Dokumenter");
  ASSERT_TRUE(setup.GetShared());
  setup.SetShared(false);
  setup.Save();
  EXPECT_EQ(setup.IniFileName, UserIni());
  std::string value;
  ASSERT_TRUE(kor::ReadIniString(UserIni(), "User", "OverrideCommonPrnSetup", "", value));
  EXPECT_EQ(value, "Ja");
  EXPECT_FALSE(SectionLines(UserIni(), "PrinterSetup 1").empty());

  TPrinterSetup again;
  EXPECT_FALSE(again.GetShared());
  again.AddJobType(1, "Brev/Dokumenter");
  again.SetShared(true);
  again.Save();
  EXPECT_EQ(again.IniFileName, DataIni());
  // The default "x" tells a missing key from an empty one: switching sharing back on keeps the key
  // and empties its value.
  ASSERT_TRUE(kor::ReadIniString(UserIni(), "User", "OverrideCommonPrnSetup", "x", value));
  EXPECT_EQ(value, "");
  // A fresh setup reads the emptied override as no override and is shared again.
  EXPECT_TRUE(TPrinterSetup().GetShared());
}

// Job type 2 has no section naming its printer, so the default printer is used and the section
// "PrinterSetup 2 <printer>" is read. With MaxPageNumber=1 the page-1 source carries on to page 7.
// Loading leaves Modified false. GetJobOptions hands back the same object that AddJobType
// returned, and null for a type never added.
TEST_F(PrinterSetup, AJobWithoutSectionUsesTheDefaultPrinterAndItsSection) {
  WriteFile(UserIni(),
            "[PrinterSetup 2 Fake Laser]\r\nCopyCount=2\r\nWatermark1=Utkast\r\nMaxPageNumber=1\r\nSource1=2\r\n");
  TPrinterSetup setup;
  TPrintJobOptions& job = setup.AddJobType(2, "Forløp/Rapporter");
  EXPECT_EQ(job.GetPrinterName(), "Fake Laser");
  EXPECT_EQ(job.CopyCount(), 2);
  EXPECT_EQ(job.Watermark1(), "Utkast");
  EXPECT_EQ(job.GetPaperSource(1), 2);
  EXPECT_EQ(job.GetPaperSource(7), 2);
  EXPECT_FALSE(job.Modified);
  EXPECT_EQ(setup.GetJobOptions(2), &job);
  EXPECT_EQ(setup.GetJobOptions(3), nullptr);
}

// Each page takes its values from the nearest lower page that has an entry. Page 5 takes page 2's
// orientation 0, page 2 takes page 1's source 0, and page 9 takes page 3's source 1. A value equal
// to the inherited one makes no entry, as on page 4. An explicit value that differs, such as page
// 2's 0 against page 1's 2, does make one.
TEST_F(PrinterSetup, PagesInheritFromTheNearestLowerEntry) {
  TPrinterSetup setup;
  TPrintJobOptions& job = setup.AddJobType(1, "Brev/Dokumenter");
  job.SetOrientation(1, 2);  // page 1 landscape
  job.SetOrientation(2, 0);  // page 2 "Standard"
  job.SetPaperSource(3, 1);
  job.SetPaperSource(4, 1);  // the same as inherited: no entry of its own
  EXPECT_EQ(job.GetOrientation(1), 2);
  EXPECT_EQ(job.GetOrientation(2), 0);
  EXPECT_TRUE(job.HasOwnEntry(2));
  EXPECT_EQ(job.GetOrientation(5), 0);
  EXPECT_EQ(job.GetPaperSource(2), 0);
  EXPECT_EQ(job.GetPaperSource(9), 1);
  EXPECT_FALSE(job.HasOwnEntry(4));
  // PageDevMode sets DM_ORIENTATION only where the orientation is not 0, which is why page 2's
  // "Standard" leaves the flag clear.
  EXPECT_EQ(job.PageDevMode(1).Fields & DM_ORIENTATION, DM_ORIENTATION);
  EXPECT_EQ(job.PageDevMode(2).Fields & DM_ORIENTATION, 0u);
  // The job-wide values are stamped on every page.
  job.SetCopyCount(3);
  TDevMode dm = job.PageDevMode(6);
  EXPECT_EQ(dm.Copies, 3);
  EXPECT_EQ(dm.Duplex, 1);
  EXPECT_EQ(dm.Fields & (DM_COPIES | DM_DUPLEX), DM_COPIES | DM_DUPLEX);
  // Page numbers start at 1; page 0 is refused with EPrinterSetupError.
  try {
    job.PageDevMode(0);
    FAIL() << "page 0 was accepted";
  } catch (const EPrinterSetupError& e) {
    EXPECT_STREQ(e.what(), "Ugyldig sidenummer i skriveroppsettet");
  }

  // Save writes the job-wide keys, the page-1 extras, and MaxPageNumber, Source and Orientation
  // for each page that has its own entry. That gives pages 1 to 3 here; page 4 adds nothing.
  setup.Save();
  std::vector<std::string> expected = {"CopyCount=3",    "DeviceDefaultFont=Nei", "ChrMaps=",       "Duplex=1",
                                       "Watermark1=",    "DeltaX1=0",             "DeltaY1=0",      "Scale1=1",
                                       "PaperH1=0",      "PaperW1=0",             "PageH1=0",       "MaxPageNumber=1",
                                       "Source1=0",      "Orientation1=2",        "MaxPageNumber=2", "Source2=0",
                                       "Orientation2=0", "MaxPageNumber=3",       "Source3=1",      "Orientation3=0"};
  std::vector<std::string> lines = SectionLines(UserIni(), "PrinterSetup 1 Fake Laser");
  // MaxPageNumber is one key, rewritten for every page: the file keeps the last value.
  std::vector<std::string> kept;
  // Every MaxPageNumber line is dropped except the last, because the file holds that key once.
  for (const std::string& line : expected)
    if (line.rfind("MaxPageNumber=", 0) != 0 || line == "MaxPageNumber=3") kept.push_back(line);
  std::vector<std::string> got;
  // Blank lines from the section are ignored.
  for (const std::string& line : lines)
    if (!line.empty()) got.push_back(line);
  // Both lists are sorted, so only the set of lines is compared and not their order.
  std::sort(kept.begin(), kept.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, kept);
  // The job type's own section names only the printer; everything else lives in the per-printer
  // section.
  EXPECT_EQ(SectionLines(UserIni(), "PrinterSetup 1"), std::vector<std::string>{"PrinterName=Fake Laser"});

  // Reading the file back gives the same entries, including page 2's explicit 0 and page 4's
  // missing entry.
  TPrinterSetup reread;
  TPrintJobOptions& back = reread.AddJobType(1, "Brev/Dokumenter");
  EXPECT_EQ(back.GetOrientation(1), 2);
  EXPECT_TRUE(back.HasOwnEntry(2));
  EXPECT_EQ(back.GetOrientation(2), 0);
  EXPECT_EQ(back.GetPaperSource(3), 1);
  EXPECT_FALSE(back.HasOwnEntry(4));
}

// Values are read from their stored form and saved back in it. Scale1=0 reads as 1.0, and a comma
// decimal such as "1,25" reads as 1.25. ChrMaps stored as "a:b;c:d" reads as "a=b" items.
TEST_F(PrinterSetup, StoredValuesReadBackAsTheyWereMeant) {
  WriteFile(UserIni(),
            "[PrinterSetup 1]\r\nPrinterName=Plain Queue\r\n"
            "[PrinterSetup 1 Plain Queue]\r\nScale1=0\r\nChrMaps=Arial:Helvetica;Times:Roman\r\n"
            "DeviceDefaultFont=Ja\r\nDeltaX1=-15\r\nPaperH1=2970\r\nPageH1=990\r\n"
            "[PrinterSetup 3]\r\nPrinterName=Plain Queue\r\n"
            "[PrinterSetup 3 Plain Queue]\r\nScale1=1,25\r\nDuplex=2\r\n");
  TPrinterSetup setup;
  TPrintJobOptions& job = setup.AddJobType(1, "Brev/Dokumenter");
  EXPECT_EQ(job.GetPrinterName(), "Plain Queue");
  EXPECT_DOUBLE_EQ(job.Scale1(), 1.0);  // a stored 0 is 1.0
  EXPECT_EQ(job.ChrMaps(), (std::vector<std::string>{"Arial=Helvetica", "Times=Roman"}));
  EXPECT_TRUE(job.DeviceDefaultFont());
  EXPECT_EQ(job.DeltaX1(), -15);
  EXPECT_EQ(job.Duplex(), 0);  // a missing key reads as 0
  TPrintJobOptions& charts = setup.AddJobType(3, "Grafiske fremstillinger");
  EXPECT_DOUBLE_EQ(charts.Scale1(), 1.25);
  EXPECT_EQ(charts.Duplex(), 2);

  // Job 1 is marked modified so that Save writes its section; the checks that follow show the
  // stored forms coming back unchanged.
  job.Modified = true;
  setup.Save();
  std::vector<std::string> lines = SectionLines(UserIni(), "PrinterSetup 1 Plain Queue");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ChrMaps=Arial:Helvetica;Times:Roman"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Scale1=1"), lines.end());
  lines = SectionLines(UserIni(), "PrinterSetup 3 Plain Queue");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Scale1=1,25"), lines.end());
}

// The numbers in this file lie outside what the setup accepts. CopyCount 2000000 reads as 1, the
// page count stays within kMaxPrintPage, and PaperH1 99999 reads as 0.
TEST_F(PrinterSetup, OutOfRangeNumbersOfTheSettingsFileAreIgnored) {
  WriteFile(UserIni(),
            "[PrinterSetup 1 Fake Laser]\r\nCopyCount=2000000\r\nMaxPageNumber=2000000000\r\n"
            "Source1=70000\r\nOrientation1=2\r\nSource2=2\r\nSource10000=1\r\nPaperH1=99999\r\n");
  auto start = std::chrono::steady_clock::now();
  TPrinterSetup setup;
  TPrintJobOptions& job = setup.AddJobType(1, "Brev/Dokumenter");
  // The time limit shows that a MaxPageNumber of 2000000000 is not walked page by page.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(job.CopyCount(), 1);
  EXPECT_LE(job.HighestPage(), kMaxPrintPage);
  EXPECT_EQ(job.GetPaperSource(1), 0);  // 70000 does not fit the device field
  EXPECT_EQ(job.GetOrientation(1), 2);
  EXPECT_EQ(job.GetPaperSource(2), 2);
  EXPECT_EQ(job.GetPaperSource(10000), 2);  // page 10000's own value was not read
  EXPECT_EQ(job.PaperH1(), 0);
}

// Asking for an unknown printer selects the default one. The asked name is kept in MissingPrinter,
// and FallbackNotice tells the user while the fallback lasts. Choosing a printer that exists
// clears the notice.
TEST_F(PrinterSetup, AnUnknownPrinterFallsBackOnTheDefaultAndNoPrinterAtAllIsAnError) {
  TPrintOptions options;
  options.SetPrinterName("Gone Printer");
  EXPECT_EQ(options.GetPrinterName(), "Fake Laser");
  EXPECT_EQ(options.Device(), "Fake Laser");
  EXPECT_EQ(options.MissingPrinter, "Gone Printer");
  EXPECT_EQ(options.FallbackNotice(),
            "Skriveren \xABGone Printer\xBB finnes ikke lenger. Utskriften g\xE5r til standardskriveren \xAB" "Fake "
            "Laser\xBB med dens egne innstillinger.");
  options.SetPrinterName("Plain Queue");
  EXPECT_EQ(options.FallbackNotice(), "");

  // Without printers, and with the print system stopped: Norwegian, saying which.
  struct Case {
    const char* what;
    bool stopped;
    const char* asked;
    const char* message;
  } cases[] = {
      {"no printer at all", false, "Gone Printer", "Finner ikke skriveren \xABGone Printer\xBB"},
      {"the print system stopped", true, "PDF", "F\xE5r ikke kontakt med utskriftssystemet"},
  };
  // Each case installs an empty print system, stopped or not, and refreshes the installed-printer
  // list so the options see it. SetPrinterName must then throw EPrinterNotFound with the matching
  // message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto system = std::make_shared<platform::sys::FilePrintSystem>(dir_, std::vector<platform::sys::FilePrintSystem::Queue>{});
    system->Stopped = c.stopped;
    platform::sys::ScopedPrintSystem none(system);
    GetInstalledPrinters().Refresh();
    TPrintOptions lonely;
    try {
      lonely.SetPrinterName(c.asked);
      ADD_FAILURE() << "no printer was found, yet no error";
    } catch (const EPrinterNotFound& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  platform::sys::ScopedPrintSystem none(std::make_shared<platform::sys::FilePrintSystem>(dir_, std::vector<platform::sys::FilePrintSystem::Queue>{}));
  GetInstalledPrinters().Refresh();
  // Loading swallows it.
  TPrinterSetup setup;
  // With no printers at all, loading a job type catches the error instead of passing it on.
  EXPECT_NO_THROW(setup.AddJobType(1, "Brev/Dokumenter"));
}

// Assign copies the job-wide values, the printer and the per-page entries.
TEST_F(PrinterSetup, AssignCopiesEverySettingAndThePages) {
  TPrintOptions source;
  source.SetPrinterName("Plain Queue");
  source.SetDuplex(2);
  source.PrintDateStamp = true;
  source.SetWatermark1("X");
  source.SetCopyCount(4);
  source.CutMarks = {10, 20, 30, 40};
  source.SetScale1(0.5);
  source.SetPaperH1(2970);
  source.SetPageH1(990);
  source.SetChrMaps({"a=b"});
  source.SetPaperSource(1, 2);
  source.SetOrientation(3, 2);
  TPrintOptions copy;
  copy.Assign(source);
  EXPECT_EQ(copy.GetPrinterName(), "Plain Queue");
  EXPECT_EQ(copy.Duplex(), 2);
  EXPECT_TRUE(copy.PrintDateStamp);
  EXPECT_EQ(copy.Watermark1(), "X");
  EXPECT_EQ(copy.CopyCount(), 4);
  EXPECT_EQ(copy.CutMarks, (std::array<int32_t, 4>{10, 20, 30, 40}));
  EXPECT_DOUBLE_EQ(copy.Scale1(), 0.5);
  EXPECT_EQ(copy.PageH1(), 990);
  EXPECT_EQ(copy.ChrMaps(), std::vector<std::string>{"a=b"});
  EXPECT_EQ(copy.GetPaperSource(1), 2);
  // Page 3's orientation entry does not reach down to page 2.
  EXPECT_EQ(copy.GetOrientation(2), 0);
  EXPECT_EQ(copy.GetOrientation(3), 2);
  // The copy is the caller's own.
  source.SetWatermark1("");
  EXPECT_EQ(copy.Watermark1(), "X");
}

// The fixture installs three printers. IndexOf finds "Fake Laser" from the lower-case name, so the
// lookup ignores case.
TEST_F(PrinterSetup, PaperSourcesComeFromTheQueueAndASlowPrinterIsUnreachable) {
  TInstalledPrinters& printers = GetInstalledPrinters();
  ASSERT_EQ(printers.Count(), 3);
  int laser = printers.IndexOf("fake laser");
  ASSERT_GE(laser, 0);
  std::vector<std::string> list;
  GetPaperSources(printers.Items(laser), list);
  // Each paper source comes as "name=number".
  EXPECT_EQ(list, (std::vector<std::string>{"Standard=0", "Skuff 1=1", "Skuff 2=2", "Manuell mating=3"}));

  int slow = printers.IndexOf("Slow Printer");
  ASSERT_GE(slow, 0);
  // A printer that does not answer gives just "Standard=0" and is marked Unreachable. Once it is
  // marked, a later call leaves the caller's list as it was.
  GetPaperSources(printers.Items(slow), list);
  EXPECT_EQ(list, std::vector<std::string>{"Standard=0"});
  EXPECT_TRUE(printers.Items(slow).Unreachable);
  list = {"kept"};
  GetPaperSources(printers.Items(slow), list);
  EXPECT_EQ(list, std::vector<std::string>{"kept"});

  // An unknown name resolves to the default device and its Name is cleared.
  TInstalledPrinter gone("No Such Printer");
  GetPaperSources(gone, list);
  EXPECT_EQ(gone.Device, "Fake Laser");  // an unknown name stands for the default device
  EXPECT_EQ(gone.Name, "");
}

// ShowSetupDialog refuses to run while no job type has been added. The dialog hook receives every
// job type, or only those passed to ShowSetupDialogFor.
TEST_F(PrinterSetup, TheDialogNeedsJobTypesAndGetsTheChosenOnes) {
  TPrinterSetup setup;
  try {
    setup.ShowSetupDialog();
    FAIL() << "a dialog without job types";
  } catch (const EPrinterSetupError& e) {
    EXPECT_STREQ(e.what(), "Ingen utskriftsjobbtyper definert");
  }
  setup.AddJobType(1, "Brev/Dokumenter");
  setup.AddJobType(10, "Andre utskrifter");
  std::set<int32_t> shown;
  TPrinterSetup::SetDialogHook([&](TPrinterSetup&, const std::set<int32_t>& types) { shown = types; });
  setup.ShowSetupDialog();
  EXPECT_EQ(shown, (std::set<int32_t>{1, 10}));
  setup.ShowSetupDialogFor({10});
  EXPECT_EQ(shown, std::set<int32_t>{10});
  // The hook is static, so it is cleared to keep it out of later tests.
  TPrinterSetup::SetDialogHook(nullptr);
}

// CopyFrom reads the jobs from the saved file, so the copy gets the saved 5 and not the unsaved 7,
// and it counts as modified. Reload likewise discards the unsaved 7.
TEST_F(PrinterSetup, CopyFromReadsTheJobsAfreshAndReloadDropsChanges) {
  TPrinterSetup setup;
  TPrintJobOptions& job = setup.AddJobType(1, "Brev/Dokumenter");
  job.SetCopyCount(5);
  setup.Save();
  job.SetCopyCount(7);
  TPrinterSetup copy;
  copy.CopyFrom(setup);
  ASSERT_EQ(copy.JobTypeCount(), 1);
  EXPECT_EQ(copy.JobTypeAt(0), 1);
  // JobTypeAt returns -1 for an index past the last job type.
  EXPECT_EQ(copy.JobTypeAt(1), -1);
  EXPECT_EQ(copy.GetJobOptions(1)->CopyCount(), 5);
  EXPECT_TRUE(copy.IsModified());
  setup.Reload();
  EXPECT_EQ(job.CopyCount(), 5);
  EXPECT_FALSE(setup.IsModified());
}
