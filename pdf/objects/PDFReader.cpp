/*
 * Parses an existing PDF file. TPDFSource splits bytes into tokens with one token of lookahead,
 * and TPDFFile::OpenForReading uses it to find the last startxref, follow the cross-reference
 * sections through /Prev, and take Size, Root, Encrypt and ID from the trailers. With an
 * encryption dictionary, it then derives an RC4 file key. ReadObject jumps to an object's offset,
 * checks its "N G obj" header, parses one value with ReadValue and returns to where it was.
 * ReadValue picks the kind of value by its first token, and TPDFDictionary::ReadFrom fills
 * dictionaries, following references of published members; one depth counter bounds all this
 * recursion.
 */
#include "pdf/objects/PDFReader.h"


#include <charconv>
#include <cstring>
#include <set>

#include "library/text/KorText.h"
#include "platform/crypto/Crypto.h"

namespace pagrin {

using kor::Variant;

// Publishes R, O, U, P and V as properties of TEncryptionDict; OpenForReading takes O and P from
// them to derive the file key.
KOR_PUBLISH(TEncryptionDict) {
  p.Property("R", &TEncryptionDict::R);
  p.Property("O", &TEncryptionDict::O);
  p.Property("U", &TEncryptionDict::U);
  p.Property("P", &TEncryptionDict::P);
  p.Property("V", &TEncryptionDict::V);
}

namespace {

// Values nested deeper than this (arrays, dictionaries, followed
// references) are refused instead of overflowing the stack.
constexpr int kMaxDepth = 200;

// What the standard security handler puts behind a password; the empty
// password is this string alone.
const unsigned char kPasswordPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Keeps the crypto call in one place; callers cut its result to 5 bytes (file key) or 10 bytes
// (object key).
std::string Md5(std::string_view bytes) {
  return platform::crypto::Md5(bytes);
}

// True only for a non-empty run of ASCII digits: "12" passes, while "-1", "1.0" and "" fail, so
// signed or real numbers never pass as offsets, counts or object numbers.
bool IsDigitText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Returns -1 for any byte that is not a hex digit; ReadHexString then tells white space, which it
// skips, from bad bytes, which it refuses.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Counts nesting on TPDFFile's depth_ for each ReadValue and ReadObject call that is active; the
// destructor gives the level back, also when parsing throws.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) {
    // The constructor undoes its own increment before throwing, because a destructor does not run
    // for an object whose constructor threw.
    if (++depth_ > kMaxDepth) {
      --depth_;
      throw EPDFError("PDF values are nested too deeply");
    }
  }
  ~DepthGuard() { --depth_; }

