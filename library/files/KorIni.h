#pragma once
// Penvik's own INI engine. Every settings, setup, case and standard-values
// file goes through it. A file is kept whole in memory as its raw lines,
// shared by every handle that opens it, and written back once, when the last
// handle closes and something changed. Key and section names match without
// regard to case, blanks and underscores ('Edit_1', 'edit 1', 'EDIT1').
//
// Files are Windows-1252 text with CR LF line ends; file names are native.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/core/KorError.h"

namespace kor {

// The failures of the engine, each with the errno of the step that failed
// (0 when there is none), so a caller can say why in its own words.
class EIniError : public EKorError {
 public:
  EIniError(const std::string& message, int code) : EKorError(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};
#define KOR_INI_ERROR_CLASS(Name)                                                           \
  class Name : public EIniError {                                                          \
   public:                                                                                 \
    explicit Name(const std::string& message, int code = 0) : EIniError(message, code) {} \
  }
KOR_INI_ERROR_CLASS(EIniOpenError);
KOR_INI_ERROR_CLASS(EIniCreateError);
KOR_INI_ERROR_CLASS(EIniSaveError);
#undef KOR_INI_ERROR_CLASS
// A save refused before anything is written: the file would be longer than
// it is read (EFBIG).
class EIniTooLongError : public EIniSaveError {
 public:
  using EIniSaveError::EIniSaveError;
};

// What every file the engine reads is bounded by, counted as it is read: far
// above any setup or settings file, so a file grown without end is refused
// in a moment rather than read until memory runs out.
constexpr int64_t kMaxIniBytes = 16 << 20;

// How a file that is not cached yet is read.
struct TIniReading {
  // Longer files fail as ones that cannot be read (EFBIG); at most
  // kMaxIniBytes. A save that would pass it raises EIniTooLongError.
  int64_t maxBytes = kMaxIniBytes;
  // A file that begins with the UTF-8 mark is read as the UTF-8 text the
  // mark says it is: the mark left out, the text brought into Windows-1252.
  bool readPastUtf8Mark = false;
  // Lines that hold a control character are kept aside for
  // TKorIni::TakeBrokenLines rather than read up to it.
  bool setAsideBrokenLines = false;
  // The file (imReplace) is saved as a new one: a file already there is
  // written only where the saver may write it as its owner or through its
  // group (ReplaceFileContents).
  bool asNewFile = false;
};

// A section as the file gave it: its header line as it stood ("" for the
// nameless head section), its name, whether it is the first section of that
// name (the one every other call finds; a later one is never read) and its
// lines, line breaks restored.
struct TIniSectionRead {
  std::string header;
  std::string name;
  bool first = true;
  std::vector<std::string> lines;
};

// imReplace: the file is to be written anew. What it holds is never read,
// whatever its size; an existing one must be a regular file the user may
// write, a missing one is created as with imOpenOrCreate.
enum IniOpenMode : int { imOpen = 0, imOpenOrCreate = 1, imReplace = 2 };

class TIniFile;
class TIniSection;

// A handle on a cached file with a current section (first the nameless head
// section, which holds the lines before the first section header).
class TKorIni {
 public:
  // Raises EIniOpenError "Cannot open file %s" (imOpen) or EIniCreateError
  // "Cannot create file %s" (imOpenOrCreate), with the errno (EFBIG for a
  // file past its bound). Only a regular file is read, and a FIFO is not
  // waited for. A file that is open already is shared as it is, however it
  // was read.
  TKorIni(const std::string& fileName, int mode, const TIniReading& reading = {});
  // Closes the handle when Close was not called; a failed save is lost here,
  // so code that writes should call Close.
  ~TKorIni();
  TKorIni(const TKorIni&) = delete;
  TKorIni& operator=(const TKorIni&) = delete;

  // Gives the handle back to the cache. The last handle on a changed file
  // saves it; a failed save raises EIniSaveError and leaves the old file whole.
  void Close();

