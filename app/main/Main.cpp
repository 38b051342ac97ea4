/*
 * Builds the main window: menus, a tool bar, four tab pages and an error panel. Only then does it
 * create the TMainMng that drives them. Every command goes through RunCommand, which drops the
 * command while a case is being read or written and first takes the entry being typed. A product
 * reload arrives as a posted kReloadProductMessage and goes through that same path in event(). A
 * close waits while a close query, a save question or a case read or write is under way.
 */
#include "app/main/Main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QWindow>
#include <QVBoxLayout>

#include "app/help/About.h"
#include "app/main/AppMng.h"
#include "app/update/AutoUpdate.h"
#include "platform/ui/DialogService.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "app/help/KorHelp.h"
#include "app/internet/KorInternet.h"
#include "library/files/KorLog.h"
#include "library/files/KorPaths.h"
#include "app/main/Language.h"
#include "app/output/OutputServices.h"
#include "platform/ui/PostedMessages.h"
#include "app/rtfui/PrinterSetupForm.h"
#include "platform/keys/VirtualKeys.h"
#include "platform/ui/WinHelpers.h"
#include "library/text/Win1252.h"

namespace app {

namespace {

// All UI text is Windows-1252 in std::string; it is converted through UTF-8 to and from QString.
QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }
std::string S(const QString& text) { return kor::Utf8ToWin1252(text.toStdString()); }

// Error panel height is kErrorLineHeight per '\r' plus the base. A text with two '\r' gives
// 13*2+28 = 54.
constexpr int kErrorLineHeight = 13;
constexpr int kErrorPanelBase = 28;
constexpr int kToolBarHeight = 30;
constexpr int kInputParentWidth = 380;
constexpr int kProductChooserWidth = 180;
constexpr int kPrintHelpContext = 12;
// The rows of the result grid that stay in sight above the result panel.
constexpr int kFittedResultRows = 5;
constexpr int kGraphsHelpContext = 64;
constexpr int kShortGuideHelpContext = 3;

// The hint becomes the tool tip, and auto-raise shows the button flat until the mouse is over it.
QToolButton* ToolButton(QWidget* parent, const char* name, const std::string& hint, const QString& text) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(Q(hint));
  button->setText(text);
  button->setAutoRaise(true);
  return button;
}

// An empty key sequence leaves the action without a short-cut.
QAction* MenuItem(QMenu* menu, const char* name, const std::string& caption, const QKeySequence& shortCut = {}) {
  QAction* action = menu->addAction(Q(caption));
  action->setObjectName(name);
  if (!shortCut.isEmpty()) action->setShortcut(shortCut);
  return action;
}

}  // namespace

template <class F>
void TfoMain::Guarded(F&& handler) {
  platform::ui::GuardEvent(std::forward<F>(handler));
}

template <class F>
bool TfoMain::RunCommand(F&& handler) {
  // ran stays false when the command is dropped for busy or the entry is refused. event() reads
  // false as "put the chooser back".
  bool ran = false;
  // A command given while a case is read or written (a colleague's lock
  // waited for, the window painted meanwhile) is dropped: a save then
  // would write the case on screen into the file being read.
  if (mng_ && mng_->Busy()) return false;
  Guarded([&] {
    // A field that refuses its typed text stops the command before the handler runs.
    if (!TakeTypedEntry()) return;
    ran = true;
    handler();
  });
  return ran;
}

bool TfoMain::TakeTypedEntry() { return screen::TakeTypedEntry(*this); }

// BuildMenus comes first because the layout takes the menu bar. FormCreate comes last, because it
// shades panels and makes the manager, which need the finished widgets.
TfoMain::TfoMain(QWidget* owner) : screen::TKorForm(owner) {
  setObjectName("foMain");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  Sizeable = false;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildMenus();
  layout->setMenuBar(menuBar);
  BuildToolBar();
  BuildPages();
  BuildErrorPanel();
  layout->addWidget(pnToolBar);
  layout->addWidget(tnMain, 1);
  layout->addWidget(pnError);
  // The fixed height adds the menu bar's height to the client height.
  setFixedSize(kMainClientWidth, kMainClientHeight + menuBar->sizeHint().height());
  FormCreate();
}

TfoMain::~TfoMain() {
  // FormDestroy: the manager goes first; it deletes the crash dump.
  Guarded([&] { mng_.reset(); });
}

// ---- building ------------------------------------------------------------

