#pragma once
// The character-cell panel: a scrolling surface holding a vertical stack of
// pages, one per window object, each page holding light field objects placed
// in a grid of character cells. The panel paints every object itself; only
// the field with the focus is covered by a real (shared) window.
//
// Everything that happens on a panel reaches the application as a TKorMsg:
// first the window that owns the object's page, then the panel's OnKorMsg.
#include <QAbstractScrollArea>
#include <QBrush>
#include <QFont>
#include <QPen>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screen/forms/FieldNavigator.h"
#include "library/core/KorError.h"
#include "screen/forms/KorForm.h"
#include "platform/ui/PostedMessages.h"
#include "platform/keys/VirtualKeys.h"

namespace screen {

class TKorPanel;
class TKorPage;
class TKorObject;
class TKorUserWin;
class TKorForm;

KOR_ERROR_CLASS(EAbstractError, kor::EKorError);

// ---- Messages ------------------------------------------------------------

enum TKorMsgKind : std::uint8_t {
  kmInit = 1,
  kmCloseQuery = 2,
  kmDone = 3,
  kmKey = 4,
  kmAction = 5,
  kmChange = 6,
  kmEnter = 7,
  kmExit = 8,
  kmUpdate = 9,
};

struct TKorMsg {
  std::uint8_t Kind = 0;
  TKorUserWin* Window = nullptr;
  std::int32_t Id = 0;
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  bool Handled = false;
  char Char = 0;
  std::uint16_t Key = 0;
  std::uint16_t Param = 0;
  std::int32_t OrigKind = 0;
};

using TKorEvent = std::function<void(TKorMsg&)>;

// Posted messages of the panel.
constexpr int kmsgScrollSync = platform::ui::WM_USER + 1;
constexpr int kmsgRebuild = platform::ui::WM_USER + 2;
constexpr int kmsgFocusId = platform::ui::WM_USER + 5;
constexpr int kmsgFocusFirst = platform::ui::WM_USER + 6;
constexpr int kmsgClose = platform::ui::WM_USER + 7;

// ---- Metrics and drawing state -------------------------------------------

struct TPanelMetrics {
  int LineHeight;
  int RowHeight;
  int CharWidth;
};
TPanelMetrics ComputePanelMetrics(int pixelsPerInch, int fontSize);

enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

struct TPanelPens {
  QPen grey{QColor(0x80, 0x80, 0x80)};
  QPen silver{QColor(0xC0, 0xC0, 0xC0)};
  QPen white{Qt::white};
  QPen black{Qt::black};
  QPen null{Qt::NoPen};
  QPen dotted{QColor(0xAA, 0xAA, 0xAA), 1, Qt::DotLine};
  QPen dottedRed{QColor(0xFF, 0, 0), 1, Qt::DotLine};
  QPen frame = grey;      // the pen of field boxes
  QPen separator = dotted;
};
TPanelPens& Pens();
// The pen of field boxes (the main window sets it to the null pen) and of row separators.
inline QPen& FramePen() { return Pens().frame; }
inline QPen& SeparatorPen() { return Pens().separator; }

// Looks for "bkgr.bmp" in the folders, in order; level 3 when it loads and the
// display has at least 9 bits per pixel, else level 2.
void LoadBackgroundBitmap(const std::vector<std::string>& folders);
// The start-up of the drawing state.
void InitDrawing(const std::vector<std::string>& backgroundFolders);

// ---- Styles ----------------------------------------------------------------

struct TTextStyle {
  std::uint8_t Alignment = 0;  // 0 left, 1 right
  QFont Font;
  QBrush Brush;
  QColor FontColor{Qt::black};
  std::uint8_t Frame = 0;  // 0 none, 1 filled box, 2 filled box with white lower and right edge
  explicit TTextStyle(const TKorPanel& panel);
};

// ---- Objects ---------------------------------------------------------------

// The object lists of a page, in no particular order.
enum TObjectList : std::uint8_t {
  olLabels,
  olLabels2,
  olDisplays,
  olFrames,
  olSeparators,
  olRightEdits,
  olLeftEdits,
  olControls,
  olHosted,
  olCount,
};

// A shared real window that covers the focused field (one per control kind).
class TKorSharedWindow {
 public:
  virtual ~TKorSharedWindow() = default;
  // The object the window is attached to, or none.
  virtual TKorObject* Object() const = 0;
  virtual void Detach() = 0;
  // The panel scrolled: an attached window follows its field.
  virtual void Scrolled() {}
};

enum TObjectState : std::uint8_t { osDisplay = 0, osSkipped = 1, osHighlighted = 2, osEditable = 3 };

class TKorObject {
 public:
  virtual ~TKorObject() = default;

