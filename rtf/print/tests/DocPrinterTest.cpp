// Printing documents on the spooler's file target: ghostscript runs each job
// as a printer would and tells what every sheet asked of the device; the job
// made a PDF tells poppler what was printed where.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>
#include <sstream>

#include "testsupport/rtf/PageOutputs.h"
#include "testsupport/rtf/PrintPreviewFixture.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/sys/CupsScheduler.h"
#include "testsupport/sys/ProcessLog.h"
#include "rtf/print/DocPrinter.h"
#include "testsupport/sys/PlainNumber.h"

using namespace rtf;
using namespace rtf::test;

namespace {

// Pages "Side <page number>" with a hard break between them; no paper size.
std::string NumberedPages(int pages, const std::string& paper = "") {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + paper + "\\f0\\fs24 ";
  for (int i = 0; i < pages; ++i) rtf += std::string(i ? "\\page " : "") + "Side {\\chpgn}\\par ";
  return rtf + "}";
}

// `count` lines "Linje n" after `words` (paper, margins, sections), and the
// footer "Bunn <page>" on every page.
std::string NumberedLines(int count, const std::string& words, const std::string& before = "") {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + words +
                    "{\\footer\\pard\\qc\\f0\\fs18 Bunn \\chpgn\\par}" + before;
  for (int i = 1; i <= count; ++i) rtf += "\\pard\\f0\\fs22 Linje " + std::to_string(i) + " med renten for \\'e5ret.\\par ";
  return rtf + "}";
}

class DocPrinter : public PrintPreviewFixture {
 protected:
  std::vector<platform::sys::FilePrintSystem::Queue> Queues() override { return QueuesWithLetter(); }
  // Prints the documents as one job on the options' printer (else the current one).
  void Print(const std::vector<std::string>& documents, TPrintOptions* options,
             const std::function<void(TWinPrinterFormatter&)>& prepare = nullptr) {
    TWinPrinterFormatter formatter;
    formatter.Options = options;
    if (prepare) prepare(formatter);
    formatter.PreparePrinter();
    for (const std::string& text : documents) {
      auto doc = ReadRtf(text);
      formatter.UseHeadersFooters = true;
      formatter.PrintDocument(*doc);
    }
    formatter.EndPrintJob();
    formatter.RecreateSurface();
  }
  std::vector<std::string> PageTexts(const std::string& job) {
    std::string pdf = ToPdf(job);
    std::vector<std::string> pages;
    int n = PdfPages(pdf);
    for (int i = 1; i <= n; ++i) pages.push_back(PdfText(pdf, i));
    return pages;
  }
  static std::string Words(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string w; in >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
  }
  // The numbers n of the lines "Linje n" in a text, as often as they stand there.
  static std::multiset<int> LineNumbers(const std::string& text) {
    static const std::regex line("Linje ([0-9]+)");
    std::multiset<int> numbers;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
      numbers.insert(std::stoi((*it)[1]));
    return numbers;
  }
  static std::multiset<int> OneToN(int n) {
    std::multiset<int> numbers;
    for (int i = 1; i <= n; ++i) numbers.insert(i);
    return numbers;
  }
};

}  // namespace

TEST_F(DocPrinter, CopiesArePassesOfOneJobAndThePageSettingsCountOn) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  options.SetCopyCount(3);
  options.SetPaperSource(3, 2);  // device page 3: the first page of the second copy
  Print({NumberedPages(2, "\\paperw11906\\paperh16838")}, &options);
  ASSERT_EQ(system_->Jobs.size(), 1u);
  EXPECT_EQ(system_->Jobs[0].Title, "RTF");
  EXPECT_EQ(system_->Jobs[0].Queue, "Fake Laser");
  std::vector<std::string> pages = PageTexts(LastJob());
  ASSERT_EQ(pages.size(), 6u);
  const char* expected[] = {"Side 1", "Side 2", "Side 1", "Side 2", "Side 1", "Side 2"};
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(Words(pages[i]), expected[i]) << "sheet " << i + 1;
  std::vector<SheetSettings> sheets = Sheets(LastJob());
  ASSERT_EQ(sheets.size(), 6u);
  EXPECT_EQ(sheets[0].MediaPosition, -1);  // the printer's own tray until page 3
  EXPECT_EQ(sheets[1].MediaPosition, -1);
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(sheets[i].MediaPosition, 1) << "sheet " << i + 1;
  EXPECT_EQ(sheets[0].PageSize, "[595 842]");
}

