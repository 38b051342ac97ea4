#pragma once
// What a memo takes of text that comes in, typed, pasted, dropped or
// composed: its line breaks as one character each, the characters a case
// can hold (Windows-1252; any other becomes "?", as in the one-line fields),
// as many as there is room for. What it changed is told, so nothing typed
// goes without a word.
#include <QString>
#include <string>

namespace screen {

struct TMemoEntry {
  QString text;       // what goes in
  int cut = 0;        // characters left out for want of room
  int replaced = 0;   // characters that became "?"
};

// `room` is the characters that may still go in; negative is none.
TMemoEntry TakeMemoEntry(QString text, int room);
// What the user is told of an entry that changed, for a memo of
// `maxLength` characters; empty when nothing changed.
std::string MemoEntryMessage(const TMemoEntry& entry, int maxLength);

// The text with every character a case cannot hold made "?" (the narrow
// spaces that group digits are the code page's no-break space, not "?"),
// and how many became "?".
QString HeldByCase(const QString& text, int& replaced);

}  // namespace screen
