// Field computation: instructions read word by word, every keyword computed
// into the RTF of the field's result, and the filter that puts results in
// place of the field groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "pdf/fields/FeltFlettar.h"
#include "library/objects/PropertyLists.h"
#include "pdf/fields/tests/FieldTestTools.h"

namespace pagrin {
namespace {

// A calculator with a document header of its own (font 0 Arial, an info
// group) and an optional data object.
class Calc : public ::testing::Test {
 protected:
  Calc() {
    header = kor::MakeRef<TRTFFileDocHeader>();
    header->fonttbl->Fonts().AddFontInfo(0, "Arial", "", 0, fswiss, 0, "");
    header->info->title = "\xc5rsrapport";
    header->info->author = "Kari";
    header->info->doccomm = "Kommentar";
    data = kor::MakeRef<kor::TListDispatch>();
  }

  // The field's result after computing "{\field{\*\fldinst <instruction>}{\fldrslt <old>}}".
  std::string Compute(const std::string& instruction, const std::string& old = "gammel", bool withData = true) {
    TCompatibleFieldCalculator calculator(header.get(), true, withData ? data.get() : nullptr);
    return Compute(calculator, instruction, old);
  }
  static std::string Compute(TFieldCalculator& calculator, const std::string& instruction, const std::string& old) {
    return testing::Compute(calculator, instruction, old);
  }

