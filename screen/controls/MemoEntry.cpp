/*
 * Prepares text that enters a memo. Line breaks are made single characters. Characters with no
 * Windows-1252 form become "?", counted as they are replaced. The text is cut to the room left.
 * `MemoEntryMessage` turns the counts into the notice shown to the user, and `HeldByCase` applies
 * the same replacement without cutting, mapping narrow spaces to the no-break space first.
 */
#include "screen/controls/MemoEntry.h"

#include <QList>
#include <algorithm>

#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace screen {

TMemoEntry TakeMemoEntry(QString text, int room) {
  TMemoEntry entry;
  // A line break is one character in the memo, whatever it was where the text came from.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  QString held;
  held.reserve(text.size());
  for (char32_t cp : text.toUcs4()) {
    // A real "?" is neither replaced nor counted; only characters whose conversion falls back to
    // "?" are.
    if (cp != '?' && kor::UnicodeToWin1252(cp, '?') == '?') {
      ++entry.replaced;
      cp = '?';
    }
    held += QString::fromUcs4(&cp, 1);
  }
  room = std::max(room, 0);
  // Every held character is one UTF-16 unit, so sizes count characters. With 12 held and a room of
  // 10, `cut` is 2 and the first 10 stay.
  entry.cut = std::max(static_cast<int>(held.size()) - room, 0);
  entry.text = held.left(room);
  return entry;
}

QString HeldByCase(const QString& text, int& replaced) {
  replaced = 0;
  QString held;
  held.reserve(text.size());
  for (char32_t cp : text.toUcs4()) {
    if (cp == 0x202F || cp == 0x2009 || cp == 0x2007) cp = 0xA0;
    if (cp != '?' && kor::UnicodeToWin1252(cp, '?') == '?') {
      ++replaced;
      cp = '?';
    }
    held += QString::fromUcs4(&cp, 1);
  }
  return held;
}

std::string MemoEntryMessage(const TMemoEntry& entry, int maxLength) {
  std::string text;
  if (entry.cut > 0)
    text = "Teksten har plass til " + kor::IntToText(maxLength) + " tegn. De siste " + kor::IntToText(entry.cut) +
           (entry.cut == 1 ? " tegnet" : " tegnene") + " er ikke tatt med.";
  if (entry.replaced > 0)
    text += std::string(text.empty() ? "" : "~") + kor::IntToText(entry.replaced) +
            " tegn som ikke kan lagres i saken, er byttet ut med \xAB?\xBB.";
  return text;
}

}  // namespace screen
