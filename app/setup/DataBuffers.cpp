/*
 * Keeps page values so they can be written back later. TDataBuffers holds one list of value lines
 * per item name and replaces it on each Store. Restore hands that list back to the page through
 * SetValues, and optionally to the connected pages found through SetupList. TGroupValues holds
 * values by page, field and record. Take reads them from pages, Give writes back only what a page
 * can show and accept, and Sections and ReadSection turn them into file lines and back.
 * WithoutPlace reports the labels of kept values that the given pages cannot show, so Take or
 * ReadSection must come before Give, Sections or WithoutPlace.
 */
#include "app/setup/DataBuffers.h"

#include <algorithm>

#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace penvik {

// Linear search with case-insensitive comparison. The pointer points into snapshots_ and is only
// good until the next emplace_back, so callers use it before adding.
std::vector<std::string>* TDataBuffers::Find(const std::string& itemName) {
  for (auto& [name, lines] : snapshots_)
    if (kor::CompareText1252(name, itemName) == 0) return &lines;
  return nullptr;
}

bool TDataBuffers::Has(const std::string& itemName) const {
  // Find changes nothing, so the cast only lets the const query reuse it.
  return const_cast<TDataBuffers*>(this)->Find(itemName) != nullptr;
}

// Store and StoreWhole always replace an existing snapshot instead of adding a second one, so each
// item name appears at most once and keeps the position of its first store.
void TDataBuffers::Store(TPageSetup& page, int mode) {
  std::vector<std::string> lines;
  page.GetValues(lines, mode);
  if (std::vector<std::string>* existing = Find(page.ItemPart()))
    *existing = std::move(lines);
  else
    snapshots_.emplace_back(page.ItemPart(), std::move(lines));
}

void TDataBuffers::Store(const std::vector<TPageSetup*>& pages, int mode) {
  for (TPageSetup* page : pages) Store(*page, mode);
}

// Same replacement as Store, but GetWholeValues takes every record regardless of mode.
void TDataBuffers::StoreWhole(const std::vector<TPageSetup*>& pages) {
  for (TPageSetup* page : pages) {
    std::vector<std::string> lines;
    page->GetWholeValues(lines);
    if (std::vector<std::string>* existing = Find(page->ItemPart()))
      *existing = std::move(lines);
    else
      snapshots_.emplace_back(page->ItemPart(), std::move(lines));
  }
}

namespace {

// The lines of `page` that its write-through can have changed on `other`:
// fields the user edits on the page that the other page has and shows.
std::vector<std::string> ReachedLines(TPageSetup& page, TPageSetup& other, const std::vector<std::string>& lines) {
  // A line is kept when the field is editable or copied on `page` and `other` has it without
  // hiding it. For example, "AMOUNT#0=100" passes when AMOUNT is editable here and shown on the
  // other page.
  std::vector<std::string> reached;
  for (const std::string& line : lines) {
    std::string name, index, value;
    SplitNameIndexValue(line, name, index, value);
    const int status = page.GetStatus(name);
    if ((status == fsEditable || status == fsCopied) && other.IndexOfField(name) >= 0 &&
        other.GetStatus(name) != fsHidden)
      reached.push_back(line);
  }
  return reached;
}

}  // namespace

// An item with no snapshot returns at once, and the page keeps its current values.
void TDataBuffers::Restore(TPageSetup& page, int mode, bool alsoConnected) {
  std::vector<std::string>* lines = Find(page.ItemPart());
  if (!lines) return;
  // The page may change the list it is connected to: work on copies.
  std::vector<std::string> snapshot = *lines;
  page.SetValues(snapshot, mode);
  if (!alsoConnected) return;
  // ConnectTo is copied into a temporary, so SetValues above cannot change the list while it is
  // being walked. Unknown names and the page itself are skipped.
  for (const std::string& name : std::vector<std::string>(page.ConnectTo()))
    if (TPageSetup* other = SetupList().FindPage(name); other && other != &page) {
      // Putting back what was written through is no save: edits of the
      // connected page from before stay unsaved.
      const bool modified = other->Modified;
      other->SetValues(ReachedLines(page, *other, snapshot), mode);
      // Reset after SetValues, which may have set it.
      other->Modified = modified;
    }
}

void TDataBuffers::Restore(const std::vector<TPageSetup*>& pages, int mode, bool alsoConnected) {
  for (TPageSetup* page : pages) Restore(*page, mode, alsoConnected);
}

