/*
 * Turns XML text into a tree of TXMLElement nodes. TTokenizer cuts the text into tags and text
 * runs, and TXMLDoc::Parse walks those tokens with one current element: an open tag adds a child
 * and descends, a closing tag climbs to the parent without checking its name, and text replaces
 * the current element's text. Comments collected in `pending` are handed to the next element
 * opened. DecodeXmlText and FromUtf8 read the document's `utf8_` and `alreadyConverted_` flags, so
 * their output depends on what LoadFromStream and the `<?` declaration have set.
 */
#include "app/setup/XmlReader.h"

#include <algorithm>

#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace penvik {

namespace {

bool IsXmlBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimXml(std::string_view text) { return kor::TrimChars(text, " \t\r\n"); }

// Compares through UpperCase1252, so Windows-1252 letters match whatever their case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && kor::UpperCase1252(text.substr(0, prefix.size())) == kor::UpperCase1252(prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return kor::UpperCase1252(text).find(kor::UpperCase1252(part)) != std::string::npos;
}

// Deeper than any document Penvik reads; the bound keeps the tree (freed
// child by child) from running out of stack.
constexpr int kMaxXmlDepth = 256;

[[noreturn]] void SyntaxError(std::string_view excerpt) {
  throw kor::EKorError("Ikke gyldig xml syntax: \r---> " + std::string(excerpt));
}

// The search resumes after the inserted text, so the replacement is never scanned again:
// "\r\n\r\n" becomes two "\n", not one.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Bytes above 127 pass, so Windows-1252 letters are allowed in names.
bool IsNameBreaker(unsigned char c) {
  return c <= 32 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>';
}

// Reads the text token by token from a position the parser may move on.
class TTokenizer {
 public:
  explicit TTokenizer(std::string_view text) : text_(text) {}

  size_t position = 0;

  // The next token, or false at the end. `start` is where the stripped token begins.
  bool Next(std::string& token, size_t& start, bool& isTag) {
    enum { stStart, stText, stTag } state = stStart;
    size_t begin = position, i = position;
    bool ended = false;
    while (i < text_.size() && !ended) {
      unsigned char c = text_[i];
      if (c <= 32) {
        ++i;
      } else if (c == '<') {
        // A text run ends before its "<" without consuming it, so that "<" starts the next token.
        if (state == stText) break;
        state = stTag;
        ++i;
      } else if (c == '>') {
        if (state != stTag) SyntaxError(text_.substr(i, 31));
        ++i;
        ended = true;
      } else if (c == '!' && state == stTag && text_.substr(i + 1, 7) == "[CDATA[") {
        size_t close = text_.find("]]>", i);
        if (close == std::string_view::npos) SyntaxError(text_.substr(0, 31));
        i = close + 3;
        ended = true;
      } else {
        if (state != stTag) state = stText;
        ++i;
      }
    }
    position = i;
    // Returning false here stops Parse; anything after a trailing run of blanks is ignored.
    if (state == stStart) return false;  // only blanks were left
    std::string_view raw = text_.substr(begin, i - begin);
    isTag = state == stTag;
    if (isTag) {
      size_t lead = 0;
      while (lead < raw.size() && IsXmlBreak(raw[lead])) ++lead;
      start = begin + lead;
      token = TrimXml(raw);
    } else {
      start = begin;
      token = std::string(raw);
    }
    return true;
  }

 private:
  std::string_view text_;
};

}  // namespace

void ValidateXmlName(std::string_view name) {
  // A name is refused when it is empty, starts with a digit, or holds a blank, a control byte, a
  // quote, "&", "<" or ">".
  bool valid = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) valid = valid && !IsNameBreaker(static_cast<unsigned char>(c));
  if (!valid) throw kor::EKorError("Ikke gyldig XML elementnavn (" + std::string(name) + ")");
}

// ---- TXMLElement ------------------------------------------------------------

TXMLElement::TXMLElement(TXMLDoc* document, const std::vector<std::string>* attributes, std::string_view value,
                         std::string_view name, TXMLElement* parent)
    : document_(document), parent_(parent) {
  ValidateXmlName(name);
  name_ = name;
  text_ = value;
  if (attributes) attributes_ = *attributes;
}

