// Page groups: pages from a setup section, tabs, the product list, pop-ups
// run modally and the named-dialog registry running them.
#include <QTabBar>

#include "screen/forms/KorForm.h"
#include "app/setup/tests/PageScreenFixture.h"
#include "screen/panel/PopUpForm.h"
#include "testsupport/qt/ReferencePicture.h"

using namespace penvik;
using namespace penvik::testing;
using namespace screen;
using screen::testing::Pump;

namespace {

using PageGroups = PageScreenFixture;

std::vector<std::string> NamesOf(const TMultiplePagesSetup& group) {
  std::vector<std::string> names;
  for (int i = 0; i < group.PageCount(); ++i) names.push_back(group.PageName(i));
  return names;
}

std::vector<bool> ShownPages(const TMultiplePagesSetup& group) {
  std::vector<bool> shown;
  for (int i = 0; i < group.PageCount(); ++i) shown.push_back(!group.GetPage(i)->Window()->Page()->Hidden());
  return shown;
}

TKorMsg CtrlTab(bool shift) {
  TKorMsg msg;
  msg.Kind = kmKey;
  msg.Key = platform::ui::VK_TAB;
  msg.Ctrl = true;
  msg.Shift = shift;
  return msg;
}

// Answers the pop-up form as the user would, once it is shown.
struct PopupAnswer {
  std::function<int(TfoPopUp&)> act;
  // Where the form was placed, before the window system had its say.
  QRect placed;
  explicit PopupAnswer(std::function<int(TfoPopUp&)> a) : act(std::move(a)) {
    RunPopupForm = [this](TfoPopUp& form) {
      placed = form.geometry();
      form.show();
      Pump();
      return act(form);
    };
  }
  ~PopupAnswer() {
    RunPopupForm = [](TfoPopUp& form) { return form.exec(); };
  }
};

}  // namespace

TEST(StripAccelerator, LeavesOutEveryAmpersand) {
  EXPECT_EQ(StripAccelerator("&Konto"), "Konto");
  EXPECT_EQ(StripAccelerator("P&l&an"), "Plan");
  EXPECT_EQ(StripAccelerator("A&&B"), "AB");
  EXPECT_EQ(StripAccelerator(""), "");
}

TEST_F(PageGroups, AGroupWithoutEditCountIsOnePageNamedBySetupName) {
  struct Case {
    const char* setup;
    const char* page;
    const char* groupID;
  } cases[] = {{"General;Kontor", "Kontor", "General;Kontor"}, {"Produkt;Konto", "Konto", "Produkt;Konto"}};
  for (const Case& c : cases) {
    auto group = Group(c.setup);
    EXPECT_EQ(NamesOf(*group), std::vector<std::string>{c.page}) << c.setup;
    EXPECT_EQ(group->GroupID(), c.groupID);
    EXPECT_FALSE(group->TabbedPages());
    ASSERT_NE(group->GetPage(0)->Window(), nullptr);
    // A group of one page draws no caption band.
    EXPECT_EQ(group->GetPage(0)->Window()->Caption, "");
  }
}