// ---- TGroupValues ----------------------------------------------------------------------------

namespace {

// A field has a place when the page has it and it is neither hidden nor dropped. Take and Give
// skip fields without one, and WithoutPlace reports them.
bool HasPlace(const TPageSetup& page, const std::string& field) {
  if (page.IndexOfField(field) < 0) return false;
  const int status = page.GetStatus(field);
  return status != fsHidden && status != fsDropped;
}

}  // namespace

TGroupValues::Field* TGroupValues::Page::Find(const std::string& field) {
  for (Field& kept : fields)
    if (kor::CompareText1252(kept.name, field) == 0) return &kept;
  return nullptr;
}

const TGroupValues::Field* TGroupValues::Page::Find(const std::string& field) const {
  return const_cast<Page*>(this)->Find(field);
}

// Case-insensitive. Like TDataBuffers::Find, the pointer lasts only until pages_ grows.
TGroupValues::Page* TGroupValues::Find(const std::string& page) {
  for (Page& kept : pages_)
    if (kor::CompareText1252(kept.name, page) == 0) return &kept;
  return nullptr;
}

void TGroupValues::Take(const std::vector<TPageSetup*>& pages) {
  for (TPageSetup* page : pages) {
    Page* kept = Find(page->ItemPart());
    // A page seen for the first time gets an empty entry. The sort field is refreshed only from
    // pages of many records.
    if (!kept) kept = &pages_.emplace_back(Page{page->ItemPart(), {}, {}});
    if (page->MultiRecord()) kept->sortField = page->SortByField();
    std::vector<std::string> lines;
    page->GetWholeValues(lines);
    for (const std::string& line : lines) {
      std::string name, index, value;
      SplitNameIndexValue(line, name, index, value);
      // Fields without a place keep whatever was taken earlier.
      if (!HasPlace(*page, name)) continue;
      Field* field = kept->Find(name);
      if (!field) field = &kept->fields.emplace_back(Field{name, {}, {}, {}});
      // Label and new-record value are refreshed on every Take. The new-record value is converted
      // with the field's internal mask so it compares with kept values in WithoutPlace.
      field->label = page->GetLabel(name);
      const int f = page->IndexOfField(name);
      field->untyped = TPageSetup::StoredToInternal(page->NewRecordValue(f), page->ItemAt(f).InternalMask);
      // The index text after its first character is the record number, and a line with no index
      // counts as record 0.
      const std::size_t record = index.empty() ? 0 : static_cast<std::size_t>(kor::TextToInt(index.substr(1)));
      // A page of many records gives all of them; one of a single record
      // its first, and the records after it stay as they were kept.
      if (page->MultiRecord() && record == 0) field->values.assign(static_cast<std::size_t>(page->RecordCount()), "");
      // Grows the list for a record past its end, which covers single-record pages and a list
      // grown by an earlier Take.
      if (field->values.size() <= record) field->values.resize(record + 1);
      field->values[record] = value;
    }
  }
}

void TGroupValues::Give(const std::vector<TPageSetup*>& pages) {
  for (TPageSetup* page : pages) {
    const Page* kept = Find(page->ItemPart());
    // Pages never taken or read are left untouched.
    if (!kept) continue;
    std::vector<std::string> lines;
    // Values read back from a file are taken as a case's are: a value no
    // typing could give its field is left out.
    auto give = [&](std::string line) {
      if (page->LineFitsField(line)) lines.push_back(std::move(line));
    };
    for (const Field& field : kept->fields) {
      if (!HasPlace(*page, field.name)) continue;
      if (!page->MultiRecord()) {
        // A single-record page gets only the first record's value and no index.
        if (!field.values.empty()) give(field.name + "=" + field.values[0]);
        continue;
      }
      // Records past the page's count stay kept and are not given.
      for (std::size_t record = 0; record < field.values.size() && record < static_cast<std::size_t>(page->RecordCount());
           ++record)
        give(field.name + "#" + std::to_string(record) + "=" + field.values[record]);
    }
    // All gathered lines go to the page in one SetValues call, in the shown-fields mode.
    page->SetValues(lines, smShownFields);
  }
}

namespace {

// The keys begin with "~", so they end names that fields give in ordinary lines.
constexpr const char* kSortKey = "~sort";
constexpr const char* kLabelKey = "~label";
constexpr const char* kUntypedKey = "~untyped";
// Records past this in a file are no case's.
constexpr std::size_t kMaxKeptRecords = 10000;

}  // namespace

