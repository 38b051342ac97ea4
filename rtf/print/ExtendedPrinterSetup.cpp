/*
 * Keeps the printer choice and print settings for each kind of print job, backed by INI files.
 * TInstalledPrinters lists the queues from one reading of the printer profile and matches names
 * without case and without any " ON " suffix. TPrintOptions holds a printer name and a list of
 * per-page device records: entry 0 is the default, and any other page uses the nearest entry at or
 * below it. TPrintJobOptions loads and saves these options in two sections per job type,
 * "PrinterSetup <type>" for the printer name and "PrinterSetup <type> <printer>" for that
 * printer's settings. TPrinterSetup owns the job options, picks the user or data-folder INI file
 * from the sharing flags, and writes every job on Save. Throughout, platform::sys::EPrintWait is
 * always rethrown unchanged, while other failures are swallowed or turned into this module's own
 * errors.
 */
#include "rtf/print/ExtendedPrinterSetup.h"

#include <algorithm>
#include <limits>

#include "library/dates/Clock.h"
#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"
#include "platform/sys/PrintQueues.h"
#include "platform/sys/Printers.h"

namespace rtf {
namespace {

// A capabilities query that returns after more than this many ticks marks the printer Unreachable,
// even if it succeeded.
constexpr uint64_t kContactTimeoutMs = 3000;

// Guards INI values bound for 16-bit device fields: 40000 fails, so for example a stored Duplex of
// 40000 is read as 0.
bool FitsInt16(int64_t value) {
  return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
}

// Clamps instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
int16_t ToInt16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// "ChrMaps" on one line: line breaks become ";", "=" becomes ":".
std::string EncodeChrMaps(const std::vector<std::string>& lines) {
  // The lines are joined with ';' first, and the joined text is then scanned so that line breaks
  // inside a line also become ';'. For example {"a=b", "c\r\nd"} encodes to "a:b;c;d".
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += ';';
    text += lines[i];
  }
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += ';';
      // "\r\n" counts as one break, not two, so it yields a single ';'.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += ';';
    } else {
      out += c == '=' ? ':' : c;
    }
  }
  return out;
}

std::vector<std::string> DecodeChrMaps(const std::string& text) {
  std::vector<std::string> lines;
  // Empty text gives no lines at all, not one empty line; otherwise the count is the number of ';'
  // plus one, so "a:b;;c" gives {"a=b", "", "c"}.
  if (text.empty()) return lines;
  std::string line;
  for (char c : text) {
    if (c == ';') {
      lines.push_back(line);
      line.clear();
    } else {
      // Every ':' comes back as '=', including one that was a ':' before encoding.
      line += c == ':' ? '=' : c;
    }
  }
  lines.push_back(line);
  return lines;
}

std::string NamePart(const std::string& entry) {
  // Upper-casing in Windows-1252 keeps each byte in place, so the position found in upper is valid
  // in entry. For example "Laser ON host" becomes "Laser".
  std::string upper = kor::UpperCase1252(entry);
  size_t on = upper.find(" ON ");
  return kor::TrimSpaces(on == std::string::npos ? entry : entry.substr(0, on));
}

// A function-local static is built on first use, so a hook registered during another file's static
// initialisation does not depend on initialisation order.
TPrinterSetup::DialogHook& DialogHookSlot() {
  static TPrinterSetup::DialogHook hook;
  return hook;
}

}  // namespace

// ------------------------------------------------------------------ installed printers

TInstalledPrinter::TInstalledPrinter(const std::string& name)
    : TInstalledPrinter(name, platform::sys::ReadPrinterProfile()) {}

TInstalledPrinter::TInstalledPrinter(const std::string& name, const platform::sys::PrinterProfile& profile) {
  // Takes the text after the last comma. With no comma, rfind gives npos and npos + 1 wraps to 0,
  // so the whole entry is the port.
  auto portOf = [](const std::string& entry) { return entry.substr(entry.rfind(',') + 1); };
  // The first queue that matches without regard to case wins.
  for (const auto& [queue, value] : profile.devices) {
    if (kor::CompareText1252(queue, name) == 0) {
      Name = NamePart(queue);
      Device = queue;
      Port = portOf(value);
      return;
    }
  }
  // With no match Name stays empty. For a default of "Laser,winspool,LPT1:", Device is "Laser" and
  // Port is "LPT1:".
  const std::string& def = profile.defaultDevice;
  Device = def.substr(0, def.find(','));
  Port = portOf(def);
}