 private:
  int& depth_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TPDFSource

bool TPDFSource::IsDelimiter(char c) { return std::strchr("%()/<>[]{}", c) != nullptr && c != 0; }

// Skips white space and % comments up to the line end, then measures the next token without
// consuming it: TokenLength is 2 for "<<" or ">>", 1 for any other delimiter, the length of the
// run of regular bytes otherwise, and 0 at the end of the data.
void TPDFSource::SkipWhite() {
  for (;;) {
    if (Available(1) == 0) break;
    const char c = Peek(0);
    if (IsWhite(c)) {
      TryAdvance(1);
    } else if (c == '%') {
      while (Available(1) && Peek(0) != '\r' && Peek(0) != '\n') TryAdvance(1);
    } else {
      break;
    }
  }
  TokenLength = 0;
  if (Available(1) == 0) return;
  const char c = Peek(0);
  if (IsDelimiter(c)) {
    TokenLength = ((c == '<' || c == '>') && Peek(1) == c && Available(2) == 2) ? 2 : 1;
    return;
  }
  size_t n = 0;
  while (Available(n + 1) == n + 1 && !IsWhite(Peek(n)) && !IsDelimiter(Peek(n))) ++n;
  TokenLength = static_cast<int32_t>(n);
}

// The current token's text; the position does not move.
std::string TPDFSource::Token() { return std::string(Current(), static_cast<size_t>(TokenLength)); }

// Consumes the token measured by SkipWhite and measures the next one; at the end of the data it
// raises ERtfSourceEnded instead of returning an empty token.
std::string TPDFSource::TakeToken() {
  std::string token = Token();
  if (TokenLength == 0 && Available(1) == 0) throw ERtfSourceEnded();
  TryAdvance(static_cast<size_t>(TokenLength));
  SkipWhite();
  return token;
}

// One raw byte, with no skipping of white space; strings and the fixed-width cross-reference
// entries are read this way.
char TPDFSource::TakeByte() {
  if (Available(1) == 0) throw ERtfSourceEnded();
  const char c = Peek(0);
  TryAdvance(1);
  return c;
}

// The name runs up to white space or a delimiter; "#" escapes are kept as written, so "/A#20B"
// reads as "A#20B".
std::string TPDFSource::TakeName() {
  TakeByte();  // the "/"
  std::string name;
  while (Available(1) && !IsWhite(Peek(0)) && !IsDelimiter(Peek(0))) name += TakeByte();
  SkipWhite();
  return name;
}

// ---------------------------------------------------------------------------
// RC4

struct TRc4Filter::State {
  explicit State(std::string_view key) : rc4(key) {}
  platform::crypto::Rc4 rc4;
};

// The key must hold 1 to kRc4MaxKeyLength bytes; the stream may be null when only Crypt is used,
// as in RC4Crypt.
TRc4Filter::TRc4Filter(std::string_view key, kor::Stream* stream) : target_(stream) {
  if (key.empty() || key.size() > platform::crypto::Rc4::kRc4MaxKeyLength)
    throw kor::EKorError("RC4: Invalid key length");
  state_ = new State(key);
}

TRc4Filter::~TRc4Filter() { delete state_; }

// The RC4 keystream goes on from call to call, so the chunks of one stream must pass through in
// order.
void TRc4Filter::Crypt(void* buffer, size_t count) {
  state_->rc4.Crypt(buffer, count);
}

// Deciphers in place exactly the bytes the target stream returned.
size_t TRc4Filter::Read(void* buffer, size_t count) {
  if (!target_) throw kor::EStreamError("RC4: no stream to read");
  const size_t read = target_->Read(buffer, count);
  Crypt(buffer, read);
  return read;
}

// Ciphers a copy, so the caller's buffer stays as it was; RC4 is the same XOR in both directions.
void TRc4Filter::Write(const void* buffer, size_t count) {
  std::string copy(static_cast<const char*>(buffer), count);
  Crypt(copy.data(), copy.size());
  if (!target_) throw kor::EStreamError("RC4: no stream to write");
  target_->Write(copy.data(), copy.size());
}

// A new filter for each call, so every string starts at the start of the keystream; the same call
// enciphers and deciphers.
std::string RC4Crypt(std::string_view key, std::string_view text) {
  TRc4Filter filter(key, nullptr);
  std::string copy(text);
  filter.Crypt(copy.data(), copy.size());
  return copy;
}

// ---------------------------------------------------------------------------
// Reading a file

TPDFFile::~TPDFFile() = default;

// Only dictionaries are read through ReadFrom; ReadValue reads every other kind of value.
void TPDFStructuredObject::ReadFrom(uint32_t, TPDFFile&) { throw EPDFError("Dictionary expected!"); }

// Entries are stored as in use (flags 0); numbers skipped while the table grows keep default
// entries with offset 0.
void TXrefTable::SetEntry(uint32_t number, uint32_t offset, uint16_t generation) {
  if (number >= entries_.size()) entries_.resize(static_cast<size_t>(number) + 1);
  entries_[number] = {offset, generation, 0};
}

void TPDFFile::OpenForReading() {
  source_ = std::make_unique<TPDFSource>(stream_);
  const int64_t size = stream_.Size();

  // The last "startxref" of the file, looked for from the end backwards in
  // blocks that each read only bytes not read before (and the few of the
  // block after them that a word across the boundary needs), so a file
  // without one is read once, not once per step.
  static const std::string kStartXref = "startxref";
  // Example with a 10000-byte file: the blocks are 5904..10000, then 1808..5904, then 0..1808.
  // Each window adds the first 8 bytes of the block read before it, so a "startxref" across a
  // boundary is still found. Windows go backwards, so the first hit is the last one in the file.
  constexpr int64_t kBlock = 4096;
  const int64_t overlap = static_cast<int64_t>(kStartXref.size()) - 1;
  int64_t found = -1;
  std::string window;  // the block read last, the first bytes of the one after it behind it
  for (int64_t end = size; end > 0 && found < 0;) {
    const int64_t start = std::max<int64_t>(0, end - kBlock);
    std::string block(static_cast<size_t>(end - start), '\0');
    stream_.Seek(start, kor::SeekOrigin::Begin);
    stream_.ReadExact(block.data(), block.size());
    window = block + window.substr(0, static_cast<size_t>(std::min<int64_t>(overlap, window.size())));
    const size_t at = window.rfind(kStartXref);
    if (at != std::string::npos) found = start + static_cast<int64_t>(at);
    end = start;
  }
  if (found < 0) throw EPDFError("startxref not found: not a PDF file");
  source_->Seek(found + static_cast<int64_t>(kStartXref.size()), kor::SeekOrigin::Begin);
  source_->SkipWhite();
  const std::string token = source_->TakeToken();
  if (!IsDigitText(token)) throw EPDFError("No cross-reference offset after startxref");
  // Only the first 15 digits are taken, so stoll cannot overflow.
  int64_t xref = std::stoll(token.substr(0, 15));

  // The sections, newest first; a /Prev that returns to a section already
  // read ends the chain. An entry of a newer section is kept over an older one.
  std::set<int64_t> seen;
  // Marks the numbers a newer section has already set, so the same entry of an older section is
  // skipped.
  std::vector<bool> set;
  bool newest = true;
  // A negative offset ends the chain, and `seen` stops a /Prev loop after every section has been
  // read once.
  while (xref >= 0 && seen.insert(xref).second) {
    if (xref >= size) throw EPDFError("Cross-reference offset past the end of the file");
    source_->Seek(xref, kor::SeekOrigin::Begin);
    source_->SkipWhite();
    if (source_->TakeToken() != "xref") throw EPDFError("xref expected at offset " + std::to_string(xref));
    for (;;) {
      const std::string first = source_->Token();
      if (!IsDigitText(first)) break;
      source_->TakeToken();
      const std::string countText = source_->TakeToken();
      // The 9-digit limit keeps stoll and start + count far from overflow.
      if (!IsDigitText(countText) || first.size() > 9 || countText.size() > 9)
        throw EPDFError("Bad cross-reference subsection");
      const int64_t start = std::stoll(first), count = std::stoll(countText);
      // Entries must be in the file, and object numbers stay within what PDF
      // allows (8.388.607), so a damaged table cannot claim gigabytes.
      if (count * 20 > size || start + count > 8388608) throw EPDFError("Bad cross-reference subsection");
      for (int64_t k = 0; k < count; ++k) {
        char entry[20];
        // An entry is 20 raw bytes: the offset is in bytes 0 to 9 and the generation in bytes 11
        // to 15; the in-use or free letter is not read.
        for (char& c : entry) c = source_->TakeByte();
        const uint32_t number = static_cast<uint32_t>(start + k);
        if (number < set.size() && set[number]) continue;
        const uint32_t offset = static_cast<uint32_t>(std::strtoul(std::string(entry, 10).c_str(), nullptr, 10));
        const uint16_t generation =
            static_cast<uint16_t>(std::strtoul(std::string(entry + 11, 5).c_str(), nullptr, 10));
        xref_.SetEntry(number, offset, generation);
        if (number >= set.size()) set.resize(static_cast<size_t>(number) + 1);
        set[number] = true;
      }
      // Measures the next subsection header or "trailer" after the fixed-width entries.
      source_->SkipWhite();
    }
    if (source_->Token() != "trailer") throw EPDFError("trailer expected");
    source_->TakeToken();
    Variant trailerValue = NewPDFObject(TPDFTrailerDict::StaticClass());
    auto* trailer = PDFObjectOf<TPDFTrailerDict>(trailerValue);
    // A trailer without /Prev keeps -1, which ends the chain below.
    trailer->prev = Variant(int32_t{-1});
    trailer->ReadFrom(0, *this);
    // Size comes only from the newest trailer; Root, Encrypt and ID come from the newest trailer
    // that has them.
    if (newest) size_ = trailer->size;
    if (root_.IsEmpty() && !trailer->root.IsEmpty()) root_ = trailer->root;
    if (encrypt_.IsEmpty() && !trailer->encrypt.IsEmpty()) encrypt_ = trailer->encrypt;
    if (id_.IsEmpty() && !trailer->id.IsEmpty()) id_ = trailer->id;
    newest = false;
    const int64_t prev = trailer->prev.ToInt64();
    xref = prev > 0 ? prev : -1;
  }

  // The 40-bit key of the standard security handler for the empty user password: MD5 over the pad,
  // O, P as four little-endian bytes and the first ID string, cut to 5 bytes.
  if (!encrypt_.IsEmpty()) {
    // Encrypt may be given inline or by reference; the referenced object is read while fileKey_ is
    // still empty, so its strings are not deciphered.
    Variant dictValue = IsPDFReference(encrypt_) ? ReadObject(PDFObjectNumber(encrypt_), &TEncryptionDict::StaticClass())
                                                 : encrypt_;
    auto* dict = PDFObjectOf<TEncryptionDict>(dictValue);
    if (!dict) throw EPDFError("Encrypt is not an encryption dictionary");
    std::string hashed(reinterpret_cast<const char*>(kPasswordPad), 32);
    hashed += dict->O;
    // For example, P = -4 is 0xFFFFFFFC and adds the bytes FC FF FF FF.
    for (int shift = 0; shift < 32; shift += 8) hashed += static_cast<char>((static_cast<uint32_t>(dict->P) >> shift) & 0xFF);
    if (auto* ids = PDFObjectOf<TPDFArray>(id_); ids && ids->count > 0) hashed += ids->Get(0).ToString();
    fileKey_ = Md5(hashed).substr(0, 5);
  }
}

// The file key plus the low 3 bytes of the object number and 2 bytes of its generation (0 if the
// number is outside the table), hashed and cut to 10 bytes. Example: object 0x010203 with
// generation 0 adds 03 02 01 00 00.
std::string TPDFFile::ObjectKey(uint32_t number) const {
  const uint16_t generation = number < static_cast<uint32_t>(xref_.Count()) ? xref_.At(number).generation : 0;
  std::string bytes = fileKey_;
  bytes += static_cast<char>(number & 0xFF);
  bytes += static_cast<char>((number >> 8) & 0xFF);
  bytes += static_cast<char>((number >> 16) & 0xFF);
  bytes += static_cast<char>(generation & 0xFF);
  bytes += static_cast<char>((generation >> 8) & 0xFF);
  return Md5(bytes).substr(0, 10);
}

// Object 0 is the head of the free list and is refused. The reading position is saved and
// restored, so this can run in the middle of parsing another object, as ReadFrom does when it
// follows a reference.
Variant TPDFFile::ReadObject(uint32_t number, const kor::TClassInfo* cls) {
  if (!source_) throw EPDFError("The PDF file is not open for reading");
  if (number == 0 || number >= static_cast<uint32_t>(xref_.Count()))
    throw EPDFError("Object " + std::to_string(number) + " is not in the cross-reference table");
  DepthGuard guard(depth_);
  const int64_t back = source_->Position();
  source_->Seek(xref_.At(number).offset, kor::SeekOrigin::Begin);
  source_->SkipWhite();
  const std::string numberText = source_->TakeToken();
  if (!IsDigitText(numberText) || numberText.size() > 10) throw EPDFError("Uventa symbol !!!");
  const uint32_t readNumber = static_cast<uint32_t>(std::stoull(numberText));
  source_->TakeToken();  // the generation
  if (source_->TakeToken() != "obj") throw EPDFError("Uventa symbol !!!");
  // The number in the object's header, not the one asked for, chooses the string key and becomes
  // the object's number; the generation token is not checked.
  Variant value = ReadValue(readNumber, cls);
  if (auto* object = PDFObjectOf<TPDFStructuredObject>(value)) object->SetObjectNumber(readNumber);
  source_->Seek(back, kor::SeekOrigin::Begin);
  // Measures the token at the restored position again, since reading the object replaced
  // TokenLength.
  source_->SkipWhite();
  return value;
}

// Balanced unescaped parentheses are kept in the text: "(a(b)c)" gives "a(b)c". A backslash before
// a line end drops both, an unknown escape keeps its byte ("\q" gives "q"), and octal keeps its
// low 8 bits, so "\053" gives "+" and "\777" gives 0xFF.
std::string TPDFFile::ReadLiteralString() {
  TPDFSource& s = *source_;
  s.TakeByte();  // "("
  std::string out;
  int depth = 1;
  for (;;) {
    char c = s.TakeByte();
    if (c == '\\') {
      const char e = s.TakeByte();
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '\n': break;
        case '\r':
          if (s.Available(1) && s.Byte() == '\n') s.TakeByte();
          break;
        default:
          if (e >= '0' && e <= '7') {
            // One to three octal digits.
            int value = e - '0';
            for (int k = 0; k < 2 && s.Available(1) && s.Byte() >= '0' && s.Byte() <= '7'; ++k)
              value = value * 8 + (s.TakeByte() - '0');
            out += static_cast<char>(value & 0xFF);
          } else {
            out += e;
          }
      }
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      break;
    }
    out += c;
  }
  s.SkipWhite();
  return out;
}

