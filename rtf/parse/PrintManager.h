#pragma once
// The print manager holds the file opener through which include files and
// pictures of a document are found. One instance serves the process; the PDF
// library makes its own when it starts.
#include <memory>

#include "library/files/OpenMng.h"

namespace rtf {

class TPrintManager {
 public:
  TPrintManager();

  std::shared_ptr<kor::IAbstractFileOpenMng> FileOpener;
};

// The process-wide print manager, made on first use.
TPrintManager& PrintManager();

}  // namespace rtf