std::vector<std::pair<std::string, std::vector<std::string>>> TGroupValues::Sections() const {
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  for (const Page& page : pages_) {
    std::vector<std::string> lines;
    // The sort line, when present, comes first. After it, each field writes label, new-record
    // value and every record, blanks included.
    if (!page.sortField.empty()) lines.push_back(std::string(kSortKey) + "=" + page.sortField);
    for (const Field& field : page.fields) {
      lines.push_back(field.name + kLabelKey + "=" + field.label);
      lines.push_back(field.name + kUntypedKey + "=" + field.untyped);
      for (std::size_t record = 0; record < field.values.size(); ++record)
        lines.push_back(field.name + "#" + std::to_string(record) + "=" + field.values[record]);
    }
    sections.emplace_back(page.name, std::move(lines));
  }
  return sections;
}

void TGroupValues::ReadSection(const std::string& pageName, const std::vector<std::string>& lines) {
  Page* page = Find(pageName);
  // Sections merge into what is kept. A page or field named in the file but not kept is created on
  // first use by the lambda below.
  if (!page) page = &pages_.emplace_back(Page{pageName, {}, {}});
  auto field = [&](const std::string& name) {
    Field* found = page->Find(name);
    return found ? found : &page->fields.emplace_back(Field{name, {}, {}, {}});
  };
  for (const std::string& line : lines) {
    const std::size_t equals = line.find('=');
    // Lines without "=" or with an empty key are ignored, as are keys that match none of the
    // branches below.
    if (equals == std::string::npos || equals == 0) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == kSortKey) {
      page->sortField = value;
    } else if (key.ends_with(kLabelKey)) {
      field(key.substr(0, key.size() - std::string_view(kLabelKey).size()))->label = value;
    } else if (key.ends_with(kUntypedKey)) {
      field(key.substr(0, key.size() - std::string_view(kUntypedKey).size()))->untyped = value;
    } else if (const std::size_t hash = key.find('#'); hash != std::string::npos && hash > 0) {
      const std::string index = key.substr(hash + 1);
      const bool digits = std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; });
      // At most five digits, so stoul cannot overflow. Together with the limit below, resize never
      // grows a list past 10000 entries. "AMOUNT#12=500" sizes AMOUNT's list to 13 and sets entry
      // 12.
      if (index.empty() || index.size() > 5 || !digits) continue;
      const auto record = static_cast<std::size_t>(std::stoul(index));
      if (record >= kMaxKeptRecords) continue;
      Field* kept = field(key.substr(0, hash));
      if (kept->values.size() <= record) kept->values.resize(record + 1);
      kept->values[record] = value;
    }
  }
}

std::vector<std::string> TGroupValues::WithoutPlace(const std::vector<TPageSetup*>& pages) const {
  std::vector<std::string> labels;
  for (const Page& kept : pages_) {
    const TPageSetup* page = nullptr;
    // Case-insensitive, and the last matching page wins. With no match, every field counts as
    // having no place.
    for (const TPageSetup* candidate : pages)
      if (kor::CompareText1252(candidate->ItemPart(), kept.name) == 0) page = candidate;
    const Field* sort = kept.sortField.empty() ? nullptr : kept.Find(kept.sortField);
    for (const Field& field : kept.fields) {
      const bool placed = page && HasPlace(*page, field.name);
      // The first record the pages have no place for: 0 for an unplaced field, RecordCount for a
      // page of many records, 1 for a page of one.
      const std::size_t records = !placed ? 0 : page->MultiRecord() ? static_cast<std::size_t>(page->RecordCount()) : 1;
      for (std::size_t record = records; record < field.values.size(); ++record) {
        // Blank values and values equal to a new record's mean nothing was entered there.
        if (field.values[record].empty() || field.values[record] == field.untyped) continue;
        // A record without its sort value is no part of a case file.
        if (sort && (record >= sort->values.size() || sort->values[record].empty())) continue;
        // Each label is listed once, and only the first record that qualifies per field is needed.
        // A single-record page with record 1 holding "500" and an untyped value of "" gives that
        // field's label.
        if (std::find(labels.begin(), labels.end(), field.label) == labels.end()) labels.push_back(field.label);
        break;
      }
    }
  }
  return labels;
}

}  // namespace penvik
