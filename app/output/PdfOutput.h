#pragma once
// The file side of the print list: names of PDF files, the save dialog,
// writing a document as RTF or, through the Pagrin library loaded from the
// program's own folder, as PDF; and the preview.
#include <string>

#include "app/output/OutputServices.h"
#include "library/core/Stream.h"
#include "pagrin.h"

namespace penvik {

// The options the print list hands to the conversion: embed the face the
// documents use.
inline constexpr const char* kPdfOptions = "[EmbedFonts]\rFonts=Interleaved";

// "Forhåndsvisning / " and the caption in the preview.
void ShowPreview(const std::string& caption, kor::Stream& stream, int jobKind);

// The entry's text with " :" as " -", ".pdf" added and runs of blanks as one
// (Windows-1252).
std::string PdfFileName(const std::string& entryText);
// A new folder of its own in the private temporary folder for the PDFs of
// one mail (a native name ending in "/"); raises EOutputError when none can
// be made.
std::string NewMailFolder();
// The entry's PDF name in a mail's folder (a native name).
std::string MailPdfName(const std::string& folder, const std::string& entryText);
// Notes whether the mail of `folder` was handed over to the mail client. A
// folder whose mail was handed over is removed by a later start of the
// program once the program that made it has ended; any other stays where
// the user was told it lies, until the private temporary folder is emptied
// at logout.
void MailFolderHandedOver(const std::string& folder, bool handedOver);
// Removes the mail folders of programs that have ended whose mails were
// handed over.
void RemoveOldMailFolders();
// Asks for the PDF file of an entry; cancelling raises "Lagring til fil avbrudt".
std::string AskPdfTarget(const std::string& entryText);

// A target whose name holds ".pdf" (any case) becomes a PDF file, any other
// the RTF document itself. A failed conversion raises and leaves no PDF
// under the target; the temporary RTF file goes in every case.
void SaveRtfOrPdf(kor::Stream& stream, const std::string& target);

using TRtfFileToPdfFile = RTFfileToPDFfileFunc;
// Loads the Pagrin library from the program's folder once and finds its
// export. A library that is missing or lacks the export is shown as
// "Kritisk feil" and raises kor::EAbort: the run ends, the program goes on.
TRtfFileToPdfFile LoadPdfLibrary();
// The library's file name in the program's folder.
std::string PdfLibraryFileName();

}  // namespace penvik