  TKorPage* Page() const { return page_; }
  TKorPanel* Panel() const;
  TObjectList List() const { return list_; }
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  std::uint8_t State = osEditable;

  virtual int GetId() const { return 0; }
  virtual bool Focus();
  virtual void AttachEditor();
  virtual void Init() {}
  virtual bool IsFocused() const;
  virtual QWidget* GetControl() const;
  virtual TKorSharedWindow* GetEditor() const;
  virtual void StateChanged() {}
  virtual void LoadBoundValue();
  virtual void SetStr(const std::string& value);
  virtual std::string GetStr() const;
  virtual int GetDecimals() const;
  virtual std::string GetFmtStr() const { return GetStr(); }
  virtual void SetFmtStr(const std::string& text) { SetStr(text); }
  virtual void KeyDown(int key, platform::ui::TShiftState shift);
  virtual void KeyPress(char c);
  virtual void SendMsg(std::uint8_t kind, std::uint16_t param, std::int32_t origKind);
  virtual void Changed();
  virtual bool IsModified() const { return false; }
  virtual void TextChanged();
  virtual void ClearModified() {}
  // Whether the user may leave the field with what it holds, completing an
  // entry it can read; a field refused is not committed.
  virtual bool ExitCheck() { return true; }
  // Tells the user why the field was not left.
  virtual void ExitRefused() {}
  // Takes what is being typed into the object as leaving it would, the
  // focus staying; false, the user told why as on leaving, when the object
  // refuses the entry, which stays as typed.
  virtual bool TakeEntry();
  virtual void BeginDraw(QPainter& painter) { (void)painter; }
  virtual void EndDraw(QPainter& painter) { (void)painter; }
  virtual void Draw(QPainter& painter, int left, int top, int right, int bottom) {
    (void)painter, (void)left, (void)top, (void)right, (void)bottom;
  }
  virtual void MouseDown(int x, int y) { (void)x, (void)y; }
  virtual void Invalidate(bool erase);

  int ClientLeft() const;
  int ClientTop() const;
  int PanelTop() const;
  QRect ClientRect() const;
  void DoAction();

 protected:
  TKorObject() = default;

 private:
  friend class TKorPage;
  TKorPage* page_ = nullptr;
  TObjectList list_ = olLabels;
};

// ---- Windows and pages -----------------------------------------------------

// The owner of one page (the window builder implements it).
class TKorUserWin {
 public:
  explicit TKorUserWin(TKorPanel* panel) : panel_(panel) {}
  virtual ~TKorUserWin() = default;

  TKorPanel* Panel() const { return panel_; }
  TKorPage* Page() const { return page_; }
  // Rows of the page in use (columns and rows past 255 do not wrap).
  int UsedRows = 0;
  bool AutoHeight = false;

  virtual void InitLayout() = 0;
  virtual void Build() = 0;
  virtual void HandleMsg(TKorMsg& msg) = 0;
  virtual void Close(int kind, bool now) = 0;

 private:
  friend class TKorPanel;
  TKorPanel* panel_;
  TKorPage* page_ = nullptr;
};

struct THotKey {
  TKorObject* object;
  std::uint8_t flags;  // 1 Shift, 2 Alt, 4 Ctrl
  char ch;
};

class TKorPage {
 public:
  TKorPage(TKorPanel* panel, TKorUserWin* window, int height);
  ~TKorPage();

  TKorPanel* Panel() const { return panel_; }
  TKorUserWin* Window() const { return window_; }
  bool Hidden() const { return hidden_; }
  int Number() const { return number_; }
  int Top() const { return top_; }
  int Bottom() const { return bottom_; }
  int Height() const { return height_; }

  // Creates an object of class T in the cell grid, lets it adjust itself
  // (Init), links it at the head of the list and invalidates it.
  template <class T, class... Args>
  T* Add(TObjectList list, int column, int row, int width, int rows, Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = object.get();
    Place(std::move(object), list, column, row, width, rows);
    return raw;
  }
  // The list's objects, newest first.
  const std::vector<TKorObject*>& Objects(TObjectList list) const { return lists_[list]; }

  void SetHeight(int pixels);
  void UpdateHeight();
  void FreeObjects();
  TKorObject* FindObject(int id) const;
  TKorObject* NearestObject(int x, int y, const TKorObject* exclude = nullptr) const;
  void FocusId(int id);
  void SetObjectState(int id, std::uint8_t state);
  void RegisterHotKey(TKorObject* object, std::uint8_t flags, char ch);
  const std::vector<THotKey>& HotKeys() const { return hotKeys_; }
  bool Owns(const TKorObject* object) const;
  // Unlinks and destroys one object of the page.
  void RemoveObject(TKorObject* object);

