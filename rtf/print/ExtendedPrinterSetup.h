#pragma once
// Printer settings per print-job type: which printer a kind of printout
// (letters, reports, charts ...) goes to, and per printer the paper source
// and orientation from a given page on, duplex, copies and a few print
// adjustments. The settings live in INI files, in the per-user file or in a
// common file of the data folder when that one declares a shared setup.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "library/core/KorError.h"
#include "platform/sys/Printers.h"

namespace rtf {

KOR_ERROR_CLASS(EPrinterNotFound, kor::EKorError);
KOR_ERROR_CLASS(EPrinterSetupError, kor::EKorError);

// Field bits of a device-settings record: which of its fields are set.
enum : uint32_t {
  DM_ORIENTATION = 1,
  DM_PAPERSIZE = 2,
  DM_PAPERLENGTH = 4,
  DM_PAPERWIDTH = 8,
  DM_COPIES = 256,
  DM_DEFAULTSOURCE = 512,
  DM_DUPLEX = 4096,
};

// The device settings of a print job from a page on. Lengths in tenths of a millimetre.
struct TDevMode {
  uint32_t Fields = 0;
  int16_t Orientation = 0;  // 1 portrait, 2 landscape
  int16_t PaperSize = 0;    // 9 A4, 40 8.5 x 12 in, 256 user-defined
  int16_t PaperLength = 0;
  int16_t PaperWidth = 0;
  int16_t Copies = 0;
  int16_t DefaultSource = 0;
  int16_t Duplex = 0;  // 1 one-sided, 2 long edge, 3 short edge
};

using TDevModeList = std::vector<std::unique_ptr<TDevMode>>;

// Page numbers and copy counts of the settings file above this are ignored.
constexpr int32_t kMaxPrintPage = 9999;

// The printer a print falls back on when its job names none: the print
// system's default queue with one copy, until a print dialog chooses another.
struct TCurrentPrinter {
  std::string Name;  // empty: the default queue
  int32_t Copies = 1;
};
TCurrentPrinter& CurrentPrinter();
// The current printer's queue; "" when no printer is chosen and there is no default.
std::string CurrentPrinterName();

class TInstalledPrinter {
 public:
  // Looks the printer up among the queues; with no match Name is cleared and
  // Device and Port are the default printer's.
  explicit TInstalledPrinter(const std::string& name);
  // The same among the queues of a listing already read.
  TInstalledPrinter(const std::string& name, const platform::sys::PrinterProfile& profile);

  std::string Name, Device, Port;
  bool Unreachable = false;
};

class TInstalledPrinters {
 public:
  void Refresh();
  int Count() const { return static_cast<int>(items_.size()); }
  TInstalledPrinter& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
  // The index of the printer of that name (case ignored), -1 when absent.
  int IndexOf(const std::string& name);
  std::string GetDefaultPrinterName();

 private:
  bool listed_ = false;
  std::vector<std::unique_ptr<TInstalledPrinter>> items_;
  std::string defaultName_;
};

TInstalledPrinters& GetInstalledPrinters();

// The paper sources of a printer for the setup dialog: "Standard=0" then a
// line "name=number" per source. A printer that takes more than 3000 ms to
// open is marked Unreachable and then keeps its list untouched.
void GetPaperSources(TInstalledPrinter& printer, std::vector<std::string>& list);

class TPrintOptions {
 public:
  TPrintOptions();
  virtual ~TPrintOptions() = default;
  TPrintOptions(const TPrintOptions&) = delete;
  TPrintOptions& operator=(const TPrintOptions&) = delete;

  // Resolves an empty name to the default printer first.
  std::string GetPrinterName();
  // A printer that is not installed is replaced by the default printer and
  // kept in MissingPrinter; without either, EPrinterNotFound says in
  // Norwegian whether the print system does not answer or the printer is missing.
  void SetPrinterName(const std::string& name);
  // Makes sure the printer named is still installed before a job takes the
  // options; job options then read the default printer's own settings.
  virtual void CheckPrinter() {}
  // What the user is told before a job goes to the default printer in place
  // of a missing one (Windows-1252); "" when the printer is there.
  std::string FallbackNotice() const;
  const std::string& Device() const { return device_; }
  const std::string& Port() const { return port_; }

  // The settings in force for a page, stamped with the job-wide values.
  TDevMode GetPageDevMode(int32_t page, bool create);
  TDevMode PageDevMode(int32_t page) { return GetPageDevMode(page, false); }
  int32_t GetOrientation(int32_t page);
  int32_t GetPaperSource(int32_t page);
  void SetOrientation(int32_t page, int32_t code);
  void SetPaperSource(int32_t page, int32_t bin);
  // The highest page with an entry of its own (0: only the default entry).
  int32_t HighestPage() const { return static_cast<int32_t>(PageSettings.size()) - 1; }
  // Whether the page has an entry of its own.
  bool HasOwnEntry(int32_t page) const;
  void ClearPageSettings();

  void Assign(TPrintOptions& source);