  kor::TRef<TRTFFileDocHeader> header;
  kor::TRef<kor::TListDispatch> data;
};

TEST_F(Calc, KeywordsComputeTheirResults) {
  kor::ScopedFixedClock clock(2024, 3, 7, 14, 5, 9);
  data->SetProperty("Navn", kor::Variant("Ola"));
  data->SetProperty("Sted", kor::Variant("B\xf8 {x}"));
  data->SetProperty("Peker", kor::Variant("@Navn"));
  data->SetProperty("Belop", kor::Variant("1234,5"));
  data->SetProperty("FILLIN_jhgfjhgfjhgf_0", kor::Variant("Svar"));
  struct Case {
    const char* instruction;
    const char* old;
    const char* result;
  } cases[] = {
      {"MERGEFIELD Navn", "x", "Ola"},
      {"MERGEFIELD Sted", "x", "B\\'f8 \\{x\\}"},  // a value is text, escaped into RTF
      {"MERGEFIELD Peker", "x", "Ola"},            // "@" names another member
      {"MERGEFIELD Ukjent", "x", ""},
      {"MERGEFIELD Ukjent \\\\* MERGEFORMAT", "{\\b Gammel}", "{\\b }"},  // old result's leading format
      {"MERGEFIELD Navn \\\\* MERGEFORMAT", "{\\b Gammel}", "{\\b Ola}"},
      {"MERGEFIELD Belop \\\\# \"#,##0.00\"", "x", "1.234,50"},
      {"DATE", "x", "07.03.2024"},
      {"DATE \\\\@ \"dd.MM.yyyy\"", "x", "07.03.2024"},
      {"DATE \\\\@ \"d. MMMM yyyy\"", "x", "7. mars 2024"},
      // LibreOffice writes its date pictures so: a backslash makes the next
      // character literal, in number pictures too.
      {"DATE \\\\@\"dd\\\\.MM\\\\.yyyy\"", "x", "07.03.2024"},
      {"DATE \\\\@ \"d\\\\/M \\\\'yy\"", "x", "7/3 '24"},
      {"= 2 + 3 \\\\# \"\\\\#0\"", "x", "#5"},
      {"TIME", "x", "14:05"},
      {"TIME \\\\@ \"HH:mm:ss\"", "x", "14:05:09"},
      // AbiWord writes its date fields so: TIME's value is the moment.
      {"TIME \\\\@ \"m/d/yy\"", "x", "3.7.24"},
      {"TIME \\\\@ \"dd.MM.yyyy HH:mm\"", "x", "07.03.2024 14:05"},
      {"COMPARE 10 > 9", "x", "1"},
      {"COMPARE \"10\" > \"9\"", "x", "1"},
      {"COMPARE abc < abd", "x", "1"},
      {"COMPARE 10 > abc", "x", "0"},  // a text on one side compares both as texts
      {"COMPARE 1,5 = 1.5", "x", "1"},
      {"COMPARE 1 ~ 1", "x", "0"},     // an unknown operator is false
      {"IF 1 = 1 \"Ja\" \"Nei\"", "x", "Ja"},
      {"IF 1 = 2 \"Ja\" \"Nei\"", "x", "Nei"},
      {"IF 1 = 1 {\\b \"Ja\"} \"Nei\"", "x", "{\\b Ja}"},  // the chosen text keeps its formatting
      {"IF 1 = 1 \\\\* upper {\\b \"Ja\"} \"Nei\"", "x", "Ja"},
      {"QUOTE 65 66", "x", "\\internquote \\'41\\'42\\internquote "},
      {"QUOTE Hello world", "x", "\\internquote Helloworld\\internquote "},
      {"QUOTE \"Hello world\"", "x", "\\internquote Hello world\\internquote "},
      {"SYMBOL 183 \\\\f Symbol", "x", "{\\f1\\'b7}"},
      {"SYMBOL 183 \\\\f Arial", "x", "{\\f0\\'b7}"},
      {"PAGE", "x", "\\chpgn"},
      {"PAGE \\\\* ROMAN", "x", "{\\pgnucrm \\chpgn}"},
      {"PAGE \\\\* roman", "x", "{\\pgnlcrm \\chpgn}"},
      {"SECTION \\\\* roman", "x", "{\\sectnucrm \\sectnum}"},
      {"NUMPAGES", "x", "\\numpages"},
      {"TITLE", "x", "\\'c5rsrapport"},
      {"AUTHOR", "x", "Kari"},
      {"DOCPROPERTY Hva", "x", "Kommentar"},
      {"FILLIN \"Spørsmål?\"", "x", "Svar"},  // the first field of its reader asks member 0
      {"= 2 + 3 * 4", "x", "14"},
      {"= 10 / 4 \\\\# \"0.00\"", "x", "2,50"},
      // A backslash of a formula is integer division; \# \@ \* \! are switches.
      {"= 7\\\\2", "x", "3"},
      {"= 17 \\\\ 4 \\\\* MERGEFORMAT", "x", "4"},
      {"= 2 + 7 \\\\ 2", "x", "5"},
      {"FORMCHECKBOX {\\*\\formfield{\\fftype1{\\*\\ffname Navn}}}", "x", "{\\f2\\'78}"},
      {"FORMCHECKBOX {\\*\\formfield{\\fftype1{\\*\\ffname Tom}}}", "x", "{\\f2\\'6f}"},
      {"FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Sted}}}", "x", "B\\'f8 \\{x\\}"},
      {"", "{\\i uendret}", "{\\i uendret}"},  // an empty instruction leaves the field alone
      // Computed before the comparison; its group braces stay formatting.
      {"IF {\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt x}} = Ola \"Ja\" \"Nei\"", "x", "{}Ja"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compute(c.instruction, c.old), c.result) << c.instruction;
  // SYMBOL and the check box added their fonts to the document's table once.
  TFontList& fonts = header->fonttbl->Fonts();
  ASSERT_TRUE(fonts.GetFont(1));
  EXPECT_EQ(fonts.GetFont(1)->Name(), "Symbol");
  ASSERT_TRUE(fonts.GetFont(2));
  EXPECT_EQ(fonts.GetFont(2)->Name(), "WingDings");
  EXPECT_EQ(fonts.GetLastIndex(), 2);
}

// What the calculator cannot compute shows the result the writing program
// gave it: a hyperlink's text, a cross-reference, a table of contents, a
// form's typed text when there is no data object, a property the document
// does not hold.
TEST_F(Calc, FieldsItCannotComputeKeepTheirWrittenResult) {
  const char* const written = "{\\loch\\cf9\\ul nettsidene v\\'e5re}{}";
  const char* const kept[] = {
      "HYPERLINK \"https://www.example.no/sparing\"",
      "HYPERLINK \\\\l \"_Toc1\"",
      "REF _Ref123 \\\\h",
      "PAGEREF _Toc1 \\\\h",
      "NOTEREF _Ref2",
      "TOC \\\\o \"1-3\" \\\\h \\\\z \\\\u",
      "SEQ Figur \\\\* ARABIC",
      "UKJENT ord",
  };
  for (const char* instruction : kept) {
    EXPECT_EQ(Compute(instruction, written), written) << instruction;
    EXPECT_EQ(Compute(instruction, written, false), written) << instruction << ", without a data object";
  }
  const std::string form = "FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Sted}}}";
  EXPECT_EQ(Compute(form, "Oslo", false), "Oslo");
  header->info->doccomm.clear();
  EXPECT_EQ(Compute("DOCPROPERTY Company \\\\* MERGEFORMAT", "Penvik AS"), "Penvik AS");
}

TEST_F(Calc, WithoutADataObjectNamesAreEmpty) {
  data->SetProperty("Navn", kor::Variant("Ola"));
  EXPECT_EQ(Compute("MERGEFIELD Navn", "x", false), "");
  EXPECT_EQ(Compute("IF \"{\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt x}}\" = Ola \"Ja\" \"Nei\"", "x", false),
            "{}Nei");
  // A formula of a name without a value says it could not be computed:
  // its old result may be another customer's figure.
  EXPECT_EQ(Compute("= Navn + 1", "gammel", false), "!Formelen kunne ikke regnes ut");
}

TEST_F(Calc, AFailingFieldKeepsItsOldResult) {
  data->SetProperty("Tekst", kor::Variant("ikke en dato"));
  const char* failing[] = {
      "SYMBOL abc \\\\f Symbol",                  // a code that is no number
      "SYMBOL 300 \\\\f Symbol",                  // a code past one byte
      "MERGEFIELD Tekst \\\\@ \"dd.MM.yyyy\"",    // a text that is no date under a date picture
      "MERGEFIELD Tekst \\\\# \"0.00\"",          // a text that is no number under a number picture
  };
  for (const char* instruction : failing) EXPECT_EQ(Compute(instruction, "{\\b gammel}"), "{\\b gammel}") << instruction;
  // A formula naming what has no value here, or one that cannot be read,
  // says so instead: never the figure the letter was saved with.
  for (const char* instruction : {"= SUM(ABOVE)", "= 1 +"})
    EXPECT_EQ(Compute(instruction, "{\\b gammel}"), "!Formelen kunne ikke regnes ut") << instruction;
}

TEST(FieldHelpers, BalanceBracesAndValues) {
  EXPECT_EQ(BalanceBraces("a}b{"), "{a}b{}");
  EXPECT_EQ(BalanceBraces("{\\b x"), "{\\b x}");
  EXPECT_EQ(BalanceBraces("x}}"), "{{x}}");
  // Escaped braces are characters: counting them would close the field early.
  EXPECT_EQ(BalanceBraces("a\\{b\\}}c\\\\"), "{a\\{b\\}}c\\\\");
  struct {
    const char* word;
    kor::VarTypeCode type;
    const char* text;
  } values[] = {{"42", kor::varInt64, "42"}, {"-7", kor::varInt64, "-7"}, {"2.5", kor::varDouble, ""},
                {"2,5", kor::varDouble, ""}, {"-", kor::varString, "-"},  {"12abc", kor::varString, "12abc"},
                {"1,2,3", kor::varString, "1.2,3"}, {"", kor::varString, ""}, {"abc", kor::varString, "abc"}};
  for (const auto& v : values) {
    const kor::Variant value = ParseFieldValue(v.word);
    EXPECT_EQ(value.Type(), v.type) << v.word;
    if (v.type == kor::varString) {
      EXPECT_EQ(value.ToString(), v.text) << v.word;
    }
  }
  EXPECT_DOUBLE_EQ(ParseFieldValue("2,5").ToDouble(), 2.5);
}

// Records the PRIVATE command it is handed.
class RecordingCalculator : public TFieldCalculator {
 public:
  using TFieldCalculator::TFieldCalculator;
  bool PrivateCommand(const std::string& command, IFieldInstruction&, TRTFFieldReader&) override {
    commands.push_back(command);
    return true;
  }
  std::vector<std::string> commands;
};

TEST_F(Calc, PrivateSkipsOneSignatureWord) {
  RecordingCalculator calculator(header.get(), nullptr);
  Compute(calculator, "PRIVATE $$KC SET a=1", "x");
  Compute(calculator, "PRIVATE korhaug set a=1", "x");
  Compute(calculator, "PRIVATE $$KC KORHAUG SET a=1", "x");
  Compute(calculator, "PRIVATE SET", "x");
  EXPECT_EQ(calculator.commands, (std::vector<std::string>{"SET", "SET", "KORHAUG", "SET"}));
}

// --- The instruction reader -------------------------------------------------

struct Instruction {
  explicit Instruction(const std::string& rtf, TFieldCalculator* calculator = nullptr)
      : stream(rtf), reader(calculator, std::make_shared<TRtfStreamtokenizer>(stream, true)) {}
  std::string Next(bool convert = false) {
    std::string word, raw;
    if (!reader.NextArgument(word, raw, convert)) return "<end>";
    lastRaw = raw;
    return word;
  }
  std::string Switches() {
    std::string out;
    for (const std::string& line : reader.GetSwitches()) out += line + ";";
    return out;
  }
  kor::MemoryStream stream;
  TRekursivFeltFlettar reader;
  std::string lastRaw;
};

TEST(FieldInstruction, WordsAndSwitches) {
  Instruction merge(" MERGEFIELD Name \\\\* MERGEFORMAT ");
  EXPECT_EQ(merge.Next(), "MERGEFIELD");
  EXPECT_EQ(merge.Next(), "Name");
  EXPECT_EQ(merge.Switches(), "") << "a switch is collected only when the words reach it";
  EXPECT_EQ(merge.Next(), "<end>");
  EXPECT_EQ(merge.Switches(), "*=MERGEFORMAT;");
  EXPECT_TRUE(merge.reader.HasSwitchLine("*=mergeformat"));
  EXPECT_TRUE(merge.reader.HasSwitch('*'));

  Instruction date("DATE \\\\@ \\\\* upper \\\\@ second x");
  EXPECT_EQ(date.Next(), "DATE");
  EXPECT_EQ(date.Next(), "x");
  EXPECT_EQ(date.Switches(), "@=;*=upper;@=second;") << "a switch before a switch has no value";
  EXPECT_EQ(date.reader.SwitchValue('@'), "") << "the first of a repeated letter counts";

  Instruction digit("A \\\\1 x \\\\F Symbol");
  EXPECT_EQ(digit.Next(), "A");
  EXPECT_EQ(digit.Next(), "<end>");
  EXPECT_EQ(digit.Switches(), "1=x;F=Symbol;");
  EXPECT_EQ(digit.reader.SwitchValue('f'), "Symbol");
}

TEST(FieldInstruction, QuotesNumbersAndFormatting) {
  // Any of the five quote marks ends a quoted word; inner quote marks hold plain ones.
  Instruction quotes("\"a b\" \"c d\\rdblquote  \\ldblquote e\" \\internquote say \"hi\"\\internquote  "
                     "\\\\\"q\\\\\" last");
  EXPECT_EQ(quotes.Next(), "a b");
  EXPECT_EQ(quotes.Next(), "c d");
  EXPECT_EQ(quotes.Next(), "e");
  EXPECT_EQ(quotes.Next(), "say \"hi\"");
  EXPECT_EQ(quotes.Next(), "\"q\"") << "an escaped quote mark is a character";
  EXPECT_EQ(quotes.Next(), "last");

  Instruction numbers("65 12abc 300 \\'e6");
  EXPECT_EQ(numbers.Next(true), "A");
  EXPECT_EQ(numbers.lastRaw, "\\'41");
  EXPECT_EQ(numbers.Next(true), "12abc");
  EXPECT_EQ(numbers.Next(true), "300") << "no single character has that code";
  EXPECT_EQ(numbers.Next(true), "\xe6");
  EXPECT_EQ(numbers.lastRaw, "\\'e6");

  Instruction formatting("{\\b x} \\i y");
  std::string text;
  EXPECT_EQ(formatting.Next(), "x");
  formatting.reader.GetFormatting(text);
  EXPECT_EQ(text, "{\\b ");
  EXPECT_EQ(formatting.Next(), "y");
  formatting.reader.GetFormatting(text);
  EXPECT_EQ(text, "{\\b }\\i ") << "control words and braces between words are formatting";
}

TEST_F(Calc, NestedFieldsInInstructions) {
  const std::string nested = "{\\field{\\*\\fldinst QUOTE 65}{\\fldrslt old}} tail";
  TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
  Instruction computed(nested, &calculator);
  EXPECT_EQ(computed.Next(), "A") << "computed before the outer word is read";
  EXPECT_EQ(computed.Next(), "tail");
  Instruction plain(nested);
  EXPECT_EQ(plain.Next(), "old") << "without a calculator the old result is read";
}

// --- The picture and field readers ------------------------------------------

template <class Reader>
kor::TRef<Reader> ReadGroupOf(const std::string& rtf, int skip = 2) {
  kor::MemoryStream stream(rtf);
  TRtfStreamtokenizer tokenizer(stream, true);
  for (int i = 0; i < skip; ++i) tokenizer.NextToken();
  kor::TRef<Reader> reader = kor::MakeRef<Reader>();
  reader->ReadGroup(tokenizer);
  return reader;
}

TEST(PictureReader, PlaceableHeaderAndKinds) {
  kor::TRef<TRtfPictReader> wmf = ReadGroupOf<TRtfPictReader>("{\\pict\\wmetafile8\\picw2540\\pich1270 0100}");
  const std::string& data = wmf->Data().Data();
  ASSERT_EQ(data.size(), 24u);
  auto word = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8));
  };
  EXPECT_EQ(word(0) | (word(2) << 16), 0x9AC6CDD7u);
  EXPECT_EQ(word(10), 1440u);
  EXPECT_EQ(word(12), 720u);
  EXPECT_EQ(word(14), 1440u);
  unsigned sum = 0;
  for (size_t at = 0; at < 22; at += 2) sum ^= word(at);
  EXPECT_EQ(sum, 0u) << "the checksum makes the eleven words XOR to zero";
  EXPECT_EQ(data.substr(22), std::string("\x01\x00", 2));

