#pragma once
// The base classes of everything the document model places on a page.
#include <cstdint>
#include <memory>

#include "rtf/draw/Geometry.h"

namespace rtf {

class TDrawingSurface;
class TFormatable;

// An item of the document model (not a picture control). `origin` is its
// top-left in twips; `direction` the text direction, whose length is the
// width the item has when the page formatter draws it.
class TImage {
 public:
  virtual ~TImage() = default;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetWidth(int32_t value) = 0;
  virtual void SetHeight(int32_t value) = 0;
  virtual void Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) = 0;

  // The page formatter asks these of every item it formats or places, so
  // they are virtual calls rather than casts. The item as a container, or
  // none; a strip's or element's BreakBefore and IsSpacing, false for others.
  virtual TFormatable* AsFormatable() { return nullptr; }
  virtual bool BreakBeforeFlag() const { return false; }
  virtual bool SpacingFlag() const { return false; }
  // The page formatter places the item in the flow directly below `above`;
  // none when the item starts a column or page, or follows a gap.
  virtual void PlacedBelow(TImage* /*above*/) {}
};

// Strips of formatted paragraphs and table rows.
class TPrintable : public TImage {
 public:
  bool BreakBeforeFlag() const override { return BreakBefore; }
  bool SpacingFlag() const override { return IsSpacing; }

  bool BreakBefore = false;  // the page formatter starts a new page first
  bool IsSpacing = false;    // vertical space; widow control does not count it
};

// Containers and positioned items.
class TPageElement : public TImage {
 public:
  bool BreakBeforeFlag() const override { return BreakBefore; }
  bool SpacingFlag() const override { return IsSpacing; }

  bool BreakBefore = false;
  bool IsSpacing = false;
};

// A container formatted to a width.
class TFormatable : public TPageElement {
 public:
  int32_t Width = 0;
  int32_t Height = 0;
  // Placed again at the top of every column or page the container continues on.
  std::shared_ptr<TFormatable> RepeatHeader;

  int32_t GetHeight() override { return Height; }
  int32_t GetWidth() override { return Width; }
  void SetWidth(int32_t value) override { Width = value; }
  void SetHeight(int32_t) override {}
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) override;
  TFormatable* AsFormatable() override { return this; }

  virtual bool GetWidowControl() { return false; }
  virtual void SetWidowControl(bool) {}
  virtual TImage* GetItem(int index) = 0;
  virtual bool GetKeepTogether() { return false; }
  virtual bool GetKeepWithNext() { return false; }
  virtual bool GetPageBreakBefore() { return false; }
  virtual void SetKeepTogether(bool flag) = 0;
  virtual void SetKeepWithNext(bool flag) = 0;
  virtual void SetPageBreakBefore(bool flag) = 0;
  virtual void Format(TDrawingSurface& surface, int32_t minHeight);
  virtual void AddItem(std::unique_ptr<TImage> item) = 0;
  virtual int ItemCount() = 0;
};

// The surface font's face, size, spacing, colour and style while it lives:
// what a container's items change in it is put back when it goes.
class TKeptFont {
 public:
  explicit TKeptFont(TDrawingSurface& surface);
  ~TKeptFont();
  TKeptFont(const TKeptFont&) = delete;
  TKeptFont& operator=(const TKeptFont&) = delete;

 private:
  TDrawingSurface& surface_;
  char face_[32];
  int32_t size_;
  int16_t spacing_;
  TColor color_;
  uint16_t style_;
};

// item.Draw(surface, (x, y), (item.GetWidth(), 0))
void DrawImageAt(TDrawingSurface& surface, int32_t x, int32_t y, TImage& item);

}  // namespace rtf