  int32_t CopyCount() const { return copyCount_; }
  void SetCopyCount(int32_t value) { Set(copyCount_, value); }
  int32_t Duplex() const { return duplex_; }
  void SetDuplex(int32_t value) { Set(duplex_, value); }
  const std::string& Watermark1() const { return watermark1_; }
  void SetWatermark1(const std::string& value) { Set(watermark1_, value); }
  int32_t DeltaX1() const { return deltaX1_; }
  void SetDeltaX1(int32_t value) { Set(deltaX1_, value); }
  int32_t DeltaY1() const { return deltaY1_; }
  void SetDeltaY1(int32_t value) { Set(deltaY1_, value); }
  double Scale1() const { return scale1_; }
  void SetScale1(double value) { Set(scale1_, value == 0 ? 1.0 : value); }
  int32_t PaperH1() const { return paperH1_; }
  void SetPaperH1(int32_t value) { Set(paperH1_, value); }
  int32_t PaperW1() const { return paperW1_; }
  void SetPaperW1(int32_t value) { Set(paperW1_, value); }
  int32_t PageH1() const { return pageH1_; }
  void SetPageH1(int32_t value) { Set(pageH1_, value); }
  bool DeviceDefaultFont() const { return deviceDefaultFont_; }
  void SetDeviceDefaultFont(bool value) { Set(deviceDefaultFont_, value); }
  const std::vector<std::string>& ChrMaps() const { return chrMaps_; }
  void SetChrMaps(const std::vector<std::string>& lines) {
    chrMaps_ = lines;
    Modified = true;
  }

  std::array<int32_t, 4> CutMarks{};  // left, top, right, bottom
  bool PrintDateStamp = false;
  bool Modified = false;
  // The printer asked for that is not installed, the default printer standing in; "" otherwise.
  std::string MissingPrinter;

 protected:
  // The next SetPrinterName looks the printer up even when it is the same name.
  void ForgetPrinter() { printerName_.clear(); }

 private:
  template <class T>
  void Set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Modified = true;
  }
  std::unique_ptr<TDevMode>& Entry(int32_t page, bool create);
  // The page's own entry, made when missing, with the field set (its bit set for a value other than 0).
  void SetPageField(int32_t page, uint32_t bit, int16_t TDevMode::*field, int32_t value);

  std::string printerName_, device_, port_;
  // Entry 0 is the default and always there; entry n holds the settings from page n on.
  TDevModeList PageSettings;
  int32_t copyCount_ = 0;
  int32_t duplex_ = 1;
  std::string watermark1_;
  int32_t deltaY1_ = 0, deltaX1_ = 0;
  double scale1_ = 1.0;
  int32_t paperH1_ = 0, paperW1_ = 0, pageH1_ = 0;
  bool deviceDefaultFont_ = false;
  std::vector<std::string> chrMaps_;
};

class TPrinterSetup;

class TPrintJobOptions : public TPrintOptions {
 public:
  // Reading the options asks the print system for its printers: the
  // program's start registers its job types to be read when first needed
  // (GetJobOptions, a job's CheckPrinter, Save), and asks it nothing.
  enum TLoading { kLoadNow, kLoadWhenNeeded };
  TPrintJobOptions(TPrinterSetup& setup, const std::string& caption, int32_t jobType, TLoading loading = kLoadNow);

  std::string SectionName() const;
  std::string PrinterSectionName(const std::string& printer) const;
  void Load();
  void LoadPrinter(const std::string& printer);
  void CheckPrinter() override;
  void Save();
  void SavePrinter(const std::string& printer);
  // Loads the options unless they have been.
  void EnsureLoaded();
  bool Loaded() const { return !pending_; }

  TPrinterSetup* Setup;
  int32_t JobType;
  std::string Caption;

 private:
  bool pending_ = true;
};

class TPrinterSetup {
 public:
  // Chooses the settings file from the sharing flags of the data folder's
  // and the per-user file.
  TPrinterSetup();

  TPrintJobOptions& AddJobType(int32_t jobType, const std::string& caption,
                               TPrintJobOptions::TLoading loading = TPrintJobOptions::kLoadNow);
  TPrintJobOptions* GetJobOptions(int32_t jobType);
  void ShowSetupDialog();
  void ShowSetupDialogFor(const std::set<int32_t>& jobTypes);
  void Reload();
  void Save();
  void CopyFrom(TPrinterSetup& other);
  int32_t JobTypeAt(int index) const;
  int IndexOfJobType(int32_t jobType) const;
  int JobTypeCount() const { return static_cast<int>(Jobs.size()); }
  bool IsModified() const;
  bool GetShared() const { return Shared; }
  void SetShared(bool value);

  // The setup dialog lives with the windows; it registers itself here.
  using DialogHook = std::function<void(TPrinterSetup& setup, const std::set<int32_t>& jobTypes)>;
  static void SetDialogHook(DialogHook hook);

  std::vector<std::unique_ptr<TPrintJobOptions>> Jobs;
  std::string IniFileName;
  bool CommonPrnSetup = false;
  bool OverrideCommonPrnSetup = false;
  bool Shared = false;
  bool Modified = false;

 private:
  void ChooseIniFile();
};

TPrinterSetup& GetPrinterSetup();

}  // namespace rtf
