// Page and section setup of merged documents: margins that a linked document
// brings to the template, and page breaks that become section breaks.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "library/dates/Clock.h"
#include "report/merge/RtfExtended.h"
#include "report/tests/ReportTestHelpers.h"
#include "report/tests/RtfText.h"

namespace report {
namespace {

using test::Count;
using test::VisibleText;

const std::string kPlainBreak = "\\page " + [] {
  std::string pairs;
  for (int i = 0; i < 102; ++i) pairs += "{}";
  return pairs;
}() + "\\dummy ";

std::string Template(const std::string& head, const std::string& body) {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + head + "\\sectd\\pard\\f0 " + body + "}";
}

std::string Linked(const std::string& head, const std::string& body) {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + head + "\\pard\\f0 " + body + "\\par}";
}

class PageSetup : public ::testing::Test {
 protected:
  PageSetup() : clock_(2024, 12, 24, 14, 30, 0) {
    engine_.OnMergeRtfStream = [this](const std::string& name, kor::Stream& stream) {
      auto it = inserts_.find(name);
      if (it != inserts_.end()) stream.Write(it->second);
    };
  }
  std::string Merge(const std::string& text) {
    kor::MemoryStream source(text), target;
    engine_.Convert(source, target);
    return target.Data();
  }

  kor::ScopedFixedClock clock_;
  TRtfExtended engine_;
  std::map<std::string, std::string> inserts_;
};

TEST_F(PageSetup, TheTemplatesMarginsGetRoomAndALinkedDocumentsMarginsBeforeAnyText) {
  inserts_["a"] = Linked("\\margl1701\\margt900", "Vedlegg");
  const std::string rtf = Merge(Template("\\margl1134\\margr1134\\margt1134 \\margb100000 ", "@INSERT(a)\\par Slutt\\par"));
  EXPECT_NE(rtf.find("\\margl01701 \\margr01134 \\margt00900 \\margb100000 "), std::string::npos) << rtf;
  EXPECT_EQ(VisibleText(rtf), "Vedlegg\nSlutt\n");

  // Text before the link keeps the template's own margins.
  const std::string own = Merge(Template("\\margl1134 ", "F\xF8rst\\par @INSERT(a)\\par"));
  EXPECT_NE(own.find("\\margl01134 "), std::string::npos) << own;
}

TEST_F(PageSetup, MarginPatchesKeepTheirWidthAndDelimiter) {
  struct Case {
    std::string word;    // the template's margin word, text right after it
    std::string linked;  // margins of a document linked before any text ("" none)
    std::string expected;
  };
  const Case cases[] = {
      // Four digits and a blank: five digits, the blank kept before the text.
      {"\\margl1134 ", "", "\\margl01134 2"},
      {"\\margl1134 ", "\\margl1701", "\\margl01701 {"},
      {"\\margl1134", "\\margl1701", "\\margl01701 {"},
      // Wider than five digits: its own width, no stale digit left.
      {"\\margl100000 ", "\\margl1701", "\\margl001701 {"},
      // Too wide for the template's word: the word stays as written.
      {"\\margl1134 ", "\\margl1234567", "\\margl01134 {"},
      {"\\margl-50 ", "\\margl-7", "\\margl-0007 {"},
  };
  for (const Case& k : cases) {
    inserts_["a"] = Linked(k.linked, "x");
    const std::string body = k.linked.empty() ? "2\\par" : "@INSERT(a)2\\par";
    kor::MemoryStream source("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + k.word + body + "}"), target;
    engine_.Convert(source, target);
    EXPECT_NE(target.Data().find(k.expected), std::string::npos) << k.word << " / " << k.linked << "\n" << target.Data();
  }
}

TEST_F(PageSetup, WithoutPageBreaksOnlyMarginDigitsChange) {
  const std::string rtf = Merge(Template("\\margl1134 ", "En\\par To\\par"));
  EXPECT_NE(rtf.find("\\margl01134 "), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\sect "), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\sect\\"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\page"), std::string::npos) << rtf;
}

TEST_F(PageSetup, APlainPageBreakIsAnUnfilledPlaceholder) {
  const std::string rtf = Merge(Template("", "En\\page To\\par"));
  EXPECT_NE(rtf.find(kPlainBreak), std::string::npos) << rtf;
  EXPECT_EQ(kPlainBreak.size(), 217u);
  EXPECT_EQ(VisibleText(rtf), "EnTo\n");
}

TEST_F(PageSetup, TraysOfTheTemplateAreDroppedAndPageNumberWordsMoveOutOfGroups) {
  const std::string rtf = Merge(Template("\\binfsxn3\\binsxn2 ", "{{En \\pgnstarts5 to}}\\par"));
  EXPECT_EQ(rtf.find("\\binfsxn"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\binsxn"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{{En }}\\pgnstarts5 {{to}}"), std::string::npos) << rtf;
}

TEST_F(PageSetup, ALandscapeInsertAfterAPageBreakBecomesALandscapeSection) {
  inserts_["liggende"] = Linked("\\paperw16838\\paperh11906\\landscape ", "Bredt");
  inserts_["st\xE5" "ende"] = Linked("", "Smalt");
  const std::string rtf =
      Merge(Template("", "Forside\\page {@INSERT(liggende)\\par}\\page {@INSERT(st\xE5" "ende)\\par}"));
  const size_t first = rtf.find("\\sect\\sectd\\sbkpage\\lndscpsxn\\pgwsxn16840\\pghsxn11907");
  ASSERT_NE(first, std::string::npos) << rtf;
  const size_t second = rtf.find("\\sect\\sectd\\sbkpage", first + 1);
  ASSERT_NE(second, std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\lndscpsxn", second), std::string::npos) << rtf;
  EXPECT_EQ(Count(rtf, "\\landscape"), 0u) << rtf;  // a linked document's own word stays out
  EXPECT_LT(rtf.find("Forside"), first);
  EXPECT_LT(first, rtf.find("Bredt"));
  EXPECT_LT(rtf.find("Bredt"), second);
  EXPECT_LT(second, rtf.find("Smalt"));
}

TEST_F(PageSetup, SectionMarginsOnlyWithoutUniformMargins) {
  inserts_["a"] = Linked("\\margl2000\\margr1000\\margt500\\margb600", "Vedlegg");
  const std::string body = "Forside\\page {@INSERT(a)\\par}";
  const std::string uniform = Merge(Template("\\margl1417\\margr1417\\margt1417\\margb1417", body));
  EXPECT_EQ(uniform.find("sxn"), std::string::npos) << uniform;
  engine_.UniformMargins = false;
  const std::string own = Merge(Template("\\margl1417\\margr1417\\margt1417\\margb1417", body));
  EXPECT_NE(own.find("\\sect\\sectd\\sbkpage\\marglsxn2000\\margrsxn1000\\margtsxn500\\margbsxn600"),
            std::string::npos)
      << own;
  // The same margins again need no section.
  inserts_["a"] = Linked("\\margl1417\\margr1417\\margt1417\\margb1417", "Vedlegg");
  const std::string same = Merge(Template("\\margl1417\\margr1417\\margt1417\\margb1417", body));
  EXPECT_EQ(same.find("\\sect\\sectd"), std::string::npos) << same;
}

TEST_F(PageSetup, AnInsertWithItsOwnHeaderStartsASection) {
  // The header stays a header, with or without its own paragraph word.
  for (const std::string& header : {std::string("\\pard Topptekst\\par"), std::string("Topptekst\\par")}) {
    inserts_["a"] = Linked("{\\footer x}{\\header " + header + "}", "Vedlegg");
    const std::string rtf = Merge(Template("", "Forside\\page {@INSERT(a)\\par}"));
    EXPECT_NE(rtf.find("\\sect\\sectd\\sbkpage "), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\lndscpsxn"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\header " + header + " }"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\footer x}"), std::string::npos) << rtf;
  }
}

TEST_F(PageSetup, FirstPageRestartsNumberingAndOddPageNeedsTwoSidedPrinting) {
  const std::string first = Merge(Template("", "En{{\\page @FIRSTPAGE To}}\\par"));
  // Two groups deep: closed before the section words and opened after them;
  // a blank makes the section text even.
  EXPECT_NE(first.find("}}\\sect\\sectd\\sbkpage\\pgnrestart\\pgnstarts1 {{"), std::string::npos) << first;
  EXPECT_TRUE(engine_.Flow.FirstPageUsed);
  EXPECT_EQ(first.find("\\sbkodd"), std::string::npos) << first;
  const std::string odd = Merge(Template("", "En\\page @ODDPAGE To\\par"));
  EXPECT_NE(odd.find(kPlainBreak), std::string::npos) << odd;
  EXPECT_FALSE(engine_.Flow.FirstPageUsed);
  // Inside a skipped block nothing is marked or recorded.
  const std::string skipped = Merge(Template("", "En\\page @IF(1 = 2) @BEGIN @FIRSTPAGE\\page @END To\\par"));
  EXPECT_EQ(Count(skipped, "\\page"), 1u) << skipped;
  EXPECT_EQ(skipped.find("\\pgnstarts1"), std::string::npos) << skipped;
}

TEST_F(PageSetup, ADeepPageBreakGetsAPlaceholderLongEnoughForItsSection) {
  inserts_["a"] = Linked("\\landscape\\margl2000", "Bredt");
  engine_.UniformMargins = false;
  const std::string open(40, '{'), close(40, '}');
  const std::string rtf = Merge(Template("", "En" + open + "\\page @FIRSTPAGE{@INSERT(a)\\par}" + close + "\\par"));
  const std::string section = close + "\\sect\\sectd\\sbkpage\\pgnrestart\\lndscpsxn\\pgwsxn16840\\pghsxn11907\\pgnstarts1";
  const size_t at = rtf.find(section);
  ASSERT_NE(at, std::string::npos) << rtf;
  // After the section words and the reopened groups only whole empty groups, then \dummy.
  const size_t reopened = rtf.find(open, at + section.size());
  ASSERT_NE(reopened, std::string::npos) << rtf;
  size_t rest = reopened + open.size();
  while (rtf.compare(rest, 2, "{}") == 0) rest += 2;
  EXPECT_EQ(rtf.compare(rest, 6, "\\dummy"), 0) << rtf.substr(at, 400);
  EXPECT_EQ(VisibleText(rtf), "EnBredt\n\n");
}

TEST_F(PageSetup, EachConversionStartsItsPageBookkeepingAfresh) {
  inserts_["a"] = Linked("\\margl1701", "Vedlegg");
  Merge(Template("\\margl1134 ", "@INSERT(a)\\page @FIRSTPAGE To\\par"));
  EXPECT_TRUE(engine_.Flow.FirstPageUsed);
  EXPECT_TRUE(engine_.Flow.SectdSeen);
  // The second conversion writes text before the link: its own margins hold,
  // and no page break of the first one is patched into it.
  const std::string second = Merge(Template("\\margl1134 ", "F\xF8rst\\par @INSERT(a)\\par"));
  EXPECT_NE(second.find("\\margl01134 "), std::string::npos) << second;
  EXPECT_EQ(second.find("\\sect\\sectd"), std::string::npos) << second;
  EXPECT_FALSE(engine_.Flow.FirstPageUsed);
  EXPECT_TRUE(engine_.Flow.PageBreaks.empty());
}

}  // namespace
}  // namespace report
