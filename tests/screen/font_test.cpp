/*
 * Checks that screen::Font::Load turns console font files into a table of `height` bytes per
 * character, and refuses bad files with a reason. Most tests build the bytes in memory, write them
 * to a temporary directory and load them back by path. In the made fonts that load, every glyph is
 * filled with its own number, so one byte of the table tells which glyph landed there.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screen/render.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

class FontTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    // The stream is a temporary, closed and flushed at the end of this statement, before a test
    // hands the path to Load.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // Must stay declared before dir_, whose initialiser reads its path.
  support::TempDir temp_;
  fs::path dir_{temp_.path()};
};

void Le32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out->push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
}

// A PSF2 font of `count` glyphs of `height` rows; glyph g is filled with
// the byte g. With `reversed_table`, glyph g is listed as the Unicode of
// code-page byte 255 - g.
std::vector<uint8_t> Psf2(uint32_t count, uint32_t height, uint32_t width, bool reversed_table) {
  std::vector<uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  // The rest of the 32-byte header, in file order: version, header size, flags (1 announces the
  // Unicode table), glyph count, bytes per glyph, height, width. Rows are whole bytes, so 16 rows
  // of width 16 take 32 bytes a glyph.
  Le32(&out, 0);
  Le32(&out, 32);
  Le32(&out, reversed_table ? 1 : 0);
  Le32(&out, count);
  Le32(&out, height * ((width + 7) / 8));
  Le32(&out, height);
  Le32(&out, width);
  for (uint32_t g = 0; g < count; ++g) {
    out.insert(out.end(), height * ((width + 7) / 8), static_cast<uint8_t>(g));
  }
  if (reversed_table) {
    // Only ASCII letters, which encode as one byte each.
    for (uint32_t g = 0; g < count; ++g) {
      const uint32_t byte = 255 - g;
      if (byte >= 'A' && byte <= 'Z') {
        out.push_back(static_cast<uint8_t>(byte));
      }
      // Ends this glyph's entry, even an empty one: entries belong to glyphs by position, so
      // leaving one out would shift all that follow. Glyph 190 lists 'A', as 255 - 190 = 65.
      out.push_back(0xFF);
    }
  }
  return out;
}

TEST_F(FontTest, LoadsTheSystemVgaFont) {
  const std::string path = "/usr/share/consolefonts/default8x16.psf.gz";
  if (!fs::exists(path)) {
    GTEST_SKIP() << "console font not installed";
  }
  screen::Font font;
  std::string error;
  ASSERT_TRUE(screen::Font::Load(path, &font, &error)) << error;
  ASSERT_EQ(font.height, 16);
  ASSERT_EQ(font.glyphs.size(), 256u * 16);
  auto row = [&](int ch, int y) { return font.glyphs[static_cast<size_t>(ch) * 16 + y]; };
  int lit_a = 0;
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(row(0x20, y), 0) << y;
    EXPECT_EQ(row(0xDB, y), 0xFF) << y;  // full block
    lit_a += row('A', y) != 0 ? 1 : 0;
  }
  EXPECT_GT(lit_a, 5);
  // The horizontal double line reaches the right edge (so the 9th column joins it).
  int right_edge = 0;
  // Bit 0 is the 8th pixel; two rows reach it, one for each stroke.
  for (int y = 0; y < 16; ++y) {
    right_edge += (row(0xCD, y) & 0x01) != 0 ? 1 : 0;
  }
  EXPECT_EQ(right_edge, 2);
}

TEST_F(FontTest, UnicodeTablePlacesGlyphsByCodePage) {
  screen::Font font;
  std::string error;
  ASSERT_TRUE(screen::Font::Load(Write("t.psf", Psf2(256, 16, 8, true)), &font, &error)) << error;
  // 'A' (41h) is listed on glyph 255 - 41h; bytes not in the table keep glyph N.
  EXPECT_EQ(font.glyphs[0x41 * 16], 255 - 0x41);
  EXPECT_EQ(font.glyphs[0x5A * 16 + 15], 255 - 0x5A);
  EXPECT_EQ(font.glyphs[0x30 * 16], 0x30);
}

TEST_F(FontTest, ReadsGzipAndPsf1) {
  // PSF1 header: two signature bytes, mode 0 (256 glyphs, no table) and 14 bytes a glyph.
  std::vector<uint8_t> psf1 = {0x36, 0x04, 0x00, 14};
  for (int g = 0; g < 256; ++g) {
    psf1.insert(psf1.end(), 14, static_cast<uint8_t>(g));
  }
  const std::string path = (dir_ / "f.psf.gz").string();
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, psf1.data(), static_cast<unsigned>(psf1.size())),
            static_cast<int>(psf1.size()));
  gzclose(gz);
  screen::Font font;
  std::string error;
  ASSERT_TRUE(screen::Font::Load(path, &font, &error)) << error;
  EXPECT_EQ(font.height, 14);
  EXPECT_EQ(font.glyphs[0x99 * 14 + 13], 0x99);
}

TEST_F(FontTest, MalformedFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> whole = Psf2(256, 16, 8, false);
  const std::vector<uint8_t> truncated(whole.begin(), whole.end() - 1);
  std::vector<uint8_t> psf1_short = {0x36, 0x04, 0x00, 16, 1, 2, 3};
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;
  };
  // Psf2 sizes the glyph data from the same arguments as the header, so the last four files are
  // complete and must be refused for their dimensions or count. The reason need only occur
  // somewhere in the message.
  const std::vector<Case> cases = {
      {"empty", {}, "no PSF signature"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "no PSF signature"},
      {"truncated", truncated, "truncated"},
      {"psf1_short", psf1_short, "truncated"},
      {"wide", Psf2(256, 16, 16, false), "wide"},
      {"few", Psf2(128, 16, 8, false), "glyphs"},
      {"tall", Psf2(256, 200, 8, false), "height"},
      {"flat", Psf2(256, 0, 8, false), "height"},
  };
  for (const Case& c : cases) {
    screen::Font font;
    std::string error;
    EXPECT_FALSE(screen::Font::Load(Write(c.name, c.bytes), &font, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  screen::Font font;
  std::string error;
  EXPECT_FALSE(screen::Font::Load((dir_ / "missing.psf").string(), &font, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
