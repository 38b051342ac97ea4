#pragma once
// The printers the system knows, as entries "name,driver,port", and the
// search that picks one by parts of its name.
#include <string>
#include <utility>
#include <vector>

namespace platform::sys {

struct PrinterProfile {
  // name and "driver,port" of each printer, in the order CUPS lists them
  std::vector<std::pair<std::string, std::string>> devices;
  // "name,driver,port" of the default printer, ",,," when there is none
  std::string defaultDevice = ",,,";
};

// The print system's queues: the driver is the printer's make and model (else
// "CUPS"), the port "cups".
PrinterProfile ReadPrinterProfile();

// Up to three ","-separated parts of `search` are looked for in each entry;
// the first entry holding any of them is returned in capitals. With an empty
// search or no match the default printer is taken. True when an entry was found.
bool FindPrinterEntry(const PrinterProfile& profile, const std::string& search, std::string& device,
                      std::string& driver, std::string& port);
bool FindPrinterEntry(const std::string& search, std::string& device, std::string& driver,
                      std::string& port);

}  // namespace platform::sys
