/*
 * Tests TRTFFileHeaderFilter by feeding it RTF through a tokenizer and comparing the tokens it
 * passes on with what the document header has gathered. Chain owns the memory stream and the
 * filter, and Downstream drains the filter until the tokenizer throws ERtfSourceEnded. Tokens the
 * filter has emptied show as "-", so each expected string shows which words the header took.
 */
#include "pdf/source/RTFFileStruct.h"

#include <gtest/gtest.h>

#include "library/dates/KorDates.h"

using namespace pagrin;

namespace {

// A header filter over `rtf`, and what it lets through.
struct Chain {
  explicit Chain(const std::string& rtf) : stream(rtf) {
    // The tokenizer holds the stream by reference and rewinds it, so the whole text is read from
    // its start.
    filter = std::make_shared<TRTFFileHeaderFilter>(std::make_shared<TRtfStreamtokenizer>(stream, true));
  }
  std::string Downstream() {
    std::string out;
    try {
      for (;;) {
        TRTFSymbolDescriptor& token = filter->NextToken();
        // The loop ends only through ERtfSourceEnded; any other error fails the test.
        out += token.Kind == rtNone ? std::string("-") : std::string(token.Source());
      }
    } catch (const ERtfSourceEnded&) {
    }
    return out;
  }
  TRTFFileDocHeader& Header() { return filter->DocHeader(); }
  // Declared before filter, so it is built first and destroyed last, outliving the tokenizer that
  // reads it.
  kor::MemoryStream stream;
  std::shared_ptr<TRTFFileHeaderFilter> filter;
};

}  // namespace

TEST(RtfHeader, TheHeaderTakesItsWordsAndTables) {
  Chain chain("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss Arial;}}"
              "{\\stylesheet{\\s1 Normal;}}Body\\par}");
  // Each table group keeps its braces around its one emptied word, and its entries never reach the
  // body. The blank after \fcharset0 delimits the word and is not text.
  EXPECT_EQ(chain.Downstream(), "{---{-}{-}Body\\par}") << "only braces and emptied tokens stay of the header";
  TRTFFileDocHeader& header = chain.Header();
  EXPECT_EQ(header.rtf, 1);
  EXPECT_EQ(header.CharSetType, ansi);
  TFontList& fonts = header.fonttbl->Fonts();
  ASSERT_TRUE(fonts.GetFont(0));
  EXPECT_EQ(fonts.GetFont(0)->Name(), "Times New Roman");
  EXPECT_EQ(fonts.GetFont(0)->Family(), froman);
  ASSERT_TRUE(fonts.GetFont(1));
  EXPECT_EQ(fonts.GetFont(1)->Name(), "Arial");
  EXPECT_EQ(fonts.GetFont(1)->Family(), fswiss);
}

TEST(RtfHeader, DefaultsAndLaterHeaderWords) {
  Chain chain("{\\rtf1 A\\pc\\deftab360\\hyphcaps0 B}");
  // The blank after \rtf1 delimits the word, so only "A" and "B" pass as text.
  EXPECT_EQ(chain.Downstream(), "{-A---B}") << "a header word later in the body is still the header's";
  TRTFFileDocHeader& header = chain.Header();
  EXPECT_EQ(header.CharSetType, pc);
  EXPECT_EQ(header.deftab, 360);
  EXPECT_FALSE(header.hyphcaps);
  // Unset page sizes and margins come out as 12240 by 15840 with margins of 1800 and 1440.
  EXPECT_EQ(header.paperw, 12240);
  EXPECT_EQ(header.paperh, 15840);
  EXPECT_EQ(header.margl, 1800);
  EXPECT_EQ(header.margt, 1440);
  // Any property added to or removed from the header's published set changes this count.
  EXPECT_EQ(kor::PublishedInfoOf(&header).PropCount(), 52);
}

TEST(RtfHeader, ColourTable) {
  Chain chain("{\\colortbl;\\red0\\green0\\blue255;;\\red1\\green2\\blue3;}");
  chain.Downstream();
  TColorTableReader& colors = *chain.Header().colortbl;
  EXPECT_EQ(colors.ColorOf(0), 0u);
  // Red is the low byte and blue the high one, so blue 255 gives 0xFF0000 and red 1, green 2, blue
  // 3 give 0x030201. An empty first entry reads as 0, while a later empty entry reads as clNone.
  EXPECT_EQ(colors.ColorOf(1), 0xFF0000u);
  EXPECT_EQ(colors.ColorOf(2), clNone) << "an empty definition is no colour";
  EXPECT_EQ(colors.ColorOf(3), 0x030201u);
  EXPECT_EQ(colors.ColorOf(-1), clNone);
  EXPECT_EQ(colors.ColorOf(99), clNone);
  EXPECT_EQ(colors.IndexOfColor(0x030201u), 3);
  EXPECT_EQ(colors.AsRtf(), ";\\red0\\green0\\blue255;;\\red1\\green2\\blue3;") << "no colour stays empty";
  EXPECT_EQ(colors.AddColor(0x123456), 5);
}

