// Includes into field results: INCLUDETEXT of RTF, text and script files,
// INCLUDEPICTURE of picture files.
#include "pdf/fields/IncludeFilter.h"

#include "pdf/fields/FieldCalc.h"
#include "library/core/KorError.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "pdf/source/RtfReaders.h"
#include "library/core/Stream.h"
#include "library/text/Win1252.h"

namespace pagrin {

kor::TFileOpenMng& PagrinFileOpenMng() {
  static kor::TFileOpenMng opener;
  return opener;
}

// ---------------------------------------------------------------------------
// TRTFIncludeFileFilter

TRTFIncludeFileFilter::TRTFIncludeFileFilter(TRTFFileDocHeader& mainHeader, IRTFSourcePtr source)
    : TRTFFileHeaderFilter(std::move(source)), MainHeader(mainHeader) {}

namespace {

const char* const kColorWords[] = {"cf", "brdrcf", "cfpat", "cbpat", "clcfpat", "clcbpat"};

// The slot in `table` for a font added to it: 0 in an empty table.
int32_t NextFontSlot(const TFontList& table) {
  return table.GetFont(0) || table.GetLastIndex() > 0 ? table.GetLastIndex() + 1 : 0;
}

// The header groups taken out leave their braces behind.
std::string WithoutEmptyGroups(std::string text) {
  for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at > 0 ? at - 1 : 0))
    text.erase(at, 2);
  return text;
}

}  // namespace

void TRTFIncludeFileFilter::BuildFontMap() {
  fontMapBuilt_ = true;
  if (!DocHeader().fonttbl || !MainHeader.fonttbl) return;
  const TFontList& own = DocHeader().fonttbl->Fonts();
  TFontList& main = MainHeader.fonttbl->Fonts();
  FontMap.assign(static_cast<size_t>(own.GetLastIndex()) + 1, -1);
  for (int32_t i = 0; i <= own.GetLastIndex(); ++i) {
    IRtfFontInfo font = own.GetFont(i);
    if (!font) continue;
    int32_t index = main.IndexOf(font);
    if (index < 0) {
      index = NextFontSlot(main);
      main.AddFontInfo(index, font->Name(), font->Panose(), font->Pitch(), font->Family(), font->Charset(),
                       font->AltName());
    }
    FontMap[static_cast<size_t>(i)] = index;
  }
}

void TRTFIncludeFileFilter::BuildColorMap() {
  colorMapBuilt_ = true;
  if (!DocHeader().colortbl || !MainHeader.colortbl) return;
  const TColorTableReader& own = *DocHeader().colortbl;
  TColorTableReader& main = *MainHeader.colortbl;
  for (int32_t i = 0; i < own.ColorCount(); ++i) {
    const uint32_t color = own.ColorOf(i);
    // An empty definition is the automatic colour.
    if (color == clNone) {
      ColorMap.push_back(0);
      continue;
    }
    int32_t index = main.IndexOfColor(color);
    if (index < 0) index = main.AddColor(color);
    ColorMap.push_back(index);
  }
}

void TRTFIncludeFileFilter::RemapColorWord(const TRTFSymbolDescriptor& token, const std::string& word) {
  if (!colorMapBuilt_) BuildColorMap();
  const int32_t n = token.HasParam ? token.Param : 1;
  // A number the included table has no entry for stays as written.
  if (n < 0 || static_cast<size_t>(n) >= ColorMap.size()) return;
  InsertText("\\" + word + std::to_string(ColorMap[static_cast<size_t>(n)]) + " ");
}

void TRTFIncludeFileFilter::FilterToken(IRTFSource& source) {
  const TRTFSymbolDescriptor& token = source.CurrentToken();
  if (token.Kind == rtWord) {
    const std::string word = token.ControlWordName();
    if (word == "f") {
      if (!fontMapBuilt_) BuildFontMap();
      const int32_t n = token.HasParam ? token.Param : 1;
      if (n >= 0 && static_cast<size_t>(n) < FontMap.size() && FontMap[static_cast<size_t>(n)] >= 0)
        InsertText("\\f" + std::to_string(FontMap[static_cast<size_t>(n)]) + " ");
      return;
    }
    for (const char* colorWord : kColorWords) {
      if (word == colorWord) {
        RemapColorWord(token, word);
        return;
      }
    }
  }
  TRTFFileHeaderFilter::FilterToken(source);
}

// ---------------------------------------------------------------------------
// Text and pictures

