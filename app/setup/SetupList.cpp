#include "app/setup/SetupList.h"

#include <algorithm>
#include <memory>

#include "library/files/KorIni.h"
#include "screen/forms/KorForm.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupIniTool.h"

namespace penvik {

TSetupList& SetupList() {
  static TSetupList list;
  return list;
}

void ResetSetupList() { SetupList() = TSetupList(); }

void TSetupList::AddPage(TPageSetup* page) { pages_.emplace_back(page->SetupName(), page); }

void TSetupList::RemovePage(const TPageSetup* page) {
  pages_.erase(std::remove_if(pages_.begin(), pages_.end(), [&](const auto& e) { return e.second == page; }),
               pages_.end());
}

void TSetupList::AddReport(const std::string& setupName, TReportSetup* report) {
  reports_.emplace_back(setupName, report);
}

void TSetupList::RemoveReport(const TReportSetup* report) {
  reports_.erase(
      std::remove_if(reports_.begin(), reports_.end(), [&](const auto& e) { return e.second == report; }),
      reports_.end());
}

TPageSetup* TSetupList::FindPage(const std::string& name) const { return FindSetupObject(pages_, name); }

TReportSetup* TSetupList::FindReport(const std::string& name) const { return FindSetupObject(reports_, name); }

TPageSetup* TSetupList::PageWithField(const std::string& name) const {
  for (const auto& [setupName, page] : pages_)
    if (page->FieldIndexOfName(name) >= 0) return page;
  return nullptr;
}

std::string TSetupList::GetValue(const std::string& name) const {
  TPageSetup* page = PageWithField(name);
  return page ? page->GetValue(name) : std::string();
}

bool TSetupList::HasField(const std::string& name) const { return PageWithField(name) != nullptr; }

bool TSetupList::TryGetValue(const std::string& name, std::string& value) const {
  TPageSetup* page = PageWithField(name);
  if (page) value = page->GetValue(name);
  return page != nullptr;
}

bool TSetupList::SaveToFile(const std::string& fileName, bool deleteFirst) {
  return WriteToFile(fileName, deleteFirst, false);
}

bool TSetupList::WriteCopyToFile(const std::string& fileName) { return WriteToFile(fileName, false, true); }

bool TSetupList::WriteToFile(const std::string& fileName, bool deleteFirst, bool copy) {
  std::unique_ptr<kor::TKorIni> ini;
  if (!kor::OpenOrCreateIniFile(ini, fileName)) return false;
  // In place of deleting the file on disk first: the cached copy is emptied
  // unless other open handles share it. The old file stays whole until the
  // new content replaces it in one rename.
  if (deleteFirst && !ini->SharedWithOtherHandles()) ini->Clear();
  for (const auto& [setupName, page] : std::vector(pages_)) {
    if (page->FileType() != 0) {
      if (page->Modified && !copy) page->SavePageData();
      continue;
    }
    std::vector<std::string> lines;
    page->GetCaseValues(lines);
    lines.insert(lines.end(), page->PastRoomLines().begin(), page->PastRoomLines().end());
    ini->WriteSectionLines(page->ItemPart(), lines);
    if (!copy) page->Modified = false;
  }
  try {
    ini->Close();
  } catch (const kor::EIniSaveError&) {
    return false;
  }
  return true;
}

namespace {

// The "Feil i saken" box stays short and quick, whatever a broken case
// holds: its first lines, each cut when long and shown as it stands, then
// how many more.
constexpr std::size_t kShownLines = 10;
constexpr std::size_t kShownLineChars = 60;

// A line of a case as the box shows it: the field's label, the page's
// section and the line.
std::string ShownLine(TPageSetup* page, const std::string& section, const std::string& line) {
  std::string shown = (section.empty() ? std::string() : "[" + screen::QuotedInBox(section, kShownLineChars) + "] ") +
                      screen::QuotedInBox(line, kShownLineChars);
  std::string name, index, value;
  SplitNameIndexValue(line, name, index, value);
  if (page && page->IndexOfField(name) >= 0) shown = page->GetLabel(name) + ": " + shown;
  return shown;
}

}  // namespace

bool TSetupList::LoadFromFile(const std::string& fileName, const TCaseReading& reading) {
  std::unique_ptr<kor::TKorIni> ini;
  if (!kor::OpenIniFile(ini, fileName)) return false;
  // Every line the program writes ends with CR LF: a last line without its
  // end was cut while the file was written, and its value may be cut too
  // ("INNGSALD=11" of 11111). It is not taken; the rest of the file is.
  std::string cutSection, cutLine;
  const bool cut = ini->TakeUnendedLastLine(cutSection, cutLine);
  // A line broken by a control character (a NUL) is no line the program
  // wrote: it is told with the lines that do not fit their fields.
  std::vector<std::pair<std::string, std::string>> broken = ini->TakeBrokenLines();
  // A value no typing could give its field (text in a number, no date in a
  // date field, no item of a choice, longer than the field takes, a number past
  // the field's limits) is left out, so the field keeps its default; the
  // user learns which lines they were.
  // Records past a grid's room are neither on the page nor calculated; they
  // are kept as they stand and written back with the page.
  std::vector<std::pair<TPageSetup*, std::string>> shown, shownPastRoom;
  std::size_t refused = 0, pastRoom = 0;
  std::vector<TPageSetup*> read;
  // What each page holds before any of the case is read, a connected
  // page's figures among it, is what a field the case does not name keeps.
  for (const auto& [setupName, page] : pages_)
    if (page->FileType() == 0) page->NoteUnreadValues();
  for (const auto& [setupName, page] : std::vector(pages_)) {
    if (page->FileType() != 0) continue;
    read.push_back(page);
    std::vector<std::string> lines, kept;
    for (const std::string& line : ini->GetSectionLines(page->ItemPart())) {
      if (!page->LineHasRoom(line)) {
        kept.push_back(line);
        if (++pastRoom <= kShownLines) shownPastRoom.emplace_back(page, line);
      } else if (page->LineFitsField(line)) {
        lines.push_back(line);
      } else if (++refused <= kShownLines) {
        shown.emplace_back(page, line);
      }
    }
    for (const auto& [section, line] : broken)
      if (kor::TextEquals(section, page->ItemPart()) && ++refused <= kShownLines) shown.emplace_back(page, line);
    page->SetValues(lines, smAllFields);
    page->KeepPastRoom(std::move(kept));
  }
  // What no page reads: a section whose header is not a page's name (a
  // misspelt name, a header without its "]", one not at the start of its
  // line, whose lines then fall into the section before), a second section
  // of a page, a line of a field the page lacks. A case that opened with
  // defaults in their place, saying nothing, lost its figures at "Lagre".
  std::vector<std::string> unread;
  std::size_t unreadLines = 0;
  auto tell = [&unread, &unreadLines](const std::string& entry, bool isLine) {
    if (isLine && ++unreadLines > kShownLines) return;
    if (unreadLines <= kShownLines) unread.push_back(entry);
  };
  auto readBy = [&read](const std::string& section) {
    std::vector<TPageSetup*> pages;
    for (TPageSetup* page : read)
      if (kor::SameIniName(page->ItemPart(), section)) pages.push_back(page);
    return pages;
  };
  for (const kor::TIniSectionRead& section : ini->SectionsAsRead()) {
    // The head section's name is empty, like that of a header without "]":
    // only the first section of a name is ever read.
    const std::vector<TPageSetup*> pages =
        section.first && !section.header.empty() ? readBy(section.name) : std::vector<TPageSetup*>();
    bool toldHeader = false;
    // Text after the "]" of a page's header is no part of the page, and the
    // save writes the header without it.
    if (!pages.empty()) {
      const std::size_t close = section.header.find(']');
      if (close != std::string::npos && section.header.find_first_not_of(' ', close + 1) != std::string::npos) {
        tell(screen::QuotedInBox(section.header, kShownLineChars), true);
        toldHeader = true;
      }
    }
    for (std::size_t i = 0; i < section.lines.size(); ++i) {
      const std::string& line = section.lines[i];
      if (reading.readElsewhere && reading.readElsewhere(section, i)) continue;
      if (std::any_of(pages.begin(), pages.end(), [&line](TPageSetup* page) {
            return page->LineNamesField(line) || !page->LineHasRoom(line);
          }))
        continue;
      if (!pages.empty()) {
        tell(ShownLine(nullptr, section.name, line), true);
        continue;
      }
      if (!toldHeader && !section.header.empty()) tell(screen::QuotedInBox(section.header, kShownLineChars), false);
      toldHeader = true;
      tell(screen::QuotedInBox(line, kShownLineChars), true);
    }
  }
  for (const auto& [section, line] : broken)
    if (std::none_of(read.begin(), read.end(), [&section](TPageSetup* page) {
          return kor::TextEquals(section, page->ItemPart());
        }))
      tell(ShownLine(nullptr, section, line), true);
  if (unreadLines > kShownLines) unread.push_back("og " + std::to_string(unreadLines - kShownLines) + " linjer til.");
  // "Lagre" asks before it writes the defaults of the values refused here,
  // as it asks before it leaves out the lines no page read.
  if (reading.unread) {
    std::vector<std::string> asked;
    for (const auto& [page, line] : shown) asked.push_back(ShownLine(nullptr, page->ItemPart(), line));
    if (refused > shown.size()) asked.push_back("og " + std::to_string(refused - shown.size()) + " linjer til.");
    asked.insert(asked.end(), unread.begin(), unread.end());
    *reading.unread = std::move(asked);
  }

  if (cut || refused > 0 || pastRoom > 0 || unreadLines > 0) {
    const std::string file = reading.within.empty() ? screen::QuotedInBox(kor::Utf8ToWin1252(fileName), 240)
                                                    : reading.within;
    const std::string subject = reading.subject.empty() ? "Filen " + file : reading.subject;
    std::string text;
    if (cut)
      text = subject + " slutter midt i en linje. Den siste linjen er ikke tatt med, og feltet har f\xE5tt " +
             "standardverdien:\r" + ShownLine(FindPage(cutSection), cutSection, cutLine);
    if (refused > 0) {
      if (!text.empty()) text += "\r\r";
      text += "Disse linjene i " + file + " passer ikke til feltet sitt, og feltene har f\xE5tt standardverdien:";
      // Labelled once the case is loaded: "Saldo pr. " and its start date.
      for (const auto& [page, line] : shown) text += "\r" + ShownLine(page, page->ItemPart(), line);
      if (refused > shown.size()) text += "\rog " + std::to_string(refused - shown.size()) + " linjer til.";
    }
    if (pastRoom > 0) {
      if (!text.empty()) text += "\r\r";
      text += "Disse linjene i " + file + " gjelder rader som siden ikke har plass til. De er ikke med i " +
              "beregningen, men blir med n\xE5r saken lagres:";
      for (const auto& [page, line] : shownPastRoom) text += "\r" + ShownLine(page, page->ItemPart(), line);
      if (pastRoom > shownPastRoom.size())
        text += "\rog " + std::to_string(pastRoom - shownPastRoom.size()) + " linjer til.";
    }
    if (unreadLines > 0) {
      if (!text.empty()) text += "\r\r";
      text += "Disse linjene i " + file + " h\xF8rer ikke til noen side eller noe felt i saken, og er ikke lest. " +
              "\"Lagre\" sp\xF8r f\xF8r saken lagres uten dem:";
      for (const std::string& entry : unread) text += "\r" + entry;
    }
    screen::ShowErrorMessage("Feil i saken", text);
  }
  return true;
}

}  // namespace penvik
