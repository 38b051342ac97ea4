// Pagrin's conversion in-process: each corpus document, and a generated
// document of some 200 pages, from RTF bytes to a finished PDF file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "pdf/lib/PagrinConvert.h"

namespace {

const char* const kCorpus[] = {"paragraphs", "tabs",      "tables",         "headers",     "fields",
                               "pictures",   "breaks",    "landscape",      "columns",     "chart",
                               "bankbrev",   "fondsbrev", "portefoljebrev", "budsjettbrev"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string OutputFile() { return (std::filesystem::temp_directory_path() / "bench_pagrin.pdf").string(); }

// The page count the pages root of a written PDF gives.
int PageCount(const std::string& pdf) {
  std::smatch count;
  const std::string text = ReadFile(pdf);
  return std::regex_search(text, count, std::regex("/Count ([0-9]+)")) ? std::stoi(count[1]) : 0;
}

// Each conversion writes a new PDF file (the one before is removed outside
// the timing): replacing an existing file adds the file system's own flush
// of the new file on rename (ext4 here: 0.4 ms, up to 10 ms under load),
// which is no work of the conversion.
int Convert(benchmark::State& state, const std::string& rtf) {
  const std::string pdf = OutputFile();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(pdf);
    state.ResumeTiming();
    kor::MemoryStream stream(rtf);
    pagrin::ConvertStreamToPdf(stream, pdf, "[EmbedFonts]\rFonts=Interleaved");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(pdf));
  const int pages = PageCount(pdf);
  state.counters["pages"] = pages;
  return pages;
}

// 200 pages of paragraphs with a header, a footer with page numbers, bold
// words and a small table every 40 paragraphs.
std::string LongDocument() {
  std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
      "\\paperw11906\\paperh16838{\\header\\pard\\qr\\fs18 Penvik\\par}"
      "{\\footer\\pard\\qc\\fs18 Side \\chpgn  av \\numpages\\par}\r\n";
  for (int i = 0; i < 4925; ++i) {
    rtf += "\\pard\\f1\\fs24 Avsnitt " + std::to_string(i) +
           ": renten beregnes daglig og legges til kontoen ved {\\b \\'e5rets slutt}; saldo, fondssparing og "
           "avkastning vises m\\'e5nedlig.\\par\r\n";
    if (i % 40 == 0)
      rtf += "\\trowd\\trgaph108\\cellx3000\\cellx6000\\pard\\intbl Termin\\cell 1.234,50\\cell\\row\r\n";
  }
  return rtf + "}";
}

// A letterhead: the corpus chart's picture in the header of a 20-page letter,
// drawn on every page.
std::string LetterheadDocument() {
  const std::string chart = ReadFile(std::string(PAGRIN_CORPUS) + "/chart.rtf");
  const size_t from = chart.find("{\\pict");
  const std::string picture = chart.substr(from, chart.find('}', from) + 1 - from);
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\paperw11906\\paperh16838"
                    "{\\header\\pard " + picture + "\\par}\r\n";
  for (int page = 0; page < 20; ++page)
    rtf += "\\pard\\f0\\fs24 Side " + std::to_string(page + 1) + " av brevet om sparingen.\\par" +
           (page < 19 ? "\\page\r\n" : "\r\n");
  return rtf + "}";
}

void BM_Corpus(benchmark::State& state) {
  const std::string name = kCorpus[state.range(0)];
  state.SetLabel(name);
  Convert(state, ReadFile(std::string(PAGRIN_CORPUS) + "/" + name + ".rtf"));
}
BENCHMARK(BM_Corpus)->DenseRange(0, std::size(kCorpus) - 1)->Unit(benchmark::kMillisecond);

void BM_Letterhead(benchmark::State& state) {
  if (const int pages = Convert(state, LetterheadDocument()); pages != 20)
    state.SkipWithError(("the letter has " + std::to_string(pages) + " pages, not 20").c_str());
}
BENCHMARK(BM_Letterhead)->Unit(benchmark::kMillisecond);

void BM_TwoHundredPages(benchmark::State& state) {
  if (const int pages = Convert(state, LongDocument()); pages != 200)
    state.SkipWithError(("the long document has " + std::to_string(pages) + " pages, not 200").c_str());
}
BENCHMARK(BM_TwoHundredPages)->Unit(benchmark::kMillisecond);

}  // namespace