TEST_F(PageGroups, StackedPagesShowTheirCaptionsWithoutAccelerators) {
  auto group = Group("Kobling");
  EXPECT_EQ(NamesOf(*group), (std::vector<std::string>{"A", "B", "Flere"}));
  EXPECT_EQ(ShownPages(*group), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(group->GetPage(2)->Window()->Caption, "Flere");
  EXPECT_FALSE(group->TabSet()->isVisible());
  // Ctrl+Tab does nothing without a visible tab set.
  TKorMsg msg = CtrlTab(false);
  group->HandlePanelMessage(msg);
  EXPECT_EQ(ShownPages(*group), (std::vector<bool>{true, true, true}));
}

TEST_F(PageGroups, TabsFollowTheAcceptedPagesAndCtrlTabMovesBothWays) {
  auto group = Group("Produkt");
  EXPECT_EQ(group->GroupID(), "Sparing");
  EXPECT_EQ(group->Caption(), "&Produkt");
  ASSERT_TRUE(group->TabbedPages());
  QTabBar& tabs = *group->TabSet();
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.tabText(1).toStdString(), "P&lan");
  EXPECT_TRUE(tabs.isVisible());
  EXPECT_EQ(ShownPages(*group), (std::vector<bool>{true, false}));

  TKorMsg next = CtrlTab(false), previous = CtrlTab(true);
  group->HandlePanelMessage(next);
  EXPECT_EQ(tabs.currentIndex(), 1);
  EXPECT_EQ(ShownPages(*group), (std::vector<bool>{false, true}));
  group->HandlePanelMessage(next);
  EXPECT_EQ(tabs.currentIndex(), 0);
  group->HandlePanelMessage(previous);
  EXPECT_EQ(tabs.currentIndex(), 1);

  // A page the filter refuses is neither a page nor a tab: the surplus tab goes.
  std::vector<std::string> offered;
  group->SetOnFilter([&](const std::string& id, const std::string& name, bool& accept) {
    offered.push_back(id + "/" + name);
    accept = name != "Plan";
  });
  ASSERT_TRUE(group->LoadFromFile("Sider.spc", "Produkt"));
  Pump();
  EXPECT_EQ(offered, (std::vector<std::string>{"Sparing/Konto", "Sparing/Plan"}));
  EXPECT_EQ(NamesOf(*group), std::vector<std::string>{"Konto"});
  EXPECT_EQ(tabs.count(), 1);
  // With no page accepted the group is not tabbed and the tab set hides.
  group->SetOnFilter([](const std::string&, const std::string&, bool& accept) { accept = false; });
  ASSERT_TRUE(group->LoadFromFile("Sider.spc", "Produkt"));
  Pump();
  EXPECT_EQ(group->PageCount(), 0);
  EXPECT_FALSE(group->TabbedPages());
  EXPECT_EQ(tabs.count(), 0);
  EXPECT_FALSE(tabs.isVisible());
}

TEST_F(PageGroups, AMissingGroupIsReportedWithFileAndSetup) {
  TMultiplePagesSetup group(panel);
  EXPECT_FALSE(group.LoadFromFile("Sider.spc", "Finnes;Ikke"));
  EXPECT_EQ(LastBox(), "TMultiplePagesSetup Loadfromfile | Error 1001\rSider.spc Finnes;Ikke");
  EXPECT_FALSE(group.LoadFromFile("Borte.spc", "Produkt"));
  EXPECT_EQ(LastBox(), "TMultiplePagesSetup Loadfromfile | Error 1000\rBorte.spc Produkt");
}

TEST_F(PageGroups, TheProductListKeepsVisibleAcceptedProducts) {
  TMultipleSetups products(panel);
  ASSERT_TRUE(products.LoadFromFile("Sider.spc"));
  EXPECT_EQ(products.SetupNames, (std::vector<std::string>{"Produkt", "Kobling"}));
  EXPECT_EQ(products.GroupIDs, (std::vector<std::string>{"Sparing", "Kobling"}));
  EXPECT_EQ(products.CurrentIndex, -1);
  products.SelectByName("kobling");
  Pump();
  EXPECT_EQ(products.CurrentIndex, 1);
  EXPECT_EQ(products.GetCurrentName(), "Kobling");
  EXPECT_EQ(products.GetPages().PageCount(), 3);
  ASSERT_NE(products.GetPages().GetPage(0)->Window(), nullptr);

  // The filter hears group id and name, and reaches the page group too.
  products.SetOnFilter([](const std::string& id, const std::string& name, bool& accept) {
    accept = name != "Kobling" && name != "B";
    (void)id;
  });
  ASSERT_TRUE(products.LoadFromFile("Sider.spc"));
  EXPECT_EQ(products.SetupNames, std::vector<std::string>{"Produkt"});
  products.Reload();
  EXPECT_EQ(NamesOf(products.GetPages()), (std::vector<std::string>{"A", "Flere"}));

  // A missing Visible<n> is error 1003; the products after it are not listed.
  EXPECT_FALSE(products.LoadFromFile("Mangler.spc"));
  EXPECT_EQ(LastBox(), "TMultipleSetups LoadFromFile | Error 1003\rMangler.spc");
  EXPECT_EQ(products.SetupNames, std::vector<std::string>{"En"});
}

