/*
 * Checks how FontEngine resolves face names and what a resolved font reports. Windows face names
 * map to metric-compatible Liberation families, and unknown faces fall back to a sans family.
 * Advances and metrics come from the font's own tables in twips, whatever the device resolution.
 * Most expected numbers are Liberation design values, so the tests need those fonts installed.
 */
#include "platform/gfx/Font.h"

#include <gtest/gtest.h>

#include "platform/gfx/RecordingCanvas.h"

using namespace platform::gfx;

TEST(FontEngine, WindowsFacesResolveToTheMetricCompatibleLiberationFonts) {
  struct Case { const char* face; const char* family; };
  // The lowercase entry shows that the lookup ignores case.
  const Case cases[] = {{"Arial", "Liberation Sans"},
                        {"Times New Roman", "Liberation Serif"},
                        {"Courier New", "Liberation Mono"},
                        {"arial", "Liberation Sans"}};
  for (const Case& c : cases) {
    FontPtr font = FontEngine::Instance().CreateFont({c.face, -240});
    EXPECT_EQ(font->Face().FamilyName(), c.family) << c.face;
  }
  // Weight 700 with italic set must resolve to a face that reports both bold and italic.
  FontPtr bold = FontEngine::Instance().CreateFont({.face = "Arial", .height = -240, .weight = 700, .italic = true});
  EXPECT_TRUE(bold->Face().IsBold());
  EXPECT_TRUE(bold->Face().IsItalic());
}

TEST(FontEngine, AMissingFaceFallsBackToASansFace) {
  FontPtr font = FontEngine::Instance().CreateFont({"No Such Face Anywhere", -240});
  ASSERT_NE(font, nullptr);
  std::string family = font->Face().FamilyName();
  // Any family with "Sans" in its name passes; no particular family is required.
  EXPECT_NE(family.find("Sans"), std::string::npos) << family;
  EXPECT_GT(font->Advance(U'a'), 0);
}

TEST(FontEngine, AdvancesAreUnhintedTwipsFromTheDesignUnits) {
  // Liberation Sans: 'A' and 'i' advance 1366 and 455 of 2048 units.
  FontPtr font = FontEngine::Instance().CreateFont({"Arial", -240});
  EXPECT_EQ(font->Advance(U'A'), 160);  // 1366 * 240 / 2048 = 160.1
  EXPECT_EQ(font->Advance(U'i'), 53);   // 53.3
  FontPtr big = FontEngine::Instance().CreateFont({"Arial", -2048});
  // At an em of 2048 twips, each advance equals its design units.
  EXPECT_EQ(big->Advance(U'A'), 1366);
  // The same at every device resolution.
  RecordingCanvas screen(96), printer(600);
  screen.SelectFont(font);
  printer.SelectFont(font);
  // Advances do not depend on pixels per inch, so the 96 and 600 canvases measure the same width.
  EXPECT_EQ(screen.TextWidth("Sparem\xE5l i 2026"), printer.TextWidth("Sparem\xE5l i 2026"));
}

TEST(FontEngine, MetricsComeFromTheFontTables) {
  FontPtr font = FontEngine::Instance().CreateFont({"Arial", -2048});
  // Liberation Sans: win ascent 1854, win descent 434, hhea 1854 / -434 / 67.
  EXPECT_EQ(font->EmHeight(), 2048);
  EXPECT_EQ(font->Metrics().ascent, 1854);
  EXPECT_EQ(font->Metrics().descent, 434);
  // Ascent plus descent minus the em: 2288 - 2048 = 240.
  EXPECT_EQ(font->Metrics().internalLeading, 1854 + 434 - 2048);
  ASSERT_TRUE(font->HasOutlineMetrics());
  OutlineMetrics o = font->Outline();
  EXPECT_EQ(o.macAscent, 1854);
  // The hhea descent keeps its negative sign, unlike the Windows descent above.
  EXPECT_EQ(o.macDescent, -434);
  EXPECT_GT(o.subscriptSizeY, 0);
  EXPECT_GT(o.superscriptOffsetY, 0);
  // A positive height asks for the cell height.
  FontPtr cell = FontEngine::Instance().CreateFont({"Arial", 1854 + 434});
  // 1854 + 434 = 2288 given as a cell height yields an em of 2048 again.
  EXPECT_EQ(cell->EmHeight(), 2048);
}

TEST(FontEngine, TheFontFileAndItsTablesAreThereForEmbedding) {
  FontPtr font = FontEngine::Instance().CreateFont({"Times New Roman", -240});
  std::string file = font->Face().FileBytes();
  ASSERT_GE(file.size(), 12u);
  EXPECT_EQ(file.substr(0, 4), std::string("\x00\x01\x00\x00", 4));
  EXPECT_EQ(font->Face().Table("OS/2").size() >= 78, true);
  EXPECT_FALSE(font->Face().Table("head").empty());
  // A tag that is not in the font gives an empty table, not an error.
  EXPECT_TRUE(font->Face().Table("XXXX").empty());
  EXPECT_EQ(font->Face().PostScriptName(), "LiberationSerif");
  // A glyph index of 0 would mean the face has no glyph for the character.
  EXPECT_NE(font->Face().GlyphIndex(U'\u00E5'), 0u);
}

TEST(FontEngine, InstalledFamiliesAndStandardSubstitutes) {
  const auto& families = FontEngine::Instance().FamilyNames();
  EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
  bool arial = false;
  // Only the result from the last Arial entry is kept.
  for (const auto& [name, substitute] : FontEngine::StandardSubstitutes())
    if (name == "Arial") arial = substitute == "Liberation Sans";
  EXPECT_TRUE(arial);
}
