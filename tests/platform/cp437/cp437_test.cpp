/*
 * Checks the conversions between UTF-8 and code page 437, for literals, text and screen glyphs.
 */
#include "platform/cp437/cp437.h"

#include <gtest/gtest.h>

using pc::operator""_cp;

TEST(Cp437, LiteralsAreConvertedAndCountedInCharacters) {
  constexpr std::string_view s = "Drücke Größe ß"_cp;
  // The literal has 18 bytes in UTF-8, since its four umlauts and sharp s take two each, but 14
  // characters.
  EXPECT_EQ(s.size(), 14u);
  EXPECT_EQ(static_cast<unsigned char>(s[2]), 0x81);  // ü
  EXPECT_EQ(static_cast<unsigned char>(s[9]), 0x94);  // ö
  EXPECT_EQ(static_cast<unsigned char>(s[10]), 0xE1);  // ß
  EXPECT_EQ("█"_cp, "\xDB");
  EXPECT_EQ("─"_cp, "\xC4");
}

TEST(Cp437, RoundTripOfEveryByte) {
  for (int c = 1; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    EXPECT_EQ(pc::toCp437(pc::toUtf8(one)), one) << c;
    // Control codes must survive as pictures too, so each needs a glyph of its own.
    EXPECT_EQ(pc::toCp437(pc::glyphsToUtf8(one)), one) << c;
  }
}

TEST(Cp437, TextKeepsControlsButScreenShowsGlyphs) {
  EXPECT_EQ(pc::toUtf8("a\r\n\f"), "a\r\n\f");
  EXPECT_EQ(pc::glyphsToUtf8("\x10\x11"), "►◄");
  EXPECT_EQ(pc::toUtf8("\x8E\x99\x9A\xE1"), "ÄÖÜß");
}

TEST(Cp437, CharactersWithoutAFormBecomeQuestionMarks) {
  EXPECT_EQ(pc::toCp437("€x"), "?x");
  EXPECT_EQ(pc::toCp437("\xFF"), "?");  // broken UTF-8
  // The single-character function reports failure as -1; the question mark comes from toCp437.
  EXPECT_EQ(pc::unicodeToCp437(U'€'), -1);
}
