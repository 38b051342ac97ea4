#include <gtest/gtest.h>

#include "app/setup/ExprCompiler.h"
#include "library/files/KorPaths.h"
#include "app/setup/SetupIniTool.h"
#include "testsupport/qt/SetupTestFixture.h"

using namespace penvik;
using penvik::testing::SetupFixture;

TEST(SetupNames, TheSetupNameRule) {
  std::vector<std::string> names{"Sparing;Forutsetning", "General;Kontor", "Kontor", "X"};
  struct Case {
    const char* name;
    int index;
  } cases[] = {
      {"Kontor", 1},          // the item part of the first entry that has it
      {"kontor", 1},          // case is ignored
      {"General;Kontor", 1},  // a whole name
      {"X;Kontor", -1},       // a name with ";" matches only a whole entry
      {"Forutsetning", 0},
      {"X", 3},
      {"General", -1},  // a section part alone is no match
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexOfSetupName(names, c.name), c.index) << c.name;
  EXPECT_EQ(IndexOfSetupName({"Kontor"}, "General;Kontor"), -1);

  std::string section, item;
  SplitSetupName("General;Kontor;Ekstra", section, item);
  EXPECT_EQ(section, "General");
  EXPECT_EQ(item, "Kontor;Ekstra");
  SplitSetupName("Kontor", section, item);
  EXPECT_EQ(section, "");
  EXPECT_EQ(item, "Kontor");
}

TEST_F(SetupFixture, SelectSetupFollowsTheParentSetupChain) {
  struct Case {
    const char* setup;
    bool found;
    int error;
    const char* section;
  } cases[] = {
      {"Basis;Konto", true, 0, "Basis;Konto"},
      {"General;Konto", true, 0, "Basis;Konto"},  // General names Basis as its parent
      {"Ukjent;Konto", false, seNoSection, ""},   // no section Ukjent
      {"Mangler;Konto", false, seNoKey, ""},      // section Mangler without ParentSetup
      {"A;Konto", false, seNoSection, ""},        // A names B, B names A
      {"General;Ingen", false, seNoSection, ""},  // Basis;Ingen is absent too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    TSetupIniTool tool;
    ASSERT_TRUE(tool.OpenSetupFile(kor::LocateDataFile("Setup.spc")));
    EXPECT_EQ(tool.SelectSetup(c.setup), c.found);
    EXPECT_EQ(tool.ErrorCode(), c.error);
    if (c.found) {
      EXPECT_EQ(tool.Ini()->GetSectionName(), c.section);
    }
  }
}

TEST_F(SetupFixture, ErrorsLatchAndReadsTellWhatTheyFound) {
  TSetupIniTool tool;
  EXPECT_FALSE(tool.OpenSetupFile(kor::LocateDataFile("Finnes.ikke")));
  EXPECT_EQ(tool.ErrorCode(), seFileOpen);
  ASSERT_TRUE(tool.OpenSetupFile(kor::LocateDataFile("Setup.spc")));
  EXPECT_FALSE(tool.SelectSection("Ukjent"));
  EXPECT_EQ(tool.ErrorCode(), seFileOpen);  // the first error stays
  EXPECT_EQ(tool.LastError(), seNoSection);
  tool.SetError(0);
  EXPECT_EQ(tool.ErrorCode(), 0);

  ASSERT_TRUE(tool.SelectSection("Felter"));
  EXPECT_EQ(tool.ReadInteger("FieldCount", 0), 9);
  EXPECT_EQ(tool.LastError(), 0);
  EXPECT_EQ(tool.ReadString("Mask2", "A"), "A");  // absent: the default, no error
  EXPECT_EQ(tool.LastError(), seNoKey);
  EXPECT_EQ(tool.ErrorCode(), 0);
  EXPECT_EQ(tool.ReadString("mask_1", ""), "N0");  // key names ignore case, blanks and underscores
  EXPECT_EQ(tool.RequireFloat("Ukjent", 2.5), 2.5);
  EXPECT_EQ(tool.ErrorCode(), seNoKey);
  EXPECT_EQ(tool.RequireString("Field1", ""), "BELOP");
  EXPECT_EQ(tool.LastError(), 0);
  EXPECT_EQ(tool.ErrorCode(), seNoKey);

  tool.SetError(0);
  tool.LatchErrors = false;
  tool.RequireBool("Ukjent", true);
  EXPECT_EQ(tool.LastError(), seNoKey);
  EXPECT_EQ(tool.ErrorCode(), 0);
}

