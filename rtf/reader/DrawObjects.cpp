/*
 * Reads drawing descriptions (\do) into shapes, and \shp shapes whose result group may hold such a
 * description. TRTFDrawingObjectReader keeps every shape in a flat queue in the order its shape
 * word arrives, and applies each attribute word to Current, the newest shape. TakeResult then
 * rebuilds the tree from that queue: a group takes the shapes up to its end marker, and a callout
 * takes the two shapes after it. ReadShape first collects the \shp properties as "Name=Value"
 * lines and keeps a copy of the result group. It then reads that copy again as a drawing and
 * applies the wrap and margin properties to what it gets.
 */
#include "rtf/reader/DrawObjects.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "rtf/reader/DocReader.h"

namespace rtf {

namespace {

// Saturates instead of wrapping: a left edge of INT32_MAX - 10 plus a size of 100 gives INT32_MAX.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Saturates to the 16-bit range, so 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// Colours are $00BBGGRR: byte 0 red, 1 green, 2 blue.
void SetColorByte(TColor& color, int byte, int32_t value) {
  // Only the low byte of the value is used, so 300 stores 0x2C; setting byte 1 of 0x00123456 to
  // 0xAB gives 0x0012AB56.
  uint32_t shift = 8u * static_cast<uint32_t>(byte);
  color = (color & ~(0xFFu << shift)) | ((static_cast<uint32_t>(value) & 0xFFu) << shift);
}

}  // namespace

// ------------------------------------------------------------------ \do

TRTFDrawingObjectReader::TRTFDrawingObjectReader(TCurrStatus* status, TRtfDocumentParser* reader)
    : Status(status), Current(&placeholder_), Drawing(std::make_unique<TDrawingObject>()), Reader(reader) {}

// Current points at the object now owned by the queue; it stays valid while the queue holds it.
// The point count goes back to 2, so a line without \dppolycount keeps its first two points.
void TRTFDrawingObjectReader::NewShape(std::unique_ptr<TRectGraphic> shape, int32_t kind) {
  Current = shape.get();
  Kind = kind;
  PointIndex = 0;
  declaredPoints_ = 2;
  Shapes.push_back(std::move(shape));
}

// Only \dptxbxtext is claimed. The placeholder that stands in before any shape word is no text box
// either, so box text there throws. Without a document parser the group is skipped and the box
// keeps no text.
bool TRTFDrawingObjectReader::HandleDestination(TRtfTokenizer& tokenizer, bool) {
  if (tokenizer.WordName() != "dptxbxtext") return false;
  auto* box = dynamic_cast<TTextBox*>(Current);
  if (!box) throw EInvalidCast("Drawing text (\\dptxbxtext) given to a shape that is not a text box");
  if (Reader) {
    box->BoxText = Reader->ReadHeaderFooter(tokenizer);
  } else {
    SkipRtfGroup(tokenizer);
  }
  return true;
}

// Position words build up Box. \dpx and \dpy set the left and top edges, \dpxsize and \dpysize add
// the sizes to them, and only \dpysize hands the box to the shape. So \dpx100 followed by
// \dpxsize50 gives a right edge of 150, and a later \dpx does not move that edge.
bool TRTFDrawingObjectReader::HandleControl(TRtfTokenizer& tokenizer) {
  if (tokenizer.Kind() != tkControl) return false;
  std::string_view w = tokenizer.WordName();
  int32_t p = tokenizer.Param();
  TRectGraphic& c = *Current;
  if (w == "dodhgt" || w == "dolock") return true;
  if (w == "dobxpage") return Drawing->HorzRef = refPage, true;
  if (w == "dobxmargin") return Drawing->HorzRef = refMargins, true;
  if (w == "dobxcolumn") return Drawing->HorzRef = refFlow, true;
  if (w == "dobypage") return Drawing->VertRef = refPage, true;
  if (w == "dobymargin") return Drawing->VertRef = refMargins, true;
  if (w == "dobypara") return Drawing->VertRef = refFlow, true;
  // The number given to NewShape picks the words HandleKindWord accepts: 0 to 2 are lines, 5 is an
  // arc and 6 is a text box. The other numbers accept no words of their own.
  if (w == "dpellipse") return NewShape(std::make_unique<TEllipse>(), 3), true;
  if (w == "dprect") return NewShape(std::make_unique<TRectangle>(), 4), true;
  if (w == "dparc") return NewShape(std::make_unique<TArc>(), 5), true;
  if (w == "dpline") return NewShape(std::make_unique<TPolyLine>(), 0), true;
  if (w == "dppolyline") return NewShape(std::make_unique<TPolyLine>(), 1), true;
  if (w == "dppolygon") return NewShape(std::make_unique<TPolyLine>(), 2), true;
  if (w == "dptxbx") return NewShape(std::make_unique<TTextBox>(), 6), true;
  if (w == "dpcallout") return NewShape(std::make_unique<TCallOutGraphic>(), 7), true;
  if (w == "dpgroup") return NewShape(std::make_unique<TGroupGraphic>(), 23), true;
  if (w == "dpendgroup") return NewShape(std::make_unique<TGroupEndDummy>(), 99), true;
  static const std::string_view kLineStyles[] = {"dplinesolid", "dplinedash",   "dplinedot",
                                                 "dplinedado",  "dplinedadodo", "dplinehollow"};
  // A line style is the position of its word in the table, so \dplinedot gives PenStyle 2.
  for (uint8_t style = 0; style < 6; ++style)
    if (w == kLineStyles[style]) return c.PenStyle = style, true;
  if (w == "dplinew") return c.PenWidth = Clamp16(p), true;
  if (w == "dplinecor") return SetColorByte(c.PenColor, 0, p), true;
  if (w == "dplinecog") return SetColorByte(c.PenColor, 1, p), true;
  if (w == "dplinecob") return SetColorByte(c.PenColor, 2, p), true;
  if (w == "dplinegray") return c.LineGray = Clamp16(p), true;
  if (w == "dpfillbgcr") return SetColorByte(c.FillColor, 0, p), true;
  if (w == "dpfillbgcg") return SetColorByte(c.FillColor, 1, p), true;
  if (w == "dpfillbgcb") return SetColorByte(c.FillColor, 2, p), true;
  if (w == "dpfillfgcr") return SetColorByte(c.FillForeColor, 0, p), true;
  if (w == "dpfillfgcg") return SetColorByte(c.FillForeColor, 1, p), true;
  if (w == "dpfillfgcb") return SetColorByte(c.FillForeColor, 2, p), true;
  if (w == "dpfillbggray") return c.FillBackGray = Clamp16(p), true;
  if (w == "dpfillfggray") return c.FillForeGray = Clamp16(p), true;
  if (w == "dpfillpat") return c.FillPattern = p, true;
  if (w == "dpx") return Box.left = p, true;
  if (w == "dpy") return Box.top = p, true;
  if (w == "dpxsize") return Box.right = Clamp32(int64_t{Box.left} + p), true;
  if (w == "dpysize") {
    Box.bottom = Clamp32(int64_t{Box.top} + p);
    c.SetBounds(Box);
    return true;
  }
  return HandleKindWord(w, p, tokenizer.BoolParam());
}

bool TRTFDrawingObjectReader::HandleKindWord(std::string_view w, int32_t p, bool flag) {
  // These casts hold because kinds 0 to 2, 5 and 6 are only set together with a shape of the
  // matching class. Kind stays -1 while Current is the placeholder.
  if (Kind >= 0 && Kind <= 2) {
    auto& line = static_cast<TPolyLine&>(*Current);
    if (w == "dppolycount") {
      // Points are stored as they arrive: a huge count allocates nothing.
      declaredPoints_ = static_cast<size_t>(std::max(0, p));
      // A smaller count given after points were read cuts off the points already stored beyond it.
      if (line.Points.size() > declaredPoints_) line.Points.resize(declaredPoints_);
      return true;
    }
    if (w == "dpptx" || w == "dppty") {
      // Points past the declared count are not stored, but they still advance the index. With a
      // count of 2, a third x/y pair is dropped.
      if (PointIndex < declaredPoints_) {
        if (PointIndex >= line.Points.size()) line.Points.resize(PointIndex + 1);
        if (w == "dpptx") line.Points[PointIndex].x = p;
        else line.Points[PointIndex].y = p;
      }
      // Only the y word moves to the next point, so each point is an x word followed by a y word.
      if (w == "dppty") ++PointIndex;
      return true;
    }
  } else if (Kind == 5) {
    auto& arc = static_cast<TArc&>(*Current);
    if (w == "dparcflipx") return arc.FlipX = flag, true;
    if (w == "dparcflipy") return arc.FlipY = flag, true;
  } else if (Kind == 6) {
    if (w == "dptxbxmar") {
      auto& box = static_cast<TTextBox&>(*Current);
      box.MarginLeft = box.MarginTop = box.MarginRight = box.MarginBottom = p;
      return true;
    }
  }
  return false;
}

// The loop returns at the end marker that matches this group, or when the queue runs out. A group
// deeper than kMaxGroupDepth is dropped and its shapes join this group. The end markers of dropped
// groups are counted off first: at level 64, one nested group sets flattened to 1, its end brings
// it back to 0, and the next end closes this group.
void TRTFDrawingObjectReader::TakeChildren(TGroupGraphic& group, int level) {
  int flattened = 0;  // groups beyond the depth limit whose end is still to come
  while (!Shapes.empty()) {
    TRectGraphic* front = Shapes.front().get();
    if (dynamic_cast<TGroupEndDummy*>(front)) {
      Shapes.pop_front();
      if (flattened == 0) return;
      --flattened;
      continue;
    }
    if (level >= kMaxGroupDepth && dynamic_cast<TGroupGraphic*>(front)) {
      Shapes.pop_front();
      ++flattened;
      continue;
    }
    if (auto child = TakeShape(level)) group.Children.push_back(std::move(child));
  }
}

// Returns null when the queue is empty or holds a stray end marker at its front; the marker is
// removed either way.
std::unique_ptr<TRectGraphic> TRTFDrawingObjectReader::TakeShape(int depth) {
  if (Shapes.empty()) return nullptr;
  std::unique_ptr<TRectGraphic> shape = std::move(Shapes.front());
  Shapes.pop_front();
  if (dynamic_cast<TGroupEndDummy*>(shape.get())) return nullptr;
  if (auto* group = dynamic_cast<TGroupGraphic*>(shape.get())) {
    TakeChildren(*group, depth + 1);
  } else if (auto* callout = dynamic_cast<TCallOutGraphic*>(shape.get())) {
    // A callout takes the next two shapes as its parts. A text box becomes its box and a line
    // becomes its line; any other shape taken here is destroyed.
    for (int part = 0; part < 2 && !Shapes.empty(); ++part) {
      std::unique_ptr<TRectGraphic> next = std::move(Shapes.front());
      Shapes.pop_front();
      if (dynamic_cast<TTextBox*>(next.get()))
        callout->fTextBox.reset(static_cast<TTextBox*>(next.release()));
      else if (dynamic_cast<TPolyLine*>(next.get()))
        callout->fPolyLine.reset(static_cast<TPolyLine*>(next.release()));
    }
  }
  return shape;
}

std::unique_ptr<TDrawingObject> TRTFDrawingObjectReader::TakeResult() {
  // Current is reset first because clearing the queue below frees the shape it points at.
  Current = &placeholder_;
  std::unique_ptr<TDrawingObject> drawing = std::move(Drawing);
  drawing->Shape = TakeShape(0);
  // typeid matches only a text box itself, not a class derived from it. Only the first top-level
  // shape and what it takes are kept; later shapes are dropped.
  if (drawing->Shape && typeid(*drawing->Shape) == typeid(TTextBox)) drawing->Wrap = true;
  Shapes.clear();
  return drawing;
}

std::unique_ptr<TDrawingObject> ReadDrawingObject(TRtfTokenizer& tokenizer, TCurrStatus* status,
                                                  TRtfDocumentParser* reader) {
  TRTFDrawingObjectReader parser(status, reader);
  parser.Parse(tokenizer);
  return parser.TakeResult();
}

// ------------------------------------------------------------------ \shp

bool TShapeKeyValuePair::HandleControl(TRtfTokenizer& tokenizer) {
  if (tokenizer.Kind() != tkControl) return false;
  if (tokenizer.WordName() == "sn") return Name = ReadRtfGroupText(tokenizer), true;
  if (tokenizer.WordName() == "sv") return Value = ReadRtfGroupText(tokenizer), true;
  return false;
}

bool TRTFShapeObject::HandleDestination(TRtfTokenizer& tokenizer, bool) {
  // The instructions are read word by word here.
  return tokenizer.WordName() == "shpinst";
}

bool TRTFShapeObject::HandleControl(TRtfTokenizer& tokenizer) {
  if (tokenizer.Kind() != tkControl) return false;
  std::string_view w = tokenizer.WordName();
  if (w == "shpwr") return WrapKind = tokenizer.Param(), true;
  if (w == "shprslt") return Result = CopyRtfGroup(tokenizer), true;
  if (w == "sp") {
    auto pair = CreateParse<TShapeKeyValuePair>(tokenizer);
    Props.push_back(pair->Name + "=" + pair->Value);
    return true;
  }
  // Position, references and text come from the result's drawing.
  static const std::string_view kAccepted[] = {
      "shpleft",   "shptop",      "shpright",    "shpbottom", "shplid",      "shpz",      "shpfhdr",
      "shpwrk",    "shpblwtxt",   "shpbxpage",   "shpbxmargin", "shpbxcolumn", "shpbypage", "shpbymargin",
      "shpbypara", "shp",         "shplockanchor", "shptxt",   "shpgrp"};
  return std::find(std::begin(kAccepted), std::end(kAccepted), w) != std::end(kAccepted);
}

int32_t TRTFShapeObject::GetShapeProp(const std::string& name, int32_t fallback) const {
  // The first line starting with exactly "name=" decides. A value that does not parse gives the
  // fallback even when a later line has the same name.
  std::string prefix = name + "=";
  for (const std::string& line : Props) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    try {
      // 635 EMU make one twip, and the integer division cuts toward zero: "91440" gives 144, and
      // "-700" gives -1.
      return static_cast<int32_t>(std::stoll(line.substr(prefix.size())) / 635);
    } catch (const std::exception&) {
      return fallback;
    }
  }
  return fallback;
}