TEST_F(PageGroups, AClearedProductListShowsNoPagesUntilTheNextChoice) {
  TMultipleSetups products(panel);
  ASSERT_TRUE(products.LoadFromFile("Sider.spc"));
  products.SelectByName("Produkt");
  Pump();
  TMultiplePagesSetup& pages = products.GetPages();
  ASSERT_TRUE(pages.TabbedPages());
  ASSERT_NE(SetupList().FindPage("Produkt;Konto"), nullptr);

  const size_t boxes = dialogs.boxes.size();
  products.Clear();
  Pump();
  EXPECT_EQ(products.CurrentIndex, -1);
  EXPECT_EQ(products.GetCurrentName(), "");
  EXPECT_EQ(pages.PageCount(), 0);
  EXPECT_EQ(SetupList().FindPage("Produkt;Konto"), nullptr);
  EXPECT_FALSE(pages.TabSet()->isVisible());
  // A new case reloads nothing: no page of the old product comes back.
  products.Reload();
  Pump();
  EXPECT_EQ(pages.PageCount(), 0);
  EXPECT_EQ(dialogs.boxes.size(), boxes);
  // The product list stays, and the next choice builds its pages.
  EXPECT_EQ(products.SetupNames, (std::vector<std::string>{"Produkt", "Kobling"}));
  products.SelectByName("Kobling");
  Pump();
  EXPECT_EQ(NamesOf(pages), (std::vector<std::string>{"A", "B", "Flere"}));
  EXPECT_EQ(ShownPages(pages), (std::vector<bool>{true, true, true}));
}

TEST_F(PageGroups, APopupIsPlacedInByteCellsAndCancelRestoresOnlyAChange) {
  TMultiplePagesSetup popup;
  popup.IsPopup = true;
  ASSERT_TRUE(popup.LoadFromFile("Sider.spc", "Produkt;Fondvalg"));
  // Cells outside 0 to 255 are clamped, never wrapped.
  EXPECT_EQ(std::make_tuple(popup.PopupX, popup.PopupY, popup.PopupW, popup.PopupH), std::make_tuple(300, -5, 40, 10));
  TPageSetup& page = *popup.GetPage(0);
  EXPECT_TRUE(page.InPopup);

  int cellWidth = 0;
  std::string caption;
  bool built = false;
  PopupAnswer answer([&](TfoPopUp& shown) {
    cellWidth = shown.pnKorWin->CharWidth();
    caption = shown.windowTitle().toStdString();
    built = page.Window() != nullptr && page.Window()->Panel() == shown.pnKorWin;
    page.SetValue("TEKST", "Endret");
    return mrCancel;
  });
  EXPECT_EQ(RunPopupDialog(popup), mrCancel);
  // The pages forgot the freed form's panel and their windows.
  EXPECT_EQ(page.Panel(), nullptr);
  EXPECT_EQ(answer.placed.x(), 255 * cellWidth);
  EXPECT_EQ(answer.placed.y(), 0);
  EXPECT_EQ(answer.placed.width(), 40 * cellWidth);
  EXPECT_EQ(caption, "Velg fond");
  EXPECT_TRUE(built);
  EXPECT_EQ(page.Window(), nullptr);
  // Nothing was modified: the value set meanwhile stays.
  EXPECT_EQ(page.GetValue("TEKST"), "Endret");

  answer.act = [&](TfoPopUp&) {
    page.SetValue("TEKST", "Brukerens");
    page.NotifyFieldChanged("TEKST");
    return mrCancel;
  };
  EXPECT_EQ(RunPopupDialog(popup), mrCancel);
  EXPECT_EQ(page.GetValue("TEKST"), "Endret");

  answer.act = [&](TfoPopUp&) {
    page.SetValue("TEKST", "Ny");
    page.NotifyFieldChanged("TEKST");
    return mrOk;
  };
  EXPECT_EQ(RunPopupDialog(popup), mrOk);
  EXPECT_EQ(page.GetValue("TEKST"), "Ny");
}