  kor::TRef<TRtfPictReader> png = ReadGroupOf<TRtfPictReader>("{\\pict\\pngblip 89504e47}");
  EXPECT_EQ(png->PictType, pngblip);
  EXPECT_EQ(png->Data().Data(), "\x89PNG");
  kor::TRef<TRtfPictReader> plain = ReadGroupOf<TRtfPictReader>("{\\pict\\picw10 00ff}");
  EXPECT_EQ(plain->PictType, emfblip);
  EXPECT_EQ(plain->Data().Data(), std::string("\x00\xff", 2));
}

TEST(TextReader, ParagraphsAndLinesBecomeLineBreaks) {
  kor::TRef<TTextRTFReader> text =
      ReadGroupOf<TTextRTFReader>("{\\x {\\b Hei}\\par du\\line x\\'e6\\tab y}", 1);
  EXPECT_EQ(text->Text(), "Hei\r\ndu\r\nx\xe6y");
}

// --- The field-merge filter --------------------------------------------------

struct Chain {
  explicit Chain(const std::string& rtf, kor::IDispatch* data = nullptr, bool withFields = true) : stream(rtf) {
    header = std::make_shared<TRTFFileHeaderFilter>(std::make_shared<TRtfStreamtokenizer>(stream, true));
    if (withFields) {
      fields = std::make_shared<TFeltFlettar>(header, true, header->DocHeader(), data);
      last = fields;
    } else {
      last = header;
    }
  }
  // Every token downstream, kind and text.
  std::vector<std::string> Tokens() {
    std::vector<std::string> out;
    try {
      for (;;) {
        TRTFSymbolDescriptor& token = last->NextToken();
        if (token.Kind != rtNone) out.push_back(std::to_string(token.Kind) + ":" + std::string(token.Source()));
      }
    } catch (const ERtfSourceEnded&) {
    }
    return out;
  }
  // The body as RTF, from the word BODY on.
  std::string Body() {
    kor::MemoryStream out;
    try {
      for (;;) WriteToken(last->NextToken(), out);
    } catch (const ERtfSourceEnded&) {
    }
    const std::string text = testing::WithoutLineBreaks(out.Data());
    return text.substr(text.find("BODY"));
  }
  kor::MemoryStream stream;
  std::shared_ptr<TRTFFileHeaderFilter> header;
  std::shared_ptr<TFeltFlettar> fields;
  std::shared_ptr<IRTFSource> last;
};

