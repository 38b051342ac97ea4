/*
 * Reads RTF info and user-property groups. Info words are looked up in two tables that map each
 * name to a member pointer of the info record, and the group's text or time is read into that
 * field. User properties gather a name and type first, and each static value then appends a quoted
 * name=value pair to a comma-separated list. Include-file and SQL values are also picked out by
 * name.
 */
#include "rtf/parse/RtfDocInfo.h"

#include "library/text/Win1252.h"

namespace rtf {

namespace {

// "text" with inner double quotes doubled.
std::string DoubleQuoted(const std::string& text) {
  // For example, a"b becomes "a""b".
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

bool TInfoGroupParser::HandleControl(TRtfTokenizer& tokenizer) {
  struct TextWord {
    const char* name;
    std::string TDocInfoRec::*field;
  };
  static const TextWord texts[] = {
      {"title", &TDocInfoRec::title},       {"subject", &TDocInfoRec::subject},
      {"author", &TDocInfoRec::author},     {"operator", &TDocInfoRec::operator_},
      {"keywords", &TDocInfoRec::keywords}, {"comment", &TDocInfoRec::comment},
      {"doccomm", &TDocInfoRec::doccomm},
  };
  struct TimeWord {
    const char* name;
    kor::TDateTime TDocInfoRec::*field;
  };
  static const TimeWord times[] = {
      {"creatim", &TDocInfoRec::creatim},
      {"revtim", &TDocInfoRec::revtim},
      {"printim", &TDocInfoRec::printim},
      {"buptim", &TDocInfoRec::buptim},
  };
  for (const TextWord& word : texts) {
    if (tokenizer.IsControlWord(word.name)) {
      Info.*word.field = ReadRtfGroupText(tokenizer);
      return true;
    }
  }
  for (const TimeWord& word : times) {
    if (tokenizer.IsControlWord(word.name)) {
      Info.*word.field = ReadRtfGroupTime(tokenizer);
      return true;
    }
  }
  // False hands the word back to the caller as not handled here.
  return false;
}

bool TUserPropsParser::HandleControl(TRtfTokenizer& tokenizer) {
  if (tokenizer.IsControlWord("propname")) {
    PropName = ReadRtfGroupText(tokenizer);
  } else if (tokenizer.IsControlWord("proptype")) {
    PropType = tokenizer.Param();
  } else if (tokenizer.IsControlWord("staticval")) {
    std::string value = ReadRtfGroupText(tokenizer);
    if (!Props.empty()) Props += ",";
    // Props gets the name in its original case; it is upper-cased only afterwards for the lookup.
    // The value pairs with whatever propname came before it.
    Props += DoubleQuoted(PropName + "=" + value);
    // Upper-casing in Windows-1252 makes the name comparison below case-insensitive.
    PropName = kor::UpperCase1252(PropName);
    if (PropName == "INCLUDEFILE" || PropName == "INCLUDETEXT")
      IncludeFile = value;
    else if (PropName == "EXECSQL")
      ExecSql = value;
  } else {
    return false;
  }
  return true;
}

}  // namespace rtf
