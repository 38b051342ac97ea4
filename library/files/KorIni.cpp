#include "library/files/KorIni.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/files/KorPaths.h"
#include "library/dates/KorDates.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace kor {

// ---- names ---------------------------------------------------------------

namespace {

// Each byte's upper-case form, with "_" read as a blank: names match without
// regard to case, blanks and underscores.
struct KeyTable {
  std::array<unsigned char, 256> map{};
  KeyTable() {
    for (int c = 0; c < 256; ++c) {
      unsigned char u = UpperCase1252(static_cast<unsigned char>(c));
      map[c] = u == '_' ? ' ' : u;
    }
    map[0] = 0;
  }
};

const KeyTable& Keys() {
  static const KeyTable table;
  return table;
}

constexpr size_t kMaxName = 255;

std::string NormaliseName(std::string_view name) {
  const auto& map = Keys().map;
  std::string out;
  out.reserve(std::min(name.size(), kMaxName));
  for (size_t i = 0; i < name.size() && i < kMaxName; ++i) {
    unsigned char m = map[static_cast<unsigned char>(name[i])];
    if (m != ' ') out += static_cast<char>(m);
  }
  return out;
}

inline bool IsLineEnd(char c) { return static_cast<unsigned char>(c) < 32; }

// Names are written into a line: a control character in one would end the
// line there and let the rest read as another line.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsLineEnd(c)) c = ' ';
  return out;
}

// Lines of a scrambled file are kept readable as lines: bytes whose image
// would be a line break (or, in the second form, any control character) are
// left as they are. Both forms are their own inverse.
constexpr unsigned char kScrambleKey1 = 0xA5;
constexpr unsigned char kScrambleKey2 = 0x17;

void Scramble1(std::string& line) {
  for (char& ch : line) {
    unsigned char c = static_cast<unsigned char>(ch), s = c ^ kScrambleKey1;
    if (c == '\r' || c == '\n' || s == '\r' || s == '\n' || s == 0) continue;
    ch = static_cast<char>(s);
  }
}

void Scramble2(std::string& line) {
  for (char& ch : line) {
    unsigned char c = static_cast<unsigned char>(ch), s = c ^ kScrambleKey2;
    if (c < 32 || s < 32) continue;
    ch = static_cast<char>(s);
  }
}

}  // namespace

std::string EncodeIniLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out += " \\n ";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (IsLineEnd(c)) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeIniLineBreaks(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // A trimmed value has lost the blank before a break at its start and the
  // blank after one at its end.
  if (text.substr(0, 3) == "\\n " || text == "\\n") {
    out += "\r\n";
    i = text.size() == 2 ? 2 : 3;
  }
  size_t end = text.size();
  bool breakAtEnd = end >= 3 && text.substr(end - 3) == " \\n" && i < end - 2;
  if (breakAtEnd) end -= 3;
  while (i < end) {
    if (i + 4 <= end && text.compare(i, 4, " \\n ") == 0) {
      out += "\r\n";
      i += 4;
    } else {
      out += text[i++];
    }
  }
  if (breakAtEnd) out += "\r\n";
  return out;
}