TEST_F(DocPrinter, FirstAndSecondPageSourcesOnAPostScriptQueueAndOnAPlainOne) {
  for (const char* queue : {"Fake Laser", "Plain Queue"}) {
    TPrintOptions options;
    options.SetPrinterName(queue);
    options.SetPaperSource(1, 1);
    options.SetPaperSource(2, 2);
    options.SetCopyCount(2);
    Print({NumberedPages(3)}, &options);
    std::vector<SheetSettings> sheets = Sheets(LastJob());
    ASSERT_EQ(sheets.size(), 6u) << queue;
    EXPECT_EQ(sheets[0].MediaPosition, 0) << queue;
    for (size_t i = 1; i < sheets.size(); ++i) EXPECT_EQ(sheets[i].MediaPosition, 1) << queue << " sheet " << i + 1;
    // Only sheets whose tray changed carry a setup.
    EXPECT_GT(sheets[1].Requests, 0) << queue;
    EXPECT_EQ(sheets[2].Requests, 0) << queue;
  }
  std::string job = ReadFile(LastJob());
  EXPECT_NE(job.find("<< /MediaPosition 1 >> setpagedevice"), std::string::npos);
  EXPECT_EQ(job.find("%%IncludeFeature: *MediaPosition"), std::string::npos);
}

TEST_F(DocPrinter, SectionSourcesComeFromTheDocument) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  options.SetPaperSource(1, 3);  // not used: the sections give the trays
  Print({"{\\rtf1\\ansi\\binfsxn1\\binsxn2 Side {\\chpgn}\\page Side {\\chpgn}\\par}"}, &options,
        [](TWinPrinterFormatter& f) { f.SectionSources = true; });
  std::vector<SheetSettings> sheets = Sheets(LastJob());
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].MediaPosition, 0);
  EXPECT_EQ(sheets[1].MediaPosition, 1);
}

TEST_F(DocPrinter, TheWatermarkIsFiveTimesForslagWhateverItsText) {
  for (const char* mark : {"X", ""}) {
    TPrintOptions options;
    options.SetPrinterName("Fake Laser");
    options.SetWatermark1(mark);
    Print({NumberedPages(2)}, &options);
    std::string pdf = ToPdf(LastJob());
    ASSERT_EQ(PdfPages(pdf), 2);
    for (int page = 1; page <= 2; ++page) {
      // Two of the five run over the sheet's edge at their place: "Forsl", "rslag".
      std::string text;
      for (char c : PdfText(pdf, page, true))
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
      EXPECT_EQ(Count(text, "rsl"), *mark ? 5 : 0) << text;
      EXPECT_EQ(Count(text, "Side" + std::to_string(page)), 1) << text;
    }
  }
}

TEST_F(DocPrinter, TheDateStampReadsTheClock) {
  kor::ScopedFixedClock clock(2026, 12, 14, 9, 5, 7);
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  options.PrintDateStamp = true;
  options.CutMarks = {100, 100, 1900, 2800};
  Print({NumberedPages(2)}, &options);
  std::string pdf = ToPdf(LastJob());
  ASSERT_EQ(PdfPages(pdf), 2);
  std::string all = platform::testing::Capture("pdftotext " + pdf + " - 2>/dev/null");
  EXPECT_EQ(Count(all, "14.12.2026 09:05:07"), 2) << all;
}

TEST_F(DocPrinter, TheDocumentsPaperAsksForItsPaperSize) {
  struct Case {
    const char* paper;
    const char* pageSize;
  } cases[] = {
      {"\\paperw11906\\paperh16838", "*PageSize A4"},
      {"\\paperw11906\\paperh17280", "*PageSize FanFoldGerman"},
  };
  for (const Case& c : cases) {
    TPrintOptions options;
    options.SetPrinterName("Fake Laser");
    Print({NumberedPages(1, c.paper)}, &options);
    std::string job = ReadFile(LastJob());
    EXPECT_NE(job.find(std::string("%%BeginFeature: ") + c.pageSize), std::string::npos) << c.paper;
  }
  std::vector<SheetSettings> sheets = Sheets(LastJob());
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_NE(ReadFile(LastJob()).find("<</PageSize[612 864]/ImagingBBox null>>setpagedevice"), std::string::npos);
}

