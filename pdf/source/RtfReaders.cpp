/*
 * Reads one RTF group token by token and writes readers back out as RTF. A control word sets the
 * published property of the same name, or names one of the reader's enumeration values. A word for
 * an object property hands the rest of its group to the reader that property holds. Other tokens
 * are kept as source text. Subclasses override HandleToken to collect decoded characters, keep the
 * RTF, drop the tokens or copy them to a stream. WriteRtf emits the non-default stored properties,
 * child readers and kept text, escaping string values with RtfEscapeText.
 */
#include "pdf/source/RtfReaders.h"

#include <cstdio>

namespace pagrin {

using kor::TMemberKind;
using kor::TPropInfoRec;

KOR_PUBLISH(TRTFReader) {}
KOR_PUBLISH(TRTFStringReader) {}
KOR_PUBLISH(TvalidRTF) {}
KOR_PUBLISH(TRTFSkipper) {}
KOR_PUBLISH(TRTFlagrar) {}

// ---------------------------------------------------------------------------
// TRTFReader

void TRTFReader::ResetDefaults() {
  TAutoInitObject::ResetDefaults();
  // Clearing after the base reset means a reset reader also drops text from earlier reads;
  // subclasses that override ClearText clear their own buffers here too.
  ClearText();
}

bool TRTFReader::UnknownWord(IRTFSource&) { return false; }

// Any reader with published properties counts as having content whatever their values; WriteRtf
// writes a child group only when this is true.
bool TRTFReader::HasContent() { return !text_.empty() || Info().PropCount() > 0; }

void TRTFReader::HandleToken(IRTFSource& source) {
  TRTFSymbolDescriptor& token = source.CurrentToken();
  switch (token.Kind) {
    case rtWord:
      HandleControlWord(source);
      break;
    case rtGroupOpen:
      GroupOpened();
      break;
    case rtGroupClose:
      GroupClosed();
      break;
    default:
      // Characters, control symbols and words carrying a character code, such as \lquote, are kept
      // in their RTF source form here, not decoded.
      text_ += token.Source();
      break;
  }
}

void TRTFReader::SkipGroup(IRTFSource& source) {
  int depth = 0;
  for (;;) {
    TRTFSymbolDescriptor& token = source.NextToken();
    if (token.Kind == rtGroupOpen) {
      ++depth;
    } else if (token.Kind == rtGroupClose && --depth < 0) {
      // The closing brace is pushed back so ReadGroup's own depth count still sees it and closes
      // the enclosing group.
      source.UngetToken(token);
      return;
    }
  }
}

void TRTFReader::ReadGroup(IRTFSource& source) {
  // ClearText runs first, so reading a group replaces the text of an earlier read instead of
  // appending to it.
  ClearText();
  int depth = 0;
  try {
    for (;;) {
      TRTFSymbolDescriptor& token = source.NextToken();
      if (token.Kind == rtGroupOpen) {
        ++depth;
      } else if (token.Kind == rtGroupClose && --depth < 0) {
        // The "}" that closes this group: the parent reads it again.
        source.UngetToken(token);
        return;
      }
      // Copied before HandleToken because the tokenizer reuses one descriptor: a handler that
      // reads on, such as a string property reading its group, changes what this reference shows.
      const bool starred = token.Starred;
      // Tokens blanked by a filter's InsertText have kind rtNone and are passed over.
      if (token.Kind != rtNone) HandleToken(source);
      // In {\*\foo x}, after \foo the rest of the group is skipped and the pushed-back } then
      // closes it. A handler keeps one such destination by setting KeepDestination.
      if (starred && !KeepStarred && !KeepDestination) SkipGroup(source);
      // Reset after every token, so KeepDestination covers only the token whose handler set it.
      KeepDestination = false;
    }
  } catch (const ERtfSourceEnded&) {
    // The end of the data closes every open group.
    KeepDestination = false;
  }
}

bool TRTFReader::HandleControlWord(IRTFSource& source) {
  TRTFSymbolDescriptor& token = source.CurrentToken();
  if (token.Kind != rtWord) return false;
  const std::string name = token.ControlWordName();
  kor::TPublishedInfo const& info = Info();
  // A property of the word's name is tried first, then an enumeration value; control symbols have
  // an empty name and go straight to UnknownWord.
  const TPropInfoRec* rec = name.empty() ? nullptr : FindWordProp(info, name);
  if (!rec) {
    const TPropInfoRec* enumRec = nullptr;
    const int64_t ordinal = name.empty() ? -1 : FindEnumValue(info, name, enumRec);
    if (ordinal >= 0 && enumRec && enumRec->setOrdinal) {
      enumRec->setOrdinal(*this, ordinal);
      return true;
    }
    UnknownWord(source);
    return false;
  }
  switch (rec->Kind) {
    case TMemberKind::Integer:
    case TMemberKind::Int64:
    case TMemberKind::Char:
    case TMemberKind::WChar:
    case TMemberKind::Enumeration:
      // ParamAsVariant gives 1 for a word without a parameter, so \b sets 1 and \b0 sets 0.
      if (rec->setOrdinal) rec->setOrdinal(*this, ParamAsVariant(token).ToInt64());
      return true;
    case TMemberKind::Variant:
      if (rec->setVariant) rec->setVariant(*this, ParamAsVariant(token));
      return true;
    case TMemberKind::Class: {
      kor::TObject* object = rec->getObject ? rec->getObject(*this) : nullptr;
      // The child reads the rest of the group and leaves its } for this loop; an object that is
      // not a reader leaves the group to be read here.
      if (auto* reader = dynamic_cast<TRTFReader*>(object)) reader->ReadGroup(source);
      return true;
    }
    case TMemberKind::String:
    case TMemberKind::LString:
    case TMemberKind::WString: {
      const std::string text = ReadGroupText(source);
      if (rec->setText) SetStrValue(*this, *rec, text);
      return true;
    }
    default:
      return false;
  }
}

std::string TRTFReader::ReadGroupText(IRTFSource& source) {
  kor::TRef<TRTFStringReader> reader = kor::MakeRef<TRTFStringReader>();
  reader->KeepStarred = true;
  reader->ReadGroup(source);
  return reader->Text();
}

void TRTFReader::CopySourceAsRtf(kor::Stream& stream, IRTFSource& source, bool keepStarred) {
  kor::TRef<TRTFlagrar> copier = kor::MakeRef<TRTFlagrar>(&stream);
  copier->KeepStarred = keepStarred;
  copier->ReadGroup(source);
}

void TRTFReader::WriteRtf(kor::Stream& stream) {
  const kor::TPublishedInfo& info = Info();
  std::string separator;
  auto put = [&](const std::string& piece) {
    stream.Write(piece);
    // After a control word, following text needs a space to end the word; after } it does not. So
    // \fs24 followed by abc writes "\fs24 abc".
    separator = !piece.empty() && piece.back() == '}' ? "" : " ";
  };
  for (int32_t i = 0; i < info.PropCount(); ++i) {
    const TPropInfoRec& rec = info.PropByIndex(i);
    if (!rec.Stored || !rec.CanRead()) continue;
    switch (rec.Kind) {
      case TMemberKind::Integer:
        if (rec.getOrdinal && !IsDefaultValue(*this, rec))
          put("\\" + rec.Name + std::to_string(rec.getOrdinal(*this)));
        break;
      case TMemberKind::Enumeration: {
        if (!rec.getOrdinal || IsDefaultValue(*this, rec)) break;
        const int64_t value = rec.getOrdinal(*this);
        if (IsBooleanProp(rec)) {
          if (value != 0) put("\\" + rec.Name);
        } else if (rec.EnumType) {
          put("\\" + rec.EnumType->NameOf(value));
        }
        break;
      }
      case TMemberKind::Class: {
        auto* child = dynamic_cast<TRTFReader*>(rec.getObject ? rec.getObject(*this) : nullptr);
        if (!child || !child->HasContent()) break;
        // The opener is written directly, not through put, so the separator changes only when the
        // child's } is written.
        stream.Write("\r\n{" + std::string(child->PlainDestination ? "" : "\\*") + "\\" + rec.Name + " ");
        child->WriteRtf(stream);
        put("}");
        break;
      }
      case TMemberKind::String:
      case TMemberKind::LString:
      case TMemberKind::WString: {
        const std::string value = rec.getText ? rec.getText(*this) : std::string();
        if (!value.empty()) put("{\\" + rec.Name + " " + RtfEscapeText(value) + "}");
        break;
      }
      default:
        break;
    }
  }
  if (!text_.empty()) stream.Write(separator + text_);
}

std::string TRTFReader::AsRtf() {
  kor::MemoryStream stream;
  WriteRtf(stream);
  return stream.Data();
}

// ---------------------------------------------------------------------------
// The small readers

void TRTFStringReader::HandleToken(IRTFSource& source) {
  TRTFSymbolDescriptor& token = source.CurrentToken();
  if (token.Kind == rtWord || token.Kind == rtGroupOpen || token.Kind == rtGroupClose) {
    TRTFReader::HandleToken(source);
    return;
  }
  // The decoded byte: \'e9 appends 0xE9, and a word with a character code appends that code's low
  // byte.
  text_ += static_cast<char>(token.CharCode & 0xFF);
}

void TvalidRTF::ClearText() {
  TRTFReader::ClearText();
  rtf_.Clear();
}

void TvalidRTF::SetRtf(const std::string& rtf) {
  rtf_.Clear();
  rtf_.Write(rtf);
  lineLength_ = 0;
}

void TvalidRTF::HandleToken(IRTFSource& source) {
  // The tokenizer skips line breaks between tokens and takes one as a word's delimiter, so the
  // break after 80 characters reads back as nothing.
  lineLength_ += WriteToken(source.CurrentToken(), rtf_);
  if (lineLength_ > 80) {
    rtf_.Write("\r\n");
    lineLength_ = 0;
  }
}

void TRTFlagrar::HandleToken(IRTFSource& source) {
  TRTFSymbolDescriptor& token = source.CurrentToken();
  // A starred word that is not kept is not written, and ReadGroup then skips the rest of its
  // group, so only that group's braces reach the stream.
  if (token.Starred && !KeepStarred) return;
  WriteToken(token, *stream_);
  if (token.Length > 0 && token.Text[0] == '}') stream_->Write("\r\n");
}

// Apart from kor::EscapeRtfText: Pagrin writes tabs as \tab and every byte outside ASCII as \'hh.
std::string RtfEscapeText(const std::string& text) {
  // For example "\rtf1 {\b x}" returns "{\b x}"; one digit 0 to 3 and one space after the word are
  // removed.
  if (text.compare(0, 4, "\\rtf") == 0) {
    size_t at = 4;
    if (at < text.size() && text[at] >= '0' && text[at] <= '3') ++at;
    if (at < text.size() && text[at] == ' ') ++at;
    return text.substr(at);
  }
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The tokenizer reads a backslash before CR as \par and then skips the LF, so only the LF of a
    // CR LF pair stays bare.
    const bool lineFeedAfterReturn = c == '\n' && i > 0 && text[i - 1] == '\r';
    if (c == '\t') {
      out += "\\tab ";
    } else if (lineFeedAfterReturn) {
      out += '\n';  // the backslash went before the CR: "\" CR LF reads back as \par
    } else if (c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 127) {
      char hex[5];
      // Five bytes hold the backslash, quote, two hex digits and the NUL.
      std::snprintf(hex, sizeof hex, "\\'%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace pagrin
