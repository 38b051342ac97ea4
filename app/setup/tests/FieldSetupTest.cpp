#include <gtest/gtest.h>

#include "app/setup/FieldSetup.h"
#include "app/setup/PageSetup.h"
#include "testsupport/qt/SetupTestFixture.h"

using namespace penvik;
using penvik::testing::SetupFixture;

namespace {
std::vector<std::string> Names(const TFieldSetup& setup) {
  std::vector<std::string> names;
  for (int i = 0; i < setup.FieldCount(); ++i) names.push_back(setup.FieldName(i));
  return names;
}
}  // namespace

TEST_F(SetupFixture, ASetupUsesTheCatalogueFieldsItMentions) {
  TFieldSetup one;
  ASSERT_TRUE(one.LoadFromFile("Setup.spc", "Test;EnAvTre"));
  EXPECT_EQ(Names(one), std::vector<std::string>{"TO"});
  EXPECT_EQ(one.RawText("to"), "Nummer to");

  TFieldSetup setup;
  ASSERT_TRUE(setup.LoadFromFile("Setup.spc", "Test;Felter"));
  // NAVN says Status 4: not part of the setup, though it has a Text.
  EXPECT_EQ(Names(setup), (std::vector<std::string>{"BELOP", "TEKST", "RENTE", "KODE", "SKJULT", "SUM", "FAST"}));
  EXPECT_EQ(setup.GroupID(), "Felter");
  EXPECT_EQ(setup.SectionPart(), "Test");
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(SetupFixture, FieldKeysWithTheirDefaults) {
  TFieldSetup setup;
  ASSERT_TRUE(setup.LoadFromFile("Setup.spc", "Test;Felter"));
  const TSetupItem& belop = setup.ItemAt(setup.IndexOfField("BELOP"));
  EXPECT_EQ(belop.Mask, "N0");  // from the catalogue
  EXPECT_EQ(belop.MaxLen, 12);
  EXPECT_EQ(belop.Min, 0);
  EXPECT_EQ(belop.Max, 1000000);
  EXPECT_EQ(belop.Align, 1);    // FieldsAlign
  EXPECT_EQ(belop.HelpID, 77);  // the setup's HelpID
  EXPECT_EQ(belop.Status, fsEditable);
  EXPECT_EQ(belop.KeysGiven, kgText | kgReportText | kgMin | kgMax);
  const TSetupItem& tekst = setup.ItemAt(setup.IndexOfField("TEKST"));
  EXPECT_EQ(tekst.Mask, "A");  // the catalogue's default mask
  EXPECT_EQ(tekst.Hint, "Fritekst");
  EXPECT_EQ(tekst.Min, -9e200);
  // ReportText absent, Text given: the report label is the Text.
  EXPECT_EQ(setup.RawReportText("TEKST"), "Tekst");
  EXPECT_EQ(setup.GetReportLabel("BELOP"), "Bel\xF8p");
  EXPECT_EQ(setup.GetInternalMask("STARTDTO"), "");  // not in this setup

  // A fixed value: the Default key is not read.
  EXPECT_TRUE(setup.IsFixed("FAST"));
  EXPECT_EQ(setup.GetRawDefault("FAST"), "42");
  EXPECT_FALSE(setup.IsFixed("BELOP"));

  // Labels and defaults with formulas.
  EXPECT_EQ(setup.GetLabel("RENTE"), "Rente i prosent");
  EXPECT_EQ(setup.GetDefault("SUM"), "");      // BELOP has no default: 0 gives blank
  EXPECT_EQ(setup.GetDefault("SKJULT"), "7");  // not a formula
  setup.SetDefault("BELOP", "150");
  EXPECT_EQ(setup.GetDefault("SUM"), "300,00");
}

TEST_F(SetupFixture, DisplayOrderWidthsAndColumnLines) {
  TFieldSetup setup;
  ASSERT_TRUE(setup.LoadFromFile("Setup.spc", "Test;Felter"));
  EXPECT_EQ(setup.ShownCount(), 6);  // SKJULT has status 0
  EXPECT_EQ(setup.GetDisplayIndex("SKJULT"), -1);
  EXPECT_EQ(setup.GetDisplayIndex("SUM"), 4);
  EXPECT_EQ(setup.DisplayField(4), setup.IndexOfField("SUM"));

  EXPECT_EQ(setup.ColumnSpec(setup.IndexOfField("RENTE")), "ER;80;N2;R");
  EXPECT_EQ(setup.ColumnSpec(setup.IndexOfField("BELOP")), "ER;12;N0");
  EXPECT_EQ(setup.ColumnSpec(setup.IndexOfField("KODE")), "C;Ja[1]\\Nei[0]");
  EXPECT_EQ(setup.GetTextWidth(), 22);  // the formula text of RENTE as loaded

  struct Case {
    const char* setup;
    int width;
  } widths[] = {{"Bredde;Smal", 25}, {"Bredde;Lang", 30}, {"Bredde;Begge", 40}};
  for (const Case& c : widths) {
    TFieldSetup s;
    ASSERT_TRUE(s.LoadFromFile("Setup.spc", c.setup));
    EXPECT_EQ(s.GetFieldWidth(), c.width) << c.setup;
  }
}

TEST_F(SetupFixture, InheritingFieldsTakeWhatTheirSetupDoesNotGive) {
  TFieldSetup setup;
  ASSERT_TRUE(setup.LoadFromFile("Setup.spc", "Test;Arving"));
  ASSERT_NE(setup.ParentCopy(), nullptr);
  EXPECT_TRUE(setup.ParentCopy()->IsParentCopy());
  // RENTE says only Inherit: every key comes from the parent.
  ASSERT_GE(setup.IndexOfField("RENTE"), 0);
  EXPECT_EQ(setup.GetStatus("RENTE"), fsShown);
  EXPECT_EQ(setup.GetAlign("RENTE"), 1);
  EXPECT_EQ(setup.GetLabel("RENTE"), "Rente i prosent");
  // TEKST gives its own mask, not its text.
  EXPECT_EQ(setup.GetMask("TEKST"), "A20");
  EXPECT_EQ(setup.RawText("TEKST"), "Tekst");
  EXPECT_EQ(setup.GetHint("TEKST"), "Fritekst");
  // FAST inherits the fixed value; BELOP does not inherit.
  EXPECT_TRUE(setup.IsFixed("FAST"));
  EXPECT_EQ(setup.GetRawDefault("FAST"), "42");
  EXPECT_EQ(setup.RawText("BELOP"), "Eget bel\xF8p");
  EXPECT_EQ(setup.GetHelpID("BELOP"), 0);
  // A default set on an inheriting field becomes its own.
  setup.SetDefault("FAST", "43");
  EXPECT_EQ(setup.GetRawDefault("FAST"), "43");
  EXPECT_TRUE(dialogs.boxes.empty());

  // Inherit without a parent: said, and the field answers with its own values.
  TFieldSetup orphan;
  ASSERT_TRUE(orphan.LoadFromFile("Setup.spc", "Test;Foreldrel\xF8s"));
  EXPECT_EQ(LastBox(), "TFieldSetup LoadInheritInfo | No parent specified");
  EXPECT_EQ(orphan.GetStatus("BELOP"), fsEditable);
  EXPECT_EQ(orphan.GetMask("BELOP"), "N0");
}

TEST_F(SetupFixture, TheFieldSetupCallbackMayDropOrChangeFields) {
  TFieldSetup setup;
  std::vector<std::string> seen;
  setup.OnFieldSetup = [&](const std::string& setupItem, const std::string& field, TSetupItem& item) {
    seen.push_back(setupItem + "." + field);
    if (field == "TEKST") item.Status = fsDropped;
    if (field == "BELOP") item.Mask = "N2";
  };
  ASSERT_TRUE(setup.LoadFromFile("Setup.spc", "Basis;Konto"));
  EXPECT_EQ(seen, (std::vector<std::string>{"Konto.BELOP", "Konto.TEKST", "Konto.STARTDTO"}));
  EXPECT_EQ(Names(setup), (std::vector<std::string>{"BELOP", "STARTDTO"}));
  EXPECT_EQ(setup.GetMask("BELOP"), "N2");
}

TEST_F(SetupFixture, AFailedLoadSaysWhyAndLeavesTheSetupEmpty) {
  struct Case {
    const char* file;
    const char* setup;
    const char* box;
  } cases[] = {
      {"Finnes.ikke", "Basis;Konto", "TPageSetup LoadFromFile | Error 1000\rFinnes.ikke Basis;Konto"},
      {"Setup.spc", "Ukjent;Konto", "TPageSetup LoadFromFile | Error 1001\rSetup.spc Ukjent;Konto"},
      {"Setup.spc", "Mangler;Konto", "TPageSetup LoadFromFile | Error 1003\rSetup.spc Mangler;Konto"},
  };
  for (const Case& c : cases) {
    TPageSetup page;
    EXPECT_FALSE(page.LoadFromFile(c.file, c.setup));
    EXPECT_EQ(LastBox(), c.box);
    EXPECT_EQ(page.FieldCount(), 0);
    EXPECT_EQ(page.ErrorCode(), 0);
    EXPECT_EQ(SetupList().FindPage("Konto"), nullptr);
  }
  // A setup found only through its group's ParentSetup: without AvailableFields
  // its catalogue is looked for under its own name, which has no section.
  TPageSetup page;
  EXPECT_TRUE(page.LoadFromFile("Setup.spc", "General;Tom"));
  EXPECT_EQ(page.FieldCount(), 0);
  EXPECT_TRUE(page.LoadFromFile("Setup.spc", "General;Konto"));
  EXPECT_EQ(page.FieldCount(), 3);  // this one names its catalogue
}

TEST_F(SetupFixture, TriggerListsNameTheFieldsToReEvaluate) {
  TPageSetup kontor;
  ASSERT_TRUE(kontor.LoadFromFile("Setup.spc", "General;Kontor"));
  TFieldSetup setup;
  ASSERT_TRUE(setup.LoadFromFile("Setup.spc", "Test;Felter"));
  // KODE says Trig=BELOP;Kontor.BELOP.
  EXPECT_EQ(setup.ItemAt(setup.IndexOfField("BELOP")).TriggeredFields, std::vector<std::string>{"KODE"});
  EXPECT_EQ(kontor.ItemAt(kontor.IndexOfField("BELOP")).TriggeredFields, std::vector<std::string>{"Felter.KODE"});
}

TEST(ValueForms, StoredAndInternalForms) {
  kor::ScopedFixedClock clock(2026, 12, 14);
  struct Case {
    const char* stored;
    const char* mask;
    const char* internal;
  } toInternal[] = {
      {"01012024", "DD.MM.YYYY", "01.01.2024"},
      {"1000", "", "1000"},
      {"12 34", "___-__", "12-34"},  // a template fills its groups
      {"abc", "X", "abc"},
  };
  for (const Case& c : toInternal) EXPECT_EQ(TFieldSetup::StoredToInternal(c.stored, c.mask), c.internal) << c.stored;
  struct Back {
    const char* internal;
    const char* mask;
    const char* stored;
  } toStored[] = {
      {"01.01.2024", "DD.MM.YYYY", "01012024"},  // as long as the mask: its digits
      {"1.1.24", "DD.MM.YYYY", "01012024"},      // completed as a typed date
      {"1.1.01", "DD.MM.YYYY", "01012001"},      // two-digit years from 25 years ago,
      {"1.1.00", "DD.MM.YYYY", "01012100"},      // as a typed date's
      {"01.01.2024", "dd.mm.YY", "010124"},      // ten characters to a six-digit date
      {"1.12.99", "DD.MM.YY", "11299"},          // otherwise its digits
      {"31.2.24", "DD.MM.YYYY", "31224"},        // no such date: its digits
      {"1.1.2024", "DD.MM.YYYY", "112024"},      // otherwise its digits
      {"01012024", "DD.MM.YYYY", "01012024"},    // no "." : unchanged
      {"1.5", "N2", "1.5"},                      // no date mask: unchanged
  };
  for (const Back& c : toStored)
    EXPECT_EQ(TFieldSetup::InternalToStored(c.internal, c.mask), c.stored) << c.internal << " " << c.mask;
}