std::string IniFloatText(double value) {
  std::string text = FormatDecimal(6, value);
  if (text.find(',') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == ',') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

// ---- sections and files --------------------------------------------------

// One section: its raw lines, each ending in CR LF, in one buffer. A value is
// changed in place; only a longer value moves the text after it.
class TIniSection {
 public:
  explicit TIniSection(std::string name) : name_(std::move(name)), normalised_(NormaliseName(name_)) {}

  const std::string& Name() const { return name_; }
  const std::string& NormalisedName() const { return normalised_; }
  // The header line as read; a section added since has the one it is saved with.
  std::string Header() const { return header_.empty() && !name_.empty() ? "[" + name_ + "]" : header_; }
  void SetHeader(std::string header) { header_ = std::move(header); }
  bool Modified() const { return modified_; }
  void SetModified(bool m) { modified_ = m; }
  const std::string& Text() const { return text_; }

  // Where a key's value region starts (just after "=") and ends (the line's
  // end); false when absent.
  bool FindKey(std::string_view normalisedKey, size_t& valueStart, size_t& valueEnd) const {
    const auto& map = Keys().map;
    const char* text = text_.data();
    const size_t size = text_.size();
    size_t pos = 0;
    while (pos < size) {
      size_t k = 0;
      size_t p = pos;
      bool matched = false;
      for (; p < size && !IsLineEnd(text[p]); ++p) {
        unsigned char m = map[static_cast<unsigned char>(text[p])];
        if (k == normalisedKey.size()) {
          matched = text[p] == '=';
          break;
        }
        if (m == '=') break;
        if (m == static_cast<unsigned char>(normalisedKey[k])) {
          ++k;
        } else if (m != ' ') {
          break;
        }
      }
      size_t lineEnd = p;
      while (lineEnd < size && !IsLineEnd(text[lineEnd])) ++lineEnd;
      if (matched) {
        valueStart = p + 1;
        valueEnd = lineEnd;
        return true;
      }
      pos = lineEnd;
      while (pos < size && IsLineEnd(text[pos])) ++pos;
    }
    return false;
  }

  bool ReadValue(std::string_view key, std::string& value) const {
    size_t start, end;
    if (!FindKey(NormaliseName(key), start, end)) return false;
    while (start < end && text_[start] == ' ') ++start;
    while (end > start && static_cast<unsigned char>(text_[end - 1]) <= 32) --end;
    value.assign(text_, start, end - start);
    return true;
  }

  void WriteValue(std::string_view key, std::string_view value, bool encode) {
    std::string stored = encode ? EncodeIniLineBreaks(value) : OneLine(value);
    size_t start, end;
    if (FindKey(NormaliseName(key), start, end)) {
      size_t old = end - start;
      if (stored.size() > old) {
        text_.insert(end, stored.size() - old, ' ');
      } else {
        // The line keeps its length; the rest of the section does not move.
        std::fill(text_.begin() + static_cast<std::ptrdiff_t>(start + stored.size()),
                  text_.begin() + static_cast<std::ptrdiff_t>(end), ' ');
      }
      text_.replace(start, stored.size(), stored);
      modified_ = true;
    } else {
      AppendLine(OneLine(key) + "=" + stored);
    }
  }

  void AppendLine(std::string_view line) {
    text_.append(line);
    text_ += "\r\n";
    modified_ = true;
  }

  // Appends without marking (loading); gives where the line starts.
  size_t LoadLine(std::string_view line) {
    const size_t start = text_.size();
    text_.append(line);
    text_ += "\r\n";
    return start;
  }

  // Takes the last loaded line, which starts at `start`, out again, without marking.
  void UnloadLastLine(size_t start) { text_.erase(std::min(start, text_.size())); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    size_t pos = 0, size = text_.size();
    while (pos < size) {
      size_t end = pos;
      while (end < size && !IsLineEnd(text_[end])) ++end;
      lines.push_back(DecodeIniLineBreaks(std::string_view(text_).substr(pos, end - pos)));
      pos = end;
      while (pos < size && IsLineEnd(text_[pos])) ++pos;
    }
    return lines;
  }

  void ReplaceLines(const std::vector<std::string>& lines) {
    text_.clear();
    for (const auto& line : lines) AppendLine(EncodeIniLineBreaks(line));
    modified_ = true;
  }

 private:
  std::string name_;
  std::string normalised_;
  std::string header_;
  std::string text_;
  bool modified_ = false;
};

class TIniFile {
 public:
  TIniFile(std::string fileName, int mode) : fileName_(std::move(fileName)), mode_(mode) {}

  int Load(const TIniReading& reading);
  void Save();
  // The file starts empty, to be written whole at the save: `existing` is
  // the file there now (nullptr when there is none). An error number when
  // it may not be written.
  int StartEmpty(const struct stat* existing);

  bool Modified() const {
    if (modified_) return true;
    for (const auto& s : sections_)
      if (s.Modified()) return true;
    return false;
  }

  TIniSection* Head() { return &sections_.front(); }
  TIniSection* FindSection(std::string_view name) {
    std::string n = NormaliseName(name);
    for (auto& s : sections_)
      if (s.NormalisedName() == n) return &s;
    return nullptr;
  }
  TIniSection* AddSection(std::string_view name) {
    sections_.emplace_back(OneLine(name));
    return &sections_.back();
  }
  TIniSection* Next(TIniSection* section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
      if (&*it == section) return ++it == sections_.end() ? nullptr : &*it;
    return nullptr;
  }
  void DeleteSection(TIniSection* section) {
    if (section == Head()) {
      section->ReplaceLines({});
    } else {
      for (TKorIni* h : handles_)
        if (h->section_ == section) h->section_ = Head();
      sections_.remove_if([section](const TIniSection& s) { return &s == section; });
    }
    modified_ = true;
  }

  // Every section but the nameless head goes, in one pass.
  void Clear() {
    for (TKorIni* h : handles_) h->section_ = Head();
    Head()->ReplaceLines({});
    sections_.erase(std::next(sections_.begin()), sections_.end());
    modified_ = true;
  }

  // Program end with handles still open: they stop working on the file.
  void DetachHandles() {
    for (TKorIni* h : handles_) {
      h->file_ = nullptr;
      h->section_ = nullptr;
    }
    handles_.clear();
  }

  const std::string& FileName() const { return fileName_; }
  int useCount = 0;
  std::vector<TKorIni*> handles_;

  bool TakeUnendedLastLine(std::string& section, std::string& line) {
    if (!unended_) return false;
    unended_ = false;
    section = unendedSection_ ? unendedSection_->Name() : std::string();
    line = unendedLine_;
    if (unendedSection_) unendedSection_->UnloadLastLine(unendedStart_);
    return true;
  }

  std::vector<std::pair<std::string, std::string>> TakeBrokenLines() {
    std::vector<std::pair<std::string, std::string>> lines;
    for (auto& [section, line] : broken_) lines.emplace_back(std::move(section), std::move(line));
    broken_.clear();
    return lines;
  }

  std::vector<TIniSectionRead> SectionsAsRead() const {
    std::vector<TIniSectionRead> read;
    // A file of many sections is gone through once.
    std::unordered_set<std::string> names;
    for (const auto& s : sections_)
      read.push_back({s.Header(), s.Name(), names.insert(s.NormalisedName()).second, s.Lines()});
    return read;
  }

 private:
  std::string Serialise() const;

  std::string fileName_;
  int mode_;
  // The length the file is read up to is the length it is saved up to: what
  // is written is always read back.
  int64_t maxBytes_ = kMaxIniBytes;
  bool asNewFile_ = false;
  int scrambleForm_ = 0;
  bool modified_ = false;
  std::list<TIniSection> sections_;
  // A last line without a line end: the section it went into (none for a
  // header) and the line as read.
  bool unended_ = false;
  TIniSection* unendedSection_ = nullptr;
  size_t unendedStart_ = 0;
  std::string unendedLine_;
  // Lines set aside for holding a control character, with their sections.
  std::vector<std::pair<std::string, std::string>> broken_;
};

int TIniFile::StartEmpty(const struct stat* existing) {
  if (existing) {
    // Only a regular file the user may write is replaced: never a folder, a
    // pipe or a device.
    if (!S_ISREG(existing->st_mode)) return S_ISDIR(existing->st_mode) ? EISDIR : EINVAL;
    if (::access(fileName_.c_str(), W_OK) != 0) return errno;
  } else {
    // Nothing is put under the file's name until the save at the last close
    // renames the whole file there: a program ended before that leaves no
    // empty file in place of the one the user named. The folder must be
    // able to take it all the same.
    const size_t slash = fileName_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : fileName_.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  }
  modified_ = true;
  return 0;
}

int TIniFile::Load(const TIniReading& reading) {
  const int64_t maxBytes =
      reading.maxBytes >= 0 && reading.maxBytes < kMaxIniBytes ? reading.maxBytes : kMaxIniBytes;
  maxBytes_ = maxBytes;
  asNewFile_ = reading.asNewFile;
  sections_.clear();
  sections_.emplace_back("");
  if (mode_ == imReplace) {
    struct stat st;
    if (::stat(fileName_.c_str(), &st) == 0) return StartEmpty(&st);
    return errno == ENOENT ? StartEmpty(nullptr) : errno;
  }
  // A colleague's save into the file that was cut short is finished first;
  // its wait for the file and the read's own are one wait.
  const uint64_t deadline = LockDeadline();
  (void)FinishCutSave(fileName_, deadline);
  // A pipe is not waited for, and only a regular file is read: a device
  // would be read until memory runs out.
  int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int err = errno;
    if (mode_ != imOpenOrCreate) return err;
    // Only a missing file is created: an existing one that cannot be read
    // must not be emptied.
    if (err != ENOENT) return err;
    return StartEmpty(nullptr);
  }
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
  }
  if (mode_ == imOpenOrCreate && ::access(fileName_.c_str(), W_OK) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  // A colleague's save written into the file holds it locked: the read
  // waits for it, and gets that save whole.
  if (int err = LockWholeFileUntil(fd, false, deadline)) {
    ::close(fd);
    return err;
  }
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    if (bytes.size() > static_cast<uint64_t>(maxBytes)) {
      ::close(fd);
      return EFBIG;
    }
  }
  ::close(fd);
  struct stat st;
  if (::stat(fileName_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  if (reading.readPastUtf8Mark && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    bytes = Utf8ToWin1252(std::string_view(bytes).substr(3));

  TIniSection* current = Head();
  // Set while the lines belong under a header broken by a control character.
  bool inBrokenSection = false;
  std::string brokenSection;
  const auto broken = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return IsLineEnd(c); });
  };
  bool first = true;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end;
    if (pos < bytes.size()) pos += bytes.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
    if (first) {
      first = false;
      if (line == "@@@@") { scrambleForm_ = 1; continue; }
      if (line == "@@@@@") { scrambleForm_ = 2; continue; }
    } else if (scrambleForm_ == 1) {
      Scramble1(line);
    } else if (scrambleForm_ == 2) {
      Scramble2(line);
    }
    if (line.empty()) continue;
    const bool last = pos == bytes.size() && bytes.back() != '\r' && bytes.back() != '\n';
    if (line[0] == '[') {
      size_t close = line.find(']');
      std::string name = close == std::string::npos ? std::string() : line.substr(1, close - 1);
      inBrokenSection = reading.setAsideBrokenLines && broken(line);
      if (inBrokenSection) {
        // No section the program wrote: it and its lines are told under no
        // section's name, as lines of no page, and none is taken.
        brokenSection.clear();
        broken_.emplace_back(brokenSection, OneLine(line));
        continue;
      }
      current = AddSection(name);
      current->SetHeader(OneLine(line));
      if (last) unendedSection_ = nullptr;
    } else if (inBrokenSection) {
      broken_.emplace_back(brokenSection, OneLine(line));
      continue;
    } else if (reading.setAsideBrokenLines && broken(line)) {
      broken_.emplace_back(current->Name(), OneLine(line));
      continue;
    } else {
      const size_t start = current->LoadLine(line);
      if (last) {
        unendedSection_ = current;
        unendedStart_ = start;
      }
    }
    if (last) {
      unended_ = true;
      unendedLine_ = DecodeIniLineBreaks(line);
    }
  }
  for (auto& s : sections_) s.SetModified(false);
  modified_ = false;
  return 0;
}

