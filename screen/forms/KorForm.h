#pragma once
// The form base of Penvik's windows, the pop-up form for pop-up pages of
// fields, form placement and colour shading, the message boxes with their
// Norwegian captions, the wait window and the progress window.
#include <QDialog>
#include <QPixmap>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Colors.h"
#include "platform/ui/DialogService.h"

namespace screen {

// Modal results, as the close kinds of a panel give them.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

enum TFormPosition : std::uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter,
};

// The program's main form, the reference of placement and pop-ups.
void SetMainForm(QWidget* form);
QWidget* MainForm();

// ---- The background look ---------------------------------------------------

// Process-wide drawing state: 1 plain (old processors), 2 plain background,
// 3 background tile.
extern int DrawingLevel;

// A bitmap that keeps its size at hand (the background tile, glyphs).
class TKorBitMap {
 public:
  bool Load(const std::string& fileName);
  bool Empty() const { return pixmap_.isNull(); }
  const QPixmap& Pixmap() const { return pixmap_; }
  int Width() const { return pixmap_.width(); }
  int Height() const { return pixmap_.height(); }
  void Assign(const QPixmap& pixmap) { pixmap_ = pixmap; }

 private:
  QPixmap pixmap_;
};

TKorBitMap& BackgroundTile();

class TKorForm : public QDialog {
 public:
  explicit TKorForm(QWidget* owner = nullptr);

  // Called before every system command (closing by the user, minimising ...).
  std::function<void(TKorForm&)> OnSysCommand;
  // Called once, after the form has been shown and activated.
  std::function<void(TKorForm&)> OnFirstActivate;
  // May clear `canClose` to keep the form open.
  std::function<void(TKorForm&, bool& canClose)> OnCloseQuery;
  QWidget* StatusControl = nullptr;
  TFormPosition Position = poScreenCenter;
  bool Sizeable = true;

  int ModalResult() const { return result(); }
  void SetModalResult(int result) { setResult(result); }
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }

  void ScaleAndCenter();
  void SysCommand();
  // Closes with a modal result through the close query, as every way of
  // closing does (the buttons, Escape, the panel's close kinds, the title
  // bar): a form whose query refuses stays open. A rejection counts as
  // mrCancel.
  void done(int result) override;
  void SetBackgroundLook(bool on);
  bool HasBackgroundLook() const;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool firstActivationPosted_ = false;
  int pixelsPerInch_ = 96;
  // The result a close through `done` asks for; none for any other close.
  int requestedResult_ = mrNone;
  // Set while the close query has been answered and the dialog is closing.
  bool closing_ = false;
};

void SetFormStatusText(QWidget* form, const std::string& text);

// ---- Placement and colours -----------------------------------------------

void PlaceForm(TKorForm& form);
// Creates a form of class F into `reference` and places it.
template <class F, class... Args>
F* CreatePlacedForm(F*& reference, Args&&... args) {
  reference = new F(std::forward<Args>(args)...);
  PlaceForm(*reference);
  return reference;
}
void CenterAndClampForm(QWidget& form);
// The screen sizes placement works with (the full-screen client area).
int ScreenWidthForForms();
int ScreenHeightForForms();

extern platform::ui::TColor ReservedShade;
// Adds signed deltas (236 means -20) to each channel. At 15 bits per pixel
// or fewer the colour stays as it is.
platform::ui::TColor ShadeColor(platform::ui::TColor color, int deltaRed, int deltaGreen, int deltaBlue);
platform::ui::TColor ShadeColorAtDepth(platform::ui::TColor color, int deltaRed, int deltaGreen, int deltaBlue,
                                       int bitsPerPixel);
platform::ui::TColor ShadeColorAll(platform::ui::TColor color, int delta);
void ShadeControlColor(QWidget& control, int delta);
void ShadeControlColorRGB(QWidget& control, int deltaRed, int deltaGreen, int deltaBlue);
void DrawDropDownTriangle(QPainter& painter, const QRect& rect, const QColor& color);

// ---- Message boxes ---------------------------------------------------------

// `buttons` is a set of button ordinals (bit n for ordinal n); returns the
// ordinal of the button pressed. "~" breaks lines; so does "\" in a text
// without "~" that is not a path. A part given by QuotedInBox shows as it
// stands.
int ShowMessageBox(const std::string& caption, const std::string& text, unsigned buttons, int icon);
int ShowInfoMessage(const std::string& caption, const std::string& text);
int AskMessage(const std::string& caption, const std::string& text, unsigned buttons);
// The same question with the button Enter presses.
int AskMessage(const std::string& caption, const std::string& text, unsigned buttons,
               platform::ui::TMsgButton defaultButton);
int ShowErrorMessage(const std::string& caption, const std::string& text);
constexpr unsigned ButtonSet(platform::ui::TMsgButton b) { return 1u << b; }
// The text as the box shows it, and the window-system box type of a button set.
std::string MessageBoxText(const std::string& text);
// How many characters of a text read from a file a box shows by default.
constexpr std::size_t kQuotedInBoxChars = 60;
// A text read from a file or named by the user (a value of a case, a file
// name), to be joined into a message box's text: the box shows it as it
// stands, its "~" and "\" no line breaks and its control characters as
// blanks, and only its first `maxChars` characters, then "...".
std::string QuotedInBox(std::string_view text, std::size_t maxChars = kQuotedInBoxChars);
platform::ui::TBoxType MessageBoxType(unsigned buttons);

// ---- Wait window -----------------------------------------------------------

void ShowWaitMessage(const std::string& caption, const std::string& text);
void HideWaitMessage();
// Width and height of the wait window for a caption and a text whose lines
// are separated by carriage returns.
void SizeWaitForm(const std::string& caption, const std::string& text, int fontSize, int& width, int& height);

// ---- Progress window -------------------------------------------------------

class TFormProgress : public QDialog {
 public:
  explicit TFormProgress(QWidget* owner);
  QLabel* ProgressText;
  QProgressBar* ProgressBar;
  QPushButton* btnCancel;
};

class TProgress {
 public:
  explicit TProgress(QWidget* owner = nullptr);
  ~TProgress();

  bool CanCancel = false;
  bool Cancelled() const { return cancelled_; }
  TFormProgress& Form() { return *form_; }

  int GetMax() const;
  int GetMin() const;
  int GetPosition() const;
  std::string GetText() const;
  void SetMax(int value);
  void SetMin(int value);
  void SetPosition(int value);
  void SetCaption(const std::string& text);
  void StepWithText(int step, const std::string& text);
  void btnCancelClick();

 private:
  std::unique_ptr<TFormProgress> form_;
  bool shown_ = false;
  bool cancelled_ = false;
};

}  // namespace screen
