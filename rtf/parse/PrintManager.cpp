/*
 * Builds the print manager with its own file opener, made once on first use.
 */
#include "rtf/parse/PrintManager.h"

namespace rtf {

TPrintManager::TPrintManager() : FileOpener(std::make_shared<kor::TFileOpenMng>()) {}

TPrintManager& PrintManager() {
  static TPrintManager manager;
  return manager;
}

}  // namespace rtf