  int OpenResult() const { return openResult_; }
  const std::string& FileName() const { return fileName_; }

  std::string GetSectionName() const;
  bool SelectSection(std::string_view name);
  void SelectOrAddSection(std::string_view name);
  bool FirstSection();
  bool NextSection();

  std::string ReadString(std::string_view key);
  bool TryReadString(std::string_view key, std::string& value);
  void WriteString(std::string_view key, std::string_view value);
  int ReadInteger(std::string_view key);
  bool TryReadInteger(std::string_view key, int& value);
  void WriteInteger(std::string_view key, int value);
  double ReadFloat(std::string_view key);
  bool TryReadFloat(std::string_view key, double& value);
  void WriteFloat(std::string_view key, double value);
  bool ReadBool(std::string_view key);
  bool TryReadBool(std::string_view key, bool& value);
  void WriteBool(std::string_view key, bool value);

  void ReadSectionLines(std::string_view section, std::vector<std::string>& lines);
  std::vector<std::string> GetSectionLines(std::string_view section);
  void WriteSectionLines(std::string_view section, const std::vector<std::string>& lines);
  void DeleteSection(std::string_view section);
  // Removes every section and empties the head section: the file as if new.
  void Clear();
  // Whether other handles are open on the same cached file.
  bool SharedWithOtherHandles() const;
  // The engine ends every line it writes, so a file whose last line has no
  // line end was cut short. Such a line (with the name of its section) is
  // taken out of the copy in memory and given here, once; the file itself
  // stays as it is. False when the file ends with a whole line.
  bool TakeUnendedLastLine(std::string& section, std::string& line);
  // The engine never writes a control character inside a line, so a line
  // that holds one (a NUL: "INNGSALD=12<NUL>45", which would read as
  // "INNGSALD=12") is broken. A file read with `setAsideBrokenLines` kept
  // them out of its sections; they are given here once, with the names of
  // their sections and their control characters as blanks. A broken section
  // header is given so, and every line under it, with no section name: its
  // section is no section of the file, and is not read.
  std::vector<std::pair<std::string, std::string>> TakeBrokenLines();
  // Every section in file order, the head section first.
  std::vector<TIniSectionRead> SectionsAsRead();

 private:
  friend class TIniFile;
  std::string fileName_;
  int openResult_ = 0;
  TIniFile* file_ = nullptr;
  TIniSection* section_ = nullptr;
};

bool OpenIniFile(std::unique_ptr<TKorIni>& ini, const std::string& fileName);
// The same for a file read as `reading` says, when it is not cached yet.
bool OpenIniFile(std::unique_ptr<TKorIni>& ini, const std::string& fileName, const TIniReading& reading);
bool OpenOrCreateIniFile(std::unique_ptr<TKorIni>& ini, const std::string& fileName);
// Opens a file to be written anew (imReplace): it starts empty unless it is
// open already, and its old content is replaced at the last close.
bool ReplaceIniFile(std::unique_ptr<TKorIni>& ini, const std::string& fileName);
bool ReadIniString(const std::string& fileName, std::string_view section, std::string_view key,
                   std::string_view defaultValue, std::string& value);
bool WriteIniString(const std::string& fileName, std::string_view section, std::string_view key,
                    std::string_view value);

// Whether two section or key names are one name to the engine (case,
// blanks and underscores aside).
bool SameIniName(std::string_view a, std::string_view b);

// The stored form of a value: line breaks (CR LF, CR or LF) become
// " \n ", other control characters a blank, so a value is always one line.
std::string EncodeIniLineBreaks(std::string_view text);
// The reverse; also a break at the very start or end of a trimmed value.
std::string DecodeIniLineBreaks(std::string_view text);
// "2,5", "100", "-1,25": six decimals with a decimal comma, trailing zeros dropped.
std::string IniFloatText(double value);

}  // namespace kor