TEST_F(DocPrinter, ShortPagesOfAPaperHeightStackOnOneSheet) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  options.SetPaperH1(2970);
  options.SetPaperW1(2100);
  options.SetPageH1(990);
  Print({NumberedPages(6, "\\margt200\\margb200")}, &options);
  std::vector<std::string> sheets = PageTexts(LastJob());
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(Words(sheets[0]), "Side 1 Side 2 Side 3");
  EXPECT_EQ(Words(sheets[1]), "Side 4 Side 5 Side 6");

  // The document's own paper: every logical page on a sheet of its own.
  Print({NumberedPages(3, "\\paperw11906\\paperh16838\\margt200\\margb200")}, &options);
  EXPECT_EQ(PageTexts(LastJob()).size(), 3u);

  // A page height of 0 keeps the document's pages as they are.
  options.SetPageH1(0);
  Print({NumberedPages(3)}, &options);
  sheets = PageTexts(LastJob());
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(Words(sheets[2]), "Side 3");
}

TEST_F(DocPrinter, AChangeOfDuplexAloneAddsNoPageSetup) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  Print({NumberedPages(3)}, &options, [&options](TWinPrinterFormatter& f) {
    f.OnPageEnd = [&f, &options](platform::gfx::Canvas&, const TRect&) {
      // After page 1 only the duplex changes; after page 2 the tray changes too.
      options.SetDuplex(2);
      if (f.DevicePage == 2) options.SetPaperSource(3, 2);
    };
  });
  std::vector<SheetSettings> sheets = Sheets(LastJob());
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].Duplex, "false");
  EXPECT_EQ(sheets[1].Requests, 0);
  EXPECT_EQ(sheets[2].Duplex, "true");
  EXPECT_EQ(sheets[2].MediaPosition, 1);
}

TEST_F(DocPrinter, SeveralDocumentsMakeOneJob) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  Print({NumberedPages(2), NumberedPages(1)}, &options);
  ASSERT_EQ(system_->Jobs.size(), 1u);
  std::vector<std::string> pages = PageTexts(LastJob());
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(Words(pages[2]), "Side 1");
}

TEST_F(DocPrinter, ThePrintedPagesAreThePageFormattersPages) {
  for (const char* name : {"breaks", "tables", "tabs", "columns", "keepnext", "pictures", "flowing"}) {
    std::string source = kor::ReadFileBytes(std::string(PENVIK_TESTSUPPORT_DATA) + "/rtf-corpus/" + name + ".rtf");
    auto doc = ReadRtf(source);
    kor::MemoryStream pdf;
    int expected = PaginateToPdf(*doc, pdf);
    std::string ours = dir_ + "/" + name + "-layout.pdf";
    kor::WriteFileBytes(ours, pdf.Data());
    Print({source}, nullptr);
    std::vector<std::string> printed = PageTexts(LastJob());
    ASSERT_EQ(static_cast<int>(printed.size()), expected) << name;
    for (int page = 1; page <= expected; ++page)
      EXPECT_EQ(Words(printed[static_cast<size_t>(page - 1)]), Words(PdfText(ours, page))) << name << " page " << page;
  }
}

