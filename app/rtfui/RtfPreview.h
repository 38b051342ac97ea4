#pragma once
// The RTF preview on screen: a container that paints one document as its
// pages one below the other, a scroll area around it, and the preview window
// with its print button.
#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "screen/forms/KorForm.h"
#include "library/core/Stream.h"
#include "rtf/preview/Preview.h"
#include "rtf/print/ExtendedPrinterSetup.h"

namespace rtfui {

class TRTFContainer : public QWidget {
 public:
  explicit TRTFContainer(QWidget* scroller = nullptr);

  // Builds the document of the stream with its fields computed and shows it;
  // a failure reaches the caller and leaves the container empty.
  void LoadFromStream(kor::Stream& stream);
  void SetDocument(std::unique_ptr<rtf::TBuildDocument> document);
  void Clear();
  void SetPageFrame(bool on);
  void SetAlignTop(bool on);
  bool AlignTop() const { return pages_.AlignTop; }
  // Prints the shown document as one job, with the print options when set.
  bool Print();

  rtf::TBuildDocument* Document() { return pages_.Document.get(); }
  // Paints the part of the page column that x, y, width and height (pixels
  // of the container) expose onto `canvas`, as the window shows it; returns
  // the container's needed height in pixels, -1 without a document.
  int PaintPages(platform::gfx::Canvas& canvas, int x, int y, int width, int height);
  double Zoom() const { return pages_.Zoom; }
  void SetZoom(double zoom);
  bool UseDocMargins() const { return pages_.UseDocMargins; }
  void SetUseDocMargins(bool on);
  int32_t FixedMargin() const { return pages_.FixedMargin; }
  void SetFixedMargin(int32_t twips);
  double TwipsPerPixel() const { return pages_.TwipsPerPixel; }

  std::function<void(TRTFContainer&)> OnPrint;
  rtf::TPrintOptions* PrintOptions = nullptr;  // not owned
  // The name its job has in the print queue, where the user looks for it;
  // empty: "RTF".
  std::string JobName;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateSize();
  rtf::TPreviewPages pages_;
};

class TRTFScroller : public QScrollArea {
 public:
  explicit TRTFScroller(QWidget* owner = nullptr);
  TRTFContainer* Container;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

class TRTFViewerForm : public screen::TKorForm {
 public:
  explicit TRTFViewerForm(QWidget* owner = nullptr);

  // Bit 0 of `flags` disables printing. Shown modally when Modal is set.
  void ShowDocument(kor::Stream& stream, const std::string& caption, int flags);
  void SetPrintOptions(rtf::TPrintOptions* options);
  bool PrintDirect();
  // Without OnPrint: asks for a printer and copies, which become the current printer.
  bool PrintWithDialog();

  bool Modal = false;
  bool Printed = false;
  TRTFScroller* Scroller = nullptr;
  QPushButton* btnPrint = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void btnPrintClick();
  bool printing_ = false;
};

}  // namespace rtfui
