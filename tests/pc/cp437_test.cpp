/*
 * Checks the translation between code page 437 bytes and Unicode in both directions, then the
 * UTF-8 encoder and decoder, and last the narrowing of text to the locale's character set. The
 * forward map gives a character for each byte, while the reverse map may give nothing. The last
 * test builds on the forward map, feeding its glyphs to the ASCII fallback.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
  // Passing here also proves that no two bytes from 01h to FFh share a character.
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(pc::UnicodeToCp437(pc::Cp437ToUnicode(byte)), byte) << "byte " << b;
  }
  // 00h shows as a blank, and the blank comes back as 20h.
  EXPECT_EQ(pc::Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(pc::UnicodeToCp437(U' '), 0x20);
}

TEST(Cp437, ControlCodesAreTheirPcGlyphs) {
  const std::u32string glyphs = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  ASSERT_EQ(glyphs.size(), 31u);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(pc::Cp437ToUnicode(static_cast<uint8_t>(i + 1)), glyphs[i]) << "code " << i + 1;
  }
  EXPECT_EQ(pc::Cp437ToUnicode(0x7F), U'⌂');
  EXPECT_EQ(pc::Cp437ToUnicode(0x1B), U'←');
}

TEST(Cp437, HighHalfSamples) {
  struct Case {
    uint8_t byte;
    char32_t ch;
  };
  const Case cases[] = {{0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'},     {0xC4, U'─'},
                        {0xC9, U'╔'}, {0xDB, U'█'}, {0xDF, U'▀'},     {0xE1, U'ß'},
                        {0xE6, U'µ'}, {0xFE, U'■'}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(pc::Cp437ToUnicode(c.byte), c.ch) << int{c.byte};
  }
  // The reverse map takes more than the forward one gives: E1h reads as ß, yet both ß and β write
  // it.
  EXPECT_EQ(pc::UnicodeToCp437(U'β'), 0xE1);  // look-alike typed for ß
  EXPECT_EQ(pc::UnicodeToCp437(U'€'), std::nullopt);
}

TEST(Cp437, Utf8OfARow) {
  const std::string row("\x01 A\x1B\xC9\xCD\xBB", 7);
  EXPECT_EQ(pc::Cp437ToUtf8(row), "☺ A←╔═╗");
  std::string out;
  pc::AppendUtf8(U'𝄞', &out);
  EXPECT_EQ(out, "\xF0\x9D\x84\x9E");
}

TEST(Cp437, DecodeUtf8ReadsCharactersAndRejectsMalformedBytes) {
  // One character each of 1, 2, 3 and 4 bytes, so pos goes 0, 1, 3, 6, 10; at the end the result
  // is empty, not U+FFFD.
  const std::string text = "a\xC3\xA9\xE2\x94\x80\xF0\x9D\x84\x9E";
  size_t pos = 0;
  EXPECT_EQ(pc::DecodeUtf8(text, &pos), U'a');
  EXPECT_EQ(pc::DecodeUtf8(text, &pos), U'é');
  EXPECT_EQ(pc::DecodeUtf8(text, &pos), U'─');
  EXPECT_EQ(pc::DecodeUtf8(text, &pos), U'𝄞');
  EXPECT_EQ(pc::DecodeUtf8(text, &pos), std::nullopt);

  // In order: a stray continuation byte, an overlong slash, a cut-off sequence, a surrogate, a
  // value past U+10FFFF and a lead byte without its continuation.
  const std::string bad[] = {"\x80",         "\xC0\xAF",         "\xE2\x94",
                             "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xC3("};
  for (const std::string& b : bad) {
    pos = 0;
    EXPECT_EQ(pc::DecodeUtf8(b, &pos), U'\uFFFD') << b;
    // A bad byte must still move pos on, or a loop over the text would never end.
    EXPECT_GT(pos, 0u);
    EXPECT_LE(pos, b.size());
  }
}

TEST(Cp437, TextInTheLocalesCharacterSet) {
  // A box, accents, a fraction, shades, a half block, a face and a sign
  // that code page 437 lacks.
  const std::string text = "\u2554\u2550\u2557 \u00e9\u00bd \u2591\u2593\u2580 \u263a\u20ac\n";
  EXPECT_EQ(pc::Utf8ToCharset(text, pc::Charset::Utf8), text);
  EXPECT_EQ(pc::Utf8ToCharset(text, pc::Charset::Latin1), "+=+ \xe9\xbd .## o?\n");
  EXPECT_EQ(pc::Utf8ToCharset(text, pc::Charset::Ascii), "+=+ e/ .## o?\n");
  // Every glyph comes out as one byte, so rows keep their columns, and
  // in ASCII as printable ASCII.
  for (int b = 0; b < 256; ++b) {
    std::string out;
    pc::AppendInCharset(pc::Cp437ToUnicode(static_cast<uint8_t>(b)), pc::Charset::Ascii, &out);
    ASSERT_EQ(out.size(), 1u) << b;
    EXPECT_TRUE(out[0] >= 0x20 && out[0] < 0x7F) << b;
  }
  // ISO-8859-15 begins with the Latin-1 name but must not match it; unknown and empty names fall
  // back to ASCII.
  const std::pair<const char*, pc::Charset> names[] = {
      {"UTF-8", pc::Charset::Utf8},           {"utf8", pc::Charset::Utf8},
      {"ISO-8859-1", pc::Charset::Latin1},    {"iso88591", pc::Charset::Latin1},
      {"ANSI_X3.4-1968", pc::Charset::Ascii}, {"ISO-8859-15", pc::Charset::Ascii},
      {"KOI8-R", pc::Charset::Ascii},         {"", pc::Charset::Ascii},
  };
  for (const auto& [name, set] : names) {
    EXPECT_EQ(pc::CharsetNamed(name), set) << name;
  }
}

}  // namespace
