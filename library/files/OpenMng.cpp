/*
 * Finds and opens named files for the open managers. A search path separated by semicolons is
 * split into trimmed folders each time it is used. TFileOpenMng::FindFile adds default extensions,
 * then tries an alias and the base folder. After those it tries the plain name along the search
 * path, then the data folder, the program folder and the name as given. It raises EFileNotFound
 * when all of these miss. Open opens the found file for reading.
 */
#include "library/files/OpenMng.h"

#include "library/files/KorPaths.h"
#include "library/text/KorText.h"

namespace kor {

std::string TOpenMng::ReadText(const std::string& name) {
  std::unique_ptr<Stream> stream = Open(name);
  return LoadStreamText(*stream);
}

void TAbstractFileOpenMng::SetSearchPath(const std::string& path) {
  searchPath_ = path;
  PathChanged();
}

std::vector<std::string> TAbstractFileOpenMng::Folders() const {
  std::vector<std::string> folders;
  size_t start = 0;
  for (;;) {
    size_t semi = searchPath_.find(';', start);
    // With npos as the length, substr takes the rest, so "a; ;b" gives {"a", "b"}: blank entries
    // are dropped.
    std::string folder = TrimSpaces(searchPath_.substr(start, semi == std::string::npos ? semi : semi - start));
    if (!folder.empty()) folders.push_back(folder);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return folders;
}

std::string TAbstractFileOpenMng::LastPathEntry() const {
  auto folders = Folders();
  return folders.empty() ? std::string() : folders.back();
}

namespace {

// `found` is written only on a hit, so a miss leaves it as it was.
bool Exists(const std::string& name, std::string& found) {
  std::string resolved = ResolveFileName(name);
  if (!FileExists(resolved)) return false;
  found = resolved;
  return true;
}

}  // namespace

// The unchanged name first (relative to the current folder, or a full
// name), then each folder in order.
bool TFileOpenMng::AlongFolders(const std::string& name, const std::vector<std::string>& folders,
                                std::string& found) {
  if (Exists(name, found)) return true;
  for (const auto& folder : folders)
    if (Exists(JoinPath(ResolveFileName(folder), name), found)) return true;
  return false;
}

bool TFileOpenMng::Search(const std::string& name, std::string& found) const {
  auto folders = Folders();
  // The name under the base folder is tried first, directly and under each folder, before the
  // plain name.
  if (!baseFolder_.empty() && AlongFolders(JoinPath(ResolveFileName(baseFolder_), name), folders, found))
    return true;
  return AlongFolders(name, folders, found);
}

bool TFileOpenMng::LookUp(const std::string& name, std::string& found) const {
  // Only the first alias line whose name part matches (TextEquals) is used; if its file is not
  // found, later lines with the same name are not tried, and the plain name is searched.
  for (const auto& line : aliases_) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || !TextEquals(line.substr(0, eq), name)) continue;
    if (Search(line.substr(eq + 1), found)) return true;
    break;
  }
  return Search(name, found);
}

std::string TFileOpenMng::FindFile(const std::string& name) {
  std::string found;
  std::string native = ResolveFileName(name);
  // The extension is judged on the resolved name. "brev" with extensions {"rtf", "txt"} tries
  // "brev.rtf", then "brev.txt"; an empty list goes straight to the fallbacks, which use the name
  // without an added extension.
  if (!ExtractFileExt(native).empty()) {
    if (LookUp(name, found)) return found;
  } else {
    for (const auto& ext : extensions_)
      if (LookUp(name + "." + ext, found)) return found;
  }
  if (Exists(JoinPath(GetDataDir(), native), found) || Exists(JoinPath(GetExeDir(), native), found))
    return found;
  if (Exists(name, found)) return found;
  throw EFileNotFound("Finner ikke filen " + name);
}

std::unique_ptr<Stream> TFileOpenMng::Open(const std::string& name) {
  return OpenFileStreamRetry(FindFile(name), FileMode::Read);
}

}  // namespace kor