// White space between digits is skipped; "<48 6>" gives 0x48 0x60, because a last single digit is
// padded with 0.
std::string TPDFFile::ReadHexString() {
  TPDFSource& s = *source_;
  s.TakeByte();  // "<"
  std::string out;
  int pending = -1;
  for (;;) {
    const char c = s.TakeByte();
    if (c == '>') break;
    const int digit = HexValue(c);
    if (digit < 0) {
      if (TPDFSource::IsWhite(c)) continue;
      throw EPDFError("Uventa symbol !!!");
    }
    if (pending < 0) {
      pending = digit;
    } else {
      out += static_cast<char>(pending * 16 + digit);
      pending = -1;
    }
  }
  if (pending >= 0) out += static_cast<char>(pending * 16);  // a last single digit is the high half
  s.SkipWhite();
  return out;
}

// A requested class is used only if it descends from TPDFDictionary; otherwise a plain
// TPDFDictionary is read.
Variant TPDFFile::ReadDictionary(uint32_t number, const kor::TClassInfo* cls) {
  Variant value = NewPDFObject(cls && cls->InheritsFrom(TPDFDictionary::StaticClass()) ? *cls
                                                                                       : TPDFDictionary::StaticClass());
  PDFObjectOf<TPDFStructuredObject>(value)->ReadFrom(number, *this);
  return value;
}

