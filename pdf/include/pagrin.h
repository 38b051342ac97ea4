/* Pagrin: RTF documents to PDF files.
 *
 * Texts are zero-terminated Windows-1252 (code page 1252), file names too.
 * The options text is INI text, lines separated by CR LF, LF or CR alone:
 *   [EmbedFonts]   Fonts=<faces to embed, separated by commas or blanks>
 *   [FontStrategy] Options=<NoBuiltins ExtBuiltins BuiltinsByFamily NoTrueType TrueTypeSubst>
 *   [FontSubst]    <face>=<face used instead>
 * A null or empty options text converts with none of them.
 *
 * Both calls return PAGRIN_OK when the PDF was written. On any other result
 * no PDF is left under the name given, and an existing file of that name is
 * untouched. Nothing is thrown out of the library.
 *
 * A picture that cannot be decoded (damaged, cut, of a kind not known) is
 * left out and the rest of the document converted: the call returns
 * PAGRIN_OK, and the log says that a picture was left out, and why. A
 * document that ends before the brace that closes it is converted as far as
 * it goes, and returns PAGRIN_OK too; the log says it was not closed.
 *
 * A new PDF file gets the modes the caller's umask gives a new file; a file
 * that is replaced keeps its modes, and its owner and group where the caller
 * may give them. A symbolic link stays: the file it names is replaced. A hard
 * link is split (the other names keep the old contents). A PDF name that
 * names no regular file (a FIFO, a device) is written into as it stands; for
 * such a name a failed conversion may leave part of a PDF written. A pipe
 * whose reader has gone gives PAGRIN_ERR_PDF_NOT_WRITABLE: no SIGPIPE of the
 * library's writes reaches the caller.
 *
 * A document without \paperw and \paperh is laid out on RTF's default
 * paper, US Letter (12240 x 15840 twips, 612 x 792 points); write the paper
 * words for A4 (\paperw11906\paperh16838).
 *
 * The calls may be made from several threads at once: conversions run one
 * at a time, a call waiting while another thread's conversion runs. Reading
 * the RTF and writing the PDF into its place are no part of that turn: a
 * FIFO that waits for its reader holds up its own call alone.
 *
 * The library reads the host program's command line as the program's own
 * start does: "/path=<folder>" chooses its data folder, and "/LOGG" (or
 * "-LOGG", any case) makes it add the reasons of failed conversions to the
 * program's log there (the program's name and ".log"). Its lines carry the
 * time since the program's log was opened when the program exports
 * "int64_t KorProcessLogElapsed(void)" (that time in milliseconds, opening
 * the log when it is not yet open; -1 when there is none), else the time
 * since the library's own first line. */
#ifndef PAGRIN_H
#define PAGRIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PAGRIN_OK 0
#define PAGRIN_ERR_RTF_UNREADABLE 1   /* the RTF file cannot be opened or read, or is no regular file */
#define PAGRIN_ERR_PDF_NOT_WRITABLE 2 /* the PDF file cannot be created or written */
#define PAGRIN_ERR_NOT_CONVERTIBLE 3  /* the document cannot be converted (it is no RTF, or damaged past reading) */
#define PAGRIN_ERR_UNEXPECTED 4       /* any other failure */

/* An RTF byte stream given by its caller. read returns the bytes read (0 at
 * the end, negative on an error); seek takes an origin of 0 (start),
 * 1 (current) or 2 (end) and returns the new position or a negative value. */
typedef struct PagrinStream {
  void* context;
  int64_t (*read)(void* context, void* buffer, int64_t count);
  int64_t (*seek)(void* context, int64_t offset, int origin);
} PagrinStream;

int32_t RTFfileToPDFfile(const char* rtfFileName, const char* pdfFileName, const char* options);
/* The stream is read from its start whatever its position, up to the brace
 * that closes the document's outermost group (escaped braces and the bytes
 * of \bin data are no braces): what follows it is left unread, so a stream
 * may go on after the document. A document that has not closed within
 * 256 MB of the stream gives PAGRIN_ERR_RTF_UNREADABLE. */
int32_t RTFstreamToPDFfile(const PagrinStream* rtfStream, const char* pdfFileName, const char* options);

/* The two exports' types, for a caller that finds them with dlsym. */
typedef int32_t (*RTFfileToPDFfileFunc)(const char* rtfFileName, const char* pdfFileName, const char* options);
typedef int32_t (*RTFstreamToPDFfileFunc)(const PagrinStream* rtfStream, const char* pdfFileName,
                                          const char* options);

#ifdef __cplusplus
}
#endif

#endif
