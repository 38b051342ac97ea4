/*
 * Field builds one RTF field group whose result still holds stale text, and Doc wraps a body in a
 * minimal RTF document. FieldComputerTest fills a property list with case data and points the
 * computer at the copying reader. Compute then parses a document against that data and returns
 * each field's result. TemplateTest adds a folder per process for template files, reads them
 * through the computer, and can extract text with unrtf.
 */
#pragma once
// Fixtures of the field computation tests: case data, a fixed clock, the
// copying reader, and a private folder for template files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "library/objects/PropertyLists.h"
#include "library/text/Win1252.h"
#include "report/fields/FieldComputer.h"
#include "testsupport/report/CopyReader.h"

namespace report::test {

inline std::string Field(const std::string& instruction, const std::string& previous = "old") {
  // For example, Field("DATE") gives {\field{\*\fldinst DATE}{\fldrslt old}}.
  return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + previous + "}}";
}

inline std::string Doc(const std::string& body, const std::string& info = "") {
  // Any info groups go after the font table and before the body.
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + info + body + "}";
}

class FieldComputerTest : public ::testing::Test {
 protected:
  FieldComputerTest() : clock_(2024, 12, 24, 14, 30, 5) {
    data_ = kor::MakeRef<kor::TListDispatch>();
    data_->SetProperty("Navn", kor::Variant("Kari Nordmann"));
    data_->SetProperty("By", kor::Variant("\xC6RE 12."));
    data_->SetProperty("Belop", kor::Variant(1234.5));
    data_->SetProperty("Minus", kor::Variant(int32_t{-10}));
    data_->SetProperty("Sti", kor::Variant("C:\\{x}"));
    data_->SetProperty("Mappe", kor::Variant("c:\\temp\\ny"));
    data_->SetProperty("Peker", kor::Variant("@Navn"));
    data_->SetProperty("Kode", kor::Variant("@1+1"));
    data_->SetProperty("Tekst", kor::Variant("a\"b"));
    // The computer parses through reader_, which is how results reach reader_.Results.
    computer_.Parser = &reader_;
  }
  ~FieldComputerTest() override {
    // Default pictures are cleared so that a test which sets one does not affect the next.
    DefaultNumberPicture().clear();
    DefaultDatePicture().clear();
  }

  // The results of the fields of one document, computed with the case data.
  std::vector<std::string> Compute(const std::string& body, const std::string& info = "") {
    // Clearing first keeps results from an earlier call out of this one.
    reader_.ReleaseDocument();
    kor::MemoryStream stream(Doc(body, info));
    computer_.ParseRtfStreamWithData(stream, kor::Variant(static_cast<kor::IDispatch*>(data_.get())));
    return reader_.Results;
  }
  std::string One(const std::string& instruction, const std::string& previous = "old") {
    const auto results = Compute(Field(instruction, previous));
    return results.empty() ? "<none>" : results[0];
  }

  kor::ScopedFixedClock clock_;
  kor::TRef<kor::TListDispatch> data_;
  TCopyReader reader_;
  TKHFieldComputer computer_;
};

class TemplateTest : public FieldComputerTest {
 protected:
  TemplateTest() {
    // The process id in the name keeps test processes running in parallel in separate folders.
    folder_ = std::filesystem::temp_directory_path() / ("penvik-fields-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  ~TemplateTest() override {
    std::filesystem::remove_all(folder_);
    // A fill-in dialog installed by a test is removed along with the folder.
    rtf::SetFillInDialog(nullptr);
  }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (folder_ / name).string();
    // Binary mode writes the bytes exactly as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  void Read(const std::string& path) {
    reader_.ReleaseDocument();
    computer_.ReadRTFFileWithData(path, kor::Variant(static_cast<kor::IDispatch*>(data_.get())), false);
  }

  // The text unrtf reads from a document; empty when unrtf fails.
  std::string UnrtfText(const std::string& document) {
    const std::string rtf = Write("unrtf-in.rtf", document);
    const std::string txt = (folder_ / "unrtf-out.txt").string();
    // Paths are single-quoted for the shell and stderr is discarded; a nonzero exit status gives
    // the empty result.
    if (std::system(("unrtf --text '" + rtf + "' > '" + txt + "' 2>/dev/null").c_str()) != 0) return {};
    std::ifstream in(txt, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // unrtf writes Latin-1 or UTF-8 depending on its version: either form counts.
  static bool HasText(const std::string& text, const std::string& expected) {
    return text.find(expected) != std::string::npos || text.find(kor::Win1252ToUtf8(expected)) != std::string::npos;
  }
  static bool HaveUnrtf() { return std::system("command -v unrtf >/dev/null 2>&1") == 0; }

  std::filesystem::path folder_;
};

}  // namespace report::test
