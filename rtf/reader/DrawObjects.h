#pragma once
// Readers of the drawing destinations: \do descriptions into shapes, and
// \shp / \shpgrp shapes with their properties and the \do description in
// their result group.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "rtf/layout/RtfDraw.h"
#include "rtf/parse/RtfParser.h"
#include "rtf/reader/DocWriter.h"

namespace rtf {

class TRtfDocumentParser;

// Raised when a drawing's text is given to a shape that is no text box.
KOR_ERROR_CLASS(EInvalidCast, kor::EKorError);

class TRTFDrawingObjectReader : public TRtfGroupParser {
 public:
  // Groups nested deeper than this inside one drawing are flattened into the
  // innermost allowed group, so taking and drawing them cannot exhaust the stack.
  static constexpr int kMaxGroupDepth = 64;

  TRTFDrawingObjectReader(TCurrStatus* status, TRtfDocumentParser* reader);
  bool HandleDestination(TRtfTokenizer& tokenizer, bool starred) override;
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  // The drawing object holding the first shape read (with its group or
  // callout parts), or holding none.
  std::unique_ptr<TDrawingObject> TakeResult();

  TCurrStatus* Status;
  std::deque<std::unique_ptr<TRectGraphic>> Shapes;
  size_t PointIndex = 0;
  TRectGraphic* Current;  // the shape the attribute words apply to
  std::unique_ptr<TDrawingObject> Drawing;
  int32_t Kind = -1;
  TRect Box{0, 0, 0, 0};  // left, top, right, bottom as read
  TRtfDocumentParser* Reader;

 private:
  void NewShape(std::unique_ptr<TRectGraphic> shape, int32_t kind);
  bool HandleKindWord(std::string_view word, int32_t param, bool flag);
  std::unique_ptr<TRectGraphic> TakeShape(int depth);
  void TakeChildren(TGroupGraphic& group, int level);

  TRectGraphic placeholder_;
  size_t declaredPoints_ = 2;
};

class TShapeKeyValuePair : public TRtfGroupParser {
 public:
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  std::string Name, Value;
};

class TRTFShapeObject : public TRtfGroupParser {
 public:
  bool HandleDestination(TRtfTokenizer& tokenizer, bool starred) override;
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  // A property converted from EMU to twips, or `fallback` when absent.
  int32_t GetShapeProp(const std::string& name, int32_t fallback) const;

  std::vector<std::string> Props;  // "Name=Value"
  std::unique_ptr<TDrawingObject> Drawing;
  std::unique_ptr<TRtfStringStream> Result;
  int32_t WrapKind = 0;
};

// The tokenizer stands after \do; reads to the close of its group.
std::unique_ptr<TDrawingObject> ReadDrawingObject(TRtfTokenizer& tokenizer, TCurrStatus* status,
                                                  TRtfDocumentParser* reader);
// The tokenizer stands after \shp or \shpgrp. The caller takes Drawing, or
// parses Result in place when there is no drawing.
std::unique_ptr<TRTFShapeObject> ReadShape(TRtfTokenizer& tokenizer, TCurrStatus* status,
                                           TRtfDocumentParser* reader);

}  // namespace rtf
