#pragma once
// Snapshots of page values that can be written back: the Cancel of a pop-up,
// entered data kept across a product reload.
#include <map>
#include <string>
#include <vector>

namespace penvik {

class TPageSetup;

class TDataBuffers {
 public:
  // The page's value lines in a status mode (0 all, 1 shown, 2 editable)
  // under its item name; an earlier snapshot of that name is replaced.
  void Store(TPageSetup& page, int mode);
  // A group's pages, one snapshot each, in page order.
  void Store(const std::vector<TPageSetup*>& pages, int mode);
  // Every value of every record of the pages, blanks included, so that a
  // restore puts back exactly what was there (a pop-up's Cancel).
  void StoreWhole(const std::vector<TPageSetup*>& pages);
  // Writes a page's snapshot back (a page without one is left alone); with
  // `alsoConnected` the pages it is connected to get back the values its
  // write-through reaches there: the fields the user edits on the page that
  // the connected page shows.
  void Restore(TPageSetup& page, int mode, bool alsoConnected);
  void Restore(const std::vector<TPageSetup*>& pages, int mode, bool alsoConnected);
  void Clear() { snapshots_.clear(); }
  bool Has(const std::string& itemName) const;

 private:
  // Item names compare without regard to case.
  std::vector<std::pair<std::string, std::vector<std::string>>> snapshots_;
  std::vector<std::string>* Find(const std::string& itemName);
};

}  // namespace penvik
