#pragma once
// The program's side of Ostrel32, which is bound at load time.
#include <cstdint>
#include <string>

#include "library/dates/KorDates.h"
#include "ostrel32.h"

namespace app {

// The oldest interest library the program works with.
constexpr std::int32_t kMinInterestLibraryVersion = 493;

// A library version number as users read it: 493 gives "4.93", 405 "4.05".
std::string VersionNumberText(std::int32_t version);
// The loaded interest library's version as "M.mm".
std::string InterestLibraryVersionText();

// Whether the interest library calculates with the date: it refuses one
// outside its range (1 March 1980 to October 2150) as a start date.
bool InterestLibraryTakesDate(kor::TDateInt date);

// Sends command text to a calculation; the engine's answer is not looked at.
void SendInputText(QIHandle handle, const std::string& text);

// The start-up check: a version below the oldest one accepted shows "For
// gammel versjon av Ostrel32.dll. Kontakt Korhaug" (no owner window, error
// icon) and answers false; the caller then stops before any window exists.
bool InterestLibraryVersionAccepted(std::int32_t version);
bool CheckInterestLibraryVersion();

}  // namespace app