TCurrentPrinter& CurrentPrinter() {
  // Built on first call and shared by every caller.
  static TCurrentPrinter printer;
  return printer;
}

std::string CurrentPrinterName() {
  // An explicit choice comes first, then the first queue flagged as default.
  if (!CurrentPrinter().Name.empty()) return CurrentPrinter().Name;
  for (const platform::sys::QueueEntry& q : platform::sys::GetPrintSystem().Queues())
    if (q.IsDefault) return q.Name;
  return "";
}

void TInstalledPrinters::Refresh() {
  items_.clear();
  // One listing for all of them: each request may wait on the print system.
  const platform::sys::PrinterProfile profile = platform::sys::ReadPrinterProfile();
  for (const auto& [queue, value] : profile.devices) {
    auto printer = std::make_unique<TInstalledPrinter>(queue, profile);
    printer->Name = NamePart(queue);
    items_.push_back(std::move(printer));
  }
  // From now on IndexOf works on this listing without asking again, until Refresh is called.
  listed_ = true;
}

int TInstalledPrinters::IndexOf(const std::string& name) {
  if (!listed_) Refresh();
  // Both sides are reduced by NamePart, so "Laser on host" finds the entry named "Laser".
  std::string wanted = NamePart(name);
  for (size_t i = 0; i < items_.size(); ++i)
    if (kor::CompareText1252(items_[i]->Name, wanted) == 0) return static_cast<int>(i);
  return -1;
}

std::string TInstalledPrinters::GetDefaultPrinterName() {
  try {
    // The cached name is reused only while it is still listed; IndexOf may list the printers
    // first.
    if (!defaultName_.empty() && IndexOf(defaultName_) >= 0) return defaultName_;
    defaultName_ = NamePart(CurrentPrinterName());
  } catch (const platform::sys::EPrintWait&) {
    throw;
  } catch (...) {
    // Any failure other than EPrintWait leaves the answer "", and the next call resolves the name
    // again.
    defaultName_.clear();
  }
  return defaultName_;
}

TInstalledPrinters& GetInstalledPrinters() {
  // Built on first call; it lists nothing until IndexOf or Refresh is called.
  static TInstalledPrinters printers;
  return printers;
}

void GetPaperSources(TInstalledPrinter& printer, std::vector<std::string>& list) {
  // An unreachable printer returns at once and leaves the caller's list as it was, not even
  // cleared.
  if (printer.Unreachable) return;
  list.clear();
  list.push_back("Standard=0");
  uint64_t start = kor::Clock::Ticks();
  platform::sys::QueueCapabilities caps;
  try {
    // A failure other than EPrintWait returns with only "Standard=0" in the list.
    caps = platform::sys::GetPrintSystem().Capabilities(printer.Device);
  } catch (const platform::sys::EPrintWait&) {
    throw;
  } catch (const std::exception&) {
    return;
  }
  // The time is checked after the answer has come: a slow answer is dropped, and the flag makes
  // later calls return at once.
  if (kor::Clock::Ticks() - start > kContactTimeoutMs) {
    printer.Unreachable = true;
    return;
  }
  for (const platform::sys::PaperSource& source : caps.Sources) {
    // Names are cut to 24 characters and trimmed; a blank name adds no line.
    std::string name = kor::TrimSpaces(source.Name.substr(0, 24));
    if (!name.empty()) list.push_back(name + "=" + std::to_string(source.Number));
  }
}

// ------------------------------------------------------------------ options

TPrintOptions::TPrintOptions() { ClearPageSettings(); }

std::string TPrintOptions::GetPrinterName() {
  if (printerName_.empty()) {
    // Naming the default printer that an empty name already stood for is no
    // change of printer: the page settings made meanwhile stay.
    std::vector<std::unique_ptr<TDevMode>> pages;
    // SetPrinterName clears PageSettings, so the current list is set aside and a single default
    // entry stands in. The list is put back whether the call succeeds (336) or throws (333).
    pages.swap(PageSettings);
    PageSettings.push_back(std::make_unique<TDevMode>());
    try {
      SetPrinterName(GetInstalledPrinters().GetDefaultPrinterName());
    } catch (...) {
      PageSettings.swap(pages);
      throw;
    }
    PageSettings.swap(pages);
  }
  return printerName_;
}