std::string TIniFile::Serialise() const {
  std::string out;
  if (scrambleForm_ != 0) out += "@@@@@\r\n";
  for (const auto& s : sections_) {
    if (!s.Name().empty()) {
      std::string header = "[" + s.Name() + "]\r\n";
      if (scrambleForm_ != 0) Scramble2(header);
      out += header;
    }
    std::string text = s.Text();
    while (!text.empty() && IsLineEnd(text.back())) text.pop_back();
    if (text.empty()) continue;
    if (scrambleForm_ != 0) Scramble2(text);
    out += text;
    out += "\r\n\r\n";
  }
  return out;
}

// The new text goes to a temporary file beside the old one, which is
// replaced only once the new one is complete on disk: a crash or a full disk
// while saving leaves the old file as it was.
void TIniFile::Save() {
  if (!Modified()) return;
  std::string bytes = Serialise();
  auto fail = [this](int err) {
    throw EIniSaveError("Kan ikke lagre filen " + Utf8ToWin1252(fileName_) + ": " + WhyNotWritten(err), err);
  };
  if (bytes.size() > static_cast<uint64_t>(maxBytes_))
    throw EIniTooLongError("Kan ikke lagre filen " + Utf8ToWin1252(fileName_) + ": den blir lengre enn " +
                               std::to_string(maxBytes_) + " byte, som er det som kan leses",
                           EFBIG);
  if (int err = ReplaceFileContents(fileName_, bytes, asNewFile_)) fail(err);
  for (auto& s : sections_) s.SetModified(false);
  modified_ = false;
}

