#include "CalcDLL.h"

#include <cstdio>

#include "ostrel32.h"

namespace app {

std::string VersionNumberText(std::int32_t version) {
  char text[24];
  std::snprintf(text, sizeof text, "%d.%02d", static_cast<int>(version / 100), static_cast<int>(version % 100));
  return text;
}

std::string InterestLibraryVersionText() { return VersionNumberText(QIgetversion()); }

}  // namespace app
