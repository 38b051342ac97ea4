#pragma once
// Snapshots of page values that can be written back: the Cancel of a pop-up,
// entered data kept across a product reload and across the products of a
// group.
#include <map>
#include <string>
#include <utility>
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

// The values of a case while the user switches between the products of one
// group (the bank account and the target saving): every value the pages
// showed, by page, field and record. A product that has no place for some
// of them (the target saving for the deposits after the first) keeps them
// for the next product that has; a page of one record takes the first
// record's values of a page of many.
class TGroupValues {
 public:
  // Takes the values of every shown field of the pages, all their records;
  // the values of fields the pages do not show stay as they were.
  void Take(const std::vector<TPageSetup*>& pages);
  // Gives every shown field of the pages the value kept for it.
  void Give(const std::vector<TPageSetup*>& pages);
  // The kept figures the pages have no place for, by their labels ("Beløp",
  // "Fra dato", each once): values other than a new record's (the field's
  // default) of records the case holds (a record of a sorted page holds a
  // sort value) in a field the pages do not show, or in a record past theirs.
  std::vector<std::string> WithoutPlace(const std::vector<TPageSetup*>& pages) const;
  void Clear() { pages_.clear(); }
  bool Empty() const { return pages_.empty(); }
  // The values kept as file lines, one section for each page, and back: a
  // file so written gives back every value with its label and its page's
  // order ("~sort=", "FIELD~label=", "FIELD~untyped=", "FIELD#n=").
  std::vector<std::pair<std::string, std::vector<std::string>>> Sections() const;
  void ReadSection(const std::string& page, const std::vector<std::string>& lines);

 private:
  struct Field {
    std::string name;
    std::string label;
    std::string untyped;              // what a new record holds
    std::vector<std::string> values;  // by record
  };
  struct Page {
    std::string name;
    std::string sortField;
    std::vector<Field> fields;
    Field* Find(const std::string& field);
    const Field* Find(const std::string& field) const;
  };
  Page* Find(const std::string& page);
  std::vector<Page> pages_;
};

}  // namespace penvik
