#include "DataBuffers.h"

#include "PageSetup.h"
#include "SetupList.h"
#include "Win1252.h"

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

void TDataBuffers::Restore(TPageSetup& page, int mode, bool alsoConnected) {
  std::vector<std::string>* lines = Find(page.ItemPart());
  if (!lines) return;
  // The page may change the list it is connected to: work on copies.
  std::vector<std::string> snapshot = *lines;
  page.SetValues(snapshot, mode);
  if (!alsoConnected) return;
  for (const std::string& name : std::vector<std::string>(page.ConnectTo()))
    if (TPageSetup* other = SetupList().FindPage(name)) other->SetValues(snapshot, mode);
}

void TDataBuffers::Restore(const std::vector<TPageSetup*>& pages, int mode, bool alsoConnected) {
  for (TPageSetup* page : pages) Restore(*page, mode, alsoConnected);
}

}  // namespace penvik
