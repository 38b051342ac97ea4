/*
 * Tests of a page setup without a screen: loading pages from Setup.spc, reading and writing values
 * by name, by record, as lines or as text in a fixed buffer, defaults and formula defaults, fixed
 * fields, snapshots restored by status, connected pages, the check that a panel sits on a
 * TKorForm, and the lookup of formula variables. Each test loads a page by its section name, sets
 * values and checks what the page gives back. Most go through two helpers: one collects the page's
 * lines in a mode, and the other turns a thrown EKorError into its message.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <cstring>
#include <functional>
#include <memory>

#include "app/setup/DataBuffers.h"
#include "screen/forms/KorForm.h"
#include "screen/panel/KorPanel.h"
#include "app/setup/PageSetup.h"
#include "testsupport/qt/SetupTestFixture.h"

using namespace penvik;
using penvik::testing::SetupFixture;

namespace {

// Collects the page's values as name=value lines in the given mode, smAllFields unless another
// mode is passed.
std::vector<std::string> Values(TPageSetup& page, int mode = smAllFields) {
  std::vector<std::string> lines;
  page.GetValues(lines, mode);
  return lines;
}

// Runs the action and returns the message of an EKorError it throws, or "no error" when it returns
// normally; any other exception passes through to the test.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const kor::EKorError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST_F(SetupFixture, PageTextOfAOneRecordPage) {
  TPageSetup page;
  ASSERT_TRUE(page.LoadFromFile("Setup.spc", "Side;En"));
  EXPECT_FALSE(page.MultiRecord());
  page.SetValue("BELOP", "1000");
  char buffer[200];
  // The page text is one name=value line per field, each ending in CRLF; the empty TEKST of this
  // page is left out.
  page.GetText(buffer, sizeof buffer, smAllFields);
  EXPECT_STREQ(buffer, "BELOP=1000\r\n");
  EXPECT_TRUE(page.HasData());

  TPageSetup blank;
  ASSERT_TRUE(blank.LoadFromFile("Setup.spc", "Side;Blank"));
  // A lower-case name still finds BELOP, and this page lists TEKST with an empty value, unlike the
  // En page above.
  blank.SetValue("belop", "1000");
  blank.GetText(buffer, sizeof buffer, smAllFields);
  EXPECT_STREQ(buffer, "BELOP=1000\r\nTEKST=\r\n");

  // The buffer's capacity holds the terminating zero.
  page.SetValue("TEKST", "Sparing til ny bil!!");  // 30 characters of page text now
  ASSERT_EQ(std::string("BELOP=1000\r\nTEKST=Sparing til ny bil!!\r\n").size(), 40u);
  char small[10];
  std::memset(small, 'x', sizeof small);
  // A capacity of 10 takes 9 characters and the zero, so the 40 characters of text are cut to
  // "BELOP=100" and nothing past the tenth byte is written.
  page.GetText(small, 10, smAllFields);
  EXPECT_EQ(std::string(small, 10), std::string("BELOP=100\0", 10));
  // With a capacity of 1 only the terminating zero fits.
  page.GetRecordText(0, small, 1);
  EXPECT_EQ(small[0], '\0');
}

TEST_F(SetupFixture, RecordsOfAMultiRecordPage) {
  TPageSetup sorted, unsorted;
  ASSERT_TRUE(sorted.LoadFromFile("Setup.spc", "Side;Flere"));
  ASSERT_TRUE(unsorted.LoadFromFile("Setup.spc", "Side;FlereUsortert"));
  for (TPageSetup* page : {&sorted, &unsorted}) {
    ASSERT_EQ(page->RecordCount(), 3);
    EXPECT_EQ(page->RecordDirection(), 1);
    // The plain BELOP and the unknown UKJENT#1 leave no trace in the lines checked below, and no
    // exception is thrown for them.
    page->SetValues({"STARTDTO#0=01.01.2024", "BELOP#0=500", "BELOP#1=100", "STARTDTO#2=01.02.2024", "BELOP#2=700",
                     "BELOP=5", "UKJENT#1=3"},
                    smAllFields);
  }
  // The sorted page leaves out record 1, which has no STARTDTO, although its BELOP of 100 is still
  // held and read below; the unsorted page lists it.
  EXPECT_EQ(Values(sorted), (std::vector<std::string>{"BELOP#0=500", "STARTDTO#0=01.01.2024", "BELOP#2=700",
                                                      "STARTDTO#2=01.02.2024"}));
  EXPECT_EQ(Values(unsorted), (std::vector<std::string>{"BELOP#0=500", "STARTDTO#0=01.01.2024", "BELOP#1=100",
                                                        "BELOP#2=700", "STARTDTO#2=01.02.2024"}));
  EXPECT_EQ(sorted.GetRecValue(1, "BELOP"), "100");
  EXPECT_EQ(sorted.GetRecIntValue(2, "BELOP"), 700);
  // StoredValue gives the date as held, 01012024, while GetValue gives it in its mask, 01.01.2024.
  EXPECT_EQ(sorted.StoredValue(0, sorted.IndexOfField("STARTDTO")), "01012024");
  EXPECT_EQ(sorted.GetValue("BELOP"), "500");  // no number: record 0

  std::vector<std::string> lines;
  sorted.GetRecordValues(lines, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"BELOP=700", "STARTDTO=01.02.2024"}));
  // Spaces around the '=' are dropped, and the short date 1.3.24 is completed to 01.03.2024.
  sorted.SetRecordValues(1, {"BELOP = 150", "STARTDTO=1.3.24"});
  EXPECT_EQ(sorted.GetRecValue(1, "STARTDTO"), "01.03.2024");
  sorted.SetRecordText(2, "BELOP=900\r\nSTARTDTO=\r\n");
  EXPECT_EQ(sorted.GetRecValue(2, "BELOP"), "900");
  char buffer[100];
  sorted.GetRecordText(1, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "BELOP=150\r\nSTARTDTO=01.03.2024\r\n");

  // Records outside the page.
  EXPECT_EQ(Message([&] { sorted.GetValue("BELOP#3"); }), "Finner ikke fieldID BELOP#3");
  EXPECT_EQ(Message([&] { sorted.SetValue("BELOP#-1", "1"); }), "Finner ikke fieldID BELOP#-1");
  lines.clear();
  // Record 3 is past the last of three records: the lines stay empty and an error box is shown
  // instead of an exception.
  sorted.GetRecordLines(3, lines, smAllFields, true);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(LastBox(), "GetRecData Error | Index out of bound");
}

TEST_F(SetupFixture, ValuesByNameInBothForms) {
  TPageSetup page;
  ASSERT_TRUE(page.LoadFromFile("Setup.spc", "Side;En"));
  page.SetValue("STARTDTO", "1.1.24");  // typed short: completed in the setup's years
  EXPECT_EQ(page.StoredValue(0, page.IndexOfField("STARTDTO")), "01012024");
  EXPECT_EQ(page.GetValue("STARTDTO"), "01.01.2024");
  EXPECT_EQ(page.GetFormattedValue("STARTDTO"), "01.01.2024");
  // With a decimal comma, GetIntValue cuts 1234,5 down to 1234.
  page.SetValue("BELOP", "1234,5");
  EXPECT_EQ(page.GetIntValue("BELOP"), 1234);
  EXPECT_DOUBLE_EQ(page.GetFloatValue("BELOP"), 1234.5);

  page.SetValues({"TEKST=A#B", "BELOP#4 = 77 "}, smAllFields);  // an index part is ignored here
  EXPECT_EQ(page.GetValue("TEKST"), "A#B");
  EXPECT_EQ(page.GetValue("BELOP"), "77");
  page.SetValuesText("TEKST=Ny\r\nBELOP=8", smAllFields);
  EXPECT_EQ(page.GetValue("TEKST"), "Ny");

  EXPECT_EQ(Message([&] { page.GetValue("UKJENT"); }), "Finner ikke fieldID UKJENT");
  EXPECT_EQ(Message([&] { page.GetValue("BELOP#1"); }), "Finner ikke fieldID BELOP#1");
  EXPECT_THROW(page.SetValue("UKJENT", "1"), EPageSetupError);
  EXPECT_EQ(page.FieldIndexOfName("belop"), 0);

  std::string name, index, value;
  // Name and index are trimmed and split at the first '#', and the value keeps everything after
  // the first '=', its own '#' included.
  SplitNameIndexValue(" SPBELOP #2 = 5 # 6", name, index, value);
  EXPECT_EQ(name, "SPBELOP");
  EXPECT_EQ(index, "#2");
  EXPECT_EQ(value, "5 # 6");
}

TEST_F(SetupFixture, AFixedFieldKeepsItsValue) {
  TPageSetup page;
  ASSERT_TRUE(page.LoadFromFile("Setup.spc", "Test;Felter"));
  EXPECT_EQ(page.GetValue("FAST"), "42");
  // Neither SetValue nor SetValues changes FAST, and neither throws.
  page.SetValue("FAST", "5");
  page.SetValues({"FAST=6"}, smAllFields);
  EXPECT_EQ(page.GetValue("FAST"), "42");
}

TEST_F(SetupFixture, DefaultsAndFormulaDefaultsFillTheRecords) {
  TPageSetup page;
  ASSERT_TRUE(page.LoadFromFile("Setup.spc", "Side;Formel"));
  EXPECT_EQ(page.GetValue("BELOP"), "250");
  EXPECT_EQ(page.GetValue("SUM"), "500,00");  // from the field before it
  EXPECT_EQ(page.GetValue("RENTE"), "");      // a formula giving 0, no saved value
  EXPECT_FALSE(page.Modified);

  TPageSetup none;
  ASSERT_TRUE(none.LoadFromFile("Setup.spc", "Side;Null"));
  // Even the Null page holds one record and counts as a one-record page.
  EXPECT_EQ(none.RecordCount(), 1);
  EXPECT_FALSE(none.MultiRecord());
}

TEST_F(SetupFixture, ASnapshotWrittenBackByStatus) {
  TPageSetup page;
  ASSERT_TRUE(page.LoadFromFile("Setup.spc", "Side;Status"));
  page.SetValues({"BELOP=1", "TEKST=2", "RENTE=3", "SKJULT=4"}, smAllFields);
  // The shown mode leaves out the hidden SKJULT, and the editable mode leaves out TEKST as well.
  EXPECT_EQ(Values(page, smShownFields), (std::vector<std::string>{"BELOP=1", "TEKST=2", "RENTE=3"}));
  EXPECT_EQ(Values(page, smEditableFields), (std::vector<std::string>{"BELOP=1", "RENTE=3"}));

  TDataBuffers buffers;
  // Store keeps a snapshot of the page under the name status.
  buffers.Store(page, smAllFields);
  EXPECT_TRUE(buffers.Has("status"));
  page.SetValues({"BELOP=9", "TEKST=9", "RENTE=9", "SKJULT=9"}, smAllFields);
  page.Modified = true;
  // Restoring in the editable mode writes back only BELOP and RENTE, and it clears Modified.
  buffers.Restore(page, smEditableFields, false);
  EXPECT_EQ(Values(page), (std::vector<std::string>{"BELOP=1", "TEKST=9", "RENTE=3", "SKJULT=9"}));
  EXPECT_FALSE(page.Modified);
  page.SetValues({"TEKST=9"}, 7);  // an unknown mode assigns nothing
  // In the shown mode TEKST is assigned but the hidden SKJULT is not.
  page.SetValues({"TEKST=8"}, smShownFields);
  page.SetValues({"SKJULT=8"}, smShownFields);
  EXPECT_EQ(Values(page), (std::vector<std::string>{"BELOP=1", "TEKST=8", "RENTE=3", "SKJULT=9"}));

  TPageSetup other;
  ASSERT_TRUE(other.LoadFromFile("Setup.spc", "Side;En"));
  buffers.Restore(other, smAllFields, false);  // no snapshot under its name
  EXPECT_FALSE(other.HasData());
}

TEST_F(SetupFixture, ConnectedPagesShareTheirValues) {
  auto en = std::make_unique<TPageSetup>();
  ASSERT_TRUE(en->LoadFromFile("Setup.spc", "Side;En"));
  en->SetValue("BELOP", "1000");
  {
    TPageSetup tilkoblet;
    ASSERT_TRUE(tilkoblet.LoadFromFile("Setup.spc", "Side;Tilkoblet"));
    // Loading Tilkoblet connects En to it and merges the two pages' values.
    EXPECT_EQ(en->ConnectTo(), std::vector<std::string>{"Tilkoblet"});
    EXPECT_EQ(tilkoblet.GetValue("BELOP"), "1000");         // the other page's value wins
    EXPECT_EQ(en->GetValue("TEKST"), "Fra tilkoblet");      // an empty one takes this page's
    TDataBuffers buffers;
    buffers.Store(tilkoblet, smAllFields);
    tilkoblet.SetValue("BELOP", "5");
    en->SetValue("BELOP", "5");
    // With its last argument true the restore reaches the connected En as well, so En's BELOP goes
    // back from 5 to 1000.
    buffers.Restore(tilkoblet, smAllFields, true);
    EXPECT_EQ(en->GetValue("BELOP"), "1000");
  }
  EXPECT_TRUE(en->ConnectTo().empty());  // the connection went with the page
}

TEST_F(SetupFixture, APanelOnAFormThatIsNoKorForm) {
  QWidget owner;
  owner.setObjectName("frmTest");
  screen::TKorPanel panel(&owner, &owner);
  TPageSetup page(&panel);
  // The box names the owner by its object name, and the page keeps the panel all the same.
  EXPECT_EQ(LastBox(), "Form not valid | Retype frmTest to TKorForm or descendante!");
  EXPECT_EQ(page.Panel(), &panel);
  dialogs.boxes.clear();
  screen::TKorForm form;
  screen::TKorPanel good(&form, &form);
  // A panel on a TKorForm raises no box.
  page.SetPanel(&good);
  EXPECT_TRUE(dialogs.boxes.empty());
  // ForgetScreen drops the page's panel.
  page.ForgetScreen();
  EXPECT_EQ(page.Panel(), nullptr);
}

TEST_F(SetupFixture, FormulaVariablesFromThisPageOtherPagesOrTheOwner) {
  TPageSetup kontor;
  ASSERT_TRUE(kontor.LoadFromFile("Setup.spc", "General;Kontor"));
  kontor.SetValue("NAVN", "Penvik bank");
  TPageSetup page;
  std::vector<std::string> asked;
  // The callback is asked only for names that neither this page nor the loaded Kontor page holds,
  // as the recorded names show.
  page.SetOnGetVariable([&](const std::string& name, std::string& value) {
    asked.push_back(name);
    if (name == "PRODUKT") value = "BSU";
  });
  ASSERT_TRUE(page.LoadFromFile("Setup.spc", "Side;En"));
  page.SetValue("BELOP", "10");
  std::string value = "uendret";
  page.GetVariable("BELOP", value);
  EXPECT_EQ(value, "10");
  page.GetVariable("NAVN", value);
  EXPECT_EQ(value, "Penvik bank");
  page.GetVariable("PRODUKT", value);
  EXPECT_EQ(value, "BSU");
  value = "uendret";
  // A name that nobody answers leaves the value as it was.
  page.GetVariable("UKJENT", value);
  EXPECT_EQ(value, "uendret");
  EXPECT_EQ(asked, (std::vector<std::string>{"PRODUKT", "UKJENT"}));
}
