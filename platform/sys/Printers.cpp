/*
 * Builds printer entries of the form "name,driver,port" from the print system's queues, then picks
 * one by matching search parts against them, falling back to the default queue.
 */
#include "platform/sys/Printers.h"

#include "library/text/KorText.h"
#include "library/text/Win1252.h"
#include "platform/sys/PrintQueues.h"

namespace platform::sys {
namespace {

// The n-th (from 0) ","-separated part; "" when there are fewer parts.
std::string Part(const std::string& s, int n) {
  // Skips n commas: Part("a,b,c", 1) passes the first comma, starts at "b" and stops at the next
  // comma, giving "b".
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = s.find(',', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  size_t end = s.find(',', start);
  return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

PrinterProfile ReadPrinterProfile() {
  PrinterProfile profile;
  for (const QueueEntry& q : GetPrintSystem().Queues()) {
    std::string value = (q.MakeAndModel.empty() ? std::string("CUPS") : q.MakeAndModel) + ",cups";
    profile.devices.emplace_back(q.Name, value);
    if (q.IsDefault) profile.defaultDevice = q.Name + "," + value;
  }
  return profile;
}

bool FindPrinterEntry(const PrinterProfile& profile, const std::string& search, std::string& device,
                      std::string& driver, std::string& port) {
  std::string text = kor::TrimSpaces(search);
  std::string parts[3];
  for (int i = 0; i < 3; ++i) parts[i] = kor::UpperCase1252(Part(text, i));
  std::string result;
  // A search made only of commas or spaces has no non-empty part, so it goes straight to the
  // default.
  if (!text.empty() && (!parts[0].empty() || !parts[1].empty() || !parts[2].empty())) {
    for (const auto& [name, value] : profile.devices) {
      // Example: queue "Office" with "HP LaserJet,cups" and search "laser" give parts LASER, "",
      // ""; the entry "OFFICE,HP LASERJET,CUPS" holds LASER, so device OFFICE, driver HP LASERJET
      // and port CUPS come out.
      std::string entry = kor::UpperCase1252(name + "," + value.substr(0, 254));
      bool hit = false;
      for (const auto& part : parts)
        if (!part.empty() && entry.find(part) != std::string::npos) hit = true;
      if (hit) {
        result = entry;
        break;
      }
    }
  }
  // The default keeps its own case; with no default queue it is ",,,", so all three parts come out
  // empty and the result is false.
  if (result.empty()) result = profile.defaultDevice.substr(0, 80);
  device = Part(result, 0);
  driver = Part(result, 1);
  port = Part(result, 2);
  // No match and no default printer is a failure, not an empty success.
  return !device.empty() || !driver.empty() || !port.empty();
}

bool FindPrinterEntry(const std::string& search, std::string& device, std::string& driver,
                      std::string& port) {
  return FindPrinterEntry(ReadPrinterProfile(), search, device, driver, port);
}

}  // namespace platform::sys