TEST(RtfHeader, PageWordsReachTheSectionOnceReadingHasStarted) {
  Chain chain("\\paperw11906 {\\sectd\\cols2\\colno2\\colw3000\\colsr400\\colno7\\colw1}\\margl1134\\landscape");
  TRTFFileDocHeader& header = chain.Header();
  // A page word read before the section reader exists still reaches it when it is created.
  chain.filter->NextToken();  // \paperw before the section reader exists
  TRTFSectReader& section = header.CreateSectionReader();
  EXPECT_EQ(section.Current().paperWidth, 11906);
  // Words inside the section group pass on unchanged, while \margl and \landscape are emptied yet
  // still reach the section.
  EXPECT_EQ(chain.Downstream(), "{\\sectd\\cols2\\colno2\\colw3000\\colsr400\\colno7\\colw1}--")
      << "section words flow on";
  EXPECT_EQ(header.margl, 1134);
  EXPECT_EQ(section.Current().marginLeft, 1134);
  EXPECT_TRUE(section.Current().landscape);
  EXPECT_EQ(section.Current().columnCount, 2);
  EXPECT_EQ(section.Current().columns[1].width, 3000);
  EXPECT_EQ(section.Current().columns[1].spacing, 400);
  // Column numbers count from 1, so \colno2 sets columns[1]. \colno7 is beyond the two columns and
  // changes nothing.
  for (int i : {0, 2, 3}) EXPECT_EQ(section.Current().columns[static_cast<size_t>(i)].width, 0) << "column 7 is ignored";
}

TEST(RtfHeader, SectdKeepsHeaderPositionAndSectionsFreeze) {
  Chain chain("\\margl900\\headery500\\cols3\\linebetcol\\sectd");
  TRTFSectReader& section = chain.Header().CreateSectionReader();
  // Before any token is read, both header and footer positions are 720.
  EXPECT_EQ(section.Current().headerY, 720);
  EXPECT_EQ(section.Current().footerY, 720);
  chain.Downstream();
  // \sectd resets the columns to one, with no line between them and spacing 720. It keeps the
  // header position and margin read before it.
  EXPECT_EQ(section.Current().headerY, 500);
  EXPECT_EQ(section.Current().columnCount, 1);
  EXPECT_FALSE(section.Current().lineBetweenColumns);
  EXPECT_EQ(section.Current().columns[0].spacing, 720);
  EXPECT_EQ(section.Current().marginLeft, 900);
  section.Current().columnCount = 2;
  // PushSection freezes the current section into the history, and a new current one begins as the
  // last entry.
  section.PushSection();
  section.Current().columnCount = 4;
  ASSERT_EQ(section.History().size(), 2u);
  EXPECT_EQ(section.History()[0].columnCount, 2);
  EXPECT_EQ(section.History()[1].columnCount, 4);
}

TEST(RtfHeader, UserPropertiesCallTheHookOnceAfterTheGroup) {
  Chain chain("{\\*\\userprops {\\propname Kunde}\\proptype30{\\staticval Nord}"
              "{\\propname Tom}\\proptype30{\\staticval x}{\\propname Tom}{\\staticval }"
              "{\\propname Kunde}{\\staticval S\\'f8r}}Z");
  int calls = 0;
  std::vector<std::pair<std::string, std::string>> seen;
  chain.Header().OnUserProps = [&](TUserPropsReader& reader) {
    ++calls;
    seen = reader.Values();
  };
  EXPECT_EQ(chain.Downstream(), "{-}Z");
  EXPECT_EQ(calls, 1);
  // Three rules are shown here. A later value for Kunde replaces Nord, an empty value removes Tom,
  // and \'f8 becomes the byte 0xF8.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"Kunde", "S\xF8r"}}))
      << "a later value replaces, an empty one removes";
}

TEST(RtfHeader, InfoGroupTextsAndTimes) {
  Chain chain("{\\info{\\title Rapport}{\\author X}{\\operator Ola}{\\creatim\\yr2009\\mo12\\dy24\\hr10\\min5}}");
  chain.Downstream();
  TInfoGroupReader& info = chain.filter->InfoGroup();
  EXPECT_EQ(info.title, "Rapport");
  EXPECT_EQ(info.author, "X");
  EXPECT_EQ(info.DocInfo().operator_, "Ola");
  EXPECT_DOUBLE_EQ(info.creatim->AsDateTime(), kor::EncodeDateTime(2009, 12, 24, 10, 5, 0));
  // An absent time reads as 0, and the info group and its time groups are plain destinations.
  EXPECT_EQ(info.revtim->AsDateTime(), 0) << "no date";
  EXPECT_TRUE(info.PlainDestination);
  EXPECT_TRUE(info.creatim->PlainDestination);
  Chain again("{\\info{\\title Ny}}");
  again.Downstream();
  // A new filter starts with an empty info group, so nothing carries over from the first chain.
  EXPECT_EQ(again.filter->InfoGroup().author, "");
}

TEST(RtfHeader, FontNumbersBeyondAnyTableAreSkipped) {
  Chain chain("{\\fonttbl{\\f202020204 Huge;}{\\f-3 Negative;}{\\f1 Arial;}}");
  chain.Downstream();
  TFontList& fonts = chain.Header().fonttbl->Fonts();
  // Numbers beyond any table, huge or negative, are skipped rather than growing the list. Font 1
  // is then the last index.
  EXPECT_EQ(fonts.GetLastIndex(), 1);
  ASSERT_TRUE(fonts.GetFont(1));
  EXPECT_EQ(fonts.GetFont(1)->Name(), "Arial");
}

TEST(RtfHeader, FontTableWritesItsEntries) {
  Chain chain("{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f2\\fswiss{\\*\\falt Helv}Arial;}}");
  chain.Downstream();
  TRtfFontTableReader& table = *chain.Header().fonttbl;
  ASSERT_TRUE(table.Fonts().GetFont(2));
  EXPECT_EQ(table.Fonts().GetFont(2)->AltName(), "Helv");
  EXPECT_EQ(table.Fonts().GetFont(2)->Name(), "Arial");
  const std::string rtf = table.AsRtf();
  EXPECT_NE(rtf.find("Times New Roman;"), std::string::npos) << rtf;
  // Writing adds \fcharset0 where the source had none and puts the \falt group after the name,
  // before the ';'.
  EXPECT_NE(rtf.find("{\\f2\\fswiss\\fcharset0 Arial{\\*\\falt Helv};}"), std::string::npos) << rtf;
}