TEST_F(DocPrinter, AMissingQueueOrARefusingSpoolerIsAClearErrorAndNothingIsLeft) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  platform::sys::FilePrintSystem::Queue refusing;
  refusing.Name = "Fake Laser";
  refusing.IsDefault = true;
  refusing.RefuseReason = "Printer is out of paper";
  auto refuser = std::make_shared<platform::sys::FilePrintSystem>(dir_ + "/jobs",
                                                                   std::vector<platform::sys::FilePrintSystem::Queue>{refusing});
  {
    platform::sys::ScopedPrintSystem scoped(refuser);
    try {
      Print({NumberedPages(1)}, &options);
      FAIL() << "a refused job returned as printed";
    } catch (const platform::sys::EPrintError& e) {
      EXPECT_NE(std::string(e.what()).find("out of paper"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(refuser->Jobs.empty());
  }

  // A queue that went away after the settings were made.
  platform::sys::ScopedPrintSystem empty(std::make_shared<platform::sys::FilePrintSystem>(dir_, std::vector<platform::sys::FilePrintSystem::Queue>{}));
  TWinPrinterFormatter formatter;
  formatter.Options = &options;
  try {
    formatter.PreparePrinter();
    FAIL() << "a missing queue was opened";
  } catch (const platform::sys::EPrintError& e) {
    EXPECT_NE(std::string(e.what()).find("Fake Laser"), std::string::npos) << e.what();
  }
}

// What the user reads when printing fails is Norwegian; the spooler's own
// reason follows as the spooler gave it.
TEST_F(DocPrinter, PrintingFailuresAreToldInNorwegian) {
  using Queue = platform::sys::FilePrintSystem::Queue;
  Queue refusing;
  refusing.Name = "Fake Laser";
  refusing.IsDefault = true;
  refusing.RefuseReason = "Printer is out of paper";
  struct Case {
    const char* what;
    const char* printer;  // chosen while the queues were there; "" for the current printer
    std::vector<Queue> queues;  // the queues when the job is printed
    const char* message;
  } cases[] = {
      {"no printer at all", "", {}, "Det finnes ingen skriver \xE5 skrive ut p\xE5"},
      {"a queue that is gone", "Fake Laser", {}, "Finner ikke skriveren \xAB" "Fake Laser\xBB"},
      {"a refused job", "Fake Laser", {refusing},
       "Skriveren \xAB" "Fake Laser\xBB avviste utskriften: Printer is out of paper"},
      {"the print system stopped", "Fake Laser", {refusing}, "F\xE5r ikke kontakt med utskriftssystemet"},
      {"the print system stopped, no printer chosen", "", {refusing}, "F\xE5r ikke kontakt med utskriftssystemet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPrintOptions options;
    options.SetPrinterName(c.printer);
    auto system = std::make_shared<platform::sys::FilePrintSystem>(dir_ + "/jobs", c.queues);
    system->Stopped = std::string(c.what).find("stopped") != std::string::npos;
    platform::sys::ScopedPrintSystem scoped(system);
    try {
      Print({NumberedPages(1)}, &options);
      ADD_FAILURE() << "printed";
    } catch (const platform::sys::EPrintError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(DocPrinter, AFailedDocumentSendsNothing) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  TWinPrinterFormatter formatter;
  formatter.Options = &options;
  formatter.OnPageStart = [&](platform::gfx::Canvas&, const TRect&) {
    if (formatter.DevicePage == 2) throw std::runtime_error("drawing failed");
  };
  formatter.PreparePrinter();
  auto doc = ReadRtf(NumberedPages(3));
  EXPECT_THROW(formatter.PrintDocument(*doc), std::runtime_error);
  formatter.EndPrintJob();
  EXPECT_TRUE(system_->Jobs.empty());
}

// The real print system: a CUPS scheduler of the test's own, whose queue
// writes its jobs to files. A job reaches the queue named in the options.
TEST_F(DocPrinter, AJobReachesARealCupsQueueWhenOneIsNamed) {
  platform::testing::CupsScheduler cups(
      {{"Kontor", platform::testing::CupsScheduler::LaserPpd("A4"), true}, {"Filial", platform::testing::CupsScheduler::LaserPpd("A4")}});
  platform::sys::ScopedPrintSystem system(nullptr);
  GetInstalledPrinters().Refresh();
  TPrintOptions options;
  options.SetPrinterName("Filial");
  ASSERT_EQ(options.GetPrinterName(), "Filial");
  ASSERT_NO_THROW(Print({NumberedPages(2)}, &options));
  const std::vector<std::string> jobs = cups.PrintedJobs("Filial");
  ASSERT_EQ(jobs.size(), 1u) << cups.Log();
  EXPECT_EQ(PageTexts(jobs[0]).size(), 2u);
  EXPECT_NE(PdfText(ToPdf(jobs[0])).find("Side 2"), std::string::npos);
}

// On a real queue whose description offers A4 and Letter and defaults to
// Letter, a document that brings its paper prints on that paper, full size:
// the queue is asked for it by name, and the text stands where the document
// puts it; a job whose sections change paper asks for each sheet's own. A
// document without paper of its own takes the queue's, and one whose paper
// the queue lacks goes on the queue's, never enlarged.
TEST_F(DocPrinter, OnARealCupsQueueADocumentPrintsOnItsOwnPaper) {
  platform::testing::CupsScheduler cups({{"Kontor", platform::testing::CupsScheduler::LaserPpd("Letter"), true}});
  platform::sys::ScopedPrintSystem system(nullptr);
  GetInstalledPrinters().Refresh();
  struct Sheet {
    const char* pageSize;  // as ghostscript reads the sheet's request
    double width, height;  // points
  };
  const Sheet a4{"[595 842]", 595.3, 841.9}, letter{"[612 792]", 612, 792}, queues{"", 612, 792};
  const std::string a4Paper = "\\paperw11906\\paperh16838\\margl1440 ";
  const std::string letterSection = "\\sect\\sectd\\pgwsxn12240\\pghsxn15840\\marglsxn1440 ";
  struct Case {
    const char* what;
    std::string document;
    std::vector<Sheet> sheets;
  } cases[] = {
      {"A4", NumberedPages(2, a4Paper), {a4, a4}},
      {"Letter", NumberedPages(2, "\\paperw12240\\paperh15840\\margl1440 "), {letter, letter}},
      {"A4, then Letter", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + a4Paper + "\\f0\\fs24 Side 1\\par " + letterSection +
           "Side 2\\par \\sect\\sectd\\pgwsxn11906\\pghsxn16838\\marglsxn1440 Side 3\\par }",
       {a4, letter, a4}},
      {"no paper of its own", NumberedPages(2, "\\margl1440 "), {queues, queues}},
      {"200 x 200 mm, which the queue lacks", NumberedPages(2, "\\paperw11339\\paperh11339\\margl1440 "),
       {letter, letter}},
  };
  size_t printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPrintOptions options;
    options.SetPrinterName("Kontor");
    Print({c.document}, &options);
    const std::vector<std::string> jobs = cups.PrintedJobs("Kontor");
    ASSERT_EQ(jobs.size(), ++printed) << cups.Log();
    const std::vector<SheetSettings> sheets = Sheets(jobs.back());
    const std::vector<PdfPage> pages = ReadPages(ToPdf(jobs.back()));
    ASSERT_EQ(sheets.size(), c.sheets.size());
    ASSERT_EQ(pages.size(), c.sheets.size());
    for (size_t i = 0; i < c.sheets.size(); ++i) {
      SCOPED_TRACE("sheet " + std::to_string(i + 1));
      if (*c.sheets[i].pageSize) {
        EXPECT_EQ(sheets[i].PageSize, c.sheets[i].pageSize);
      }
      EXPECT_NEAR(pages[i].width, c.sheets[i].width, 1);
      EXPECT_NEAR(pages[i].height, c.sheets[i].height, 1);
      ASSERT_FALSE(pages[i].words.empty());
      EXPECT_EQ(pages[i].words.front().text, "Side");
      // One inch from the sheet's left edge, as the document's margin puts it: neither shrunk nor enlarged.
      EXPECT_NEAR(pages[i].words.front().x, 72, 0.5) << pages[i].words.front().text;
    }
  }
}

// On a real print system a queue that cannot print now is told in
// Norwegian, whole and at once, also to a program started from a terminal:
// a paused queue (cupsdisable) takes the job and holds it, and says so; a
// queue that refuses jobs (cupsreject) and one whose scheduler asks for a
// password get none, and the log keeps CUPS's own reason. libcups asked for
// the password on the terminal, and the print waited there until the
// process was killed.
TEST_F(DocPrinter, ARealQueueThatCannotPrintNowIsToldInNorwegian) {
  using platform::testing::CupsScheduler;
  CupsScheduler::Queue paused{"Pause", CupsScheduler::LaserPpd("A4"), true};
  paused.Stopped = true;
  CupsScheduler::Queue refusing{"Stengt", CupsScheduler::LaserPpd("A4")};
  refusing.Accepting = false;
  CupsScheduler::Queue locked{"Passord", CupsScheduler::LaserPpd("A4")};
  locked.Password = true;
  CupsScheduler cups({paused, refusing, locked});
  platform::sys::ScopedPrintSystem system(nullptr);
  GetInstalledPrinters().Refresh();

  // What a print on the queue told, in a child process whose terminal is a
  // pseudo-terminal: "held", "refused" or "printed", the message, the log.
  // Nothing when it had not ended within half a minute.
  struct Told {
    std::string outcome, message, log, terminal;
  };
  auto printFromATerminal = [&](const std::string& queue) {
    Told told;
    int reply[2];
    if (pipe(reply) != 0) return told;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
      close(reply[0]);
      std::string text;
      {
        platform::testing::ProcessLog log;
        TPrintOptions options;
        options.SetPrinterName(queue);
        try {
          Print({NumberedPages(1)}, &options);
          text = "printed";
          text += '\0';
        } catch (const platform::sys::EPrintHeld& e) {
          text = std::string("held") + '\0' + e.what();
        } catch (const std::exception& e) {
          text = std::string("refused") + '\0' + e.what();
        }
        text += '\0' + log.Text();
      }
      for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = write(reply[1], text.data() + sent, text.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(reply[1]);
    std::string text;
    bool ended = child < 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      pollfd ends[2] = {{reply[0], POLLIN, 0}, {terminal, POLLIN, 0}};
      poll(ends, 2, 100);
      char buffer[4096];
      if (ends[0].revents != 0) {
        const ssize_t n = read(reply[0], buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
        ended = n <= 0;
      }
      if (ends[1].revents & POLLIN) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0) told.terminal.append(buffer, static_cast<size_t>(n));
      }
    }
    if (child > 0) {
      if (!ended) kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    close(reply[0]);
    if (terminal >= 0) close(terminal);
    if (!ended) return told;
    const size_t first = text.find('\0'), second = text.find('\0', first + 1);
    told.outcome = text.substr(0, first);
    if (second == std::string::npos) return told;
    told.message = text.substr(first + 1, second - first - 1);
    told.log = text.substr(second + 1);
    return told;
  };

  struct Case {
    const char* queue;
    const char* outcome;
    std::string message;
    const char* cupsSays;  // CUPS's reason in the log; null for none
  } cases[] = {
      {"Pause", "held",
       "Skriveren \xAB" "Pause\xBB er stoppet. Utskriften venter i k\xF8" "en og skrives ut n\xE5r skriveren "
       "startes igjen.",
       nullptr},
      {"Stengt", "refused",
       "Utskriften kunne ikke opprettes p\xE5 skriveren \xAB" "Stengt\xBB: skriveren tar ikke imot utskrifter n\xE5",
       "not accepting jobs"},
      {"Passord", "refused",
       "Utskriften kunne ikke opprettes p\xE5 skriveren \xAB" "Passord\xBB: du har ikke lov til \xE5 skrive ut p\xE5 "
       "skriveren",
       "Unauthorized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    const Told told = printFromATerminal(c.queue);
    ASSERT_FALSE(told.outcome.empty()) << "the print waited; the terminal shows: " << told.terminal;
    EXPECT_EQ(told.outcome, c.outcome);
    EXPECT_EQ(told.message, c.message);
    if (c.cupsSays) {
      EXPECT_NE(told.log.find(c.message + " (CUPS: "), std::string::npos) << told.log;
      EXPECT_NE(told.log.find(c.cupsSays), std::string::npos) << told.log;
    }
    EXPECT_EQ(cups.ActiveJobs(c.queue, true), std::string(c.outcome) == "held" ? 1 : 0);
  }
}

// Pages laid out taller or wider than the sheet they print on lose what lies
// beyond its edge: a section's own size words, a landscape section, the job
// type's landscape first page, the document's paper on a queue with other
// paper and the job type's page height all give pages that fit their sheets,
// with every line and every page's footer on paper.
TEST_F(DocPrinter, NoLineIsLostBeyondTheSheetsEdge) {
  // A4 paper with logical pages of the height given, tenths of a millimetre.
  auto pageHeight = [](int32_t tenths) {
    return [tenths](TPrintOptions& o) {
      o.SetPaperH1(2970);
      o.SetPaperW1(2100);
      o.SetPageH1(tenths);
    };
  };
  struct Case {
    const char* what;
    std::string rtf;
    int lines;
    const char* queue;
    std::function<void(TPrintOptions&)> setup;
    std::vector<bool> wide;  // sheet by sheet
  } cases[] = {
      {"a landscape section with its own size, as joined reports bring it",
       NumberedLines(40, "", "\\pard\\f0 Forside\\par\\sect\\sectd\\sbkpage\\lndscpsxn\\pgwsxn16840\\pghsxn11907 "), 40,
       "Fake Laser", nullptr, {false, true, true}},
      {"landscape over upright paper words", NumberedLines(40, "\\paperw11906\\paperh16838\\landscape "), 40,
       "Fake Laser", nullptr, {true, true}},
      {"a landscape first page from the job type", NumberedLines(45, ""), 45, "Fake Laser",
       [](TPrintOptions& o) { o.SetOrientation(1, 2); }, {true, true}},
      {"the model's A4 page on a Letter queue", NumberedLines(120, ""), 120, "Letter Laser", nullptr,
       {false, false, false}},
      {"a page height of 297 cm", NumberedLines(120, ""), 120, "Fake Laser", pageHeight(29700), {false, false, false}},
      {"a page height beyond any sheet", NumberedLines(120, ""), 120, "Fake Laser", pageHeight(1500000000),
       {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPrintOptions options;
    options.SetPrinterName(c.queue);
    if (c.setup) c.setup(options);
    const size_t jobs = system_->Jobs.size();
    Print({c.rtf}, &options);
    if (system_->Jobs.size() != jobs + 1) {
      ADD_FAILURE() << "no job";
      continue;
    }
    const std::string pdf = ToPdf(LastJob());
    EXPECT_EQ(LineNumbers(PdfText(pdf)), OneToN(c.lines));
    const std::vector<PdfPage> sheets = ReadPages(pdf);
    EXPECT_EQ(sheets.size(), c.wide.size());
    for (size_t i = 0; i < std::min(sheets.size(), c.wide.size()); ++i) {
      EXPECT_EQ(sheets[i].width > sheets[i].height, c.wide[i]) << "sheet " << i + 1;
      // Each sheet's own footer, inside the sheet.
      const std::string footer = "Bunn " + std::to_string(i + 1);
      EXPECT_EQ(Count(PdfText(pdf, static_cast<int>(i) + 1), footer), 1) << footer;
      for (const PdfWord& w : sheets[i].words) EXPECT_LT(w.y, sheets[i].height) << w.text;
    }
  }
}

// A landscape section prints on a turned sheet of its paper, its lines as
// wide as the turned page allows.
TEST_F(DocPrinter, ALandscapeSectionPrintsOnATurnedSheet) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  Print({"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1440\\margr1440\\f0\\fs22 St\\'e5ende"
         "\\par\\sect\\sectd\\sbkpage\\lndscpsxn\\pgwsxn16838\\pghsxn11906\\marglsxn1440\\margrsxn1440\\qr Liggende"
         " til h\\'f8yre\\par}"},
        &options);
  std::vector<SheetSettings> settings = Sheets(LastJob());
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].PageSize, "[595 842]");
  EXPECT_EQ(settings[1].PageSize, "[842 596]");
  // The job asks the queue for A4, turned.
  EXPECT_EQ(Count(ReadFile(LastJob()), "%%BeginFeature: *PageSize A4"), 2);
  const std::vector<PdfPage> sheets = ReadPages(ToPdf(LastJob()));
  ASSERT_EQ(sheets.size(), 2u);
  ASSERT_FALSE(sheets[1].words.empty());
  EXPECT_EQ(sheets[1].words.front().text, "Liggende");
  // Right-aligned to the right margin of the turned page: 72 pt from its right edge.
  const PdfWord& last = sheets[1].words.back();
  EXPECT_EQ(last.text, "h\u00f8yre");
  const std::string bbox = platform::testing::Capture("pdftotext -f 2 -l 2 -bbox " + ToPdf(LastJob()) + " - 2>/dev/null");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(bbox, m, std::regex("xMax=\"([0-9.]+)\"[^>]*>h\u00f8yre<")));
  EXPECT_NEAR(penvik::testing::PlainNumber(m[1]), (16838 - 1440) / 20.0, 1.5);
}

// "Side n av m": m is the document's page count on every page, on every copy,
// in the body and in a footer.
TEST_F(DocPrinter, APageCountIsTheDocumentsPageCountFromTheFirstPage) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  options.SetCopyCount(2);
  Print({"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Side {\\chpgn} av {\\numpages}\\page Side {\\chpgn} av "
         "{\\numpages}\\page Side {\\chpgn} av {\\numpages}\\par}",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\footer\\pard\\f0 Ark \\chpgn/\\numpages\\par}\\f0 En\\page To\\par}"},
        &options);
  std::vector<std::string> pages = PageTexts(LastJob());
  ASSERT_EQ(pages.size(), 10u);
  for (int copy = 0; copy < 2; ++copy)
    for (int page = 1; page <= 3; ++page)
      EXPECT_EQ(Words(pages[static_cast<size_t>(copy * 3 + page - 1)]),
                "Side " + std::to_string(page) + " av 3")
          << "copy " << copy + 1;
  EXPECT_EQ(Words(pages[6]), "En Ark 1/2");
  EXPECT_EQ(Words(pages[9]), "To Ark 2/2");
}

// The last page of a section is finished on its own margins: its footer
// stands where the section's text does, not where the next section's will.
TEST_F(DocPrinter, ASectionsLastPageKeepsItsMarginsForItsFooter) {
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  Print({"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1417\\margr1417{\\footer\\pard\\f0"
         " Bunntekst\\par}\\f0 Forside\\par\\sect\\sectd\\sbkpage\\marglsxn5000 Vedlegg\\par}"},
        &options);
  const std::vector<PdfPage> sheets = ReadPages(ToPdf(LastJob()));
  ASSERT_EQ(sheets.size(), 2u);
  const double left[] = {1417 / 20.0, 5000 / 20.0};
  for (size_t page = 0; page < 2; ++page) {
    ASSERT_EQ(sheets[page].words.size(), 2u) << page;
    for (const PdfWord& w : sheets[page].words) EXPECT_NEAR(w.x, left[page], 1) << w.text << " on page " << page + 1;
  }
}

// A cell merged over three rows whose third row goes to the next page: the
// merge's third line goes with it, beside that row's text, instead of into
// the first page's bottom margin.
TEST_F(DocPrinter, AMergedCellAcrossAPageBreakGoesOnOnTheNextPage) {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margt1440\\margb1440\\f0\\fs20 ";
  // 44 lines of 300 twips leave room for two rows of the table, not three.
  for (int i = 1; i <= 44; ++i) rtf += "\\pard\\sl-300 Fyll " + std::to_string(i) + "\\par ";
  const std::string box = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
  const char* const rows[] = {"en", "to", "tre"};
  for (int i = 0; i < 3; ++i) {
    rtf += std::string("\\trowd") + (i == 0 ? "\\clvmgf" : "\\clvmrg") + box + "\\cellx3000" + box + "\\cellx6000";
    rtf += i == 0 ? "\\pard\\intbl\\sl-300 Flett en\\line Flett to\\line Flett tre\\cell" : "\\pard\\intbl\\sl-300\\cell";
    rtf += std::string("\\pard\\intbl\\sl-300 Rad ") + rows[i] + "\\cell\\row ";
  }
  TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  Print({rtf + "}"}, &options);
  const std::vector<PdfPage> sheets = ReadPages(ToPdf(LastJob()));
  ASSERT_EQ(sheets.size(), 2u);
  auto find = [&](size_t page, const std::string& first, const std::string& second) -> const PdfWord* {
    const std::vector<PdfWord>& words = sheets[page].words;
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i].text == first && words[i + 1].text == second) return &words[i];
    return nullptr;
  };
  for (const char* row : {"en", "to"}) {
    EXPECT_NE(find(0, "Flett", row), nullptr) << row;
    EXPECT_NE(find(0, "Rad", row), nullptr) << row;
  }
  const PdfWord* merged = find(1, "Flett", "tre");
  const PdfWord* beside = find(1, "Rad", "tre");
  ASSERT_NE(merged, nullptr);
  ASSERT_NE(beside, nullptr);
  EXPECT_NEAR(merged->y, beside->y, 1);
  EXPECT_EQ(find(0, "Flett", "tre"), nullptr);
  // Nothing of the first page lies in its bottom margin.
  for (const PdfWord& w : sheets[0].words) EXPECT_LT(w.y, (16838 - 1440) / 20.0) << w.text;
}