void TPrintOptions::SetPrinterName(const std::string& name) {
  // The comparison is exact and case-sensitive; an equal name changes nothing and keeps the page
  // settings.
  if (name == printerName_) return;
  try {
    // Page settings are dropped before the lookup, so a change of printer loses per-page trays and
    // orientations even when the lookup then fails.
    ClearPageSettings();
    printerName_ = name;
    TInstalledPrinters& printers = GetInstalledPrinters();
    int index = printers.IndexOf(name);
    std::string missing;
    // An unlisted name is remembered, and the default printer is looked up in its place.
    if (index < 0) {
      missing = name;
      printerName_ = printers.GetDefaultPrinterName();
      index = printers.IndexOf(printerName_);
    }
    printers.Refresh();
    // A negative index means neither the named printer nor the default was found; the range check
    // also holds the index against the refreshed list.
    if (index < 0 || index >= printers.Count()) throw EPrinterNotFound("");
    TInstalledPrinter& printer = printers.Items(index);
    device_ = printer.Device;
    port_ = printer.Port;
    // MissingPrinter and Modified are set only when a printer was found.
    MissingPrinter = missing;
    Modified = true;
  } catch (const platform::sys::EPrintWait&) {
    throw;
  } catch (const std::exception&) {
    // Whether the print system answers at all, or the printer asked for is not there.
    std::string text;
    try {
      text = platform::sys::QueueMissingText(platform::sys::GetPrintSystem(), name);
    } catch (const platform::sys::EPrintWait&) {
      throw;
    } catch (const std::exception&) {
      // The fixed message used when the print system cannot be asked at all.
      text = "F\xE5r ikke kontakt med utskriftssystemet";
    }
    throw EPrinterNotFound(text);
  }
}

std::string TPrintOptions::FallbackNotice() const {
  // Empty unless a fallback happened; otherwise the message names both the missing printer and the
  // default that replaced it.
  if (MissingPrinter.empty()) return "";
  return "Skriveren \xAB" + MissingPrinter + "\xBB finnes ikke lenger. Utskriften g\xE5r til standardskriveren \xAB" +
         printerName_ + "\xBB med dens egne innstillinger.";
}

std::unique_ptr<TDevMode>& TPrintOptions::Entry(int32_t page, bool create) {
  // Page numbers start at 1; page 0 and negative pages throw.
  if (page < 1) throw EPrinterSetupError("Ugyldig sidenummer i skriveroppsettet");
  if (create) {
    // Growing leaves the new slots null, so the pages between still inherit. For example, with
    // size 1, page 3 gives size 4 with slots 1 and 2 empty.
    if (static_cast<size_t>(page) >= PageSettings.size()) PageSettings.resize(static_cast<size_t>(page) + 1);
    auto& entry = PageSettings[static_cast<size_t>(page)];
    if (!entry) entry = std::make_unique<TDevMode>();
    return entry;
  }
  // The page is clamped to the last slot, then the search walks down to the nearest own entry.
  // Entry 0 always exists, so the walk stops. With entries 0 and 2 and size 3, page 5 gets 2 and
  // page 1 gets 0.
  size_t p = std::min(static_cast<size_t>(page), PageSettings.size() - 1);
  while (p > 0 && !PageSettings[p]) --p;
  return PageSettings[p];
}

TDevMode TPrintOptions::GetPageDevMode(int32_t page, bool create) {
  TDevMode& dm = *Entry(page, create);
  // dm refers to the stored entry, so the job-wide values stay stamped into it after the call, and
  // the returned copy carries them too.
  if (copyCount_ > 0) {
    dm.Copies = ToInt16(copyCount_);
    dm.Fields |= DM_COPIES;
  }
  // A value of 0 or less leaves the entry's own field and bit as they were.
  if (duplex_ > 0) {
    dm.Duplex = ToInt16(duplex_);
    dm.Fields |= DM_DUPLEX;
  }
  if (paperH1_ > 0) {
    dm.PaperLength = ToInt16(paperH1_);
    dm.Fields |= DM_PAPERLENGTH;
  }
  if (paperW1_ > 0) {
    dm.PaperWidth = ToInt16(paperW1_);
    dm.Fields |= DM_PAPERWIDTH;
  }
  return dm;
}

