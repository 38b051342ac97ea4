#pragma once
// Files brought into a field result: an RTF document fitted into the main
// document (its header dropped, its font and colour numbers renumbered into
// the main document's tables), a text file turned into RTF, and a picture
// file turned into an RTF picture group.
#include <cstdint>
#include <string>
#include <vector>

#include "library/files/OpenMng.h"
#include "pdf/source/RTFFileStruct.h"

namespace pagrin {

// Pagrin's own file finder: no search path, alias or default extension, so
// a name is found as written (another case than on disk included).
kor::TFileOpenMng& PagrinFileOpenMng();

// The tokens of an included RTF file without its header groups; font and
// colour words renumbered into `mainHeader`'s tables, which take over the
// entries they lack.
class TRTFIncludeFileFilter : public TRTFFileHeaderFilter {
 public:
  TRTFIncludeFileFilter(TRTFFileDocHeader& mainHeader, IRTFSourcePtr source);

  std::vector<int32_t> FontMap;
  std::vector<int32_t> ColorMap;
  TRTFFileDocHeader& MainHeader;

 protected:
  void FilterToken(IRTFSource& source) override;

 private:
  void BuildFontMap();
  void BuildColorMap();
  void RemapColorWord(const TRTFSymbolDescriptor& token, const std::string& word);
  bool fontMapBuilt_ = false;
  bool colorMapBuilt_ = false;
};

// "{\pict<word> <hex>}" for a picture file's bytes; the picture word by the
// file's extension (none for a kind the reader takes as a metafile).
std::string PictureGroup(const std::string& fileName, const std::string& bytes);

}  // namespace pagrin