void TfoMain::BuildToolBar() {
  pnToolBar = new QWidget(this);
  pnToolBar->setObjectName("pnToolBar");
  pnToolBar->setAutoFillBackground(true);
  pnToolBar->setFixedHeight(kToolBarHeight);
  auto* bar = new QHBoxLayout(pnToolBar);
  bar->setContentsMargins(4, 2, 4, 2);
  bar->setSpacing(2);
  btNew = ToolButton(pnToolBar, "btNew", "Ny", "Ny");
  btLoad = ToolButton(pnToolBar, "btLoad", "Hent fra fil", "Hent");
  btSave = ToolButton(pnToolBar, "btSave", "Lagre til fil", "Lagre");
  btPrint = ToolButton(pnToolBar, "btPrint", "Utskrift", "Utskrift");
  edProduct = new screen::TDropDownMenuEdit(pnToolBar);
  edProduct->setObjectName("edProduct");
  edProduct->setFixedWidth(kProductChooserWidth);
  // As the buttons beside it, it takes no focus from a click: the field
  // being typed in is not left, and the product chosen takes its entry first.
  edProduct->setFocusPolicy(Qt::TabFocus);
  btEditInOuts = ToolButton(pnToolBar, "btEditInOuts", "Redigere Innskudd/Uttak", "Inn/ut");
  btEditInOuts->setEnabled(false);
  btCalculat = ToolButton(pnToolBar, "btCalculat", "Kalkulator", "Kalk");
  btHelp = ToolButton(pnToolBar, "btHelp", "Hjelp", "?");
  btExit = ToolButton(pnToolBar, "btExit", "Avslutter Penvik", "Avslutt");
  // The file commands and the product chooser sit on the left; the stretch pushes the rest to the
  // right edge.
  for (QWidget* w : {static_cast<QWidget*>(btNew), static_cast<QWidget*>(btLoad), static_cast<QWidget*>(btSave),
                     static_cast<QWidget*>(btPrint), static_cast<QWidget*>(edProduct)})
    bar->addWidget(w);
  bar->addStretch(1);
  for (QWidget* w : {btEditInOuts, btCalculat, btHelp, btExit}) bar->addWidget(w);

  // The tool buttons trigger the menu actions, so a click takes the same RunCommand path as the
  // menu item. The calculator and help buttons call RunCommand directly.
  connect(btNew, &QToolButton::clicked, this, [this] { mnNew->trigger(); });
  connect(btLoad, &QToolButton::clicked, this, [this] { mnOpen->trigger(); });
  connect(btSave, &QToolButton::clicked, this, [this] { mnSave->trigger(); });
  connect(btPrint, &QToolButton::clicked, this, [this] { mnPrint->trigger(); });
  connect(btEditInOuts, &QToolButton::clicked, this, [this] { mnEditInOuts->trigger(); });
  connect(btExit, &QToolButton::clicked, this, [this] { mnExit->trigger(); });
  connect(btCalculat, &QToolButton::clicked, this, [this] { RunCommand([&] { btCalculatClick(); }); });
  connect(btHelp, &QToolButton::clicked, this, [this] { RunCommand([&] { btHelpClick(); }); });
  // The chooser's change only asks the manager for a reload, with no busy check or entry taking.
  // These are done when kReloadProductMessage reaches event().
  edProduct->OnChange = [this](screen::TCustomSelectEdit&) { Guarded([&] { edProductChange(); }); };
}

void TfoMain::BuildErrorPanel() {
  pnError = new QWidget(this);
  pnError->setObjectName("pnError");
  pnError->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(pnError);
  row->setContentsMargins(4, 2, 4, 2);
  imError = new QLabel(pnError);
  imError->setObjectName("imError");
  imError->setToolTip(Q("Klikk her for n\xE6rmere hjelp"));
  imError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
  imError->setAlignment(Qt::AlignTop);
  meMsg = new QPlainTextEdit(pnError);
  meMsg->setObjectName("meMsg");
  meMsg->setReadOnly(true);
  meMsg->setFrameShape(QFrame::NoFrame);
  QFont font("Arial");
  font.setPointSize(8);
  meMsg->setFont(font);
  QPalette palette = meMsg->palette();
  palette.setColor(QPalette::Text, QColor(0x80, 0, 0));
  meMsg->setPalette(palette);
  row->addWidget(imError);
  row->addWidget(meMsg, 1);
  // The panel stays hidden until ShowErrorText gets a non-empty text.
  pnError->hide();
}