int32_t TPrintOptions::GetOrientation(int32_t page) {
  TDevMode dm = PageDevMode(page);
  // 0 means the bit is not set on the entry in force.
  return (dm.Fields & DM_ORIENTATION) ? dm.Orientation : 0;
}

int32_t TPrintOptions::GetPaperSource(int32_t page) {
  TDevMode dm = PageDevMode(page);
  return (dm.Fields & DM_DEFAULTSOURCE) ? dm.DefaultSource : 0;
}

void TPrintOptions::SetPageField(int32_t page, uint32_t bit, int16_t TDevMode::*field, int32_t value) {
  // Creates the page's own entry with the job values stamped in; the second Entry call returns the
  // same slot.
  GetPageDevMode(page, true);
  TDevMode& dm = *Entry(page, true);
  // Value 0 clears the bit on the page's own entry, so the page no longer falls back to a lower
  // entry. If entry 0 holds orientation 2, SetOrientation(3, 0) gives page 3 an orientation of 0.
  if (value != 0) dm.Fields |= bit;
  else dm.Fields &= ~bit;
  dm.*field = ToInt16(value);
  Modified = true;
}

void TPrintOptions::SetOrientation(int32_t page, int32_t code) {
  // Writes only when the value differs from what the page already gets, so setting an inherited
  // value creates no entry and leaves Modified alone.
  if (code != GetOrientation(page)) SetPageField(page, DM_ORIENTATION, &TDevMode::Orientation, code);
}

void TPrintOptions::SetPaperSource(int32_t page, int32_t bin) {
  if (bin != GetPaperSource(page)) SetPageField(page, DM_DEFAULTSOURCE, &TDevMode::DefaultSource, bin);
}

bool TPrintOptions::HasOwnEntry(int32_t page) const {
  // Entry 0 is the default and never counts as a page's own.
  return page >= 1 && static_cast<size_t>(page) < PageSettings.size() && PageSettings[static_cast<size_t>(page)];
}

void TPrintOptions::ClearPageSettings() {
  // Leaves exactly one default entry, which Entry relies on to end its search.
  PageSettings.clear();
  PageSettings.push_back(std::make_unique<TDevMode>());
}

void TPrintOptions::Assign(TPrintOptions& source) {
  // The source's printer is checked first, so a printer gone since it was loaded is noticed before
  // its name is copied.
  source.CheckPrinter();
  const std::string printer = source.GetPrinterName();
  SetPrinterName(printer);
  // Unless this copy stood the default printer in itself, it tells what the source tells.
  if (printerName_ == printer) MissingPrinter = source.MissingPrinter;
  SetDuplex(source.Duplex());
  PrintDateStamp = source.PrintDateStamp;
  SetWatermark1(source.Watermark1());
  SetCopyCount(source.CopyCount());
  CutMarks = source.CutMarks;
  SetDeltaX1(source.DeltaX1());
  SetDeltaY1(source.DeltaY1());
  SetScale1(source.Scale1());
  SetPaperH1(source.PaperH1());
  SetPaperW1(source.PaperW1());
  SetPageH1(source.PageH1());
  SetDeviceDefaultFont(source.DeviceDefaultFont());
  SetChrMaps(source.ChrMaps());
  // Page settings are copied through the setters, so a page whose value this copy already gets
  // creates no entry.
  for (int32_t p = 1; p <= source.HighestPage(); ++p) {
    SetPaperSource(p, source.GetPaperSource(p));
    SetOrientation(p, source.GetOrientation(p));
  }
}

// ------------------------------------------------------------------ job options

TPrintJobOptions::TPrintJobOptions(TPrinterSetup& setup, const std::string& caption, int32_t jobType,
                                   TLoading loading)
    : Setup(&setup), JobType(jobType), Caption(caption) {
  // With kLoadWhenNeeded, pending_ stays set until the first EnsureLoaded, CheckPrinter or Save.
  if (loading == kLoadNow) Load();
}

