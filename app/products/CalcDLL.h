#pragma once
// The program's side of Ostrel32, which is bound at load time.
#include <cstdint>
#include <string>

namespace app {

// A library version number as users read it: 493 gives "4.93", 405 "4.05".
std::string VersionNumberText(std::int32_t version);
// The loaded interest library's version as "M.mm".
std::string InterestLibraryVersionText();

}  // namespace app