// ---- the process-wide cache ----------------------------------------------

namespace {

// File names are the keys exactly as callers spell them (Linux names differ
// by case).
class TIniFileList {
 public:
  ~TIniFileList() {
    for (auto& [name, file] : files_) {
      file->DetachHandles();
      try {
        file->Save();
      } catch (const std::exception&) {
      }
    }
  }

  TIniFile* OpenFile(const std::string& fileName, int mode, const TIniReading& reading, int& result) {
    auto it = files_.find(fileName);
    if (it != files_.end()) {
      ++it->second->useCount;
      result = 0;
      return it->second.get();
    }
    auto file = std::make_unique<TIniFile>(fileName, mode);
    result = file->Load(reading);
    if (result != 0) return nullptr;
    file->useCount = 1;
    TIniFile* raw = file.get();
    files_.emplace(fileName, std::move(file));
    return raw;
  }

  // The last close saves a changed file; the file leaves the cache either way.
  void CloseFile(TIniFile* file) {
    if (--file->useCount > 0) return;
    auto it = files_.find(file->FileName());
    std::unique_ptr<TIniFile> owned = std::move(it->second);
    files_.erase(it);
    owned->Save();
  }

 private:
  std::map<std::string, std::unique_ptr<TIniFile>> files_;
};

TIniFileList& Cache() {
  static TIniFileList cache;
  return cache;
}

}  // namespace