void TPrintJobOptions::EnsureLoaded() {
  if (pending_) Load();
}

// For example, job type 3 on printer "Laser" uses "PrinterSetup 3" and "PrinterSetup 3 Laser".
std::string TPrintJobOptions::SectionName() const { return "PrinterSetup " + std::to_string(JobType); }

std::string TPrintJobOptions::PrinterSectionName(const std::string& printer) const {
  return SectionName() + " " + printer;
}

void TPrintJobOptions::Load() {
  // Cleared first: the options count as loaded even when the file is missing or unreadable.
  pending_ = false;
  ClearPageSettings();
  std::unique_ptr<kor::TKorIni> ini;
  if (kor::OpenIniFile(ini, Setup->IniFileName)) {
    std::string printer;
    bool hasJob = ini->SelectSection(SectionName());
    if (hasJob) printer = ini->ReadString("PrinterName");
    // Closed before LoadPrinter, which opens the same file again on its own.
    ini->Close();
    ini.reset();
    if (!hasJob) {
      try {
        // With no job section the default printer is used; if that cannot be found, printer stays
        // "".
        printer = GetPrinterName();
      } catch (const EPrinterNotFound&) {
      }
    }
    LoadPrinter(printer);
  }
  Modified = false;
}

void TPrintJobOptions::LoadPrinter(const std::string& printer) {
  ClearPageSettings();
  // Looked up afresh: a printer removed since it was set is noticed.
  ForgetPrinter();
  try {
    // Failures other than EPrintWait are ignored, leaving the page settings cleared.
    SetPrinterName(printer);
  } catch (const platform::sys::EPrintWait&) {
    throw;
  } catch (const std::exception&) {
  }
  // A printer that is gone leaves the default printer in its place with that
  // printer's own settings: the gone one's trays mean nothing there.
  const std::string section = MissingPrinter.empty() ? printer : GetPrinterName();
  std::unique_ptr<kor::TKorIni> ini;
  if (kor::OpenIniFile(ini, Setup->IniFileName)) {
    if (ini->SelectSection(PrinterSectionName(section))) {
      // A count of the settings file above the bound prints once, not for ever.
      int32_t copies = ini->ReadInteger("CopyCount");
      // For example a stored 20000 becomes 1, while 5 is kept.
      SetCopyCount(copies > kMaxPrintPage ? 1 : copies);
      SetDeviceDefaultFont(ini->ReadBool("DeviceDefaultFont"));
      SetChrMaps(DecodeChrMaps(ini->ReadString("ChrMaps")));
      // Values that do not fit the 16-bit device fields are not settings.
      int32_t duplex = ini->ReadInteger("Duplex");
      SetDuplex(FitsInt16(duplex) ? duplex : 0);
      SetWatermark1(ini->ReadString("Watermark1"));
      SetDeltaX1(ini->ReadInteger("DeltaX1"));
      SetDeltaY1(ini->ReadInteger("DeltaY1"));
      SetScale1(ini->ReadFloat("Scale1"));
      int32_t paperH = ini->ReadInteger("PaperH1"), paperW = ini->ReadInteger("PaperW1");
      SetPaperH1(FitsInt16(paperH) ? paperH : 0);
      SetPaperW1(FitsInt16(paperW) ? paperW : 0);
      SetPageH1(ini->ReadInteger("PageH1"));
      // The page loop is capped at kMaxPrintPage.
      int32_t maxPage = std::min(ini->ReadInteger("MaxPageNumber"), kMaxPrintPage);
      for (int32_t p = 1; p <= maxPage; ++p) {
        std::string number = std::to_string(p);
        // Pages between the saved ones have no keys: they inherit, as when saved.
        int32_t source = 0, orientation = 0;
        // A missing or oversized key leaves the page as it was; SetPaperSource creates an entry
        // only when the value differs from what the page already gets.
        if (ini->TryReadInteger("Source" + number, source) && FitsInt16(source)) SetPaperSource(p, source);
        if (ini->TryReadInteger("Orientation" + number, orientation) && FitsInt16(orientation))
          SetOrientation(p, orientation);
      }
    }
    ini->Close();
  }
  Modified = false;
}

