#pragma once
// Saving a file in place of another so that a failure leaves the old one whole.
#include <string>

namespace kor {

class Stream;

// A file written under a new name beside the file `fileName` names and
// renamed over it by Commit. A symbolic link is followed as SaveTargetOf
// tells: the file it names is replaced and the link stays, but in a folder
// others may write the link itself is replaced, and a link to a folder
// there is not followed: the constructor raises EStreamError. The replaced file keeps its
// modes, and its owner and group where the caller may give them; a new file
// gets the modes the caller's umask gives. A hard link is split, as every rename splits one.
// A target that is no regular file (a FIFO, a device) cannot be renamed over:
// with TOtherFile::WriteInto the bytes are written into a file of the
// temporary folder and Commit copies them into the target, which a failure of
// that copy leaves part written; with TOtherFile::Refuse the constructor
// raises ENotRegularFile, as a pipe nobody reads would hold the writer for
// good. Every failure raises EStreamError with a Windows-1252 message.
enum class TOtherFile { WriteInto, Refuse };

class TReplacingFile {
 public:
  explicit TReplacingFile(const std::string& fileName, TOtherFile other = TOtherFile::WriteInto);
  // Removes the file written unless it was committed.
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // The file to write, already created and empty.
  const std::string& WriteName() const { return writeName_; }
  // The file that Commit replaces: the name given with its links followed
  // as SaveTargetOf tells.
  const std::string& Target() const { return target_; }
  // Syncs the written file and puts it in the target's place.
  void Commit();

 private:
  std::string fileName_;
  std::string target_;
  std::string writeName_;
  bool throughTarget_ = false;
  bool committed_ = false;
};

// `content`, from its start, in the place of `fileName` through a
// TReplacingFile: whole or not at all. A failure names `fileName`.
void ReplaceFileWith(const std::string& fileName, Stream& content, TOtherFile other = TOtherFile::WriteInto);

}  // namespace kor
