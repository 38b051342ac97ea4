#pragma once
// Open managers: open a named resource as a stream, and find a file by name
// along a search path with aliases, default extensions and fallbacks. The
// RTF document engine finds its templates and include files through one.
#include <memory>
#include <string>
#include <vector>

#include "library/core/KorError.h"
#include "library/core/Stream.h"

namespace kor {

KOR_ERROR_CLASS(EFileNotFound, EKorError);

class TOpenMng {
 public:
  virtual ~TOpenMng() = default;
  virtual std::unique_ptr<Stream> Open(const std::string& name) = 0;
  // The whole resource as text; a UTF-8 or UTF-16 byte-order mark is converted.
  std::string ReadText(const std::string& name);
};
using IOpenMng = TOpenMng;

class TAbstractFileOpenMng : public TOpenMng {
 public:
  // Folders separated by ";".
  std::string SearchPath() const { return searchPath_; }
  void SetSearchPath(const std::string& path);
  // The last non-empty folder of the search path, trimmed.
  std::string LastPathEntry() const;
  virtual std::string FindFile(const std::string& name) = 0;

 protected:
  virtual void PathChanged() {}
  std::vector<std::string> Folders() const;

 private:
  std::string searchPath_;
};
using IAbstractFileOpenMng = TAbstractFileOpenMng;

// Looks a name up: through its alias, in the base folder and along the
// search path, then in the data folder and the program folder. A name
// without extension is tried with each default extension in turn. Names may
// use "\" and another case than the file on disk.
class TFileOpenMng : public TAbstractFileOpenMng {
 public:
  // Raises EFileNotFound "Finner ikke filen " + name.
  std::string FindFile(const std::string& name) override;
  std::unique_ptr<Stream> Open(const std::string& name) override;

  const std::string& BaseFolder() const { return baseFolder_; }
  void SetBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }
  const std::vector<std::string>& DefaultExtensions() const { return extensions_; }
  void SetDefaultExtensions(const std::vector<std::string>& extensions) { extensions_ = extensions; }
  // Lines "name=file".
  void SetAliases(const std::vector<std::string>& lines) { aliases_ = lines; }
  const std::vector<std::string>& Aliases() const { return aliases_; }

 private:
  bool LookUp(const std::string& name, std::string& found) const;
  bool Search(const std::string& name, std::string& found) const;
  static bool AlongFolders(const std::string& name, const std::vector<std::string>& folders, std::string& found);

  std::string baseFolder_;
  std::vector<std::string> extensions_;
  std::vector<std::string> aliases_;
};

}  // namespace kor
