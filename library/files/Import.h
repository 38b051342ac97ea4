#pragma once
// Splits a text, in memory or in a file, into lines and the lines into
// fields at a separator; the engines' course text is read with it.
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

class TImport {
 public:
  TImport() = default;

  // An empty file name reads the text in memory.
  void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
  const std::string& FileName() const { return fileName_; }
  void SetText(std::string text) { text_ = std::move(text); }
  void SetSeparator(char separator) { separator_ = separator; }
  char Separator() const { return separator_; }
  void SetDecimalSeparator(char decimal) { decimal_ = decimal; }
  char DecimalSeparator() const { return decimal_; }

  // The next line's fields; false at the end. In memory empty lines are
  // skipped; in a file an empty line ends the reading, as does a file that
  // cannot be opened. Lines are read whole, however long.
  bool NextLine();
  // Back to the first line; false before the first NextLine.
  bool Rewind();

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // Index from 0; EListError outside the fields.
  const std::string& GetField(int index) const;
  double FieldAsFloat(int index) const;

 private:
  bool ReadFileLine(std::string& line);
  static bool Split(const std::string& text, size_t& cursor, char separator, std::vector<std::string>& fields);

  std::string fileName_;
  std::string text_;
  char separator_ = '\t';
  char decimal_ = ',';
  std::vector<std::string> fields_;
  bool started_ = false;
  bool fromFile_ = false;
  std::string fileBytes_;  // the whole file, read at the first line
  size_t cursor_ = 0;      // in text_ or in fileBytes_
};

}  // namespace kor