void TPrintJobOptions::CheckPrinter() {
  if (pending_) {
    // Read now, the first time a job takes them: the printers are asked for then.
    Load();
    return;
  }
  // A print system that does not answer tells nothing about the printer: the
  // job keeps it, and printing says what is wrong.
  if (!platform::sys::GetPrintSystem().Reachable()) return;
  // A printer that is already missing is checked under its own name, so its return can be noticed.
  std::string wanted = MissingPrinter;
  try {
    if (wanted.empty()) wanted = GetPrinterName();
  } catch (const platform::sys::EPrintWait&) {
    throw;
  } catch (const std::exception&) {
    return;
  }
  if (wanted.empty()) return;
  TInstalledPrinters& printers = GetInstalledPrinters();
  printers.Refresh();
  // Gone since it was loaded, or back again: its settings are read anew.
  if ((printers.IndexOf(wanted) >= 0) != MissingPrinter.empty()) LoadPrinter(wanted);
}

void TPrintJobOptions::Save() {
  EnsureLoaded();
  std::unique_ptr<kor::TKorIni> ini;
  if (!kor::OpenOrCreateIniFile(ini, Setup->IniFileName)) return;
  std::string printer = GetPrinterName();
  // Deleting before writing means keys that are no longer set do not linger in the file.
  ini->DeleteSection(SectionName());
  ini->SelectOrAddSection(SectionName());
  ini->WriteString("PrinterName", printer);
  SavePrinter(printer);
  ini->Close();
  Modified = false;
}

void TPrintJobOptions::SavePrinter(const std::string& printer) {
  std::unique_ptr<kor::TKorIni> ini;
  if (!kor::OpenOrCreateIniFile(ini, Setup->IniFileName)) return;
  std::string section = PrinterSectionName(printer);
  ini->DeleteSection(section);
  ini->SelectOrAddSection(section);
  ini->WriteInteger("CopyCount", CopyCount());
  ini->WriteBool("DeviceDefaultFont", DeviceDefaultFont());
  ini->WriteString("ChrMaps", EncodeChrMaps(ChrMaps()));
  ini->WriteInteger("Duplex", Duplex());
  ini->WriteString("Watermark1", Watermark1());
  ini->WriteInteger("DeltaX1", DeltaX1());
  ini->WriteInteger("DeltaY1", DeltaY1());
  ini->WriteFloat("Scale1", Scale1());
  ini->WriteInteger("PaperH1", PaperH1());
  ini->WriteInteger("PaperW1", PaperW1());
  ini->WriteInteger("PageH1", PageH1());
  for (int32_t p = 1; p <= HighestPage(); ++p) {
    // Pages without an own entry get no keys; MaxPageNumber is overwritten each time, so it ends
    // at the highest page written.
    if (!HasOwnEntry(p) || PageDevMode(p).Fields == 0) continue;
    std::string number = std::to_string(p);
    ini->WriteInteger("MaxPageNumber", p);
    ini->WriteInteger("Source" + number, GetPaperSource(p));
    ini->WriteInteger("Orientation" + number, GetOrientation(p) & ~0x80);
  }
  ini->Close();
  Modified = false;
}

// ------------------------------------------------------------------ the setup

TPrinterSetup::TPrinterSetup() { ChooseIniFile(); }

void TPrinterSetup::ChooseIniFile() {
  std::unique_ptr<kor::TKorIni> ini;
  if (kor::OpenIniFile(ini, kor::GetDataIniName())) {
    // A missing section leaves the flag at its current value.
    if (ini->SelectSection("Network")) CommonPrnSetup = ini->ReadBool("CommonPrnSetup");
    ini->Close();
  }
  const std::string userIni = kor::GetUserIniName();
  if (kor::OpenIniFile(ini, userIni)) {
    if (ini->SelectSection("User")) OverrideCommonPrnSetup = ini->ReadBool("OverrideCommonPrnSetup");
    ini->Close();
  }
  // A common setup is used only when the data folder declares one and the user does not override
  // it; otherwise the user's file is used.
  Shared = CommonPrnSetup && !OverrideCommonPrnSetup;
  IniFileName = !CommonPrnSetup || OverrideCommonPrnSetup ? userIni : kor::GetDataIniName();
}