const std::string kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\info{\\title T}}";

std::string Field(const std::string& instruction, const std::string& result) {
  return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + result + "}}";
}

TEST(FieldMerge, ADocumentWithoutFieldsPassesTokenForToken) {
  const std::string rtf = kHead + "BODY {\\b fet}\\par {\\*\\bkmkstart x}\\'e6\\u8364?{\\pict\\pngblip 00}}";
  Chain with(rtf), without(rtf, nullptr, false);
  EXPECT_EQ(with.Tokens(), without.Tokens());
}

TEST(FieldMerge, FieldGroupsBecomeTheirMergedResults) {
  kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
  data->SetProperty("FILLIN_jhgfjhgfjhgf_0", kor::Variant("null"));
  data->SetProperty("FILLIN_jhgfjhgfjhgf_1", kor::Variant("en"));
  data->SetProperty("Navn", kor::Variant("Ola"));
  // Numbered from 0 by the filter; the failing SYMBOL keeps its result, in
  // which a nested filter numbers its own fields from 0 again.
  Chain chain(kHead + "BODY " + Field("FILLIN a", "x") + Field("FILLIN b", "y") +
                  Field("SYMBOL abc", "{\\i " + Field("FILLIN c", "z") + "}") + Field("MERGEFIELD Tom", "w") +
                  Field("TITLE", "t") + "}",
              data.get());
  EXPECT_EQ(chain.Body(), "BODY {null}{en}{{\\i {null}}}{}{T}}");
  // Readers downstream ask the filter for the header.
  IHeaderSource& source = *chain.fields;
  EXPECT_EQ(source.InfoGroup().title, "T");
  EXPECT_EQ(&source.DocHeader(), &chain.header->DocHeader());
}

