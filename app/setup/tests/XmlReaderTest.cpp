// The XML reader: the tree it builds, how texts are decoded and the two
// Norwegian errors with their excerpts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/core/Stream.h"
#include "app/setup/XmlReader.h"

namespace penvik {
namespace {

// Returns the message of the EKorError that Parse throws, or "" when the text parses; any other
// exception passes on to the test.
std::string ErrorOf(const std::string& text) {
  TXMLDoc doc;
  try {
    doc.Parse(text);
  } catch (const kor::EKorError& e) {
    return e.Message();
  }
  return "";
}

// The expected syntax message: a fixed Norwegian text, a lone CR, an arrow, then the excerpt.
std::string Syntax(const std::string& excerpt) { return "Ikke gyldig xml syntax: \r---> " + excerpt; }

TEST(XmlReader, BuildsTheTreeWithTextsAttributesAndComments) {
  TXMLDoc doc;
  // A declaration, a DOCTYPE with extra blanks and a comment come before the root.
  doc.Parse(
      "<?xml version=\"1.0\"?>\r\n<!DOCTYPE  kunde >\r\n<!-- first -->\r\n<kunde id=\"7\" navn=\"Ola\">\r\n"
      "  <!-- about the name -->\r\n  <navn>Ola &amp; Kari</navn>\r\n  <tom/>\r\n"
      "  <x a = \"1\"   b=\"2\" />\r\n  <navn>to</navn>\r\n  <data><![CDATA[<b>&amp;</b>]]></data>\r\n</kunde>\r\n");
  TXMLElement* root = doc.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(doc.DocType(), "kunde");
  EXPECT_FALSE(doc.IsUtf8());
  EXPECT_EQ(root->Name(), "kunde");
  EXPECT_EQ(root->Attributes(), (std::vector<std::string>{"id=7", "navn=Ola"}));
  // A comment attaches to the element that follows it: "first" goes to the root, "about the name"
  // to the first navn.
  EXPECT_EQ(root->Comments(), (std::vector<std::string>{"first"}));
  // Five children (navn, tom, x, navn, data); comments and blank text between the tags are not
  // children.
  ASSERT_EQ(root->ChildCount(), 5);
  EXPECT_EQ(root->Child(0)->Text(), "Ola & Kari");
  EXPECT_EQ(root->Child(0)->Comments(), (std::vector<std::string>{"about the name"}));
  EXPECT_EQ(root->Child(0)->Parent(), root);
  EXPECT_EQ(root->Child(1)->Name(), "tom");
  EXPECT_EQ(root->Child(1)->ChildCount(), 0);
  EXPECT_TRUE(root->Child(1)->GetValue().IsEmpty());
  EXPECT_EQ(root->Child(2)->Attributes(), (std::vector<std::string>{"a=1", "b=2"}));
  // IndexOfChild(name, n) gives the position of the n-th child with that exact name, counting from
  // 0: the two navn children sit at 0 and 3, a third is absent (-1), and case counts.
  EXPECT_EQ(root->IndexOfChild("navn", 0), 0);
  EXPECT_EQ(root->IndexOfChild("navn", 1), 3);
  EXPECT_EQ(root->IndexOfChild("navn", 2), -1);
  EXPECT_EQ(root->IndexOfChild("NAVN", 0), -1);
  EXPECT_EQ(root->Child(4)->Text(), "<b>&amp;</b>");  // CDATA is not decoded
  EXPECT_TRUE(root->Child(4)->IsCData());
  EXPECT_EQ(root->Child(3)->GetValue().ToString(), "to");
}

TEST(XmlReader, DecodesEntitiesAndLineBreaks) {
  struct Case {
    const char* raw;
    const char* text;
  } cases[] = {
      {"&amp;lt;", "&lt;"},  // the ampersand comes last, so no second round
      {"&LT;x&Gt;&gt y", "<x>> y"},
      {"&apos;&quot;", "'\""},
      {"&#65;", "&#65;"},  // numeric references stay
      {"a\r\nb", "a\rb"},
      {"a\nb\rc", "a\rb\rc"},
      {"a\r\n\r\nb", "a\r\rb"},
  };
  for (const Case& c : cases) {
    TXMLDoc doc;
    // Each case is decoded twice, once as element text and once as an attribute value, and both
    // must agree.
    doc.Parse(std::string("<e>") + c.raw + "</e>");
    EXPECT_EQ(doc.Root()->Text(), c.text) << c.raw;
    TXMLDoc attr;
    attr.Parse(std::string("<e v=\"") + c.raw + "\"/>");
    EXPECT_EQ(attr.Root()->Attributes().at(0), std::string("v=") + c.text) << c.raw;
  }
}

TEST(XmlReader, ConvertsUtf8WhenTheDeclarationSaysSo) {
  TXMLDoc utf8;
  // Declared UTF-8 is turned into single bytes: C3 B8 becomes F8, in text and in attributes.
  utf8.Parse("<?xml version=\"1.0\" encoding=\"utf-8\"?><e n=\"s\xC3\xB8r\">gr\xC3\xB8nn</e>");
  EXPECT_TRUE(utf8.IsUtf8());
  EXPECT_EQ(utf8.Root()->Text(), "gr\xF8nn");
  EXPECT_EQ(utf8.Root()->Attributes().at(0), "n=s\xF8r");

  TXMLDoc plain;
  plain.Parse("<?xml version=\"1.0\" encoding=\"windows-1252\"?><e>gr\xF8nn</e>");
  EXPECT_FALSE(plain.IsUtf8());
  EXPECT_EQ(plain.Root()->Text(), "gr\xF8nn");

  // A byte-order mark has turned the text into Windows-1252 already: the
  // declaration must not convert it a second time.
  kor::MemoryStream marked("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><e>gr\xC3\xB8nn</e>");
  TXMLDoc withMark;
  withMark.LoadFromStream(marked);
  EXPECT_EQ(withMark.Root()->Text(), "gr\xF8nn");
  // Loading from a stream leaves the loading flag cleared when it is done.
  EXPECT_FALSE(withMark.IsLoading());
}

TEST(XmlReader, ErrorsCarryTheirExcerpt) {
  struct Case {
    const char* text;
    std::string message;
  } cases[] = {
      {"<e x='1'/>", Syntax("'1'")},
      {"<e x=\"1>2\"/>", Syntax("\"1")},  // the ">" inside quotes ends the tag
      {"<e x/>", Syntax("x")},
      {"<e>a</e>>tail", Syntax(">tail")},
      {"loose text", Syntax("loose text")},
      {"<!-- never closed <e/>", Syntax("Kommentar i xml er ikke avsluttet")},
      {"<e><![CDATA[open", Syntax("<e><![CDATA[open")},
      {"<1a/>", "Ikke gyldig XML elementnavn (1a)"},
      {"<e 1x=\"2\"/>", "Ikke gyldig XML elementnavn (1x)"},
      {"<e&f/>", "Ikke gyldig XML elementnavn (e&f)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
  // The excerpt begins at the stray ">" and keeps only 30 of the 40 y's that follow.
  EXPECT_EQ(ErrorOf("<e>" + std::string(40, 'x') + "</e>>" + std::string(40, 'y')), Syntax(">" + std::string(30, 'y')));
}

TEST(XmlReader, OddTokensNeverReadPastTheirEnd) {
  // Each either parses or fails with a message; none may read outside the text.
  for (const char* text : {"<![cdata[>", "<e><![cdata[>", "<", "</", "<!---->", "<!-->", "<e><!--x--></e>",
                           "<?", "<!DOCTYPE>", "<e/", "<e a=\"1\"", "  \r\n "}) {
    TXMLDoc doc;
    try {
      doc.Parse(text);
    } catch (const kor::EKorError& e) {
      // All that is required is a message; each of these texts must either parse or throw.
      EXPECT_FALSE(e.Message().empty()) << text;
    }
  }
}

TEST(XmlReader, AFailedParseKeepsWhatWasBuilt) {
  TXMLDoc doc;
  // The single quotes on c's attribute fail the parse after a, b and c have been built; the tree
  // stays as far as it got.
  EXPECT_THROW(doc.Parse("<a><b>1</b><c x='2'/></a>"), kor::EKorError);
  ASSERT_NE(doc.Root(), nullptr);
  ASSERT_EQ(doc.Root()->ChildCount(), 2);
  EXPECT_EQ(doc.Root()->Child(0)->Text(), "1");
  EXPECT_EQ(doc.Root()->Child(1)->Name(), "c");
}

TEST(XmlReader, ClosingTagsAreNotMatched) {
  TXMLDoc doc;
  doc.Parse("<a><b>1</wrong><c>2</c></a><d/>");
  // "</wrong>" closes b; c is a's child; the later top-level d replaces the root.
  EXPECT_EQ(doc.Root()->Name(), "d");
  TXMLDoc kept;
  // Without the trailing d, a stays the root and c is its second child.
  kept.Parse("<a><b>1</wrong><c>2</c></a>");
  ASSERT_EQ(kept.Root()->ChildCount(), 2);
  EXPECT_EQ(kept.Root()->Child(1)->Text(), "2");
}

TEST(XmlReader, FindPathCreatesWhatIsMissing) {
  TXMLDoc doc;
  doc.Parse("<r><konto><saldo>10</saldo></konto></r>");
  TXMLElement* root = doc.Root();
  // Path steps are separated by backslashes; finding an existing element adds nothing, so the root
  // still has one child.
  EXPECT_EQ(root->FindPath("konto\\saldo")->Text(), "10");
  EXPECT_EQ(root->ChildCount(), 1);
  // The missing step is created empty under the existing konto, and a second lookup returns that
  // same element.
  TXMLElement* added = root->FindPath("konto\\rente");
  EXPECT_EQ(added->Name(), "rente");
  EXPECT_EQ(added->Text(), "");
  EXPECT_EQ(added->Parent(), root->Child(0));
  EXPECT_EQ(root->Child(0)->ChildCount(), 2);
  EXPECT_EQ(root->FindPath("konto\\rente"), added);
  // An empty step between two backslashes throws.
  EXPECT_THROW(root->FindPath("konto\\\\x"), kor::EKorError);
}

TEST(XmlReader, SetAttributeReplacesOrValidates) {
  TXMLDoc doc;
  doc.Parse("<e a=\"1\"/>");
  TXMLElement* e = doc.Root();
  // An existing attribute is replaced in place and a new one is appended, so the order stays a, b.
  e->SetAttribute("a", "2");
  e->SetAttribute("b", "3");
  EXPECT_EQ(e->Attributes(), (std::vector<std::string>{"a=2", "b=3"}));
  EXPECT_EQ(e->IndexOfAttribute("b"), 1);
  EXPECT_EQ(e->IndexOfAttribute("B"), -1);
  // Names are checked like element names: one starting with a digit throws.
  EXPECT_THROW(e->SetAttribute("9", "x"), kor::EKorError);
}

TEST(XmlReader, LoadFromFileReadsOrRaisesTheStreamError) {
  std::string name = ::testing::TempDir() + "xmlreader.xml";
  {
    std::ofstream out(name, std::ios::binary);
    out << "<a>\r\n <b>1</b>\r\n</a>\r\n";
  }
  TXMLDoc doc;
  doc.LoadFromFile(name);
  EXPECT_EQ(doc.Root()->FindPath("b")->Text(), "1");
  std::remove(name.c_str());
  // Once the file is gone, the stream error reaches the caller and the loading flag is cleared
  // anyway.
  EXPECT_THROW(doc.LoadFromFile(name), kor::EStreamError);
  EXPECT_FALSE(doc.IsLoading());
}

}  // namespace
}  // namespace penvik
