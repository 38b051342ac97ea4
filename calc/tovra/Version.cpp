/*
 * Returns an empty text for a version at or above the minimum, otherwise a Norwegian message
 * naming both numbers.
 */
#include "calc/tovra/Version.h"

namespace tovra {

std::string Ostrel32VersionProblem(int version) {
  if (version >= kMinOstrel32Version) return {};
  return "For gammel versjon av Ostrel32 (versjon " + std::to_string(version) + ", Tovra krever minst " +
         std::to_string(kMinOstrel32Version) + "). Kontakt Korhaug";
}

}  // namespace tovra
