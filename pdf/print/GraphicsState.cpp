/*
 * Implements the font table of the drawing state and the helpers that all drawing targets share.
 * TFontList keeps its entries in a vector indexed by RTF font number and grown with slack, and
 * lastIndex_ bounds the slots that CopyTo and WriteFontTable visit. CaptureTextState and
 * RestoreTextState copy the text attributes through the virtual getters and setters. Blend mixes
 * 0x00BBGGRR colours byte by byte, and TXGraphic::Changed flags an element and notifies its
 * listener.
 */
#include "pdf/print/GraphicsState.h"

#include <cmath>

namespace pagrin {

IRtfFontInfo TFontList::GetFont(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= fonts_.size()) return nullptr;
  return fonts_[static_cast<size_t>(index)];
}

// The vector grows ten slots past the index asked for, so fonts numbered one after another do not
// resize it each time.
void TFontList::Grow(int32_t index) {
  if (static_cast<size_t>(index) >= fonts_.size()) fonts_.resize(static_cast<size_t>(index) + 10);
}

void TFontList::SetFont(int32_t index, IRtfFontInfo entry) {
  if (index < 0) return;  // font numbers are never negative
  Grow(index);
  // lastIndex_ is the highest number ever set and starts at 0. A table set only at 5 has
  // lastIndex_ 5 and leaves slots 0 to 4 empty.
  lastIndex_ = std::max(lastIndex_, index);
  fonts_[static_cast<size_t>(index)] = std::move(entry);
}

IRtfFontInfo TFontList::AddFontInfo(int32_t number, const std::string& name, const std::string& panose,
                                    uint16_t pitch, uint8_t family, uint16_t charset, const std::string& altName) {
  auto entry = std::make_shared<const TRtfFontInfo>(number, name, altName, family, charset, pitch, panose);
  SetFont(number, entry);
  return entry;
}

// Entries match by name only, so two fonts with the same name but different charsets count as one.
int32_t TFontList::IndexOf(const IRtfFontInfo& entry) const {
  if (!entry) return -1;
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] && fonts_[i]->Name() == entry->Name()) return static_cast<int32_t>(i);
  return -1;
}

int32_t TFontList::AddOrFind(IRtfFontInfo entry) {
  const int32_t found = IndexOf(entry);
  if (found >= 0) return found;
  // A new entry takes the slot after the highest number so far. Because lastIndex_ starts at 0,
  // the first entry added to an empty table lands at 1.
  ++lastIndex_;
  Grow(lastIndex_);
  fonts_[static_cast<size_t>(lastIndex_)] = std::move(entry);
  return lastIndex_;
}

void TFontList::CopyTo(TFontList& target) const {
  for (int32_t i = 0; i <= lastIndex_ && static_cast<size_t>(i) < fonts_.size(); ++i) {
    const IRtfFontInfo& f = fonts_[static_cast<size_t>(i)];
    // Entries are added again at their own FontNumber rather than at their slot here, so an entry
    // placed by AddOrFind lands in the target at the number it carries.
    if (f) target.AddFontInfo(f->FontNumber(), f->Name(), f->Panose(), f->Pitch(), f->Family(), f->Charset(), f->AltName());
  }
}

void TFontList::WriteFontTable(kor::Stream& stream) const {
  static const char* const kFamilies[] = {"fnil", "froman", "fswiss", "fmodern", "fscript", "fdecor", "ftech", "fbidi"};
  std::string out;
  // Slots up to lastIndex_ are written in order and empty ones are skipped. Font 0 named Arial,
  // with family 2, charset 0 and pitch 2, gives "\r\n{\f0\fswiss\fcharset0 \fprq2 Arial;}".
  for (int32_t i = 0; i <= lastIndex_ && static_cast<size_t>(i) < fonts_.size(); ++i) {
    const IRtfFontInfo& f = fonts_[static_cast<size_t>(i)];
    if (!f) continue;
    // An unknown family code is written as fnil: an empty word would leave
    // a bare backslash that turns the next control word into text.
    const char* family = f->Family() < 8 ? kFamilies[f->Family()] : "fnil";
    out += "\r\n{\\f" + std::to_string(f->FontNumber()) + "\\" + family + "\\fcharset" + std::to_string(f->Charset()) + " ";
    if (f->Pitch() != 0) out += "\\fprq" + std::to_string(f->Pitch()) + " ";
    if (!f->Panose().empty()) out += "{\\*\\panose " + f->Panose() + "}";
    out += f->Name();
    if (!f->AltName().empty()) out += "{\\*\\falt " + f->AltName() + "}";
    out += ";}";
  }
  stream.Write(out);
}

// ---------------------------------------------------------------------------

void TGraphicsState::DrawGraphic(int32_t x, int32_t y, TXGraphic* element) {
  if (!element || element->IsEmpty()) return;
  element->Draw(*this, TRect{x, y, x + element->GetWidth(), y + element->GetHeight()});
}

TTextState CaptureTextState(TGraphicsState& state) {
  TTextState t;
  t.fontIndex = state.GetFontIndex();
  t.fontSize = state.GetFontSize();
  t.fontStyle = state.GetFontStyle();
  t.charSpacing = static_cast<int16_t>(state.GetCharSpacing());
  t.textRise = static_cast<int16_t>(state.GetTextRise());
  t.fontColor = state.GetFontColor();
  t.backColor = state.GetBackColor();
  return t;
}

void RestoreTextState(TGraphicsState& state, const TTextState& t) {
  state.SetFontIndex(t.fontIndex);
  state.SetFontSize(t.fontSize);
  state.SetFontStyle(t.fontStyle);
  state.SetCharSpacing(t.charSpacing);
  state.SetTextRise(t.textRise);
  state.SetFontColor(t.fontColor);
  state.SetBackColor(t.backColor);
}

uint32_t Blend(uint32_t colour1, uint32_t colour2, float factor) {
  // Two clNone colours stay clNone.
  if (colour1 == clNone && colour2 == clNone) return clNone;
  if (factor == 0) return colour1 == 0 && colour2 == 0 ? clNone : colour2;
  // A single clNone is mixed as white.
  if (colour1 == clNone) colour1 = 0xFFFFFF;
  if (colour2 == clNone) colour2 = 0xFFFFFF;
  const double f = factor;
  uint32_t result = 0;
  // All four bytes are mixed. For 0x0000FF and 0xFFFFFF at 0.5, red is 255, while green and blue
  // are each 127.5, which round to even as 128: the result is 0x8080FF.
  for (int shift = 0; shift < 32; shift += 8) {
    const double b1 = (colour1 >> shift) & 0xFF, b2 = (colour2 >> shift) & 0xFF;
    const double mixed = std::nearbyint(b1 * f + b2 * (1 - f));  // halves to even
    result |= static_cast<uint32_t>(std::clamp(mixed, 0.0, 255.0)) << shift;
  }
  return result;
}

void TXGraphic::Changed() {
  // The flag is set before the listener runs, so OnChange already sees Modified() true.
  modified_ = true;
  if (OnChange) OnChange(*this);
}

}  // namespace pagrin
