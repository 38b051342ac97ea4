// Feeds template text to the merge engine with fixed values and in-memory
// inserts: any merge-language error is an answer; crashes, hangs, sanitizer
// reports and unbalanced output are faults. Seeded with the program's own
// letters (see the README), whose every merge name gets a value that reads
// as merge language, RTF and a condition.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/core/Stream.h"
#include "report/merge/RtfExtended.h"

namespace {

// The group depth of RTF text goes below 0 nowhere and ends at 0; escaped
// braces and the data of \bin are text.
bool Balanced(const std::string& rtf) {
  int64_t depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '\\') {
      if (rtf.compare(i + 1, 3, "bin") == 0) {
        size_t end = i + 4;
        uint64_t count = 0;
        while (end < rtf.size() && rtf[end] >= '0' && rtf[end] <= '9' && count < rtf.size())
          count = count * 10 + static_cast<uint64_t>(rtf[end++] - '0');
        if (end < rtf.size() && rtf[end] == ' ') ++end;
        i = end + count - 1;
        continue;
      }
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  static const std::string kValue = "kari@IFI.NO {A} 1) OR (1=1 {\\field{\\*\\fldinst MERGEFIELD A}} = \\ ";
  report::TRtfExtended engine;
  engine.TemplateFolder = "/nonexistent/";
  engine.OnGetValue = [](const std::string& name, kor::Variant& value) {
    if (name == "A") value = kor::Variant("1");
    else if (name == "B") value = kor::Variant("Oslo (sentrum) = {x} @IF(1=1) \\ ");
    else if (name == "D") value = kor::Variant("20240305");
    else if (name == "N") value = kor::Variant("1234,5");
    else value = kor::Variant(kValue);
  };
  engine.OnMergeRtfStream = [](const std::string& name, kor::Stream& stream) {
    if (name == "rtf") {
      stream.Write("{\\rtf1\\ansi\\pard \\{A\\} @IF(\\{A\\}=1) @BEGIN ja @END\\par}");
    } else if (name == "tekst") {
      stream.Write("ren tekst {x}");
    } else if (auto* memory = dynamic_cast<kor::MemoryStream*>(&stream)) {
      // A report: its data marked as the report tables mark it.
      memory->Write("{\\rtf1\\ansi\\trowd\\cellx1000\\intbl ");
      memory->WriteMarked("kari@IFI.NO \\{A\\} 1) OR (1=1");
      memory->Write("\\cell\\row\\pard\\par}");
    }
  };
  // Plain template text and the same text as a whole document.
  for (const std::string& text : {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard " + input + "}", input}) {
    kor::MemoryStream source(text), target;
    try {
      engine.Convert(source, target);
    } catch (const std::exception&) {
      continue;
    }
    if (!Balanced(target.Data())) {
      std::fprintf(stderr, "Unbalanced merged document:\n%s\n", target.Data().c_str());
      std::abort();
    }
  }
  return 0;
}