 private:
  friend class TKorPanel;
  void Place(std::unique_ptr<TKorObject> object, TObjectList list, int column, int row, int width, int rows);

  TKorPanel* panel_;
  TKorUserWin* window_;
  bool hidden_ = false;
  int number_ = 1;
  std::array<std::vector<TKorObject*>, olCount> lists_;
  std::vector<std::unique_ptr<TKorObject>> owned_;
  std::vector<THotKey> hotKeys_;
  int top_ = 0;
  int bottom_ = 0;
  int height_ = 0;
};

// Lists scanned when looking for focus targets.
bool IsFocusList(TObjectList list);

// ---- The panel -------------------------------------------------------------

class TKorPanel : public QAbstractScrollArea, public TFieldNavigator {
 public:
  // `owner` is the form the panel serves; the panel hooks its close query.
  explicit TKorPanel(QWidget* owner, QWidget* parent = nullptr);
  ~TKorPanel() override;

  // Published properties.
  bool ShowSeparators() const { return showSeparators_; }
  void SetShowSeparators(bool on);
  bool ChangeMsgWhenKeyPressed = false;
  TBevelCut BevelOuter = bvNone;
  TBevelCut BevelInner = bvNone;
  bool BorderSingle() const { return borderSingle_; }
  void SetBorderSingle(bool on);
  const TKorEvent& OnKorMsg() const { return onKorMsg_; }
  void SetOnKorMsg(TKorEvent handler);

  // Font and metrics.
  // The font's colour is the palette's WindowText, as for any Qt widget.
  const QFont& PanelFont() const { return font_; }
  const QFont& UnderlineFont() const { return underlineFont_; }
  void SetPanelFont(const QFont& font);
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int ppi);
  int LineHeight() const { return metrics_.LineHeight; }
  int RowHeight() const { return metrics_.RowHeight; }
  int CharWidth() const { return metrics_.CharWidth; }
  void ComputeMetrics();
  // How wide a text is in the panel's font, in pixels; and in character cells
  // when drawn a pixel into its first cell with a pixel of air after it. The
  // cells stay those of the metrics: a font wider than they assume takes more
  // cells than the text has characters.
  int TextPixels(const std::string& text) const;
  int TextColumns(const std::string& text) const;
  QColor BrushColor() const { return brushColor_; }
  void SetBrushColor(const QColor& color);

  // Pages.
  TKorPage* AddPage(int rows, TKorUserWin* window);
  const std::vector<TKorPage*>& VisiblePages() const { return visible_; }
  const std::vector<TKorPage*>& HiddenPages() const { return hidden_; }
  TKorPage* CurrentPage() const { return current_; }
  TKorPage* FirstVisibleBound() const { return firstVisible_; }
  TKorPage* LastVisibleBound() const { return lastVisible_; }
  void EnsureRange(TKorPage* page);
  void Relayout(TKorPage* from);
  void ShowPage(TKorPage* page);
  void HidePage(TKorPage* page);
  void CenterPages();
  TKorObject* ObjectAt(int x, int y) const;
  void Clear();
  void ClearPages(bool repaint);

  // Scrolling.
  int ScrollPosition() const { return vpos_; }
  int HorzPosition() const { return hpos_; }
  int ScrollRange() const { return range_; }
  int ClientHeight() const;
  void ScrollTo(int position);
  void UpdateVisiblePages();

