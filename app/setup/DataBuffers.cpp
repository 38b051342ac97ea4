#include "app/setup/DataBuffers.h"

#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "library/text/Win1252.h"

namespace penvik {

std::vector<std::string>* TDataBuffers::Find(const std::string& itemName) {
  for (auto& [name, lines] : snapshots_)
    if (kor::CompareText1252(name, itemName) == 0) return &lines;
  return nullptr;
}

bool TDataBuffers::Has(const std::string& itemName) const {
  return const_cast<TDataBuffers*>(this)->Find(itemName) != nullptr;
}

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

void TDataBuffers::Restore(TPageSetup& page, int mode, bool alsoConnected) {
  std::vector<std::string>* lines = Find(page.ItemPart());
  if (!lines) return;
  // The page may change the list it is connected to: work on copies.
  std::vector<std::string> snapshot = *lines;
  page.SetValues(snapshot, mode);
  if (!alsoConnected) return;
  for (const std::string& name : std::vector<std::string>(page.ConnectTo()))
    if (TPageSetup* other = SetupList().FindPage(name); other && other != &page) {
      // Putting back what was written through is no save: edits of the
      // connected page from before stay unsaved.
      const bool modified = other->Modified;
      other->SetValues(ReachedLines(page, *other, snapshot), mode);
      other->Modified = modified;
    }
}

void TDataBuffers::Restore(const std::vector<TPageSetup*>& pages, int mode, bool alsoConnected) {
  for (TPageSetup* page : pages) Restore(*page, mode, alsoConnected);
}

}  // namespace penvik
