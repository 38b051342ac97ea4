/*
 * Checks FindPrinterEntry against one printer profile. A comma-separated search picks the first
 * device whose name, driver or port holds one of its parts, and returns those parts in capitals.
 * An empty, blank or unmatched search falls back to the default device as stored. A profile with
 * no printers fails.
 */
#include "platform/sys/Printers.h"

#include <gtest/gtest.h>

using namespace platform::sys;

namespace {

PrinterProfile Office() {
  PrinterProfile p;
  p.devices = {{"Kyocera FS", "kx,USB001"}, {"HP LaserJet", "winspool,Ne00:"}, {"PDF", "cups-pdf,cups"}};
  // Name, driver and port of the default are joined by commas; the fallback cases expect them
  // split apart and unchanged in case.
  p.defaultDevice = "PDF,cups-pdf,cups";
  return p;
}

TEST(FindPrinterEntry, FirstEntryHoldingAnyPartIsReturnedInCapitals) {
  struct Case {
    const char* search;
    bool found;
    const char* device;
    const char* driver;
    const char* port;
  } cases[] = {
      {"laser", true, "HP LASERJET", "WINSPOOL", "NE00:"},
      {"  nothing, ,usb001 ", true, "KYOCERA FS", "KX", "USB001"},
      {"", true, "PDF", "cups-pdf", "cups"},           // the default printer, as it stands
      {"unknown", true, "PDF", "cups-pdf", "cups"},
      {" ,, ", true, "PDF", "cups-pdf", "cups"},
  };
  for (const auto& c : cases) {
    // Each output starts as "x", so any other expected value proves that the call wrote it.
    std::string device = "x", driver = "x", port = "x";
    EXPECT_EQ(FindPrinterEntry(Office(), c.search, device, driver, port), c.found) << c.search;
    EXPECT_EQ(device, c.device) << c.search;
    EXPECT_EQ(driver, c.driver) << c.search;
    EXPECT_EQ(port, c.port) << c.search;
  }
}

TEST(FindPrinterEntry, NoPrinterAtAllIsAFailureWithEmptyParts) {
  PrinterProfile none;
  std::string device = "x", driver = "x", port = "x";
  EXPECT_FALSE(FindPrinterEntry(none, "laser", device, driver, port));
  // Every part is overwritten with empty text even when the call fails.
  EXPECT_EQ(device + driver + port, "");
}

}  // namespace