// ---- handles -------------------------------------------------------------

TKorIni::TKorIni(const std::string& fileName, int mode, const TIniReading& reading) : fileName_(fileName) {
  file_ = Cache().OpenFile(fileName, mode, reading, openResult_);
  if (!file_) {
    if (mode == imOpenOrCreate) throw EIniCreateError("Cannot create file " + fileName, openResult_);
    throw EIniOpenError("Cannot open file " + fileName, openResult_);
  }
  file_->handles_.push_back(this);
  section_ = file_->Head();
}

TKorIni::~TKorIni() {
  try {
    Close();
  } catch (const std::exception&) {
  }
}

void TKorIni::Close() {
  if (!file_) return;
  TIniFile* file = file_;
  auto& hs = file->handles_;
  hs.erase(std::remove(hs.begin(), hs.end(), this), hs.end());
  file_ = nullptr;
  section_ = nullptr;
  Cache().CloseFile(file);
}

#define KOR_INI_REQUIRE_OPEN() \
  if (!file_) throw EIniOpenError("Cannot open file " + fileName_)

std::string TKorIni::GetSectionName() const { return section_ ? section_->Name() : std::string(); }

bool TKorIni::SelectSection(std::string_view name) {
  KOR_INI_REQUIRE_OPEN();
  TIniSection* s = file_->FindSection(name);
  if (!s) return false;
  section_ = s;
  return true;
}

void TKorIni::SelectOrAddSection(std::string_view name) {
  KOR_INI_REQUIRE_OPEN();
  TIniSection* s = file_->FindSection(name);
  section_ = s ? s : file_->AddSection(name);
}

bool TKorIni::FirstSection() {
  KOR_INI_REQUIRE_OPEN();
  section_ = file_->Head();
  return true;
}

bool TKorIni::NextSection() {
  KOR_INI_REQUIRE_OPEN();
  TIniSection* next = file_->Next(section_);
  if (!next) return false;
  section_ = next;
  return true;
}

std::string TKorIni::ReadString(std::string_view key) {
  std::string value;
  TryReadString(key, value);
  return value;
}

bool TKorIni::TryReadString(std::string_view key, std::string& value) {
  KOR_INI_REQUIRE_OPEN();
  std::string raw;
  if (!section_->ReadValue(key, raw)) return false;
  value = DecodeIniLineBreaks(raw);
  return true;
}

void TKorIni::WriteString(std::string_view key, std::string_view value) {
  KOR_INI_REQUIRE_OPEN();
  section_->WriteValue(key, value, true);
}

int TKorIni::ReadInteger(std::string_view key) {
  int value = 0;
  TryReadInteger(key, value);
  return value;
}

bool TKorIni::TryReadInteger(std::string_view key, int& value) {
  KOR_INI_REQUIRE_OPEN();
  std::string raw;
  if (!section_->ReadValue(key, raw)) return false;
  value = TextToInt(raw);
  return true;
}

void TKorIni::WriteInteger(std::string_view key, int value) {
  KOR_INI_REQUIRE_OPEN();
  section_->WriteValue(key, std::to_string(value), false);
}

double TKorIni::ReadFloat(std::string_view key) {
  double value = 0;
  TryReadFloat(key, value);
  return value;
}