TXMLElement* TXMLElement::AddChild(std::string_view name, std::string_view value) {
  children_.push_back(std::make_unique<TXMLElement>(document_, nullptr, value, name, this));
  return children_.back().get();
}

int TXMLElement::IndexOfChild(std::string_view name, int n) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->name_ == name && n-- == 0) return static_cast<int>(i);
  return -1;
}

TXMLElement* TXMLElement::FindPath(std::string_view path) {
  size_t cut = path.find('\\');
  std::string_view first = path.substr(0, cut);
  std::string_view rest = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
  int index = IndexOfChild(first);
  // An empty segment, as in "a\\\\b", reaches AddChild("") and raises the name error from
  // ValidateXmlName.
  TXMLElement* child = index >= 0 ? children_[index].get() : AddChild(first, "");
  return rest.empty() ? child : child->FindPath(rest);
}

kor::Variant TXMLElement::GetValue() const { return text_.empty() ? kor::Variant() : kor::Variant(text_); }

int TXMLElement::IndexOfAttribute(std::string_view name) const {
  for (size_t i = 0; i < attributes_.size(); ++i) {
    std::string_view line = attributes_[i];
    // Only the part before the first "=" is compared, so a value that itself contains "=" does not
    // affect the match.
    if (line.substr(0, line.find('=')) == name) return static_cast<int>(i);
  }
  return -1;
}

void TXMLElement::SetAttribute(std::string_view name, std::string_view value) {
  std::string line = std::string(name) + "=" + std::string(value);
  int index = IndexOfAttribute(name);
  // Replacing a value keeps the attribute at its position and skips validation. When a document
  // repeats an attribute, the last value wins, stored at the first occurrence's place.
  if (index >= 0) {
    attributes_[index] = line;
    return;
  }
  ValidateXmlName(name);
  attributes_.push_back(line);
}

// ---- TXMLDoc ----------------------------------------------------------------

void TXMLDoc::LoadFromFile(const std::string& fileName) {
  auto stream = kor::OpenFileStreamRetry(fileName, kor::FileMode::Read);
  LoadFromStream(*stream);
}

void TXMLDoc::LoadFromStream(kor::Stream& stream) {
  loading_ = true;
  try {
    Clear();
    // Only the first three bytes are inspected for a byte-order mark, and the position is restored
    // before the text is loaded.
    int64_t saved = stream.Position();
    stream.SetPosition(0);
    char mark[3] = {};
    size_t got = stream.Read(mark, 3);
    stream.SetPosition(saved);
    std::string_view head(mark, got);
    alreadyConverted_ = head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") ||
                        head.starts_with("\xFE\xFF");
    std::string text = kor::LoadStreamText(stream);
    Parse(text);
  } catch (...) {
    loading_ = false;
    alreadyConverted_ = false;
    throw;
  }
  loading_ = false;
  alreadyConverted_ = false;
}

std::string TXMLDoc::FromUtf8(std::string_view text) const {
  return utf8_ && !alreadyConverted_ ? kor::Utf8ToWin1252(text) : std::string(text);
}

std::string TXMLDoc::DecodeXmlText(std::string_view value) const {
  std::string text(value);
  static constexpr std::string_view kEntities[][2] = {{"&lt;", "<"},    {"&gt;", ">"},     {"&gt", ">"},
                                                      {"&apos;", "'"},  {"&quot;", "\""},  {"&amp;", "&"}};
  // "&amp;" is replaced last so that an escaped entity stays literal: "&amp;lt;" becomes "&lt;",
  // not "<". The "&gt" entry runs after "&gt;" and catches a form written without its semicolon.
  for (const auto& entity : kEntities) text = kor::ReplaceText(entity[0], entity[1], text);
  // Example: "a\r\nb\rc\n" first becomes "a\nb\nc\n" and then "a\rb\rc\r".
  if (text.find('\r') != std::string::npos) {
    text = ReplaceAll(std::move(text), "\r\n", "\n");
    std::replace(text.begin(), text.end(), '\r', '\n');
  }
  std::replace(text.begin(), text.end(), '\n', '\r');
  return FromUtf8(text);
}

