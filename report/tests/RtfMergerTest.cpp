/*
 * Tests TRtfMerger and TRtfExtendedMergeHelper. TRtfMerger takes ownership of byte streams and
 * joins them in order into one RTF document on A4 paper. It puts a separator between non-empty
 * inputs, which with the default is a page break, merges the inputs' font tables, inserts plain
 * text as text, and runs the merge language found inside them. Most cases go through Join, which
 * merges into a stream holding stale bytes and checks that the result replaces them and is left at
 * position 0. The helper answers "mergestream" names from a list of streams only while it is
 * alive, then gives the engine its own handler back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/merge/RtfExtended.h"
#include "report/merge/RtfMerger.h"
#include "report/tests/ReportTestHelpers.h"
#include "report/tests/RtfText.h"

namespace report {
namespace {

using test::Count;
using test::VisibleText;

// A minimal RTF document whose only font is f0. The body goes in verbatim, so it may carry
// merge-language commands.
std::string Doc(const std::string& font, const std::string& body) {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil " + font + ";}}\\pard\\f0 " + body + "\\par}";
}

// AddStream takes a unique_ptr, so the merger owns each stream it is given.
std::unique_ptr<kor::Stream> Bytes(const std::string& text) { return std::make_unique<kor::MemoryStream>(text); }

// The merger's result for the given streams ("" is an empty stream).
std::string Join(const std::vector<std::string>& streams, bool landscape = false, const std::string& separator = "") {
  TRtfMerger merger;
  if (!separator.empty()) merger.Separator = separator;
  for (const std::string& s : streams) merger.AddStream(Bytes(s));
  // The old content shows whether MergeToStream replaces the target instead of appending to it.
  kor::MemoryStream target("stale");
  merger.MergeToStream(target, landscape);
  EXPECT_EQ(target.Position(), 0);
  return target.Data();
}

TEST(RtfMerger, NoStreamsOrOnlyEmptyOnesWriteNothing) {
  EXPECT_EQ(Join({}), "");
  EXPECT_EQ(Join({"", ""}), "");
}

TEST(RtfMerger, DocumentsAreJoinedInOrderWithTheSeparatorBetweenNonEmptyOnes) {
  struct Case {
    std::vector<std::string> streams;
    std::string text;
    size_t pageBreaks;
  };
  const std::string a = Doc("Arial", "Alfa"), b = Doc("Arial", "Beta"), c = Doc("Arial", "Gamma");
  const Case cases[] = {
      {{a, b, c}, "Alfa\nBeta\nGamma\n", 2},
      // An empty stream in the middle takes its separator with it.
      {{a, "", c}, "Alfa\nGamma\n", 1},
      // One at the end leaves the separator after the last document.
      {{a, b, ""}, "Alfa\nBeta\n", 2},
      {{"", b}, "Beta\n", 0},
  };
  // pageBreaks counts every \page in the result. With the default separator that is one per gap
  // between non-empty documents, plus one when an empty stream ends the list.
  for (const Case& k : cases) {
    const std::string rtf = Join(k.streams);
    EXPECT_EQ(VisibleText(rtf), k.text) << rtf;
    EXPECT_EQ(Count(rtf, "\\page"), k.pageBreaks) << rtf;
  }
}

TEST(RtfMerger, TheSeparatorIsTheCallersChoice) {
  const std::string rtf = Join({Doc("Arial", "En"), Doc("Arial", "To")}, false, "\\fs8\\par");
  EXPECT_EQ(Count(rtf, "\\page"), 0u) << rtf;
  // The caller's separator goes between the closing brace of one document and the opening brace of
  // the next. The writer puts a blank after \fs8, and the \par shows as an empty line in the
  // visible text.
  EXPECT_NE(rtf.find("}\\fs8 \\par {"), std::string::npos) << rtf;
  EXPECT_EQ(VisibleText(rtf), "En\n\nTo\n");
}

TEST(RtfMerger, FontsOfTheJoinedDocumentsMeetInOneTable) {
  const std::string rtf = Join({Doc("Times New Roman", "Alfa"), Doc("Courier New", "Beta")});
  const size_t table = rtf.find("\\fonttbl");
  ASSERT_NE(table, std::string::npos) << rtf;
  // Two inputs with different fonts still give one \fonttbl that names both.
  EXPECT_EQ(Count(rtf, "\\fonttbl"), 1u) << rtf;
  EXPECT_NE(rtf.find("Times New Roman;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Courier New;"), std::string::npos) << rtf;
}

TEST(RtfMerger, PlainTextIsInsertedAsTextWithItsLineEnds) {
  // The input has no RTF header. Its braces come out as visible characters and its CRLF line ends
  // as \line words.
  const std::string rtf = Join({"F\xF8rste linje\r\nAndre {linje}\r\n"});
  EXPECT_EQ(VisibleText(rtf), "F\xF8rste linje\nAndre {linje}\n \n") << rtf;
  EXPECT_NE(rtf.find("\\line"), std::string::npos) << rtf;
}

TEST(RtfMerger, PaperIsA4PortraitOrLandscape) {
  const std::string portrait = Join({Doc("Arial", "x")}, false);
  // 11906 by 16838 twips is A4 upright. Landscape swaps the two and adds \landscape.
  EXPECT_NE(portrait.find("\\paperw11906 \\paperh16838 "), std::string::npos) << portrait;
  EXPECT_EQ(portrait.find("\\landscape"), std::string::npos) << portrait;
  const std::string landscape = Join({Doc("Arial", "x")}, true);
  EXPECT_NE(landscape.find("\\paperw16838 \\paperh11906 \\landscape "), std::string::npos) << landscape;
}

TEST(RtfMerger, MergeLanguageInsideJoinedDocumentsRunsAndItsErrorsLeaveNoDocument) {
  // The condition 1 = 2 is false, so only the @ELSE branch's text is left.
  const std::string rtf = Join({Doc("Arial", "@IF(1 = 2) @BEGIN Nei @ELSE Ja @END")});
  EXPECT_NE(VisibleText(rtf).find("Ja"), std::string::npos) << rtf;
  EXPECT_EQ(VisibleText(rtf).find("Nei"), std::string::npos) << rtf;

  TRtfMerger merger;
  merger.AddStream(Bytes(Doc("Arial", "Alfa")));
  merger.AddStream(Bytes(Doc("Arial", "@ABORT(stopp)")));
  kor::MemoryStream target("stale");
  // ERtfAbort from @ABORT leaves MergeToStream. The target ends up empty and at position 0, so
  // neither the stale bytes nor the already merged first document remain.
  EXPECT_THROW(merger.MergeToStream(target, false), ERtfAbort);
  EXPECT_EQ(target.Size(), 0);
  EXPECT_EQ(target.Position(), 0);
}

TEST(RtfMerger, StreamsStayTheMergersUntilFreedAndItCanMergeAgain) {
  TRtfMerger merger;
  // AddStream returns the new stream's index, counting from 0.
  EXPECT_EQ(merger.AddStream(Bytes(Doc("Arial", "Alfa"))), 0);
  EXPECT_EQ(merger.AddStream(Bytes(Doc("Arial", "Beta"))), 1);
  EXPECT_EQ(merger.StreamCount(), 2);
  EXPECT_EQ(merger.GetStream(1).Size(), static_cast<int64_t>(Doc("Arial", "Beta").size()));
  // An index outside 0 to StreamCount() - 1, on either side, throws EKorError.
  EXPECT_THROW(merger.GetStream(2), kor::EKorError);
  EXPECT_THROW(merger.GetStream(-1), kor::EKorError);
  kor::MemoryStream first, second;
  merger.MergeToStream(first, false);
  // The merge does not consume the streams, so after one more is added the second merge holds all
  // three.
  merger.AddStream(Bytes(Doc("Arial", "Gamma")));
  merger.MergeToStream(second, false);
  EXPECT_EQ(VisibleText(second.Data()), "Alfa\nBeta\nGamma\n");
  merger.FreeStreams();
  EXPECT_EQ(merger.StreamCount(), 0);
  kor::MemoryStream third;
  // With no streams left, a merge writes nothing, as with an empty merger.
  merger.MergeToStream(third, false);
  EXPECT_EQ(third.Size(), 0);
}

TEST(RtfMergerHelper, AnswersItsOwnStreamsPassesOtherNamesOnAndRestoresTheEngine) {
  TRtfExtended engine;
  std::vector<std::string> asked;
  // Records every name the engine's own handler is asked for. Only names the helper does not take
  // reach it.
  engine.OnMergeRtfStream = [&](const std::string& name, kor::Stream& stream) {
    asked.push_back(name);
    stream.Write("fra motoren");
  };
  std::vector<std::unique_ptr<kor::Stream>> streams;
  streams.push_back(Bytes("null"));
  streams.push_back(Bytes("en"));
  {
    // While the helper lives, names starting with "mergestream" in any case are answered from
    // streams by index. An index that is out of range, negative, not a number or missing inserts
    // nothing, and none of these reach the engine's handler.
    TRtfExtendedMergeHelper helper(engine, streams);
    struct Case {
      const char* name;
      const char* inserted;
    };
    const Case cases[] = {
        {"mergestream1", "en"}, {"MergeStream0", "null"}, {"mergestream2", ""},   {"mergestream-1", ""},
        {"mergestreamx", ""},   {"mergestream", ""},      {"annet", "fra motoren"},
    };
    for (const Case& k : cases) {
      kor::MemoryStream stream;
      engine.OnMergeRtfStream(k.name, stream);
      EXPECT_EQ(stream.Data(), k.inserted) << k.name;
    }
    // Of the seven names, only "annet" was passed on.
    EXPECT_EQ(asked, std::vector<std::string>{"annet"});
  }
  kor::MemoryStream stream;
  // With the helper gone, even a valid mergestream name goes to the engine's handler again.
  engine.OnMergeRtfStream("mergestream0", stream);
  EXPECT_EQ(stream.Data(), "fra motoren");
}

}  // namespace
}  // namespace report
