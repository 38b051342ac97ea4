/*
 * Reads separated records line by line, either from a file loaded whole on the first NextLine or
 * from the text in text_. NextLine clears fields_ and fills it with the trimmed fields that Split
 * finds at separator_, and GetField and FieldAsFloat then read them by index. cursor_ is the one
 * position into fileBytes_ or text_. Rewind sets it back to 0, so the records can be read again
 * without reloading.
 */
#include "library/files/Import.h"

#include "library/objects/KorClass.h"
#include "library/files/KorPaths.h"
#include "library/dates/KorDates.h"
#include "library/text/KorText.h"
#include "library/core/Stream.h"

namespace kor {

namespace {
inline bool IsBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

bool TImport::Split(const std::string& text, size_t& cursor, char separator, std::vector<std::string>& fields) {
  // Fields are appended, never replaced. A trailing separator adds an empty field, so "a;b;" gives
  // "a", "b" and "". The result says whether any text was left. Consecutive breaks are skipped
  // together, and an empty file line returns false, which NextLine passes on like the end.
  bool any = cursor < text.size();
  while (cursor < text.size() && !IsBreak(text[cursor])) {
    size_t end = cursor;
    while (end < text.size() && text[end] != separator && !IsBreak(text[end])) ++end;
    fields.push_back(TrimSpaces(std::string_view(text).substr(cursor, end - cursor)));
    cursor = end;
    if (cursor < text.size() && text[cursor] == separator) {
      ++cursor;
      if (cursor >= text.size() || IsBreak(text[cursor])) fields.emplace_back();
    }
  }
  while (cursor < text.size() && IsBreak(text[cursor])) ++cursor;
  return any;
}

// A line of the file ends at CR, LF, byte 26 or byte 27; a LF after a CR
// belongs to the line end. A first byte 26 is the end of the file.
bool TImport::ReadFileLine(std::string& line) {
  // A 26 or 27 in mid-line ends the line and is consumed like a break, so reading continues after
  // it.
  if (cursor_ >= fileBytes_.size() || fileBytes_[cursor_] == '\x1A') return false;
  size_t end = cursor_;
  while (end < fileBytes_.size() && !IsBreak(fileBytes_[end]) && fileBytes_[end] != '\x1A' &&
         fileBytes_[end] != '\x1B')
    ++end;
  line.assign(fileBytes_, cursor_, end - cursor_);
  cursor_ = end;
  if (cursor_ < fileBytes_.size()) {
    bool cr = fileBytes_[cursor_] == '\r';
    ++cursor_;
    if (cr && cursor_ < fileBytes_.size() && fileBytes_[cursor_] == '\n') ++cursor_;
  }
  return true;
}

bool TImport::NextLine() {
  fields_.clear();
  if (!started_) {
    // The source is fixed on the first call. If the file cannot be opened or read, started_ stays
    // true with no bytes, so every later call also returns false.
    fromFile_ = !fileName_.empty();
    started_ = true;
    cursor_ = 0;
    if (fromFile_) {
      try {
        auto stream = OpenFileStreamRetry(fileName_, FileMode::Read);
        fileBytes_ = stream->ReadRest();
      } catch (const std::exception&) {
        fileBytes_.clear();
        return false;
      }
    }
  }
  if (fromFile_) {
    std::string line;
    if (!ReadFileLine(line)) return false;
    size_t at = 0;
    return Split(line, at, separator_, fields_);
  }
  return Split(text_, cursor_, separator_, fields_);
}

bool TImport::Rewind() {
  // Before the first NextLine there is no source to rewind.
  if (!started_) return false;
  cursor_ = 0;
  fields_.clear();
  return true;
}

const std::string& TImport::GetField(int index) const {
  if (index < 0 || index >= FieldCount()) RaiseListIndexError(index);
  return fields_[index];
}

double TImport::FieldAsFloat(int index) const { return TextToFloatKeep(GetField(index), decimal_); }

}  // namespace kor
