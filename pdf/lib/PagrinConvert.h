#pragma once
// One conversion of an RTF stream into a PDF file: the options text, the
// chain of token sources, the printer, and reading, paginating and drawing
// the document.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/core/KorError.h"
#include "pdf/objects/PDFLibrary.h"
#include "pdf/source/RtfSources.h"
#include "library/core/Stream.h"

namespace pagrin {

class TPDFPrinter;

// The options text as INI lines: (section, line) in file order; section
// names as written, without brackets.
struct TConversionOptions {
  std::vector<std::pair<std::string, std::string>> lines;
  // The value of the first `key` in `section`, both without regard to case.
  std::string Value(const std::string& section, const std::string& key) const;
  std::vector<std::string> SectionLines(const std::string& section) const;
};

TConversionOptions LoadConversionOptions(const char* text);
std::string ReadEmbedFonts(const TConversionOptions& options);
uint8_t ReadFontStrategy(const TConversionOptions& options);
std::vector<std::string> ReadFontSubst(const TConversionOptions& options);
// Items separated by commas and blanks; an item with blanks in double quotes.
std::vector<std::string> SplitCommaText(const std::string& text);

// What the fields of a converted document may do besides computing text.
struct TFieldPermissions {
  bool scripts = false;   // [Fields] Scripts=1: script fields and .JS includes run
  bool database = false;  // [Fields] Database=1: DATABASE fields open their connection
};
TFieldPermissions ReadFieldPermissions(const TConversionOptions& options);

IRTFSourcePtr BuildRtfChain(kor::Stream& rtf, const TFieldPermissions& permissions = {});
// Reads the document from the chain, paginates it and draws every page.
void RenderDocument(IRTFSource& chain, TPDFPrinter& printer);
// Writes the PDF for `pdfFileName` (a UTF-8 path) into a file of its own,
// which the caller's Commit puts in place. Nothing is left when it fails.
std::unique_ptr<TReplacingFileStream> ConvertToPdf(IRTFSource& chain, const std::string& pdfFileName,
                                                   const std::string& embedFonts,
                                                   const std::vector<std::string>& substitutions, uint8_t strategy);
// The whole conversion up to the PDF's Commit; raises on failure.
std::unique_ptr<TReplacingFileStream> WritePdf(kor::Stream& rtf, const std::string& pdfFileName, const char* options);
// The whole conversion, the PDF put in place; raises on failure.
void ConvertStreamToPdf(kor::Stream& rtf, const std::string& pdfFileName, const char* options);

// A document that has not closed after this many bytes of a caller's
// stream is refused: a stream without end would fill the memory.
constexpr size_t kMaxRtfStreamBytes = size_t{256} << 20;
KOR_ERROR_CLASS(ERtfStreamTooLong, kor::EStreamError);
// The RTF document at the start of `stream`: its bytes up to the brace that
// closes its outermost group, braces counted as the tokenizer counts them
// (an escaped brace, the two digits of a \'hh symbol and the bytes of a
// \binN word are no braces). Little is read past that brace, so a stream
// that goes on after the document still ends the reading; a stream that
// ends first gives what it held. Raises ERtfStreamTooLong when the document
// has not closed within `limit` bytes.
std::string ReadRtfDocument(kor::Stream& stream, size_t limit = kMaxRtfStreamBytes);
// Whether the brace that closes the document's outermost group is among its bytes.
bool RtfDocumentCloses(std::string_view rtf);

// The arguments of the program that loaded the library, without the
// program's name: on Linux the process's own command line (/proc/self/cmdline).
std::vector<std::string> HostCommandLine();
// The folder above `path`, with a trailing separator; empty for a path of one component.
std::string ParentFolder(const std::string& path);
// The library's choice of its data folder, made once per process.
void InitLibraryDataDir();

}  // namespace pagrin