void TXMLDoc::Parse(std::string_view text) {
  TTokenizer tokens(text);
  TXMLElement* current = nullptr;
  int depth = 0;
  std::vector<std::string> pending;
  std::string token;
  size_t start = 0;
  bool isTag = false;
  while (tokens.Next(token, start, isTag)) {
    if (!isTag) {
      // Text outside any element is a syntax error, and this includes text after the root has
      // closed.
      if (!current) SyntaxError(token);
      current->SetText(DecodeXmlText(token));
    } else if (StartsWithNoCase(token, "<?")) {
      // The last declaration that is met decides the encoding, and the test matches "UTF-8"
      // anywhere in the tag.
      utf8_ = ContainsNoCase(token, "UTF-8");
    } else if (StartsWithNoCase(token, "<!--")) {
      // The token ends at the first ">", which may lie inside the comment. The search for "-->"
      // and the reset of the tokenizer's position below skip the whole comment instead.
      size_t close = text.find("-->", start + 4);
      if (close == std::string_view::npos) SyntaxError("Kommentar i xml er ikke avsluttet");
      // The slice drops one character after "<!--" and one before "-->". In "<!-- hi -->", from =
      // start + 5 and close = start + 8, so the length is 2 and the comment is "hi".
      size_t from = start + 5;
      pending.emplace_back(close >= from + 1 ? text.substr(from, close - 1 - from) : std::string_view());
      size_t next = close + 3;
      while (next < text.size() && static_cast<unsigned char>(text[next]) <= 32) ++next;
      tokens.position = next;
    } else if (StartsWithNoCase(token, "<!DOCTYPE")) {
      std::string_view inner = std::string_view(token).substr(9);
      if (inner.ends_with('>')) inner.remove_suffix(1);
      docType_ = TrimXml(inner);
    } else if (StartsWithNoCase(token, "<![CDATA[")) {
      if (!current) SyntaxError(token);
      std::string_view inner = std::string_view(token).substr(9);
      // Written in small letters the section ends at the first ">".
      inner.remove_suffix(inner.ends_with("]]>") ? 3 : inner.ends_with('>') ? 1 : 0);
      current->SetText(FromUtf8(inner));
      current->SetCData(true);
    } else if (token.starts_with("</")) {
      // An unmatched closing tag at the top level is ignored.
      if (current) {
        current = current->Parent();
        --depth;
      }
    } else {
      // The depth is checked before the element is built, so at most kMaxXmlDepth levels are ever
      // nested.
      if (depth >= kMaxXmlDepth)
        throw kor::EKorError("XML-dokumentet er nestet for dypt (mer enn " + std::to_string(kMaxXmlDepth) +
                             " niv\xE5" "er)");
      std::string_view inner = std::string_view(token).substr(1);
      if (inner.ends_with('>')) inner.remove_suffix(1);
      bool empty = inner.ends_with('/');
      if (empty) inner.remove_suffix(1);
      size_t blank = std::find_if(inner.begin(), inner.end(), IsXmlBreak) - inner.begin();
      std::string name = TrimXml(inner.substr(0, blank));
      TXMLElement* element;
      if (current) {
        element = current->AddChild(name, "");
      } else {
        root_ = std::make_unique<TXMLElement>(this, nullptr, "", name, nullptr);
        element = root_.get();
      }
      current = element;
      ++depth;
      std::string rest = blank < inner.size() ? std::string(inner.substr(blank + 1)) : std::string();
      // Each pass takes one name="value" pair. Only double quotes delimit a value; a pair without
      // them raises the syntax error.
      for (rest = TrimXml(rest); !rest.empty(); rest = TrimXml(rest)) {
        size_t equals = rest.find('=');
        if (equals == std::string::npos) SyntaxError(rest);
        std::string attribute = TrimXml(std::string_view(rest).substr(0, equals));
        std::string after = rest.substr(equals + 1);
        size_t open = after.find('"');
        size_t close = open == std::string::npos ? open : after.find('"', open + 1);
        if (close == std::string::npos) SyntaxError(after);
        element->SetAttribute(attribute, DecodeXmlText(std::string_view(after).substr(open + 1, close - open - 1)));
        rest = after.substr(close + 1);
      }
      // Comments read since the previous opened element belong to this one.
      element->comments_ = std::move(pending);
      pending.clear();
      // A self-closing tag climbs straight back, so its element never becomes the target of text.
      if (empty) {
        current = element->Parent();
        --depth;
      }
    }
  }
}

}  // namespace penvik
