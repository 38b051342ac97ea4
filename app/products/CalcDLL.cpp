/*
 * Thin helpers around the Ostrel32 library: formatting its version number, the start-up version
 * gate, and a throwaway calculation that tests whether the engine takes a start date.
 */
#include "app/products/CalcDLL.h"

#include <cstdio>

#include "platform/ui/DialogService.h"

namespace app {

std::string VersionNumberText(std::int32_t version) {
  char text[24];
  // The remainder is zero-padded to two digits: 405 gives 4 and 5, so "4.05", not "4.5".
  std::snprintf(text, sizeof text, "%d.%02d", static_cast<int>(version / 100), static_cast<int>(version % 100));
  return text;
}

std::string InterestLibraryVersionText() { return VersionNumberText(QIgetversion()); }

bool InterestLibraryTakesDate(kor::TDateInt date) {
  const QIHandle handle = QIinitialize();
  // With no calculation to ask, the date is not refused on a guess.
  if (!handle) return true;
  const std::string item = "STARTDTO=" + kor::FormatDateInt(date, "DD.MM.YYYY");
  // The engine answers 0 when it takes the item; the handle is released either way.
  const bool taken = QIinput(handle, item.c_str()) == 0;
  QIterminate(handle);
  return taken;
}

void SendInputText(QIHandle handle, const std::string& text) { QIinput(handle, text.c_str()); }

bool InterestLibraryVersionAccepted(std::int32_t version) {
  if (version >= kMinInterestLibraryVersion) return true;
  platform::ui::Dialogs().MessageBox(nullptr, "Penvik", "For gammel versjon av Ostrel32.dll. Kontakt Korhaug",
                                     platform::ui::btOk, platform::ui::biError);
  return false;
}

bool CheckInterestLibraryVersion() { return InterestLibraryVersionAccepted(QIgetversion()); }

}  // namespace app