// ---- Formulas ------------------------------------------------------------------------

TEST_F(SetupFixture, FormulasByTheTypeOfTheirField) {
  TExprCompiler compiler;
  compiler.SetOnGetVariable([](const std::string& name) { return name == "BELOP" ? std::string("1500") : ""; });
  struct Case {
    const char* value;
    const char* type;
    const char* result;
  } cases[] = {
      {"{1+1}", "N2", "2,00"},
      {"{0}", "N0", ""},                 // rounds to 0: blank
      {"{BELOP/4}", "N1", "375,0"},      // variables from the owner
      {"{BELOP*2} ignored", "T0", "3000"},
      {"{\"Rente\"+\" i prosent\"}", "A", "Rente i prosent"},
      {"{01.01.2024+30}", "DD.MM.YYYY", "01022024"},  // the date, only its digits
      {"{2/4}", "Ja[1]\\Nei[0]", "0,5"},              // numeric codes: a trimmed number
      {"{\"x\"}", "A[x]\\B[y]", "x"},                 // other codes: text
  };
  for (const Case& c : cases) EXPECT_EQ(compiler.Evaluate(c.value, c.type), c.result) << c.value << " " << c.type;
  EXPECT_TRUE(dialogs.boxes.empty());

  EXPECT_EQ(compiler.Evaluate("{1+1}", "X"), "");
  EXPECT_EQ(LastBox(), "Cannot evaluate formula | {1+1}");
  EXPECT_EQ(compiler.Evaluate("{1+1}", ""), "");
}

// A date formula over a start date that is empty or no date has no date to
// give: never the day count as a date ("17.15.0000").
TEST_F(SetupFixture, ADateFormulaOverNoDateGivesNoDate) {
  std::string start;
  TExprCompiler compiler;
  compiler.SetOnGetVariable([&](const std::string& name) { return name == "STARTDTO" ? start : std::string(); });
  struct Case {
    const char* start;
    const char* result;
  } cases[] = {
      {"01.03.2027", "01032037"},  // 3600 days of 30/360: ten years later
      {"", ""},
      {"17.15.0000", ""},
      {"31.02.2027", ""},
      {"15.", ""},
  };
  for (const Case& c : cases) {
    start = c.start;
    EXPECT_EQ(compiler.Evaluate("{STARTDTO+3600}", "DD.MM.YYYY"), c.result) << c.start;
  }
  EXPECT_EQ(compiler.Evaluate("{3600}", "DD.MM.YYYY"), "");
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(SetupFixture, AFormulaThatNamesItselfStops) {
  TExprCompiler compiler;
  compiler.SetOnGetVariable([&](const std::string&) { return compiler.Evaluate("{A+1}", "N0"); });
  EXPECT_THROW(compiler.Evaluate("{A+1}", "N0"), kor::EKorError);
}

TEST(ChoiceLists, CodesAreNumeric) {
  EXPECT_TRUE(CodesAreNumeric("Ja[1]\\Nei[0]"));
  EXPECT_TRUE(CodesAreNumeric("Lav[0,5]\\H\xF8y[-2]"));
  EXPECT_FALSE(CodesAreNumeric("Ja[J]\\Nei[N]"));
  EXPECT_FALSE(CodesAreNumeric("Ja[1]\\Nei[N]"));
}
