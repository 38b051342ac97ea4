/*
 * Tests the about box and the interest library's version text. The labels are checked against the
 * program's own version info, the maker's settings are checked together with link clicks that
 * reach the stub openers, and the info button must open help context 1.
 */
#include <QtTest/QTest>

#include "app/help/About.h"
#include "app/products/CalcDLL.h"
#include "app/help/tests/HelpFixture.h"
#include "platform/sys/VersionInfo.h"

using namespace app;
using namespace app::testhelp;

TEST(InterestLibraryVersion, HundredthsAfterThePoint) {
  struct Case {
    int version;
    const char* text;
  } cases[] = {{405, "4.05"}, {493, "4.93"}, {500, "5.00"}, {1010, "10.10"}, {7, "0.07"}};
  for (const Case& c : cases) EXPECT_EQ(VersionNumberText(c.version), c.text) << c.version;
  // The library beside the program says it is version 500.
  EXPECT_EQ(InterestLibraryVersionText(), "5.00");
}

class AboutTest : public HelpFixture {};

TEST_F(AboutTest, ShowsTheProgramsAndTheInterestLibrarysVersions) {
  platform::sys::TVersionInfo info;
  platform::sys::ReadOwnVersionInfo(info);
  ASSERT_FALSE(info.ProductVersion.empty());
  TfoAbout about;
  EXPECT_EQ(about.laVersion->text().toStdString(), "Penvik " + info.ProductVersion);
  EXPECT_EQ(about.laFileDate->text().toStdString(), info.BuildDateText);
  EXPECT_EQ(about.laPenvikDLLVer->text().toStdString(), "5.00");
  EXPECT_EQ(about.windowTitle(), "Om Korhaug Penvik sparemodeller");
  EXPECT_EQ(about.btInfo->text(), "Mer om Penvik");
}

TEST_F(AboutTest, MakersDataAreSettings) {
  Write(kor::GetDataIniName(), "[Produsent]\nNavn=Eksempel AS\nTittel=Sparing\nWeb=https://eksempel.no\n");
  // The mail address comes from the user's settings file under XDG_CONFIG_HOME, which the fixture
  // points into root_, not from section "Produsent".
  Write(root_ + "config/penvik/penvik.ini", "[Epost]\nSupport=hjelp@eksempel.no\n");
  TfoAbout about;
  EXPECT_EQ(about.windowTitle(), "Om Eksempel AS Sparing");
  EXPECT_EQ(about.linkWWW->text(), "https://eksempel.no");
  QTest::mouseClick(about.linkWWW, Qt::LeftButton);
  // The stub writes each argument on a line of its own, so a single URL ends in one newline.
  EXPECT_EQ(OpenerArgs("xdg-open"), "https://eksempel.no\n");
  QTest::mouseClick(about.linkEpost, Qt::LeftButton);
  // xdg-email gets a mailto URL, so only containment of the address is checked.
  EXPECT_NE(OpenerArgs("xdg-email").find("hjelp@eksempel.no"), std::string::npos);
  EXPECT_EQ(about.linkEpost->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(AboutTest, MoreAboutPenvikOpensHelpContextOne) {
  Write(prog_ + "helpfiles/index.html", "<p>innhold</p>");
  Write(prog_ + "helpfiles/1.htm", "<p>Om Penvik</p>");
  // With no topic map, context 1 becomes page "1.htm" in the help file's folder.
  RegisterHelpFile(prog_ + "helpfiles\\index.html", "");
  TfoAbout about;
  QTest::mouseClick(about.btInfo, Qt::LeftButton);
  EXPECT_EQ(Shown(), "prog/helpfiles/1.htm");
}
