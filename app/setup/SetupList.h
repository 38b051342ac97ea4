#pragma once
// The process-wide registry of the loaded page and report setups, in the
// order they were (re)loaded. It answers the value of a named field for
// formulas, merge fields and the products, and saves and loads the data of
// all pages as one case file.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kor {
struct TIniSectionRead;
}

namespace penvik {

// How a file of page sections is read besides its pages.
struct TCaseReading {
  // How the "Feil i saken" box names what was read: as the subject of a
  // sentence and after "i"; empty: the file, by its name.
  std::string subject;
  std::string within;
  // The lines the caller reads itself (the case's product, the dump's own
  // sections): line `line` of `section`.
  std::function<bool(const kor::TIniSectionRead& section, std::size_t line)> readElsewhere;
  // Filled with the lines no page nor the caller read, as the box shows them.
  std::vector<std::string>* unread = nullptr;
};

class TPageSetup;
class TReportSetup;

class TSetupList {
 public:
  void AddPage(TPageSetup* page);
  void RemovePage(const TPageSetup* page);
  void AddReport(const std::string& setupName, TReportSetup* report);
  void RemoveReport(const TReportSetup* report);
  TPageSetup* FindPage(const std::string& name) const;
  TReportSetup* FindReport(const std::string& name) const;
  const std::vector<std::pair<std::string, TPageSetup*>>& Pages() const { return pages_; }

  // The value of FIELD or FIELD#n from the first registered page that has
  // the field; empty when none has it.
  std::string GetValue(const std::string& name) const;
  bool HasField(const std::string& name) const;
  // The page that has the field (the part of the name before "#"); nullptr when none.
  TPageSetup* FindPageWithField(const std::string& name) const { return PageWithField(name); }
  // Like GetValue; `value` stays as it was when no page has the field.
  bool TryGetValue(const std::string& name, std::string& value) const;

  // Writes every page's values as a case file: one section per page (its
  // item name) for the pages without an own data file. With `deleteFirst`
  // the file holds only what this save writes (and what other open handles
  // on it wrote); the old file is replaced only once the new one is whole.
  // False when the file cannot be opened or saved.
  bool SaveToFile(const std::string& fileName, bool deleteFirst);
  // The same sections as a copy (the crash dump): no page counts as saved
  // after it and no page's own data file is written.
  bool WriteCopyToFile(const std::string& fileName);
  // Reads every page without an own data file from its section of a case
  // file. False when the file cannot be opened. Lines that no page takes
  // (a section no page has, a second section of a page, a field the page
  // lacks) are told in the "Feil i saken" box with those that do not fit.
  bool LoadFromFile(const std::string& fileName, const TCaseReading& reading = {});

 private:
  TPageSetup* PageWithField(const std::string& name) const;
  bool WriteToFile(const std::string& fileName, bool deleteFirst, bool copy);

  std::vector<std::pair<std::string, TPageSetup*>> pages_;
  std::vector<std::pair<std::string, TReportSetup*>> reports_;
};

// The one registry of the process.
TSetupList& SetupList();
// Empties the registry (tests).
void ResetSetupList();

}  // namespace penvik
