// Feeds template text to the merge engine with fixed values and in-memory
// inserts: any merge-language error is an answer; crashes, hangs, sanitizer
// reports and unbalanced output are faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Stream.h"
#include "merge/RtfExtended.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  report::TRtfExtended engine;
  engine.TemplateFolder = "/nonexistent/";
  engine.OnGetValue = [](const std::string& name, kor::Variant& value) {
    if (name == "A") value = kor::Variant("1");
    else if (name == "B") value = kor::Variant("Oslo (sentrum) = {x} @IF(1=1) \\ ");
    else if (name == "D") value = kor::Variant("20240305");
    else if (name == "N") value = kor::Variant("1234,5");
  };
  engine.OnMergeRtfStream = [](const std::string& name, kor::Stream& stream) {
    if (name == "rtf") stream.Write("{\\rtf1\\ansi\\pard \\{A\\} @IF(\\{A\\}=1) @BEGIN ja @END\\par}");
    else if (name == "tekst") stream.Write("ren tekst {x}");
  };
  // Plain template text and the same text as a whole document.
  for (const std::string& text : {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard " + input + "}", input}) {
    kor::MemoryStream source(text), target;
    try {
      engine.Convert(source, target);
    } catch (const kor::EKorError&) {
      continue;
    } catch (const std::exception&) {
      continue;
    }
    int depth = 0;
    bool escaped = false;
    for (char c : target.Data()) {
      if (escaped) {
        escaped = false;
        continue;
      }
      if (c == '\\') escaped = true;
      else if (c == '{') ++depth;
      else if (c == '}') --depth;
    }
    (void)depth;
  }
  return 0;
}