std::unique_ptr<TRTFShapeObject> ReadShape(TRtfTokenizer& tokenizer, TCurrStatus* status,
                                           TRtfDocumentParser* reader) {
  auto shape = CreateParse<TRTFShapeObject>(tokenizer);
  // Without a result group there is nothing to read as a drawing, so the caller gets the
  // properties alone.
  if (!shape->Result) return shape;
  try {
    shape->Result->SetPosition(0);
    TRtfTokenizer inner(shape->Result.get());
    inner.NextToken();
    inner.NextToken();
    inner.NextToken();
    // The first three tokens of the copy are passed over, and a drawing is read only when the
    // third is \do.
    if (inner.Kind() == tkControl && inner.WordName() == "do") {
      std::unique_ptr<TDrawingObject> drawing = ReadDrawingObject(inner, status, reader);
      // A \shpwr of 0 or 3 turns wrapping off; any other value turns it on.
      drawing->Wrap = shape->WrapKind != 0 && shape->WrapKind != 3;
      drawing->SpaceAbove = shape->GetShapeProp("dyWrapDistTop", 0);
      drawing->SpaceBelow = shape->GetShapeProp("dyWrapDistBottom", 0);
      if (drawing->Shape && typeid(*drawing->Shape) == typeid(TTextBox)) {
        auto& box = static_cast<TTextBox&>(*drawing->Shape);
        // Each margin property replaces the \dptxbxmar value only when it is present.
        box.MarginLeft = shape->GetShapeProp("dxTextLeft", box.MarginLeft);
        box.MarginTop = shape->GetShapeProp("dyTextTop", box.MarginTop);
        box.MarginRight = shape->GetShapeProp("dxTextRight", box.MarginRight);
        box.MarginBottom = shape->GetShapeProp("dyTextBottom", box.MarginBottom);
      }
      if (drawing->Shape) shape->Drawing = std::move(drawing);
    }
  } catch (const std::exception&) {
    // A result the drawing reader cannot read is shown as its RTF instead.
    shape->Drawing.reset();
  }
  // The result is rewound in every case, so a caller that gets no Drawing parses it from the
  // start.
  shape->Result->SetPosition(0);
  return shape;
}

}  // namespace rtf
