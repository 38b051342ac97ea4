// The template merge engine on a letter-sized template: about ten pages with
// some 300 merge fields, 20 @IF blocks, a @FOR with @INSERT and a dozen Word
// fields, page breaks that become sections (a linked landscape part with
// margins of its own, page numbers restarting). Goal: under 20 ms per merge
// (Release).
#include <benchmark/benchmark.h>

#include <string>

#include "library/core/Stream.h"
#include "report/merge/RtfExtended.h"

namespace {

std::string BuildTemplate() {
  std::string body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
                     "{\\colortbl;\\red0\\green0\\blue255;}\\margl1134\\margr1134\\margt1134\\margb1134"
                     "\\sectd\\pard\\f0\\fs20 ";
  int fields = 0;
  for (int page = 0; page < 10; ++page) {
    body += "{\\b Side " + std::to_string(page + 1) + "}\\par ";
    for (int line = 0; line < 30; ++line) {
      body += "Kunde \\{Navn[AA]\\} har saldo \\{Belop[T2]\\} kr per \\{Dato[D8]\\} i \\{By\\}.\\par ";
      fields += 4;
      if (fields >= 300) break;
    }
    body += "@IF(\\{Belop\\} > 1000) @BEGIN\\par {\\cf1 H\\'f8y saldo} \\{Navn\\}\\par @ELSE\\par Lav\\par @END\\par ";
    body += "@IF((\\{By\\} = Oslo) AND (\\{Alder\\} >= 18)) @BEGIN\\par Voksen i Oslo\\par @END\\par ";
    body += "{\\field{\\*\\fldinst MERGEFIELD Navn \\\\* Upper}{\\fldrslt x}} ";
    if (page < 2) body += "{\\field{\\*\\fldinst IF 10 > 9 ja nei}{\\fldrslt x}}\\par ";
    body += "\\page ";
    if (page % 3 == 1) body += "@FIRSTPAGE ";
    if (page % 3 == 2) body += "{@INSERT(bilag)\\par}\\page ";
  }
  body += "@FOR(i = 1 TO 5) @INSERT(linje)\\par }";
  return body;
}

void BM_MergeTemplate(benchmark::State& state) {
  const std::string text = BuildTemplate();
  report::TRtfExtended engine;
  engine.OnGetValue = [](const std::string& name, kor::Variant& value) {
    if (name == "Navn") value = kor::Variant("kari nordmann");
    else if (name == "Belop") value = kor::Variant("1234,5");
    else if (name == "Dato") value = kor::Variant("20241224");
    else if (name == "By") value = kor::Variant("Oslo");
    else if (name == "Alder") value = kor::Variant("42");
  };
  engine.UniformMargins = false;
  engine.OnMergeRtfStream = [](const std::string& name, kor::Stream& stream) {
    if (name == "bilag")
      stream.Write("{\\rtf1\\ansi\\paperw16838\\paperh11906\\landscape\\margl700\\margr700"
                   "{\\header \\pard Bilag\\par}\\pard Bilag til \\{Navn\\}\\par}");
    else
      stream.Write("{\\rtf1\\ansi\\pard Linje \\{i\\} med \\{Navn\\}\\par}");
  };
  for (auto _ : state) {
    kor::MemoryStream source(text), target;
    engine.Convert(source, target);
    benchmark::DoNotOptimize(target.Data().size());
  }
}
BENCHMARK(BM_MergeTemplate)->Unit(benchmark::kMillisecond);

}  // namespace