TPrintJobOptions& TPrinterSetup::AddJobType(int32_t jobType, const std::string& caption,
                                            TPrintJobOptions::TLoading loading) {
  // Jobs holds unique_ptrs, so the returned reference stays valid when the vector grows.
  Jobs.push_back(std::make_unique<TPrintJobOptions>(*this, caption, jobType, loading));
  return *Jobs.back();
}

TPrintJobOptions* TPrinterSetup::GetJobOptions(int32_t jobType) {
  int index = IndexOfJobType(jobType);
  // nullptr for a job type that was never added; a found one is loaded on first request.
  if (index < 0) return nullptr;
  TPrintJobOptions* options = Jobs[static_cast<size_t>(index)].get();
  options->EnsureLoaded();
  return options;
}

void TPrinterSetup::ShowSetupDialog() {
  std::set<int32_t> all;
  for (const auto& job : Jobs) all.insert(job->JobType);
  ShowSetupDialogFor(all);
}

void TPrinterSetup::ShowSetupDialogFor(const std::set<int32_t>& jobTypes) {
  if (Jobs.empty()) throw EPrinterSetupError("Ingen utskriftsjobbtyper definert");
  DialogHook& hook = DialogHookSlot();
  // Throws when no dialog has registered itself through SetDialogHook.
  if (!hook) throw EPrinterSetupError("Skriveroppsettet er ikke tilgjengelig");
  hook(*this, jobTypes);
}

void TPrinterSetup::SetDialogHook(DialogHook hook) { DialogHookSlot() = std::move(hook); }

void TPrinterSetup::Reload() {
  for (auto& job : Jobs)
    if (job->Loaded()) job->Load();
  Modified = false;
}

void TPrinterSetup::Save() {
  // Nothing is written unless the setup or one of its jobs has changed.
  if (!IsModified()) return;
  const std::string userIni = kor::GetUserIniName();
  // Declining the shared setup while the data folder declares one makes this user override it.
  OverrideCommonPrnSetup = CommonPrnSetup && !Shared;
  if (CommonPrnSetup && !OverrideCommonPrnSetup) kor::WriteIniString(userIni, "User", "OverrideCommonPrnSetup", "");
  IniFileName = !CommonPrnSetup || OverrideCommonPrnSetup ? userIni : kor::GetDataIniName();
  std::unique_ptr<kor::TKorIni> ini;
  if (kor::OpenOrCreateIniFile(ini, IniFileName)) {
    // The user's file records the override; the data-folder file records the common flag.
    if (IniFileName == userIni) {
      ini->SelectOrAddSection("User");
      ini->WriteBool("OverrideCommonPrnSetup", OverrideCommonPrnSetup);
    } else {
      ini->SelectOrAddSection("Network");
      ini->WriteBool("CommonPrnSetup", CommonPrnSetup);
    }
    ini->Close();
  }
  // Each job's Save loads it first if still pending, so every job type is written.
  for (auto& job : Jobs) job->Save();
  Modified = false;
}

void TPrinterSetup::CopyFrom(TPrinterSetup& other) {
  Jobs.clear();
  // Only job types and captions are copied; each new job reads its own settings from this setup's
  // INI file at once.
  for (const auto& job : other.Jobs) AddJobType(job->JobType, job->Caption);
  Modified = true;
}

int32_t TPrinterSetup::JobTypeAt(int index) const {
  // -1 for an index out of range.
  if (index < 0 || index >= JobTypeCount()) return -1;
  return Jobs[static_cast<size_t>(index)]->JobType;
}

int TPrinterSetup::IndexOfJobType(int32_t jobType) const {
  for (size_t i = 0; i < Jobs.size(); ++i)
    if (Jobs[i]->JobType == jobType) return static_cast<int>(i);
  return -1;
}

bool TPrinterSetup::IsModified() const {
  if (Modified) return true;
  return std::any_of(Jobs.begin(), Jobs.end(), [](const auto& job) { return job->Modified; });
}

void TPrinterSetup::SetShared(bool value) {
  // Setting the same value does not mark the setup modified.
  if (Shared == value) return;
  Shared = value;
  Modified = true;
}

TPrinterSetup& GetPrinterSetup() {
  // Built on first call, which reads the INI sharing flags at that moment.
  static TPrinterSetup setup;
  return setup;
}

}  // namespace rtf
