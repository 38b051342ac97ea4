/*
 * Tests help lookup from start to end in the fixture's program folder. It covers contexts mapped
 * through the program's map, the life of the one help window, requests that open nothing, how help
 * file names are resolved, topic maps choosing the help file, missing pages, link handling and F1
 * routing. A last scan checks that every help context in the shipped sources and setups has a
 * page.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest/QTest>
#include <filesystem>
#include <regex>
#include <set>

#include "app/help/tests/HelpFixture.h"

using namespace app;
using namespace app::testhelp;
namespace fs = std::filesystem;

namespace {

class KorHelpTest : public HelpFixture {
 protected:
  void SetUp() override {
    HelpFixture::SetUp();
    for (const char* page : {"index.html", "34.htm", "renter.htm", "avtale.htm"})
      Write(prog_ + "helpfiles/" + page, std::string("<html><body><p>") + page + "</p></body></html>");
    Write(prog_ + "helpfiles/renter.htm",
          "<html><body><p>Renter</p><p><a href=\"https://www.korhaug.no/renter\">web</a> "
          "<a href=\"mailto:support@korhaug.no\">post</a> <a href=\"avtale.htm#vilkar\">avtale</a></p>"
          "<h2><a name=\"satser\"></a>Satser</h2></body></html>");
    // Written with a backslash, as setup files do.
    helpFile_ = prog_ + "helpfiles\\index.html";
  }
  std::string helpFile_;
};

}  // namespace

TEST_F(KorHelpTest, ContextPageComesFromTheProgramsMapElseFromItsNumber) {
  RegisterHelpFile(helpFile_, "");
  EXPECT_EQ(ApplicationHelpFile(), helpFile_);
  // False, although the page is shown.
  EXPECT_FALSE(ShowHelpContext(34));
  EXPECT_EQ(Shown(), "prog/helpfiles/34.htm");

  // Only the keys before "[Annet]" are map keys, so 36 falls back to its number.
  Write(prog_ + "penvik_help.map", "34=renter#satser\n35=avtale\n[Annet]\n36=renter\n");
  struct Case {
    int context;
    const char* page;
  } cases[] = {{34, "prog/helpfiles/renter.htm#satser"},
               {35, "prog/helpfiles/avtale.htm"},
               {36, "prog/helpfiles/36.htm"}};  // keys after a section header are no map keys
  for (const Case& c : cases) {
    ShowHelpContext(c.context);
    EXPECT_EQ(Shown(), c.page) << c.context;
  }
  ShowHelpContext(34);
  // The map's anchor reaches the browser as the URL fragment.
  EXPECT_EQ(HelpForm()->Browser->source().fileName(), "renter.htm");
  EXPECT_EQ(HelpForm()->Browser->source().fragment(), "satser");
  EXPECT_TRUE(HelpForm()->Browser->toPlainText().contains("Satser"));
}

TEST_F(KorHelpTest, HelpWindowIsOneModelessWindowUntilClosed) {
  RegisterHelpFile(helpFile_, "");
  ShowHelpContext(34);
  THelpForm* form = HelpForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "Korhaug Hjelp");
  // As large as the screen allows.
  EXPECT_EQ(form->width(), std::min(1073, screen::ScreenWidthForForms()));
  EXPECT_EQ(form->height(), std::min(698, screen::ScreenHeightForForms()));
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  ShowHelpContext(35);
  EXPECT_EQ(HelpForm(), form);
  form->close();
  // The window deletes itself on close; running deferred deletes lets the QPointer turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(HelpForm(), nullptr);
  ShowHelpContext(34);
  EXPECT_NE(HelpForm(), nullptr);
}

TEST_F(KorHelpTest, NothingToShowOpensNoWindow) {
  EXPECT_FALSE(ShowHelpContext(34));  // nothing registered
  RegisterHelpFile(prog_ + "helpfiles/mangler.html", "");
  // A missing help file is never registered, so nothing is shown.
  EXPECT_FALSE(ShowHelpContext(34));
  RegisterHelpFile(helpFile_, "");
  EXPECT_FALSE(ShowHelpContext(0));
  EXPECT_FALSE(ShowFieldHelp(helpFile_, 0));
  EXPECT_FALSE(OpenHelpTopic(prog_ + "helpfiles/mangler.html", "34"));
  // A help file for the Windows help engine, which does not exist here.
  Write(prog_ + "Penvik.hlp", "?");
  // The plain name is found in the data folder, but it is not ".html", so nothing is shown.
  EXPECT_FALSE(OpenHelpTopic("Penvik.hlp", "34"));
  // The extension is compared exactly, so ".HTML" is not HTML help.
  EXPECT_FALSE(OpenHelpTopic(prog_ + "helpfiles/index.HTML", "34"));
  EXPECT_EQ(HelpForm(), nullptr);
  // None of these requests shows a message box.
  EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(KorHelpTest, FieldHelpOpensTheFieldsTopic) {
  RegisterHelpFile(helpFile_, "");
  // An empty help file name resolves to the first registered help file.
  EXPECT_FALSE(ShowFieldHelp("", 34));  // the first registered help file
  EXPECT_EQ(Shown(), "prog/helpfiles/34.htm");
}

TEST_F(KorHelpTest, NameWithBackslashIsTakenFromTheProgramFolder) {
  Write(root_ + "help/x.html", "<p>x</p>");
  Write(root_ + "help/34.htm", "<p>34 i help</p>");
  OpenHelpTopic("..\\help\\x.html", "34");
  // The path is not normalized: the page sits in the folder of "prog/../help/x.html".
  EXPECT_EQ(Shown(), "prog/../help/34.htm");
  EXPECT_TRUE(HelpForm()->Browser->toPlainText().contains("34 i help"));
}

TEST_F(KorHelpTest, PlainNameIsLocatedInTheDataFolder) {
  Write(prog_ + "hjelp.html", "<p>hjelp</p>");
  Write(prog_ + "41.htm", "<p>41</p>");
  OpenHelpTopic("hjelp.html", "41");
  // A plain name resolves in the data folder, which is prog_ here.
  EXPECT_EQ(Shown(), "prog/41.htm");
}

TEST_F(KorHelpTest, ContentsOpenTheStartPage) {
  EXPECT_FALSE(ShowHelpContents());
  EXPECT_EQ(HelpForm(), nullptr);
  RegisterHelpFile(helpFile_, "");
  EXPECT_FALSE(ShowHelpContents());
  EXPECT_EQ(Shown(), "prog/helpfiles/index.html");
}

TEST_F(KorHelpTest, TopicMapsChooseTopicAndHelpFile) {
  Write(root_ + "andre/index.html", "<p>andre</p>");
  Write(root_ + "andre/avtale.htm", "<p>andre avtale</p>");
  Write(prog_ + "kart1.ini", "[HJELP]\n10=renter\n");
  Write(prog_ + "kart2.ini", "[HJELP]\n10=ikke denne\n20=avtale\n");
  RegisterHelpFile(helpFile_, "kart1.ini");
  RegisterHelpFile(root_ + "andre/index.html", "kart2.ini");
  // kart1 is searched first, so its 10=renter wins over kart2's entry for 10.
  ShowHelpContext(10);
  EXPECT_EQ(Shown(), "prog/helpfiles/renter.htm");
  ShowHelpContext(20);
  // 20 is only in kart2, so the second help file's folder is used.
  EXPECT_EQ(Shown(), "andre/avtale.htm");
  EXPECT_TRUE(dialogs_.boxes.empty());
  // An unknown topic shows one error box with the topic as its text and answers false.
  EXPECT_FALSE(ShowHelpContext(30));
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Finner ikke hjelpeemne");
  EXPECT_EQ(dialogs_.boxes[0].text, "30");
}

TEST_F(KorHelpTest, MissingPageSaysSoAndPagesStayInTheHelpFolder) {
  RegisterHelpFile(helpFile_, "");
  Write(root_ + "hemmelig.htm", "<p>hemmelig</p>");
  // Only the file name survives, and it does not exist in the help folder, so the error page is
  // shown.
  ShowHelpTopic("../../hemmelig");
  EXPECT_EQ(Shown(), "prog/helpfiles/hemmelig.htm");
  EXPECT_TRUE(HelpForm()->Browser->toPlainText().contains("Finner ikke hjelpesiden hemmelig.htm"));
}

TEST_F(KorHelpTest, LinksToTheWebAndMailLeaveThroughTheDesktopOpener) {
  RegisterHelpFile(helpFile_, "");
  Write(prog_ + "penvik_help.map", "34=renter#satser\n");
  ShowHelpContext(34);
  QTextBrowser* browser = HelpForm()->Browser;
  // The relative link resolves against renter.htm's folder and keeps its anchor.
  emit browser->anchorClicked(QUrl("avtale.htm#vilkar"));
  EXPECT_EQ(Shown(), "prog/helpfiles/avtale.htm#vilkar");
  emit browser->anchorClicked(QUrl("https://www.korhaug.no/renter"));
  EXPECT_EQ(OpenerArgs("xdg-open"), "https://www.korhaug.no/renter\n");
  fs::remove(root_ + "xdg-open.args");
  emit browser->anchorClicked(QUrl("mailto:support@korhaug.no"));
  // mailto links go through xdg-open like web links, and the shown page does not change.
  EXPECT_EQ(OpenerArgs("xdg-open"), "mailto:support@korhaug.no\n");
  EXPECT_EQ(Shown(), "prog/helpfiles/avtale.htm#vilkar");
}

TEST_F(KorHelpTest, F1OnAControlShowsTheNearestHelpContext) {
  RegisterHelpFile(helpFile_, "");
  QWidget page;
  auto* withContext = new QLineEdit(&page);
  auto* inherits = new QLineEdit(&page);
  // withContext has a context of its own; inherits gets 34 from page.
  SetHelpContext(&page, 34);
  SetHelpContext(withContext, 35);
  Write(prog_ + "helpfiles/35.htm", "<p>35</p>");
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(withContext, &f1);
  EXPECT_EQ(Shown(), "prog/helpfiles/35.htm");
  QApplication::sendEvent(inherits, &f1);
  EXPECT_EQ(Shown(), "prog/helpfiles/34.htm");
  EXPECT_EQ(HelpContextOf(inherits), 34);

  QLineEdit without;
  QKeyEvent f1again(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  ResetHelp();
  RegisterHelpFile(helpFile_, "");
  // After the reset and a new registration, a widget without any context lets F1 pass, and no
  // window opens.
  QApplication::sendEvent(&without, &f1again);
  EXPECT_EQ(HelpForm(), nullptr);

  bool callHelp = true;
  THelpBugFixer hook;
  // Only command 1 is handled; command 2 leaves callHelp set.
  hook.AppHelp(2, 34, callHelp);
  EXPECT_TRUE(callHelp);
  hook.AppHelp(1, 34, callHelp);
  EXPECT_FALSE(callHelp);
}

// Every help context the code and the shipped setups name has its page among
// the shipped help pages.
TEST_F(KorHelpTest, EveryShippedHelpContextHasAPage) {
  // The folder three levels above PENVIK_TEST_DATA is scanned as the application's folder.
  const std::string app = fs::path(std::string(PENVIK_TEST_DATA) + "/../../../").lexically_normal().string();
  std::set<int> contexts;
  // Contexts come from ShowHelpContext(n) in code and from "HelpID = n" in data files, ignoring
  // case.
  const std::regex inCode(R"(ShowHelpContext\((\d+)\))"), inSetup(R"(HelpID\s*=\s*(\d+))", std::regex::icase);
  for (auto& entry : fs::recursive_directory_iterator(app)) {
    // Files under tests folders are skipped; only .cpp and .h files and files under a data folder
    // are read.
    if (!entry.is_regular_file() || entry.path().string().find("/tests/") != std::string::npos) continue;
    std::string ext = entry.path().extension().string();
    bool code = ext == ".cpp" || ext == ".h";
    if (!code && entry.path().string().find("/data/") == std::string::npos) continue;
    std::string text = ReadAll(entry.path().string());
    for (std::sregex_iterator m(text.begin(), text.end(), code ? inCode : inSetup), end; m != end; ++m)
      if (int n = std::stoi((*m)[1]); n != 0) contexts.insert(n);
  }
  ASSERT_TRUE(contexts.count(1));  // the about box's "Mer om Penvik"
  // The shipped topic map turns contexts into pages as it does beside the program.
  Write(prog_ + "penvik_help.map", ReadAll(app + "data/penvik_help.map"));
  RegisterHelpFile(app + "data/helpfiles/index.html", "");
  for (int context : contexts) {
    ShowHelpContext(context);
    ASSERT_NE(HelpForm(), nullptr);
    std::string page = HelpForm()->CurrentPage();
    // The anchor is cut off before checking that the page file exists.
    EXPECT_TRUE(fs::exists(page.substr(0, page.find('#')))) << context << ": " << page;
  }
  ShowHelpContents();
  EXPECT_TRUE(fs::exists(HelpForm()->CurrentPage()));
}
