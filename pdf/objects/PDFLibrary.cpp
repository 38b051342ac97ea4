/*
 * Builds PDF output: a custom Variant type for PDF names, dictionary and array objects held as
 * published property lists, the text forms of values, ASCII85 and Flate encoding of stream data,
 * and the cross-reference table. TPDFFile numbers indirect objects and appends each one at the end
 * of the stream while recording its offset; Finish then adds the catalog, the xref table and the
 * trailer. A reference is a property-list Variant with no object that carries the file pointer and
 * the object number in its custom words. TReplacingFileStream collects appends in memory and
 * writes to a replacement file that Commit puts in place.
 */
#include "pdf/objects/PDFLibrary.h"
#include "pdf/objects/PDFReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/streams/KorZlib.h"
#include "library/text/Win1252.h"

namespace pagrin {

using kor::Variant;

// ---------------------------------------------------------------------------
// Names

namespace {
// Gives null for any Variant that does not hold name data.
const TPDFNameData* NameDataOf(const Variant& v) { return dynamic_cast<const TPDFNameData*>(v.CustomObject()); }

// A value whose fixed form does not fit 64 characters, such as 1e100, gives "0".
std::string FixedText(double x, int decimals) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

void AppendNumber(std::string& out, uint64_t n) { out += std::to_string(n); }
}  // namespace

// A name is clear when it has no data or empty text. TPDFDictionary::WriteTo leaves clear values
// out.
bool TPDFNameVariantType::IsClear(const Variant& v) const {
  const TPDFNameData* data = NameDataOf(v);
  return !data || data->Text().empty();
}

std::string TPDFNameVariantType::CastToString(const Variant& v) const {
  const TPDFNameData* data = NameDataOf(v);
  return data ? data->Text() : std::string();
}

// A name cannot become a dispatch object or any other type: both paths throw EPDFError.
kor::IDispatch* TPDFNameVariantType::CastToDispatch(const Variant&) const { throw EPDFError("Illegal cast"); }

void TPDFNameVariantType::ThrowCastError(const Variant&, kor::VarTypeCode) const { throw EPDFError("Illegal cast"); }

const TPDFNameVariantType& PDFNameVariantType() {
  // The type is created on first use and never freed, so it outlives every Variant that refers to
  // it.
  static const TPDFNameVariantType* type = new TPDFNameVariantType;
  return *type;
}

Variant MakePDFName(const std::string& text) {
  Variant v;
  PDFNameVariantType().WrapObject(new TPDFNameData(text), v);
  return v;
}

// The type code is masked with varTypeMask, so only the base type is compared.
bool IsPDFName(const Variant& v) { return (v.Type() & kor::varTypeMask) == PDFNameVariantType().VarType(); }

std::string PDFNameText(const std::string& name) {
  // Bytes that would end or change a name are written as #xx.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    // Bytes outside 0x21 to 0x7E, and the listed delimiters, become # and two upper-case hex
    // digits; a space becomes #20.
    if (c < 0x21 || c > 0x7E || std::strchr("#()<>[]{}/%", c)) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Objects

KOR_PUBLISH(TPDFNameData) {}
KOR_PUBLISH(TPDFStructuredObject) {}
// Subtype is published through its getter and setter, so it reads as a PDF name and is written
// like any other key.
KOR_PUBLISH(TPDFDictionary) { p.Property("Subtype", &TPDFDictionary::GetSubtype, &TPDFDictionary::SetSubtype); }
KOR_PUBLISH(TPDFArray) { p.Property("Count", &TPDFArray::count); }
// These published names become the trailer's keys when it is written.
KOR_PUBLISH(TPDFTrailerDict) {
  p.Property("Size", &TPDFTrailerDict::size);
  p.Property("Prev", &TPDFTrailerDict::prev);
  p.Property("Root", &TPDFTrailerDict::root);
  p.Property("Info", &TPDFTrailerDict::info);
  p.Property("ID", &TPDFTrailerDict::id);
  p.Property("Encrypt", &TPDFTrailerDict::encrypt);
}

// Objects and references share one Variant kind and differ only in whether an object is attached.
bool IsPDFObject(const Variant& v) { return kor::VarIsPropertyList(v) && v.CustomObject() != nullptr; }

bool IsPDFReference(const Variant& v) { return kor::VarIsPropertyList(v) && v.CustomObject() == nullptr; }

// A held object answers with its own number, and a bare reference with its second custom word.
uint32_t PDFObjectNumber(const Variant& v) {
  if (auto* object = PDFObjectOf<TPDFStructuredObject>(v)) return object->ObjectNumber();
  return v.CustomWord2();
}

// The first custom word holds the file pointer and the second the object number, which
// PDFObjectNumber and PDFValueText read back.
Variant MakePDFReference(const TPDFFile* file, uint32_t number) {
  Variant v;
  kor::RefObjectToVariant(nullptr, v);
  v.SetCustomWords(reinterpret_cast<uintptr_t>(file), number);
  return v;
}

// An instance that is not a TPDFStructuredObject is deleted before the error is thrown.
Variant NewPDFObject(const kor::TClassInfo& cls) {
  kor::TObject* object = cls.CreateInstance(nullptr);
  auto* structured = dynamic_cast<TPDFStructuredObject*>(object);
  if (!structured) {
    delete object;
    throw EPDFError("Not a PDF object class: " + cls.Name());
  }
  return kor::RefObjectToVariant(structured);
}

Variant NewPDFArray(const std::vector<Variant>& values) {
  Variant v = NewPDFObject(TPDFArray::StaticClass());
  auto* array = PDFObjectOf<TPDFArray>(v);
  for (const Variant& value : values) array->Add(value);
  return v;
}

// An empty subtype gives an empty Variant, which WriteTo leaves out.
Variant TPDFDictionary::GetSubtype() const { return subtype_.empty() ? Variant() : MakePDFName(subtype_); }

// An empty or null value clears the subtype.
void TPDFDictionary::SetSubtype(const Variant& value) { subtype_ = value.IsEmptyOrNull() ? "" : value.ToString(); }

// /Type comes first, then each key that has a value. With more than one key, each sits on its own
// CR LF line. A single key /Length 5 gives "<</Length 5 >>".
void TPDFDictionary::WriteTo(std::string& out) {
  out += "<<";
  if (!typeName_.empty()) out += "/Type /" + PDFNameText(typeName_) + " ";
  const int32_t count = Count();
  const bool manyKeys = count > 1;
  if (manyKeys) out += "\r\n";
  for (int32_t i = 0; i < count; ++i) {
    Variant value;
    GetValue(i, value);
    if (value.IsEmptyOrNull()) continue;
    // Clear custom values are dropped, except references, which have no object yet still name one.
    if (value.IsCustom() && value.CustomType() && value.CustomType()->IsClear(value) && !IsPDFReference(value))
      continue;
    out += "/" + PDFNameText(NameOf(i)) + " " + PDFValueText(ObjectNumber(), value);
    out += manyKeys ? "\r\n" : " ";
  }
  out += ">>";
}

std::string TPDFDictionary::AsText() {
  std::string out;
  WriteTo(out);
  return out;
}

// Elements are stored as properties named "0", "1" and so on, and count is the next free index.
void TPDFArray::Add(const Variant& value) {
  SetProperty(std::to_string(count), value);
  ++count;
}

Variant TPDFArray::Get(int32_t index) {
  Variant v;
  GetProperty(std::to_string(index), v);
  return v;
}

namespace {
// CR LF once the text since the last line break is longer than 100 bytes.
void BreakLongLine(std::string& out, size_t start) {
  // A line is measured from the last line feed in this array's own text, or from start when there
  // is none. A CR LF is added once it exceeds 100 bytes.
  const size_t lastBreak = out.rfind('\n');
  const size_t lineStart = lastBreak == std::string::npos || lastBreak < start ? start : lastBreak + 1;
  if (out.size() - lineStart > 100) out += "\r\n";
}
}  // namespace

void TPDFArray::WriteTo(std::string& out) {
  // start keeps text written before this array out of the line measure.
  const size_t start = out.size();
  out += "[";
  for (int32_t i = 0; i < count; ++i) {
    out += PDFValueText(ObjectNumber(), Get(i)) + " ";
    BreakLongLine(out, start);
  }
  out += "]";
}

// ---------------------------------------------------------------------------
// Value text

std::string PDFRealText(double x) {
  // x is rounded to 5 decimals and trailing zeros are cut: 1.234567 gives "1.23457", 2.5 gives
  // "2.5" and 3.000001 gives "3". Anything that rounds to zero gives "0".
  const double rounded = std::nearbyint(x / 0.00001) * 0.00001;
  if (rounded == 0) return "0";
  if (rounded == std::trunc(rounded)) return FixedText(rounded, 0);
  std::string text = FixedText(rounded, 5);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string PDFStringLiteral(const std::string& bytes) {
  std::string out = "(";
  for (unsigned char c : bytes) {
    // Control bytes and 127 become three-digit octal escapes, so tab gives \011. Parentheses and
    // backslash are escaped with a backslash.
    if (c < 32 || c == 127) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

std::string PDFValueText(uint32_t context, const Variant& v) {
  std::string out;
  if (kor::VarIsPropertyList(v)) {
    if (auto* object = PDFObjectOf<TPDFStructuredObject>(v)) {
      // An object that already has a number is written as a reference, "n 0 R".
      if (object->ObjectNumber() != 0) {
        AppendNumber(out, object->ObjectNumber());
        return out + " 0 R";
      }
      // While written in place it carries the enclosing number, so that an
      // object containing itself is written as a reference the second time.
      object->SetObjectNumber(context);
      // The number is reset to 0 even when writing throws, so the object does not stay marked with
      // the enclosing number.
      try {
        object->WriteTo(out);
      } catch (...) {
        object->SetObjectNumber(0);
        throw;
      }
      object->SetObjectNumber(0);
      return out;
    }
    // A property list holding an object that is not a PDF object is written as a string literal of
    // its text.
    if (v.CustomObject()) return PDFStringLiteral(v.ToString());
    AppendNumber(out, v.CustomWord2());
    return out + " 0 R";
  }
  if (v.IsArray()) {
    out = "[";
    for (const Variant& element : v.Elements()) {
      out += PDFValueText(context, element) + " ";
      // out holds only this array's text, so the line is measured from 0.
      BreakLongLine(out, 0);
    }
    return out + "]";
  }
  if (IsPDFName(v)) return "/" + PDFNameText(v.ToString());
  switch (v.Type()) {
    case kor::varString: case kor::varOleStr: return PDFStringLiteral(v.RawText());
    case kor::varSingle: case kor::varDouble: case kor::varCurrency: case kor::varDate:
      // Floating values keep all 5 decimals, unlike PDFRealText: 2.5 gives "2.50000".
      return FixedText(v.RawDouble(), 5);
    case kor::varBoolean: return v.RawInteger() ? "true" : "false";
    case kor::varNull: return "null";
    case kor::varEmpty: return "";
    default: return v.ToString();
  }
}

// The object's own body is written even when it has a number, which is what an indirect object's
// definition needs. Other values go through PDFValueText with context 0.
std::string PDFObjectText(const Variant& v) {
  if (auto* object = PDFObjectOf<TPDFStructuredObject>(v)) {
    std::string out;
    object->WriteTo(out);
    return out;
  }
  return PDFValueText(0, v);
}

// ---------------------------------------------------------------------------
// ASCII85

std::string ASCII85Encode(const std::string& bytes) {
  // Each 4-byte group becomes a big-endian 32-bit value and then 5 base-85 digits offset by 33. A
  // full all-zero group is written as 'z'. A last group of k bytes is padded with zeros and gives
  // k + 1 digits, so 5 bytes give 5 + 2 digits before "~>".
  std::string out;
  out.reserve(bytes.size() * 5 / 4 + bytes.size() / 50 + 8);
  const size_t n = bytes.size();
  const size_t groups = (n + 3) / 4;
  for (size_t g = 0; g < groups; ++g) {
    const size_t at = g * 4;
    const size_t take = std::min<size_t>(4, n - at);
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
      value = value << 8 | (i < take ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    if (take == 4 && value == 0) {
      out += 'z';
    } else {
      char digits[5];
      for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<char>(value % 85 + 33);
        value /= 85;
      }
      out.append(digits, take + 1);
    }
    // A CR LF follows every 25th group, keeping lines to at most 125 characters, but never after
    // the last group.
    if ((g + 1) % 25 == 0 && g + 1 < groups) out += "\r\n";
  }
  return out + "~>";
}

std::string ASCII85Encode(kor::Stream& stream) {
  // The whole stream is encoded from position 0, and the position is left at its end.
  stream.SetPosition(0);
  return ASCII85Encode(stream.ReadRest());
}

std::unique_ptr<kor::Stream> ASCII85EncodeStream(kor::Stream& stream) {
  return std::make_unique<kor::MemoryStream>(ASCII85Encode(stream));
}

void WritePDFLine(kor::Stream& stream, const std::string& text) { stream.Write(text + "\r\n"); }

std::unique_ptr<kor::Stream> CreateFileIStream(const std::string& fileName, kor::FileMode mode) {
  return std::make_unique<kor::FileStream>(fileName, mode);
}

// ---------------------------------------------------------------------------
// Cross-reference table

void TXrefTable::SetOffset(uint32_t number, kor::Stream& stream) {
  // Offsets must fit the table's 10-digit field, and the entry must already exist, because at
  // throws otherwise. Bit 0 of flags is cleared, and the entry is marked as written.
  const int64_t position = stream.Position();
  if (position > UINT32_MAX) throw EPDFError("PDF file too large");
  Entry& entry = entries_.at(number);
  entry.offset = static_cast<uint32_t>(position);
  entry.flags &= static_cast<uint8_t>(~1u);
  if (written_.size() < entries_.size()) written_.resize(entries_.size());
  written_[number] = true;
}

// One subsection from object 0 is written, each entry as offset, generation and n or f. The return
// value is where "xref" starts, for startxref.
int64_t TXrefTable::WriteTo(kor::Stream& stream) {
  const int64_t position = stream.Position();
  std::string out = "xref\r\n0 " + std::to_string(entries_.size()) + "\r\n";
  char line[32];
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // A number that was taken but never written is a free entry.
    const bool free = (e.flags & 1) || i >= written_.size() || !written_[i];
    std::snprintf(line, sizeof line, "%010u %05u %s\r\n", static_cast<unsigned>(e.offset),
                  static_cast<unsigned>(e.generation), free ? "f" : "n");
    out += line;
  }
  stream.Write(out);
  return position;
}

// ---------------------------------------------------------------------------
// The file

TPDFFile::TPDFFile(kor::Stream& stream, bool forWriting) : stream_(stream), writing_(forWriting) {
  // A file opened for reading writes nothing here.
  if (!forWriting) {
    OpenForReading();
    return;
  }
  // 1.4: compressed streams and embedded TrueType fonts need it.
  WritePDFLine(stream_, "%PDF-1.4");
  // The page tree root is numbered at once, so the catalog can later refer to it.
  pagesRoot_ = NewDictionary({}, true);
}

// The new number goes both into the object and into the Variant's custom words, so the Variant
// carries the file and number as a reference does while still holding the object. Values that are
// not PDF objects are left alone.
void TPDFFile::MakeIndirect(Variant& v) {
  auto* object = PDFObjectOf<TPDFStructuredObject>(v);
  if (!object) return;
  const uint32_t number = xref_.Add();
  object->SetObjectNumber(number);
  v.SetCustomWords(reinterpret_cast<uintptr_t>(this), number);
}

Variant TPDFFile::NewObject(const kor::TClassInfo& cls, const std::vector<Variant>& pairs, bool indirect) {
  Variant v = NewPDFObject(cls);
  if (indirect) MakeIndirect(v);
  auto* object = PDFObjectOf<TPDFStructuredObject>(v);
  // Pairs alternate key and value, and an odd trailing key is ignored. "Type" in any case sets the
  // dictionary's type name, which WriteTo puts first; on other objects it is dropped.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const std::string key = pairs[i].ToString();
    if (kor::UpperCase1252(key) == "TYPE") {
      if (auto* dict = dynamic_cast<TPDFDictionary*>(object)) dict->SetTypeName(pairs[i + 1].ToString());
    } else {
      object->SetProperty(key, pairs[i + 1]);
    }
  }
  return v;
}

Variant TPDFFile::NewDictionary(const std::vector<Variant>& pairs, bool indirect) {
  return NewObject(TPDFDictionary::StaticClass(), pairs, indirect);
}

Variant TPDFFile::NewArray(const std::vector<Variant>& values, bool indirect) {
  Variant v = NewPDFArray(values);
  if (indirect) MakeIndirect(v);
  return v;
}

namespace {
// A Filter value becomes a list: the elements of a Variant array, the elements of a PDF array, or
// the single value itself.
std::vector<Variant> FilterList(const Variant& filter) {
  if (filter.IsArray()) return filter.Elements();
  if (auto* array = PDFObjectOf<TPDFArray>(filter)) {
    std::vector<Variant> list;
    for (int32_t i = 0; i < array->count; ++i) list.push_back(array->Get(i));
    return list;
  }
  return {filter};
}

}  // namespace

std::string FlateASCII85Encode(const std::string& bytes) {
  kor::MemoryStream compressed;
  kor::TDeflationStream deflate(kor::clDefault, true, compressed);
  deflate.Write(bytes);
  // The deflation stream is finished before encoding, so compressed holds all of the data.
  deflate.Finish();
  return ASCII85Encode(compressed.Data());
}

// With no filter, the data is deflated and then ASCII85-encoded, with filters listed as
// ASCII85Decode then FlateDecode. A list starting with DCTDecode is only ASCII85-encoded, and
// ASCII85Decode goes in front. Any other filter leaves the data raw. Length is the size of what is
// written.
uint32_t TPDFFile::WriteObject(const Variant& v, uint32_t number, kor::Stream* data) {
  std::string content;
  if (data) {
    auto* dict = PDFObjectOf<TPDFDictionary>(v);
    if (!dict) throw EPDFError("Stream data need a dictionary");
    Variant filter;
    dict->GetProperty("Filter", filter);  // becomes a key here when it was none
    data->SetPosition(0);
    content = data->ReadRest();
    Variant newFilter;
    if (filter.IsEmptyOrNull() || (filter.IsCustom() && filter.CustomType()->IsClear(filter))) {
      content = FlateASCII85Encode(content);
      newFilter = Variant(std::vector<Variant>{MakePDFName("ASCII85Decode"), MakePDFName("FlateDecode")});
    } else {
      std::vector<Variant> list = FilterList(filter);
      if (!list.empty() && IsPDFName(list[0]) && list[0].ToString() == "DCTDecode") {
        content = ASCII85Encode(content);
        list.insert(list.begin(), MakePDFName("ASCII85Decode"));
      }
      newFilter = Variant(std::move(list));
    }
    dict->SetProperty("Length", Variant(static_cast<int64_t>(content.size())));
    dict->SetProperty("Filter", newFilter);
  }
  const std::string text = PDFObjectText(v);
  // A number of 0 means the object's own number.
  if (number == 0) number = PDFObjectNumber(v);
  // The offset is recorded at the end of the stream, where "n 0 obj" begins.
  stream_.Seek(0, kor::SeekOrigin::End);
  xref_.SetOffset(number, stream_);
  std::string out = std::to_string(number) + " 0 obj\r\n" + text + "\r\n";
  if (data) out += "stream\r\n" + content + "\r\nendstream\r\n";
  out += "endobj\r\n";
  stream_.Write(out);
  return number;
}

// The stream object is numbered and written at once; the returned Variant can then serve as a
// reference to it.
Variant TPDFFile::NewStream(kor::Stream& data, const std::vector<Variant>& pairs) {
  Variant v = NewDictionary(pairs, true);
  WriteObject(v, 0, &data);
  return v;
}

int64_t TPDFFile::WriteXref() {
  // With no numbered objects, no table is written, -1 is returned and Finish skips the trailer.
  if (xref_.Count() == 0) return -1;
  stream_.Seek(0, kor::SeekOrigin::End);
  return xref_.WriteTo(stream_);
}

void TPDFFile::WriteTrailer(int64_t xrefOffset) {
  stream_.Seek(0, kor::SeekOrigin::End);
  WritePDFLine(stream_, "trailer");
  Variant trailer = NewPDFObject(TPDFTrailerDict::StaticClass());
  auto* dict = PDFObjectOf<TPDFTrailerDict>(trailer);
  dict->size = xref_.Count();
  dict->root = root_;
  // Encrypt and ID are written only when encryption is set.
  if (!encrypt_.IsEmpty()) {
    dict->encrypt = encrypt_;
    dict->id = id_;
  }
  WritePDFLine(stream_, PDFObjectText(trailer));
  WritePDFLine(stream_, "startxref " + std::to_string(xrefOffset));
  WritePDFLine(stream_, "%%EOF");
}

void TPDFFile::WriteCatalog() {
  // The catalog is made once, with /Type /Catalog through the TYPE rule and /Pages pointing to the
  // page tree root. It is indirect, so the trailer writes Root as a reference.
  if (root_.IsEmpty()) root_ = NewDictionary({Variant("Type"), MakePDFName("Catalog"), Variant("Pages"), pagesRoot_}, true);
  WriteObject(root_);
}

void TPDFFile::Finish() {
  // The order matters: the catalog must be written before the table that records its offset, and
  // the trailer needs the table's position.
  if (writing_) WriteCatalog();
  const int64_t offset = WriteXref();
  if (offset >= 0) WriteTrailer(offset);
}

// ---------------------------------------------------------------------------

TReplacingFileStream::TReplacingFileStream(const std::string& path) : path_(path) {
  // If either the replacement or its file cannot be made, the replacement is dropped and
  // EPdfNotWritable is thrown.
  try {
    replacement_ = std::make_unique<kor::TReplacingFile>(path);
    file_ = std::make_unique<kor::FileStream>(replacement_->WriteName(), kor::FileMode::Create);
  } catch (const std::exception& e) {
    replacement_.reset();
    throw EPdfNotWritable(e.what());
  }
  temporaryPath_ = replacement_->WriteName();
}

TReplacingFileStream::~TReplacingFileStream() {
  // The file is closed before the replacement is released.
  file_.reset();
  replacement_.reset();
}

namespace {
// Appends are written to disk once 1 MiB is pending.
constexpr size_t kPendingLimit = 1 << 20;
}

template <class Step>
void TReplacingFileStream::OnFile(Step step) {
  try {
    step();
  } catch (const kor::EStreamError& e) {
    throw EPdfNotWritable(e.what());
  }
}

void TReplacingFileStream::WritePending() {
  if (pending_.empty()) return;
  OnFile([&] {
    // Pending bytes are always the last bytes of the logical size, so they belong at size_ minus
    // their count: with size_ 100 and 30 pending, at 70.
    file_->Seek(size_ - static_cast<int64_t>(pending_.size()), kor::SeekOrigin::Begin);
    file_->Write(pending_.data(), pending_.size());
  });
  pending_.clear();
}

size_t TReplacingFileStream::Read(void* buffer, size_t count) {
  // Pending bytes are flushed first, so a read sees everything written so far.
  WritePending();
  size_t n = 0;
  OnFile([&] {
    file_->Seek(position_, kor::SeekOrigin::Begin);
    n = file_->Read(buffer, count);
  });
  position_ += static_cast<int64_t>(n);
  return n;
}

void TReplacingFileStream::Write(const void* buffer, size_t count) {
  // Appends at the logical end are only buffered. Any other write flushes the buffer and goes
  // straight to the file at position_.
  if (position_ == size_) {
    pending_.append(static_cast<const char*>(buffer), count);
    position_ = size_ += static_cast<int64_t>(count);
    if (pending_.size() >= kPendingLimit) WritePending();
    return;
  }
  WritePending();
  OnFile([&] {
    file_->Seek(position_, kor::SeekOrigin::Begin);
    file_->Write(buffer, count);
  });
  position_ += static_cast<int64_t>(count);
  size_ = std::max(size_, position_);
}

// Seeking only moves the logical position and does no file work. A target past the end is allowed;
// a negative one throws.
int64_t TReplacingFileStream::Seek(int64_t offset, kor::SeekOrigin origin) {
  const int64_t base = origin == kor::SeekOrigin::Begin ? 0 : origin == kor::SeekOrigin::Current ? position_ : size_;
  if (base + offset < 0) throw kor::EStreamError("Invalid position in " + kor::Utf8ToWin1252(temporaryPath_));
  position_ = base + offset;
  return position_;
}

void TReplacingFileStream::Commit() {
  // The buffer is flushed, the file finished, and only then is the replacement committed.
  WritePending();
  OnFile([&] { file_->Finish(); });
  OnFile([&] { replacement_->Commit(); });
}

}  // namespace pagrin