TEST(FieldMerge, NestedResultsStopAtTheDepthBound) {
  // Each field keeps its result (an unreadable SYMBOL), which holds the next field.
  std::string rtf = "innerst";
  for (int i = 0; i < 40; ++i) rtf = Field("SYMBOL x", rtf);
  Chain chain(kHead + "BODY " + rtf + "}");
  const std::string body = chain.Body();
  EXPECT_NE(body.find("innerst"), std::string::npos);
  EXPECT_NE(body.find("\\field"), std::string::npos) << "past the bound the fields are left as they are";
  EXPECT_LT(body.find("\\field"), body.find("innerst"));
  EXPECT_EQ(chain.fields->Calculator->Depth()->level, 0);
}

TEST(FieldMerge, UserPropertiesReachTheCalculator) {
  struct Counting : TCompatibleFieldCalculator {
    using TCompatibleFieldCalculator::TCompatibleFieldCalculator;
    void UserPropertiesRead() override { ++calls; }
    int calls = 0;
  };
  Chain chain(kHead + "{\\*\\userprops{\\propname ExecSQL}\\proptype30{\\staticval select 1}}BODY x}");
  auto counting = std::make_unique<Counting>(&chain.header->DocHeader(), true, nullptr);
  Counting* calculator = counting.get();
  chain.fields->Calculator = std::move(counting);
  HookUserProps(chain.fields);
  chain.Body();
  EXPECT_EQ(calculator->calls, 1);
}

}  // namespace
}  // namespace pagrin