Variant TPDFFile::ReadValue(uint32_t number, const kor::TClassInfo* cls) {
  if (!source_) throw EPDFError("The PDF file is not open for reading");
  DepthGuard guard(depth_);
  TPDFSource& s = *source_;
  s.SkipWhite();
  const std::string token = s.Token();
  if (token.empty()) throw ERtfSourceEnded();

  // digits, white space, digits, white space, "R": a reference.
  if (IsDigitText(token)) {
    size_t i = token.size();
    auto white = [&] {
      size_t n = 0;
      while (s.Available(i + 1) == i + 1 && TPDFSource::IsWhite(s.Peek(i))) ++i, ++n;
      return n > 0;
    };
    auto digits = [&] {
      size_t n = 0;
      while (s.Available(i + 1) == i + 1 && s.Peek(i) >= '0' && s.Peek(i) <= '9') ++i, ++n;
      return n > 0;
    };
    if (white() && digits() && white() && s.Available(i + 1) == i + 1 && s.Peek(i) == 'R' &&
        (s.Available(i + 2) < i + 2 || TPDFSource::IsWhite(s.Peek(i + 1)) || TPDFSource::IsDelimiter(s.Peek(i + 1)))) {
      s.TryAdvance(i + 1);
      s.SkipWhite();
      // An object number above 4294967295 or longer than 10 digits is refused.
      if (token.size() > 10 || std::stoull(token) > 0xFFFFFFFFull) throw EPDFError("Uventa symbol !!!");
      return MakePDFReference(this, static_cast<uint32_t>(std::stoull(token)));
    }
  }
  if (token == "null") {
    s.TakeToken();
    return Variant::Null();
  }
  // Elements are read with no class; without a closing "]", the empty token at the end raises
  // ERtfSourceEnded.
  if (token == "[") {
    s.TakeToken();
    std::vector<Variant> values;
    while (s.Token() != "]") values.push_back(ReadValue(number, nullptr));
    s.TakeToken();
    return NewPDFArray(values);
  }
  const char first = token[0];
  // Whole numbers that fit int32 stay integers, and others become reals: "3000000000" and "2.5"
  // are reals. A leading "+" is skipped because from_chars does not accept one.
  if (first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9')) {
    s.TakeToken();
    const char* begin = token.data() + (first == '+' ? 1 : 0);
    const char* end = token.data() + token.size();
    int32_t integer = 0;
    auto [ip, iec] = std::from_chars(begin, end, integer);
    if (iec == std::errc() && ip == end) return Variant(integer);
    double real = 0;
    auto [rp, rec] = std::from_chars(begin, end, real);
    if (rec == std::errc()) return Variant(real);
    throw EPDFError("Uventa symbol !!!");
  }
  if (token == "<" || token == "(") {
    std::string text = token == "<" ? ReadHexString() : ReadLiteralString();
    // The encryption dictionary's own strings are never enciphered.
    if (!fileKey_.empty() && !(IsPDFReference(encrypt_) && number == PDFObjectNumber(encrypt_)))
      text = RC4Crypt(ObjectKey(number), text);
    return Variant(text);
  }
  if (token == "/") return MakePDFName(s.TakeName());
  if (token == "true" || token == "false") {
    s.TakeToken();
    return Variant(token == "true");
  }
  // The class is passed on, so a published member gets a dictionary of its own type.
  if (token == "<<") return ReadDictionary(number, cls);
  throw EPDFError("Uventa symbol !!!");
}