bool TKorIni::TryReadFloat(std::string_view key, double& value) {
  KOR_INI_REQUIRE_OPEN();
  std::string raw;
  if (!section_->ReadValue(key, raw)) return false;
  value = TextToFloat(raw);
  return true;
}

void TKorIni::WriteFloat(std::string_view key, double value) {
  KOR_INI_REQUIRE_OPEN();
  section_->WriteValue(key, IniFloatText(value), false);
}

bool TKorIni::ReadBool(std::string_view key) {
  bool value = false;
  TryReadBool(key, value);
  return value;
}

bool TKorIni::TryReadBool(std::string_view key, bool& value) {
  KOR_INI_REQUIRE_OPEN();
  std::string raw;
  if (!section_->ReadValue(key, raw)) return false;
  value = TextToBool(raw, false);
  return true;
}

void TKorIni::WriteBool(std::string_view key, bool value) {
  KOR_INI_REQUIRE_OPEN();
  section_->WriteValue(key, value ? "Ja" : "Nei", false);
}

void TKorIni::ReadSectionLines(std::string_view section, std::vector<std::string>& lines) {
  lines.clear();
  if (SelectSection(section)) lines = section_->Lines();
}

void TKorIni::Clear() {
  KOR_INI_REQUIRE_OPEN();
  file_->Clear();
}

bool TKorIni::SharedWithOtherHandles() const { return file_ && file_->handles_.size() > 1; }

bool TKorIni::TakeUnendedLastLine(std::string& section, std::string& line) {
  KOR_INI_REQUIRE_OPEN();
  return file_->TakeUnendedLastLine(section, line);
}

std::vector<std::pair<std::string, std::string>> TKorIni::TakeBrokenLines() {
  KOR_INI_REQUIRE_OPEN();
  return file_->TakeBrokenLines();
}

std::vector<TIniSectionRead> TKorIni::SectionsAsRead() {
  KOR_INI_REQUIRE_OPEN();
  return file_->SectionsAsRead();
}

bool SameIniName(std::string_view a, std::string_view b) { return NormaliseName(a) == NormaliseName(b); }

std::vector<std::string> TKorIni::GetSectionLines(std::string_view section) {
  std::vector<std::string> lines;
  ReadSectionLines(section, lines);
  return lines;
}

void TKorIni::WriteSectionLines(std::string_view section, const std::vector<std::string>& lines) {
  SelectOrAddSection(section);
  section_->ReplaceLines(lines);
}

void TKorIni::DeleteSection(std::string_view section) {
  KOR_INI_REQUIRE_OPEN();
  if (TIniSection* s = file_->FindSection(section)) file_->DeleteSection(s);
}

// ---- one-shot helpers ----------------------------------------------------

static bool OpenWithMode(std::unique_ptr<TKorIni>& ini, const std::string& fileName, int mode,
                         const TIniReading& reading = {}) {
  try {
    ini = std::make_unique<TKorIni>(fileName, mode, reading);
    return true;
  } catch (const std::exception&) {
    ini.reset();
    return false;
  }
}

bool OpenIniFile(std::unique_ptr<TKorIni>& ini, const std::string& fileName) {
  return OpenWithMode(ini, fileName, imOpen);
}

bool OpenIniFile(std::unique_ptr<TKorIni>& ini, const std::string& fileName, const TIniReading& reading) {
  return OpenWithMode(ini, fileName, imOpen, reading);
}

bool OpenOrCreateIniFile(std::unique_ptr<TKorIni>& ini, const std::string& fileName) {
  return OpenWithMode(ini, fileName, imOpenOrCreate);
}

bool ReplaceIniFile(std::unique_ptr<TKorIni>& ini, const std::string& fileName) {
  return OpenWithMode(ini, fileName, imReplace);
}

bool ReadIniString(const std::string& fileName, std::string_view section, std::string_view key,
                   std::string_view defaultValue, std::string& value) {
  value = std::string(defaultValue);
  try {
    TKorIni ini(fileName, imOpen);
    bool found = ini.SelectSection(section) && ini.TryReadString(key, value);
    ini.Close();
    return found;
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteIniString(const std::string& fileName, std::string_view section, std::string_view key,
                    std::string_view value) {
  try {
    TKorIni ini(fileName, imOpenOrCreate);
    ini.SelectOrAddSection(section);
    ini.WriteString(key, value);
    ini.Close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kor
