// The shape reader: property pairs, and the drawing object a shape becomes.
#include "pdf/source/RtfStructs.h"

#include <gtest/gtest.h>

#include "pdf/layout/DocDefs.h"
#include "pdf/layout/docposobj.h"

using namespace pagrin;

namespace {

kor::TRef<TRTFShapeReader> ReadShape(const std::string& inst, const std::string& rest = "") {
  kor::MemoryStream stream("{\\shp{\\*\\shpinst" + inst + "}" + rest + "}");
  TRtfStreamtokenizer tokenizer(stream, true);
  tokenizer.NextToken();  // {
  tokenizer.NextToken();  // \shp
  kor::TRef<TRTFShapeReader> shape = kor::MakeRef<TRTFShapeReader>();
  shape->ReadShape(tokenizer);
  return shape;
}

std::string Sp(const std::string& name, const std::string& value) {
  return "{\\sp{\\sn " + name + "}{\\sv " + value + "}}";
}

TEST(ShapeReader, ShapesBecomeDrawingObjects) {
  struct Case {
    std::string inst;
    int kind;
    int z;
    uint8_t horzRef, vertRef, xKind, yKind;
    TWrapMode wrap;
    const char* text;  // the RTF handed to the text reader
  } cases[] = {
      {"\\shpleft100\\shptop200\\shpright1100\\shpbottom700\\shpfblwtxt1\\shpz3\\shpbxpage\\shpbymargin\\shpwr3" +
           Sp("shapeType", "1"),
       4, 3, 2, 1, 0, 0, TWrapMode::None, ""},
      {"\\shpz3\\shpbxcolumn\\shpbypara\\shpwr1" + Sp("ShapeType", "202") + "{\\shptxt Hei {\\b du}}",
       6, 10003, 0, 0, 0, 0, TWrapMode::TopBottom, "Hei {\\b du}"},
      // Ignored references come from the properties: none gives the column.
      {"\\shpbxignore\\shpbyignore\\shpwr2" + Sp("posrelv", "1") + Sp("posh", "2") + Sp("posv", "4"),
       4, 10000, 0, 2, 2, 1, TWrapMode::Around, ""},
      {"\\shpbxignore\\shpwr4" + Sp("posrelh", "3") + Sp("posv", "5") + Sp("posh", "9"),
       4, 10000, 3, 2, 0, 3, TWrapMode::Around, ""},
      {Sp("shapeType", "75") + Sp("fLine", "0") + Sp("pib", "{\\pict\\pngblip 00}"),
       8, 10000, 2, 2, 0, 0, TWrapMode::None, "{\\pict\\pngblip 00}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inst);
    kor::TRef<TRTFShapeReader> shape = ReadShape(c.inst);
    std::string handed;
    std::unique_ptr<TDrawingObject> object =
        shape->BuildDrawingObject([&](const std::string& rtf, TParagraphText&) { handed = rtf; });
    EXPECT_EQ(object->shapeKind, c.kind);
    EXPECT_EQ(object->zOrder, c.z);
    EXPECT_EQ(object->positioning.horzRef, c.horzRef);
    EXPECT_EQ(object->positioning.vertRef, c.vertRef);
    EXPECT_EQ(object->positioning.xKind, c.xKind);
    EXPECT_EQ(object->positioning.yKind, c.yKind);
    EXPECT_EQ(object->wrapMode, c.wrap);
    EXPECT_EQ(handed, c.text);
    EXPECT_EQ(object->text != nullptr, !std::string(c.text).empty());
  }
  kor::TRef<TRTFShapeReader> first = ReadShape(cases[0].inst + Sp("fillColor", "255"));
  std::unique_ptr<TDrawingObject> object = first->BuildDrawingObject(nullptr);
  EXPECT_EQ(object->positioning, (TPositioning{1, 2, 0, 0, 100, 200, 1000, 500}));
  // Line, fill and wrap distances are read from the properties when drawn.
  EXPECT_EQ(object->GetIntProperty("fillColor", 0), 255);
  EXPECT_EQ(ReadShape(cases[4].inst)->BuildDrawingObject(nullptr)->GetIntProperty("fLine", 1), 0);
}

// A property's value is kept as one line. A line end in it is nothing but
// where it ends a control word: LibreOffice writes one between \\pich and
// the picture's data.
TEST(ShapeReader, LineEndsInAValueEndOnlyControlWords) {
  const struct Case {
    const char* value;
    const char* kept;
  } cases[] = {
      {"{\\pict\\pngblip\\picw240\\pich80\n8950\r\n4e47}", "{\\pict\\pngblip\\picw240\\pich80 89504e47}"},
      {"{\\pict\\pngblip\r\n8950}", "{\\pict\\pngblip 8950}"},
      {"\\li-20\r\n5 \\b\n\n\n x", "\\li-20 5 \\b  x"},
      {"\\'e5\n6 a\\\\b\n1 \\{c\nd", "\\'e56 a\\\\b1 \\{cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    kor::TRef<TRTFShapeReader> shape = ReadShape(Sp("shapeType", "75") + Sp("pib", c.value));
    std::string handed;
    shape->BuildDrawingObject([&](const std::string& rtf, TParagraphText&) { handed = rtf; });
    EXPECT_EQ(handed, c.kept);
  }
}

TEST(ShapeReader, WholeNumberProperties) {
  kor::TRef<TRTFShapeReader> shape =
      ReadShape("\\shpgrp" + Sp("shapeType", "202") + Sp("Tom", "") + Sp("Tekst", "abc") + Sp("Pluss", "+7"),
                "{\\shprslt reserve}");
  EXPECT_EQ(shape->ShapeIntProperty("SHAPETYPE", 0), 202);
  EXPECT_EQ(shape->ShapeIntProperty("Tom", 5), 5);
  EXPECT_EQ(shape->ShapeIntProperty("Mangler", -1), -1);
  EXPECT_EQ(shape->ShapeIntProperty("Pluss", 0), 7);
  EXPECT_THROW(shape->ShapeIntProperty("Tekst", 0), kor::EKorError);
  EXPECT_EQ(shape->shprslt->Rtf(), "reserve");
  EXPECT_EQ(shape->Properties.size(), 4u);
  // A shape type that is no number makes no drawing object.
  EXPECT_THROW(ReadShape(Sp("shapeType", "boks"))->BuildDrawingObject(nullptr), kor::EKorError);
}

}  // namespace