std::string PictureGroup(const std::string& fileName, const std::string& bytes) {
  const std::string kind = kor::UpperCase1252(kor::ExtractFileExt(fileName));
  std::string word;
  if (kind == ".DIB") {
    word = "\\dibitmap0";
  } else if (kind == ".BMP") {
    word = "\\wbitmap0";
  } else if (kind == ".WMF") {
    word = "\\wmetafile1";
  } else if (kind == ".EMF") {
    word = "\\emfblip";
  } else if (kind == ".PNG") {
    word = "\\pngblip";
  } else if (kind == ".JPG" || kind == ".JPEG") {
    word = "\\jpegblip";
  }
  return "{\\pict" + word + " " + kor::UpperHexDigits(bytes) + "}";
}

// ---------------------------------------------------------------------------
// The calculator's includes

namespace {

// The bytes of an included file, counted against the conversion's bound as
// they are read: a file's stated size says nothing of a device (0, read
// without end) and may change while it is read. Only a regular file is read,
// checked on the open descriptor, and a pipe is not waited for: a pipe
// without a writer held the conversion, and every conversion behind it, for
// good.
std::string ReadIncludedFile(const std::string& fileName, TFieldDepth& depth) {
  try {
    return kor::ReadRegularFile(fileName, [&](size_t n) { depth.CountIncludedBytes(static_cast<int64_t>(n)); });
  } catch (const kor::ENotRegularFile&) {
    throw EIncludeBound("Filen " + kor::Utf8ToWin1252(fileName) + " er ingen vanlig fil og settes ikke inn");
  } catch (const kor::EStreamError&) {
    throw kor::EKorError("Kan ikke lese filen " + kor::Utf8ToWin1252(fileName));
  }
}

}  // namespace

void TCompatibleFieldCalculator::IncludeText(const std::string& fileName, IFieldInstruction& instruction,
                                             std::string& text, bool first, TRTFFieldReader& fieldReader) {
  text.clear();
  Depth()->CountInclude();
  std::string name = fileName;
  std::string kind = kor::UpperCase1252(kor::ExtractFileExt(name));
  if (kind.empty()) {
    name += ".RTF";
    kind = ".RTF";
  }
  name = PagrinFileOpenMng().FindFile(name);
  if (kind == ".RTF") {
    IncludeRtfFile(name, first, fieldReader);
  } else if (kind == ".TXT") {
    IncludeTextFile(name, instruction, fieldReader);
  } else if (kind == ".JS") {
    IncludeScriptFile(name, instruction, fieldReader);
  } else {
    throw kor::EKorError("Ukjent filtype");
  }
}

void TCompatibleFieldCalculator::IncludeRtfFile(const std::string& fileName, bool first,
                                                TRTFFieldReader& fieldReader) {
  if (!DocHeader()) throw kor::EKorError("Dokumentet har ingen topptekst for fonter og farger");
  // Read before the result is emptied: a file that cannot be read leaves it.
  kor::MemoryStream bytes(ReadIncludedFile(fileName, *Depth()));
  TRTFIncludeFileFilter filter(*DocHeader(), OpenStringSource(bytes));
  filter.NextToken();
  kor::MemoryStream body;
  TRTFReader::CopySourceAsRtf(body, filter, true);
  if (!fieldReader.fldrslt) return;
  std::string result = first ? std::string() : fieldReader.fldrslt->Rtf();
  fieldReader.fldrslt->SetRtf(result + WithoutEmptyGroups(body.Data()));
}

void TCompatibleFieldCalculator::IncludeTextFile(const std::string& fileName, IFieldInstruction& instruction,
                                                 TRTFFieldReader& fieldReader) {
  const std::string text = kor::TextFileAsRtf(ReadIncludedFile(fileName, *Depth()));
  WriteResult(instruction, fieldReader, FormatFieldValue(instruction, kor::Variant(text)));
}

void TCompatibleFieldCalculator::IncludeScriptFile(const std::string& fileName, IFieldInstruction& instruction,
                                                   TRTFFieldReader& fieldReader) {
  if (!AllowScripts) throw kor::EKorError("Skript er ikke tillatt i denne konverteringen");
  kor::MemoryStream bytes(ReadIncludedFile(fileName, *Depth()));
  std::string result;
  RunScript("JSCRIPT", kor::LoadStreamText(bytes), result);
  WriteResult(instruction, fieldReader, result);
}

void TCompatibleFieldCalculator::IncludePicture(const std::string& fileName, TRTFFieldReader& fieldReader) {
  if (!InlinePictures) return;
  Depth()->CountInclude();
  const std::string bytes = ReadIncludedFile(PagrinFileOpenMng().FindFile(fileName), *Depth());
  if (fieldReader.fldrslt) fieldReader.fldrslt->SetRtf(PictureGroup(fileName, bytes));
}

}  // namespace pagrin
