#pragma once
// The main window: tool bar with the product chooser, the error panel, the
// four pages (input, reports, charts, print menu), menus, short-cuts and hot
// keys. Every command goes to the application manager, which lives exactly
// as long as the window.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <array>
#include <memory>
#include <string>

#include "screen/controls/DropDownMenuEdit.h"
#include "screen/forms/KorForm.h"
#include "screen/grids/KorGrid.h"
#include "screen/panel/KorPanel.h"
#include "app/rtfui/RtfPreview.h"

namespace app {

class TMainMng;

// The window's fixed client size below its menu bar.
constexpr int kMainClientWidth = 740;
constexpr int kMainClientHeight = 618;

// The pages of "tnMain".
enum TMainPage : int { pgInput = 0, pgReports = 1, pgGraphs = 2, pgPrint = 3 };

class TfoMain : public screen::TKorForm {
 public:
  explicit TfoMain(QWidget* owner = nullptr);
  ~TfoMain() override;

  TMainMng* MainMng() const { return mng_.get(); }

  // Tool bar.
  QWidget* pnToolBar;
  QToolButton* btNew;
  QToolButton* btLoad;
  QToolButton* btSave;
  QToolButton* btPrint;
  screen::TDropDownMenuEdit* edProduct;
  QToolButton* btEditInOuts;
  QToolButton* btCalculat;
  QToolButton* btHelp;
  QToolButton* btExit;

  // Error panel.
  QWidget* pnError;
  QLabel* imError;
  QPlainTextEdit* meMsg;

  // Pages.
  QTabWidget* tnMain;
  QWidget* pgInputPage;
  QWidget* pnInputParent;
  screen::TKorPanel* pnMainInput;
  QWidget* pnResults;
  QLabel* imLogo;
  screen::TKorGrid* grMainCalc;
  screen::TKorPanel* pnMainCalc;
  QWidget* pgReportsPage;
  screen::TKorGrid* grReports;
  QTabBar* tsReports;
  QWidget* pgGraphsPage;
  // The chart viewer on "&Grafer".
  rtfui::TRTFScroller* chartViewer;
  QWidget* pgPrintPage;
  QGroupBox* edOutputModus;
  std::array<QRadioButton*, 4> outputModes;
  QToolButton* btGoPrint;
  QListWidget* listPrint;
  screen::TKorPanel* pnPrintEdit;

  // Menus.
  QMenuBar* menuBar;
  QMenu* mnFile;
  QAction* mnNew;
  QAction* mnOpen;
  QAction* mnSave;
  QAction* mnSaveAs;
  QAction* mnExport;
  QAction* mnPrint;
  QAction* mnPrinterSetup;
  QAction* mnExit;
  QMenu* mnEdit;
  QAction* mnCut;
  QAction* mnCopy;
  QAction* mnPaste;
  QAction* mnEditInOuts;
  QMenu* mnSystem;
  QMenu* mnAccountTypes;
  // "&Default konto ..." and "< kontotype 1 >" to "< kontotype 9 >".
  std::array<QAction*, 10> mnAccountType;
  QAction* mnOffice;
  QAction* mnUpdate;
  QMenu* mnHelpMenu;
  QAction* mnHelp;
  QAction* mnHelpContents;
  QAction* mnShortGuide;
  QAction* mnSupportMail;
  QAction* mnSupportMailData;
  QAction* mnWeb;
  QAction* mnAbout;
  // The hot keys of the hidden menu.
  QAction* hkNextPage;
  QAction* hkPriorPage;
  QAction* hkSwitchPage;
  QAction* hkReload;

  // Sets the error memo's text: 13 pixels per carriage return plus 28 high
  // and shown, or hidden for an empty text.
  void ShowErrorText(const std::string& text);
  std::string ErrorText() const;
  void ShowPage(TMainPage page);
  TMainPage CurrentPage() const { return static_cast<TMainPage>(tnMain->currentIndex()); }
  // The selected output mode: 0 print, 1 preview, 2 save as PDF, 3 e-mail.
  int OutputMode() const;
  void SetCaption(const std::string& text);
  std::string Caption() const;
  // The captions of the menu items of account types 1 to 9.
  void SetAccountTypeCaptions(const std::vector<std::string>& captions);
  // Makes the window, at least its fixed size, as high as the product it
  // shows needs: the input pages without scrolling, and the result panel
  // whole below a result grid of a few rows.
  void FitToProduct();
  // Brings every grid of the window back to its first column, as it opens.
  void ScrollGridsToFirstColumn();

  // Creation and activation.
  void FormCreate();
  void SetupForm();
  void FormActivate();
  void FormCloseQuery(bool& canClose);

  // Takes the entry being typed (in a field, the letter's memo or a grid's
  // cell) as leaving it would; false, the field having said why, when it
  // refuses it. Every command of the window runs through RunCommand, which
  // calls this first; so do closing, a page switch and the product chooser.
  bool TakeTypedEntry();

  // Handlers.
  void tnMainClick();
  void edProductChange();
  void btGoPrintClick();
  void mnPrintClick();
  void mnExportClick();
  void mnPrinterSetupClick();
  void mnEditPopup();
  void mnAccountTypeClick(int n);
  void mnUpdateClick();
  void btHelpClick();
  void btCalculatClick();
  void mnSupportMailClick();
  void mnSupportMailDataClick();
  void mnWebClick();
  void hkNextPageClick();
  void hkPriorPageClick();
  void hkSwitchPageClick();
  void hkReloadClick();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void BuildToolBar();
  void BuildErrorPanel();
  void BuildPages();
  void BuildMenus();
  // Runs a handler under the toolkit's guard, so no exception leaves it.
  template <class F>
  void Guarded(F&& handler);
  // Runs a command of the window: what is being typed is taken first, and
  // an entry the field refuses stops the command. Returns whether it ran.
  template <class F>
  bool RunCommand(F&& handler);

  // A close asked for while the window asks about the case (whether to
  // save it, where to) waits for the answer: the window system's close
  // would otherwise end the program under the question, the figures unsaved
  // and the crash dump deleted.
  bool CloseWaits() const;

  std::unique_ptr<TMainMng> mng_;
  bool activated_ = false;
  bool closeQueryBusy_ = false;
  bool pageChangeBusy_ = false;
};

// The print list's preview: the modal RTF viewer, placed at the top of the
// screen at its full height less 50, printing with the job kind's options.
void ShowPrintPreview(const std::string& caption, kor::Stream& rtf, int jobKind);
// The windows the output needs: the preview above, the fill-in dialog and the
// printer setup dialog.
void InstallOutputWindows();

// The support mail's attachments: the support case file, then the data
// folder's files matching "ktype*.*", "knttype.*", "*.spc", "*.cfg",
// "*.bok", "*.nyn" and "*.ini" ("knttype.*" because the account-type files
// match none of the others).
std::vector<std::string> SupportAttachments(const std::string& supportCase);

}  // namespace app