  // Focus and shared windows.
  TKorObject* FocusedObject() const { return focused_; }
  void NavigateFromFocused(int key, platform::ui::TShiftState shift) override;
  TKorSharedWindow* ActiveWindow() const { return activeWindow_; }
  void SetActiveWindow(TKorSharedWindow* window) { activeWindow_ = window; }
  void DetachActiveWindow();
  // Takes ownership of a shared window made for this panel.
  TKorSharedWindow* AdoptSharedWindow(std::unique_ptr<TKorSharedWindow> window, int slot);
  TKorSharedWindow* SharedWindow(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  void DestroySharedWindows();
  void FocusFirstObject();
  // The focusable object first in Tab order on the shown pages (the top
  // left one of the first page), or the last (the bottom right one of the
  // last page that has one); none on a panel without fields.
  TKorObject* TabEndObject(bool last) const;
  void FocusChild(QWidget* control);
  // A hosted control took the Windows focus: its object is the focused one.
  void NoteFocused(TKorObject* object);
  bool IsPopupPanel() const { return popupPanel_; }

  // Messages, build cycle and closing.
  TKorMsg& CurrentMsg() { return msg_; }
  void DispatchMsg(const TKorMsg& msg);
  void InitWindows(TKorUserWin* window);
  void UpdateWindow(const TKorMsg& msg);
  void Broadcast(const TKorMsg& msg);
  void BuildAll();
  void PostRebuild();
  void PostWindowRebuild(TKorPage* page);
  // The field being typed in: the one the shared window edits, or a hosted
  // control (a memo) that holds the focus itself; none when no field has it.
  TKorObject* TypedField() const;
  // Commits the entry of the field being typed in, as leaving it does;
  // false when the field cannot take it (it stays uncommitted).
  bool CommitFocused();
  // The same with the field's own message when it refuses the entry.
  bool TakeTypedEntry();
  void CloseOwner(int kind, bool now);
  // Counts the closes asked at once, so that one key asks only once.
  int CloseRequests() const { return closeRequests_; }
  // The close query the panel answers for its form.
  void CloseQueryHook(bool& canClose);
  // Marks the panel's window as existing: the first build runs.
  void HandleCreated();
  bool IsHotKey(int key) const { return key >= 0 && key < 256 && hotKeys_[static_cast<std::size_t>(key)]; }
  void MarkHotKey(char ch) { hotKeys_[static_cast<unsigned char>(ch)] = true; }
  void HotKeySearch(TKorObject* from, int key, platform::ui::TShiftState shift);

  bool ChangeActive = false;
  bool UpdateActive = false;
  bool ActionActive = false;
  bool UpdatePending = false;
  bool InitActive = false;
  bool Built = false;
  bool RebuildPending = false;
  // Set while a shared window is being attached.
  bool AttachBusy = false;

  QWidget* Owner() const { return owner_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TKorPage;
  friend class TKorObject;

  void HandlePostedMessage(int message, std::intptr_t wParam, std::intptr_t lParam);
  void FullRebuild(int id);
  void WindowRebuild(int serial);
  void SetRange(int range);
  void ReadScrollPositions();
  void ResetBounds();
  void InvalidateBand(int clientTop);
  void FocusAfterHiding(TKorPage* before, int x);
  void PaintBackground(QPainter& painter, const QRect& update);
  void PaintBevels(QPainter& painter);
  int IndexOf(const TKorPage* page) const;
  void SetFocused(TKorObject* object, TKorPage* page);

  QWidget* owner_;
  TKorForm* ownerForm_ = nullptr;
  std::function<void(TKorForm&, bool&)> previousCloseQuery_;
  bool popupPanel_ = false;
  int closeRequests_ = 0;

  bool showSeparators_ = true;
  bool borderSingle_ = false;
  TKorEvent onKorMsg_;
  QFont font_;
  QFont underlineFont_;
  int pixelsPerInch_ = 96;
  TPanelMetrics metrics_{18, 21, 6};
  QColor brushColor_;

  std::vector<std::unique_ptr<TKorPage>> pages_;
  std::vector<TKorPage*> visible_;
  std::vector<TKorPage*> hidden_;  // newest first
  TKorPage* firstVisible_ = nullptr;
  TKorPage* lastVisible_ = nullptr;
  TKorPage* current_ = nullptr;
  TKorObject* focused_ = nullptr;

  std::vector<std::unique_ptr<TKorSharedWindow>> sharedWindows_;
  TKorSharedWindow* activeWindow_ = nullptr;
  std::array<TKorSharedWindow*, 5> slots_{};

  TKorMsg msg_;
  bool handleCreated_ = false;
  int vpos_ = 0;
  int hpos_ = 0;
  int range_ = 0;
  int paintTop_ = 0;
  int paintBottom_ = 0;
  std::array<bool, 256> hotKeys_{};

  // Window rebuilds waiting for their posted message, by serial number; a
  // cleared panel forgets them, so a late message finds nothing.
  struct TRebuildRecord {
    int id;
    TKorPage* page;
  };
  std::map<int, TRebuildRecord> pendingRebuilds_;
  int nextRebuildSerial_ = 1;
};

// Takes the entry being typed in the window (in a field, a memo or a grid's
// cell of a panel) as leaving it would, before a command of the window runs;
// false, the field having said why, when the field refuses it: the command
// must not run. A command's button or menu takes no focus, so the field is
// never left by itself.
bool TakeTypedEntry(QWidget& window);

// Keyboard navigation between the fields of a panel.
void NavigatePanel(TKorPanel* panel, TKorObject* object, int key, platform::ui::TShiftState shift);
void NavigateFromControl(TKorPanel* panel, int key, platform::ui::TShiftState shift);
bool HasObjectInTabDirection(TKorPanel* panel, TKorObject* object, bool shiftDown);

}  // namespace screen