// Cancel puts back exactly what was there before the pop-up, blanks
// included, on its own page and on the page it wrote through to; there it
// touches no field the pop-up does not edit, and edits made before stay
// unsaved. The results follow the values put back.
TEST_F(PageGroups, CancelPutsBackWhatThePopupWroteThrough) {
  TPageSetup b;
  ASSERT_TRUE(b.LoadFromFile("Sider.spc", "Kobling;C"));
  b.SetValues({"BELOP=5", "KODE=X"}, smAllFields);
  b.Modified = true;
  TMultiplePagesSetup popup;
  popup.IsPopup = true;
  ASSERT_TRUE(popup.LoadFromFile("Sider.spc", "Kobling;Vindu"));
  TPageSetup& a = *popup.GetPage(0);
  ASSERT_EQ(a.GetValue("BELOP"), "5");
  int recalculations = 0;
  RecalculateHandler = [&] { ++recalculations; };
  PopupAnswer answer([&](TfoPopUp&) {
    for (const char* field : {"BELOP", "TEKST"}) {
      a.SetValue(field, field == std::string("BELOP") ? "7" : "ny");
      a.PushToConnected(0, a.IndexOfField(field));
      a.NotifyFieldChanged(field);
    }
    EXPECT_EQ(b.GetValue("BELOP") + " " + b.GetValue("TEKST"), "7 ny");
    return mrCancel;
  });
  EXPECT_EQ(RunPopupDialog(popup), mrCancel);
  RecalculateHandler = nullptr;
  EXPECT_EQ(a.GetValue("BELOP") + "|" + a.GetValue("TEKST"), "5|");
  EXPECT_EQ(b.GetValue("BELOP") + "|" + b.GetValue("TEKST") + "|" + b.GetValue("KODE"), "5||X");
  EXPECT_TRUE(b.Modified);
  EXPECT_EQ(recalculations, 1);
}

TEST_F(PageGroups, AFieldPopupGivesItsResultAtLoadAndAfterOk) {
  auto group = Group("Produkt");
  TPageSetup& konto = *group->GetPage(0);
  ASSERT_EQ(konto.PopupGroups().size(), 1u);
  // PopupResult {TEKST} is evaluated by the pop-up's first page.
  EXPECT_EQ(konto.GetValue("FOND"), "Global");
  TPageSetup& choice = *konto.PopupGroups()[0]->GetPage(0);
  PopupAnswer answer([&](TfoPopUp&) {
    choice.SetValue("TEKST", "Norden");
    choice.NotifyFieldChanged("TEKST");
    return mrCancel;
  });
  // The pop-up button's action runs it; Cancel leaves the field.
  TKorObject* button = konto.Window()->Page()->FindObject(-konto.IndexOfField("FOND"));
  ASSERT_NE(button, nullptr);
  button->DoAction();
  EXPECT_EQ(konto.GetValue("FOND"), "Global");
  answer.act = [&](TfoPopUp&) {
    choice.SetValue("TEKST", "Norden");
    choice.NotifyFieldChanged("TEKST");
    return mrOk;
  };
  EXPECT_TRUE(konto.RunFieldPopup("FOND"));
  EXPECT_EQ(konto.GetValue("FOND"), "Norden");
  EXPECT_EQ(konto.Window()->GetValue(konto.IndexOfField("FOND")), "Norden");
}

TEST_F(PageGroups, TheNamedDialogsRunPageGroups) {
  int runs = 0;
  PopupAnswer answer([&](TfoPopUp&) {
    ++runs;
    return mrOk;
  });
  TGlobalDialogs named;
  named.AddDialog("Sider.spc", "Produkt;Fondvalg", false);
  named.AddDialog("Sider.spc", "General;Kontor", true);
  ASSERT_NE(named.FindDialog("Fondvalg"), nullptr);
  EXPECT_TRUE(named.FindDialog("Fondvalg")->IsPopup);
  EXPECT_EQ(named.Execute("Fondvalg"), mrOk);
  EXPECT_EQ(named.Execute("Kontor"), mrOk);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(named.Execute("Ukjent"), mrCancel);
}

TEST_F(PageGroups, ATabbedGroupMatchesItsReviewedPictures) {
  form.resize(400, 300);
  auto group = Group("Produkt");
  auto grab = [&] {
    Pump();
    QImage image(form.size(), QImage::Format_RGB32);
    form.render(&image);
    return image;
  };
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(grab(), "page_group_account.png");
  group->SelectTab(1);
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(grab(), "page_group_plan.png");
}

TEST_F(PageGroups, APopupThatNamesItselfIsMadeOnceNotForever) {
  TPageSetup page;
  ASSERT_TRUE(page.LoadFromFile("Sider.spc", "Selv;Sirkel"));
  ASSERT_EQ(page.PopupGroups().size(), 1u);
  TMultiplePagesSetup& popup = *page.PopupGroups()[0];
  ASSERT_EQ(popup.PageCount(), 1);
  EXPECT_TRUE(popup.GetPage(0)->PopupGroups().empty());
}