void TfoMain::BuildPages() {
  tnMain = new QTabWidget(this);
  tnMain->setObjectName("tnMain");

  pgInputPage = new QWidget(tnMain);
  auto* input = new QHBoxLayout(pgInputPage);
  input->setContentsMargins(0, 0, 0, 0);
  input->setSpacing(0);
  pnInputParent = new QWidget(pgInputPage);
  pnInputParent->setObjectName("pnInputParent");
  pnInputParent->setFixedWidth(kInputParentWidth);
  auto* parentLayout = new QVBoxLayout(pnInputParent);
  parentLayout->setContentsMargins(0, 0, 0, 0);
  pnMainInput = new screen::TKorPanel(this, pnInputParent);
  pnMainInput->setObjectName("pnMainInput");
  parentLayout->addWidget(pnMainInput);
  pnResults = new QWidget(pgInputPage);
  auto* results = new QVBoxLayout(pnResults);
  results->setContentsMargins(0, 0, 0, 0);
  results->setSpacing(0);
  imLogo = new QLabel(pnResults);
  imLogo->setObjectName("imLogo");
  imLogo->setAlignment(Qt::AlignCenter);
  grMainCalc = new screen::TKorGrid(pnResults);
  grMainCalc->setObjectName("grMainCalc");
  // Grid and result panel start hidden, leaving the logo to fill the results area.
  grMainCalc->hide();
  pnMainCalc = new screen::TKorPanel(this, pnResults);
  pnMainCalc->setObjectName("pnMainCalc");
  pnMainCalc->hide();
  results->addWidget(imLogo, 1);
  results->addWidget(grMainCalc, 1);
  results->addWidget(pnMainCalc);
  input->addWidget(pnInputParent);
  input->addWidget(pnResults, 1);
  // Tabs are added in the order TMainPage indexes them. ShowPage passes a page straight to
  // setCurrentIndex, and the hot keys cast an index back to a page.
  tnMain->addTab(pgInputPage, "&Input");

  pgReportsPage = new QWidget(tnMain);
  auto* reports = new QVBoxLayout(pgReportsPage);
  reports->setContentsMargins(0, 0, 0, 0);
  reports->setSpacing(0);
  grReports = new screen::TKorGrid(pgReportsPage);
  grReports->setObjectName("grReports");
  grReports->setToolTip(Q("Bla i rapport vha piltaster eller scrollbar."));
  tsReports = new QTabBar(pgReportsPage);
  tsReports->setObjectName("tsReports");
  tsReports->setShape(QTabBar::RoundedSouth);
  reports->addWidget(grReports, 1);
  reports->addWidget(tsReports);
  tnMain->addTab(pgReportsPage, "&Beregninger");

  pgGraphsPage = new QWidget(tnMain);
  auto* graphs = new QVBoxLayout(pgGraphsPage);
  graphs->setContentsMargins(0, 0, 0, 0);
  // The chart fills the window's width: no page frame, a fixed margin.
  chartViewer = new rtfui::TRTFScroller(pgGraphsPage);
  chartViewer->setObjectName("chartViewer");
  chartViewer->setBackgroundRole(QPalette::Base);
  chartViewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chartViewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chartViewer->Container->SetPageFrame(false);
  chartViewer->Container->SetUseDocMargins(false);
  chartViewer->Container->SetFixedMargin(250);
  // The page is as wide as the viewer: the chart is wider than an A4 page's
  // text, which on paper it overhangs into the margin.
  chartViewer->Container->SetAlignTop(true);
  chartViewer->hide();
  graphs->addWidget(chartViewer, 1);
  SetHelpContext(pgGraphsPage, kGraphsHelpContext);
  tnMain->addTab(pgGraphsPage, "&Grafer");

  pgPrintPage = new QWidget(tnMain);
  auto* print = new QHBoxLayout(pgPrintPage);
  print->setContentsMargins(4, 4, 4, 4);
  auto* left = new QVBoxLayout;
  edOutputModus = new QGroupBox("Modus", pgPrintPage);
  edOutputModus->setObjectName("edOutputModus");
  auto* modes = new QVBoxLayout(edOutputModus);
  // OutputMode returns a mode's position in this list, so the order is the mode number.
  const char* modeNames[] = {"Utskrift", "Forh\xE5ndsvis", "Lagre til PDF", "E-post"};
  for (int i = 0; i < 4; ++i) {
    outputModes[static_cast<size_t>(i)] = new QRadioButton(Q(modeNames[i]), edOutputModus);
    modes->addWidget(outputModes[static_cast<size_t>(i)]);
  }
  // The first mode starts checked, so OutputMode always has a checked button at start.
  outputModes[0]->setChecked(true);
  btGoPrint = new QToolButton(pgPrintPage);
  btGoPrint->setObjectName("btGoPrint");
  btGoPrint->setText(Q("&Kj\xF8r"));
  btGoPrint->setToolTip(Q("Kryss av for utskrift og trykk <Enter> for \xE5 kj\xF8re. Evt flettedata fylles ut i "
                          "h\xF8yre del av skjermbildet."));
  listPrint = new QListWidget(pgPrintPage);
  listPrint->setObjectName("listPrint");
  left->addWidget(edOutputModus);
  left->addWidget(btGoPrint);
  left->addWidget(listPrint, 1);
  pnPrintEdit = new screen::TKorPanel(this, pgPrintPage);
  pnPrintEdit->setObjectName("pnPrintEdit");
  print->addLayout(left, 1);
  print->addWidget(pnPrintEdit, 1);
  SetHelpContext(pgPrintPage, kPrintHelpContext);
  tnMain->addTab(pgPrintPage, "&Utskriftsmeny");

  connect(btGoPrint, &QToolButton::clicked, this, [this] { RunCommand([&] { btGoPrintClick(); }); });
  connect(tnMain, &QTabWidget::currentChanged, this, [this](int) {
    // ShowPage raises pageChangeBusy_ so its own change does not run tnMainClick here. Its callers
    // call tnMainClick themselves after it.
    if (!pageChangeBusy_) RunCommand([&] { tnMainClick(); });
  });
  // A click on a page's tab takes the entry before the page it is typed on
  // goes out of sight; the page stays when the field refuses it.
  tnMain->tabBar()->installEventFilter(this);
}