// Each key is read one of three ways: as a published member of dictionary type, read with the
// member's class and a reference followed at once; as "Type" with a name value, which sets the
// type name; or stored under its name. A member whose value is no object, such as null, stays
// unset.
void TPDFDictionary::ReadFrom(uint32_t number, TPDFFile& file) {
  TPDFSource& s = file.Source();
  s.SkipWhite();
  if (s.TakeToken() != "<<") throw EPDFError("Dictionary expected!");
  for (;;) {
    const std::string token = s.Token();
    if (token == ">>") break;
    if (token != "/") throw EPDFError("Name expected!!");
    const std::string name = s.TakeName();
    const kor::TPropInfoRec* rec = Info().FindPropInfo(name);
    if (rec && rec->Kind == kor::TMemberKind::Class && rec->MemberClass &&
        rec->MemberClass->InheritsFrom(TPDFDictionary::StaticClass())) {
      Variant value = file.ReadValue(number, rec->MemberClass);
      if (IsPDFReference(value) && !PDFObjectOf<TPDFStructuredObject>(value))
        value = file.ReadObject(PDFObjectNumber(value), rec->MemberClass);
      if (auto* object = PDFObjectOf<TPDFStructuredObject>(value)) SetObjectMember(*rec, object);
      continue;
    }
    Variant value = file.ReadValue(number, nullptr);
    if (kor::TextEquals(name, "Type") && IsPDFName(value)) {
      SetTypeName(value.ToString());
      continue;
    }
    SetValue(IndexOfName(name), value);
  }
  // Consumes the ">>".
  s.TakeToken();
}

Variant ReadObject(TPDFFile& file, uint32_t number, const kor::TClassInfo* cls) { return file.ReadObject(number, cls); }

// The reference's first custom word is taken as its TPDFFile, and the object is read from that
// file.
Variant ResolveReference(const Variant& reference, const kor::TClassInfo* cls) {
  if (!IsPDFReference(reference)) throw EPDFError("Not a reference");
  auto* file = reinterpret_cast<TPDFFile*>(reference.CustomWord1());
  if (!file) throw EPDFError("A reference without a file");
  return file->ReadObject(PDFObjectNumber(reference), cls);
}

}  // namespace pagrin