void TfoMain::BuildMenus() {
  menuBar = new QMenuBar(this);
  menuBar->setObjectName("menuBar");
  mnFile = menuBar->addMenu("&Fil");
  mnNew = MenuItem(mnFile, "mnNew", "&Ny", QKeySequence(Qt::CTRL | Qt::Key_N));
  mnOpen = MenuItem(mnFile, "mnOpen", "&Hent", QKeySequence(Qt::CTRL | Qt::Key_O));
  mnSave = MenuItem(mnFile, "mnSave", "&Lagre", QKeySequence(Qt::CTRL | Qt::Key_S));
  mnSaveAs = MenuItem(mnFile, "mnSaveAs", "Lagre &som ...");
  mnFile->addSeparator();
  mnExport = MenuItem(mnFile, "mnExport", "&Eksporter rapport ...");
  mnPrint = MenuItem(mnFile, "mnPrint", "&Utskrift", QKeySequence(Qt::CTRL | Qt::Key_P));
  mnPrinterSetup = MenuItem(mnFile, "mnPrinterSetup", "Skriver&oppsett ...");
  mnFile->addSeparator();
  mnExit = MenuItem(mnFile, "mnExit", "&Avslutt", QKeySequence(Qt::ALT | Qt::Key_F4));

  mnEdit = menuBar->addMenu("&Rediger");
  mnCut = MenuItem(mnEdit, "mnCut", "Klipp &ut", QKeySequence(Qt::CTRL | Qt::Key_X));
  mnCopy = MenuItem(mnEdit, "mnCopy", "&Kopier", QKeySequence(Qt::CTRL | Qt::Key_C));
  mnPaste = MenuItem(mnEdit, "mnPaste", "&Lim inn", QKeySequence(Qt::CTRL | Qt::Key_V));
  mnEdit->addSeparator();
  mnEditInOuts = MenuItem(mnEdit, "mnEditInOuts", "Innskudd/uttak ...", QKeySequence(Qt::CTRL | Qt::Key_B));
  mnEditInOuts->setEnabled(false);

  mnSystem = menuBar->addMenu("&Systemoppsett");
  mnAccountTypes = mnSystem->addMenu("&Konfigurering av innskuddskonto");
  mnAccountType[0] = MenuItem(mnAccountTypes, "mnKontoType0", "&Default konto ...");
  // Items 1 to 9 hold placeholder captions until SetAccountTypeCaptions names them; item 0 is the
  // default account.
  for (int n = 1; n <= 9; ++n) {
    std::string name = "mnKontoType" + std::to_string(n);
    mnAccountType[static_cast<size_t>(n)] =
        MenuItem(mnAccountTypes, name.c_str(), "< kontotype " + std::to_string(n) + " >");
  }
  mnOffice = MenuItem(mnSystem, "mnOffice", "Kontor&opplysninger ...");
  mnUpdate = MenuItem(mnSystem, "mnUpdate", "Oppgradering over internett ...");

  mnHelpMenu = menuBar->addMenu("&Hjelp");
  mnHelp = MenuItem(mnHelpMenu, "mnHelp", "&Hjelp for Penvik");
  mnHelpContents = MenuItem(mnHelpMenu, "mnHelpContents", "&Innhold og stikkordsregister");
  mnShortGuide = MenuItem(mnHelpMenu, "mnShortGuide", "&Kort brukerveiledning");
  mnHelpMenu->addSeparator();
  mnSupportMail = MenuItem(mnHelpMenu, "mnSupportMail", "Support: Epost til Korhaug");
  mnSupportMailData = MenuItem(mnHelpMenu, "mnSupportMailData", "Support: Epost til Korhaug inkl data");
  mnWeb = MenuItem(mnHelpMenu, "mnWeb", "Korhaug p\xE5 internett");
  mnHelpMenu->addSeparator();
  mnAbout = MenuItem(mnHelpMenu, "mnAbout", "&Om Penvik");

  // The hidden menu of hot keys.
  auto hotKey = [this](const char* name, const QList<QKeySequence>& keys) {
    // Hot keys are window actions in no menu, active whenever the window has focus.
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
  };
  hkNextPage = hotKey("hkNextPage", {QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
  hkPriorPage = hotKey("hkPriorPage", {QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
  hkSwitchPage = hotKey("hkSwitchPage", {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  hkReload = hotKey("hkReload", {QKeySequence(Qt::CTRL | Qt::Key_F7)});
  // Menu short-cuts work while the menu bar is closed, too.
  for (QAction* a : menuBar->actions())
    if (a->menu()) addActions(a->menu()->actions());

  // The handler is copied into the connection and runs through RunCommand each time the action
  // fires.
  auto on = [this](QAction* action, auto handler) {
    connect(action, &QAction::triggered, this, [this, handler] { RunCommand([&] { handler(); }); });
  };
  // Cut, copy and paste work on what is being typed: it is not taken first.
  auto onEdit = [this](QAction* action, auto handler) {
    connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { handler(); }); });
  };
  // mng_ is read at each trigger, so an action fired while no manager exists does nothing.
  auto mng = [this] { return mng_.get(); };
  on(mnNew, [mng] { if (mng()) mng()->NewCase(); });
  on(mnOpen, [mng] { if (mng()) mng()->OpenCase(); });
  on(mnSave, [mng] { if (mng()) mng()->SaveCase(); });
  on(mnSaveAs, [mng] { if (mng()) mng()->SaveCaseAs(); });
  on(mnExport, [this] { mnExportClick(); });
  on(mnPrint, [this] { mnPrintClick(); });
  on(mnPrinterSetup, [this] { mnPrinterSetupClick(); });
  // close() ends in FormCloseQuery, which takes the entry and asks the manager.
  on(mnExit, [this] { close(); });
  // Paste is enabled only while the clipboard holds plain text, checked each time the menu opens.
  connect(mnEdit, &QMenu::aboutToShow, this, [this] { Guarded([&] { mnEditPopup(); }); });
  onEdit(mnCut, [] { platform::ui::SendCut(); });
  onEdit(mnCopy, [] { platform::ui::SendCopy(); });
  onEdit(mnPaste, [] { platform::ui::SendPaste(); });
  on(mnEditInOuts, [mng] { if (mng()) mng()->EditAmounts(); });
  // Item n edits account type n-1 through mnAccountTypeClick. "< kontotype 3 >" gives
  // EditAccountType(2), and the default item gives -1.
  for (int n = 0; n <= 9; ++n) on(mnAccountType[static_cast<size_t>(n)], [this, n] { mnAccountTypeClick(n); });
  on(mnOffice, [mng] { if (mng()) mng()->EditOffice(); });
  on(mnUpdate, [this] { mnUpdateClick(); });
  on(mnHelp, [this] { btHelpClick(); });
  on(mnHelpContents, [] { ShowHelpContents(); });
  on(mnShortGuide, [] { ShowHelpContext(kShortGuideHelpContext); });
  on(mnSupportMail, [this] { mnSupportMailClick(); });
  on(mnSupportMailData, [this] { mnSupportMailDataClick(); });
  on(mnWeb, [this] { mnWebClick(); });
  on(mnAbout, [mng] { if (mng()) mng()->ShowAbout(); });
  on(hkNextPage, [this] { hkNextPageClick(); });
  on(hkPriorPage, [this] { hkPriorPageClick(); });
  on(hkSwitchPage, [this] { hkSwitchPageClick(); });
  on(hkReload, [this] { hkReloadClick(); });
}

// ---- creation and activation ---------------------------------------------

void TfoMain::FormCreate() {
  screen::FramePen() = screen::Pens().null;
  screen::SeparatorPen() = screen::Pens().dotted;
  screen::ShadeControlColor(*pnToolBar, -20);
  screen::ShadeControlColor(*pnError, -20);
  Guarded([] { kor::RegisterAppPath(); });
  screen::ShowWaitMessage("Starter Penvik", "\rVent et \xF8yeblikk");
  // The wait message is hidden when FormCreate leaves, by return or by exception.
  struct HideWait {
    ~HideWait() { screen::HideWaitMessage(); }
  } hideWait;
  SetupForm();
  kor::Log("Starter " + WindowTitle());
  // The manager is made last: its constructor starts working on the window built above.
  mng_ = std::make_unique<TMainMng>(*this, MakeWorkSurface(*this));
}

void TfoMain::SetupForm() {
  SetCaption(WindowTitle());
  SetBackgroundLook(false);
  imLogo->show();
  // First activation is handled in event() through FormActivate, so the form's own hook is
  // emptied.
  OnFirstActivate = [](screen::TKorForm&) {};
  // Replaces the close queries the panels installed: the main window's
  // panels are not asked before it closes.
  OnCloseQuery = [this](screen::TKorForm&, bool& canClose) { FormCloseQuery(canClose); };
}

void TfoMain::FormActivate() {
  // activated_ makes the start-up update check run on the first activation only.
  if (activated_) return;
  activated_ = true;
  if (TVersionUpdate* update = VersionUpdate()) update->CheckAtStart();
}

void TfoMain::FormCloseQuery(bool& canClose) {
  // While the query runs, closeQueryBusy_ makes CloseWaits hold back any further window-system
  // close. The rollback clears it on every exit.
  const QScopedValueRollback<bool> busy(closeQueryBusy_, true);
  // Without a manager the close is allowed once the entry is taken.
  canClose = TakeTypedEntry() && (!mng_ || mng_->CanClose());
}

bool TfoMain::CloseWaits() const { return closeQueryBusy_ || (mng_ && (mng_->Asking() || mng_->Busy())); }

bool TfoMain::event(QEvent* event) {
  // Only the first WindowActivate reaches FormActivate.
  if (event->type() == QEvent::WindowActivate && !activated_) Guarded([&] { FormActivate(); });
  if (const auto* m = platform::ui::KorMessageEvent::From(event)) {
    if (m->Message() == kReloadProductMessage) {
      // Other queued reload messages are flushed, so choices made in quick succession lead to one
      // reload.
      Guarded([&] { platform::ui::FlushQueuedMessages(kReloadProductMessage); });
      // A choice made while a case is read is dropped: the case read
      // chooses its own product, which the chooser shows once it is done.
      if (mng_ && mng_->Busy()) return true;
      // The product chosen waits for the entry being typed; an entry the
      // field refuses keeps the product on screen.
      if (!RunCommand([&] {
            if (mng_) mng_->ReloadChosenProduct();
          }))
        Guarded([&] {
          if (mng_) mng_->KeepLoadedProduct();
        });
      return true;
    }
  }
  return screen::TKorForm::event(event);
}

bool TfoMain::eventFilter(QObject* watched, QEvent* event) {
  // A close from the window system is swallowed while CloseWaits holds; the window stays open.
  if (event->type() == QEvent::Close && watched == windowHandle() && CloseWaits()) {
    event->ignore();
    return true;
  }
  if (watched == tnMain->tabBar()) {
    QTabBar* tabs = tnMain->tabBar();
    // A wheel turn over the tabs always counts as a change of page.
    bool another = event->type() == QEvent::Wheel;
    if (event->type() == QEvent::MouseButtonPress) {
      const int tab = tabs->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      // A press on the current tab or beside the tabs changes no page and takes no entry.
      another = tab >= 0 && tab != tnMain->currentIndex();
    }
    // A page's own Alt+letter ("&Beregninger") comes to the tab bar as its
    // short-cut, before the page changes.
    if (event->type() == QEvent::Shortcut) {
      const QKeySequence& key = static_cast<QShortcutEvent*>(event)->key();
      for (int tab = 0; tab < tabs->count(); ++tab)
        if (tab != tnMain->currentIndex() && QKeySequence::mnemonic(tabs->tabText(tab)) == key) another = true;
    }
    bool taken = true;
    if (another) Guarded([&] { taken = TakeTypedEntry(); });
    // A refused entry swallows the event, so the page does not change.
    if (!taken) return true;
  }
  return screen::TKorForm::eventFilter(watched, event);
}

void TfoMain::keyPressEvent(QKeyEvent* event) {
  // The main window is no dialog: Escape does not close it.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  screen::TKorForm::keyPressEvent(event);
}

void TfoMain::showEvent(QShowEvent* event) {
  screen::TKorForm::showEvent(event);
  // The window system's close comes to the window before the form hears of
  // it; a close already under way lets it through without a question.
  if (QWindow* window = windowHandle()) window->installEventFilter(this);
}

bool TfoMain::focusNextPrevChild(bool next) {
  // Tab past the input pages' last field goes round to their first (and
  // Shift+Tab the other way): typing on without looking never lands on a
  // command of the tool bar.
  QWidget* focused = QApplication::focusWidget();
  // Only when focus is inside the input panel; with no end object the normal tab order applies.
  if (focused && pnMainInput->isAncestorOf(focused))
    if (screen::TKorObject* object = pnMainInput->TabEndObject(!next)) {
      object->Focus();
      return true;
    }
  return screen::TKorForm::focusNextPrevChild(next);
}

// ---- window state --------------------------------------------------------

void TfoMain::ShowErrorText(const std::string& text) {
  meMsg->setPlainText(Q(text));
  if (text.empty()) {
    pnError->hide();
    return;
  }
  // Each '\r' adds a line to the panel's height.
  int breaks = static_cast<int>(std::count(text.begin(), text.end(), '\r'));
  pnError->setFixedHeight(kErrorLineHeight * breaks + kErrorPanelBase);
  pnError->show();
}

std::string TfoMain::ErrorText() const { return S(meMsg->toPlainText()); }

void TfoMain::ShowPage(TMainPage page) {
  pageChangeBusy_ = true;
  tnMain->setCurrentIndex(page);
  pageChangeBusy_ = false;
}

int TfoMain::OutputMode() const {
  for (int i = 0; i < 4; ++i)
    if (outputModes[static_cast<size_t>(i)]->isChecked()) return i;
  // With no mode checked, mode 0 is reported.
  return 0;
}

void TfoMain::SetCaption(const std::string& text) { setWindowTitle(Q(text)); }
std::string TfoMain::Caption() const { return S(windowTitle()); }

void TfoMain::SetAccountTypeCaptions(const std::vector<std::string>& names) {
  // At most nine names are used, and extra names are ignored. Fewer names leave the remaining
  // items' captions as they were.
  for (size_t i = 0; i < names.size() && i < 9; ++i) mnAccountType[i + 1]->setText(Q(names[i]));
}

void TfoMain::FitToProduct() {
  // Input height is the input panel's scroll range plus the minimum height of each other visible
  // part of its parent.
  int inputHeight = pnMainInput->ScrollRange();
  if (QLayout* parts = pnInputParent->layout())
    for (int i = 0; i < parts->count(); ++i)
      if (QWidget* part = parts->itemAt(i)->widget(); part && part != pnMainInput && !part->isHidden())
        inputHeight += part->minimumHeight();
  int resultsHeight = 0;
  if (!pnMainCalc->isHidden())
    resultsHeight = pnMainCalc->minimumHeight() + kFittedResultRows * grMainCalc->TGridLL::DefaultRowHeight();
  pgInputPage->setMinimumHeight(std::max(inputHeight, resultsHeight));
  const QSize needed = layout()->totalMinimumSize();
  // The window never becomes smaller than its start size.
  setFixedSize(std::max(kMainClientWidth, needed.width()),
               std::max(kMainClientHeight + menuBar->sizeHint().height(), needed.height()));
}

void TfoMain::ScrollGridsToFirstColumn() {
  // Every DrawGrid in the window scrolls back to its first non-fixed column.
  for (QWidget* widget : findChildren<QWidget*>())
    if (auto* grid = dynamic_cast<platform::ui::DrawGrid*>(widget)) grid->SetLeftCol(grid->FixedCols());
}

// ---- handlers ------------------------------------------------------------

void TfoMain::tnMainClick() {
  if (!mng_) return;
  mng_->ShowCalcError();
  // Each page refreshes or focuses what it shows when it comes into sight.
  switch (CurrentPage()) {
    case pgInput:
      pnMainInput->FocusFirstObject();
      break;
    case pgReports:
      mng_->RefreshReports();
      grReports->setFocus();
      break;
    case pgGraphs:
      mng_->RefreshAnalysis();
      break;
    case pgPrint:
      listPrint->setFocus();
      break;
  }
}

void TfoMain::edProductChange() {
  if (mng_) mng_->RequestReload();
}

void TfoMain::btGoPrintClick() {
  if (mng_) mng_->RunPrintList();
}

void TfoMain::mnPrintClick() {
  // Print on the print page runs the list; from elsewhere it only opens the page.
  if (CurrentPage() == pgPrint) {
    btGoPrintClick();
    return;
  }
  ShowPage(pgPrint);
  tnMainClick();
}

void TfoMain::mnExportClick() {
  // The reports page is shown and refreshed before the export, so the export works on current
  // reports.
  ShowPage(pgReports);
  tnMainClick();
  if (mng_) mng_->ExportReport();
}

void TfoMain::mnPrinterSetupClick() { rtf::GetPrinterSetup().ShowSetupDialog(); }

void TfoMain::mnEditPopup() { mnPaste->setEnabled(platform::ui::AnyClipboardFormat({"text/plain"})); }

void TfoMain::mnAccountTypeClick(int n) {
  if (mng_) mng_->EditAccountType(n - 1);
}

void TfoMain::mnUpdateClick() {
  if (TVersionUpdate* update = VersionUpdate()) update->ShowDialogForced();
}

void TfoMain::btHelpClick() {
  QWidget* focused = QApplication::focusWidget();
  // The focused widget's help context is shown. With none (0), an F1 key press is sent instead.
  int context = focused ? HelpContextOf(focused) : 0;
  if (context != 0) {
    ShowHelpContext(context);
    return;
  }
  platform::ui::SendKeyDown(nullptr, platform::ui::VK_F1);
}

void TfoMain::btCalculatClick() { platform::ui::SendCalculatorKey(nullptr, 0); }

void TfoMain::mnSupportMailClick() { screen::SendSupportMail(""); }

void TfoMain::mnSupportMailDataClick() {
  if (!mng_) return;
  std::string supportCase;
  // A support case that could not be written is left out of the attachments.
  if (!mng_->WriteSupportCase(supportCase)) supportCase.clear();
  screen::TKorSupportMail mail;
  mail.Attachments = SupportAttachments(supportCase);
  mail.Send();
}

void TfoMain::mnWebClick() {
  std::string web = MakerInfo().Web;
  if (!web.empty()) screen::ShellOpen(web);
}

void TfoMain::hkNextPageClick() {
  // The index wraps round. With four tabs, index 3 goes to 0; below, prior from 0 gives (0+4-1)%4
  // = 3.
  ShowPage(static_cast<TMainPage>((tnMain->currentIndex() + 1) % tnMain->count()));
  tnMainClick();
}

void TfoMain::hkPriorPageClick() {
  ShowPage(static_cast<TMainPage>((tnMain->currentIndex() + tnMain->count() - 1) % tnMain->count()));
  tnMainClick();
}

void TfoMain::hkSwitchPageClick() {
  // Toggles between input and reports. From the graphs or print page it goes to input.
  ShowPage(CurrentPage() == pgInput ? pgReports : pgInput);
  tnMainClick();
}

// The reload is posted rather than run here, so event() handles it like a choice in the product
// chooser.
void TfoMain::hkReloadClick() { platform::ui::PostMessage(this, kReloadProductMessage); }

void ShowPrintPreview(const std::string& caption, kor::Stream& rtf, int jobKind) {
  rtfui::TRTFViewerForm form(screen::MainForm());
  form.Position = screen::poDesigned;
  screen::PlaceForm(form);
  // The preview sits 10 from the top and is 50 shorter than the height available for forms.
  form.setGeometry(form.x(), 10, form.width(), screen::ScreenHeightForForms() - 50);
  form.Modal = true;
  form.SetPrintOptions(rtf::GetPrinterSetup().GetJobOptions(jobKind));
  form.ShowDocument(rtf, caption, 0);
}

void InstallOutputWindows() {
  penvik::OutputServices().ShowPreview = ShowPrintPreview;
  rtfui::RegisterRtfDialogs();
}

std::vector<std::string> SupportAttachments(const std::string& supportCase) {
  std::vector<std::string> files;
  if (!supportCase.empty()) files.push_back(supportCase);
  // The support case, when there is one, comes first; each pattern is joined to the data folder as
  // it stands.
  for (const char* pattern : {"ktype*.*", "knttype.*", "*.spc", "*.cfg", "*.bok", "*.nyn", "*.ini"})
    files.push_back(kor::GetDataDir() + pattern);
  return files;
}

}  // namespace app
