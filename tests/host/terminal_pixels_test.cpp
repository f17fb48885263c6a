// Pixel graphics for the terminal: sixel images read back with a small
// decoder of our own and with ImageMagick, and kitty's commands taken apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/terminal/base64.h"
#include "host/terminal/pixels.h"
#include "host/terminal/screen.h"
#include "host/terminal/sixel.h"
#include "pc/machine.h"
#include "screen/snapshot.h"
#include "tests/support/support.h"

namespace {

using host::term::CellArea;
using host::term::PixelProtocol;
using host::term::PixelWriter;
using screen::IndexedFrame;

// A value that no painted pixel can have: a blue of 190 (0xBE) comes from no whole percentage, as
// 74 gives 189 and 75 gives 191. A pixel the images leave out therefore fails the comparison in
// ExpectShows.
constexpr uint32_t kUntouched = 0xDEADBE;

// What a terminal shows: pixels painted by sixel images over it.
struct Canvas {
  // The test sets the size and fills the pixels beforehand; DecodeSixel only checks the size an
  // image states against it.
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // DecodeSixel adds to this list and does not empty it, so a test that wants the bands of one
  // update clears it first.
  std::vector<int> bands;  // the bands that carried pixels, in order
};

// Reads decimal digits from `*at` on and leaves `*at` at the first character that is no digit.
// Without a digit there the result is 0 and `*at` stays, so callers step over the separators
// themselves.
int Number(std::string_view text, size_t* at) {
  int value = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    value = value * 10 + (text[(*at)++] - '0');
  }
  return value;
}

// Paints one sixel device control string (with P2 = 1: unset bits leave
// the canvas alone) onto `canvas`; false when the string is malformed.
bool DecodeSixel(std::string_view text, Canvas* canvas) {
  size_t at = 0;
  if (text.substr(0, 2) != "\x1bP") {
    return false;
  }
  // The first "q" ends the parameters. In "\x1bP0;1;0q" it is at 7, so the five characters from 2
  // on must be exactly "0;1;0".
  at = text.find('q');
  if (at == std::string_view::npos || text.substr(2, at - 2) != "0;1;0") {
    return false;
  }
  ++at;
  // The registers last for one image only. A colour an image uses without defining it paints as
  // black here, even if an earlier image defined it.
  std::array<uint32_t, 256> registers{};
  int colour = 0;
  int x = 0;
  int band = 0;
  bool band_drawn = false;
  while (at < text.size()) {
    const char c = text[at];
    // The terminator must be the very end of the text: bytes after it make the string malformed.
    // The last band is noted here because no "-" has to follow it.
    if (c == '\x1b') {
      if (band_drawn) {
        canvas->bands.push_back(band);
      }
      return text.substr(at) == "\x1b\\";
    }
    ++at;
    if (c == '"') {
      // The raster attributes are four numbers, as in "1;1;13;14. The first two are stepped over;
      // the last two must be the canvas's own size, even when only some bands are sent.
      Number(text, &at), ++at, Number(text, &at), ++at;
      const int width = Number(text, &at);
      ++at;
      const int height = Number(text, &at);
      if (width != canvas->width || height != canvas->height) {
        return false;
      }
    } else if (c == '#') {
      // A number alone selects a register; with more after it, it also defines one. "#5;2;100;0;0"
      // selects register 5 and makes it 0xFF0000. The 2 stands for RGB in percent, the only colour
      // system taken here.
      colour = Number(text, &at);
      if (colour > 255) {
        return false;
      }
      if (at < text.size() && text[at] == ';') {
        ++at;
        if (Number(text, &at) != 2) {
          return false;
        }
        uint32_t rgb = 0;
        for (int i = 0; i < 3; ++i) {
          ++at;
          const int percent = Number(text, &at);
          if (percent > 100) {
            return false;
          }
          // Rounded to the nearest byte: 50 percent gives (12750 + 50) / 100 = 128. ThroughPercent
          // must use the same formula, as ExpectShows compares for equality.
          rgb = rgb << 8 | static_cast<uint32_t>((percent * 255 + 50) / 100);
        }
        registers[colour] = rgb;
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, so that the next colour can be laid over it; bits
      // that are not set keep what earlier passes painted.
      x = 0;
    } else if (c == '-') {
      // A band that was only stepped over is not noted. This is how the tests tell the bands sent
      // again from those left as they were.
      if (band_drawn) {
        canvas->bands.push_back(band);
      }
      band_drawn = false;
      x = 0;
      ++band;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int count = 1;
      char sixel = c;
      if (c == '!') {
        // A repeat is the count and then the sixel: "!6~" paints six full columns. A sixel without
        // "!" counts once.
        count = Number(text, &at);
        sixel = text[at++];
      }
      // Six bits, the lowest for the top row of the band: "?" is 0 and paints nothing, "A" is 2
      // and paints the second row, "~" is 63 and paints all six.
      const int bits = sixel - '?';
      for (int n = 0; n < count; ++n, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          const int y = band * 6 + bit;
          if ((bits >> bit & 1) != 0) {
            // Only set bits are checked. In a picture 14 rows high, band 2 begins at row 12, so
            // its bits 0 and 1 may be set and bits 2 to 5 may not.
            if (x >= canvas->width || y >= canvas->height) {
              return false;  // a pixel outside the picture
            }
            canvas->pixels[static_cast<size_t>(y) * canvas->width + x] = registers[colour];
            band_drawn = true;
          }
        }
      }
    } else {
      return false;
    }
  }
  return false;  // no string terminator
}

// The palette after a trip through sixel's percentages.
uint32_t ThroughPercent(uint32_t rgb) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    // The trip loses a little: 0x55 is 85, which becomes 33 percent and comes back as 84. The
    // tests therefore expect 84 and not the palette's own value.
    const uint32_t percent = (((rgb >> shift) & 0xFF) * 100 + 127) / 255;
    out = out << 8 | (percent * 255 + 50) / 100;
  }
  return out;
}

// The ASSERTs leave only this helper, at the first wrong pixel, so a wrong picture gives one
// message and the calling test goes on.
void ExpectShows(const Canvas& canvas, const IndexedFrame& picture) {
  ASSERT_EQ(canvas.width, picture.width);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const size_t i = static_cast<size_t>(y) * picture.width + x;
      ASSERT_EQ(canvas.pixels[i], ThroughPercent(picture.palette[picture.pixels[i]]))
          << "at " << x << "," << y;
    }
  }
}

// 13 x 14: three bands, the last two rows short; five colours, one of
// them high in the palette, with runs long enough to be counted.
IndexedFrame Pattern() {
  IndexedFrame picture{13, 14, std::vector<uint8_t>(13 * 14), std::vector<uint32_t>(256)};
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 13; ++x) {
      // The six equal pixels at the left make the run. From x = 6 on, neighbours differ, because a
      // step of 7 changes the value by 3 modulo 4: row 0 goes on with 2, 1, 0, 3.
      picture.pixels[y * 13 + x] = static_cast<uint8_t>(x < 6 ? 200 : (x * 7 + y * 3) % 4);
    }
  }
  picture.palette[0] = 0x000000;
  picture.palette[1] = 0xFF5555;
  picture.palette[2] = 0x12AB34;
  picture.palette[3] = 0xFFFFFF;
  picture.palette[200] = 0x3366CC;
  return picture;
}

// Everything after the cursor is placed: the sixel string alone.
std::string_view SixelOf(const std::string& out) {
  // The view points into `out`, so it must be used before `out` changes. With no sixel string it
  // is empty, which DecodeSixel refuses.
  const size_t start = out.find("\x1bP");
  return start == std::string::npos ? std::string_view() : std::string_view(out).substr(start);
}

// One writer and one canvas go through all the updates in order: a band the writer leaves out is
// right only if the canvas still shows it from before.
TEST(TerminalSixel, WholePictureThenOnlyTheChangedBands) {
  // One pixel a cell, one row kept free: the picture shows at 1:1.
  const CellArea area{13, 15, 1, 1};
  IndexedFrame picture = Pattern();
  PixelWriter writer(PixelProtocol::Sixel);
  Canvas canvas{13, 14, std::vector<uint32_t>(13 * 14, kUntouched), {}};
  std::string out;
  writer.Update(picture, area, pc::Aspect::Square, &out);
  // The first update resets the attributes, hides the cursor, erases the screen and goes to the
  // top left corner, all before the image.
  EXPECT_EQ(out.substr(0, out.find("\x1bP")), "\x1b[0m\x1b[?25l\x1b[2J\x1b[1;1H");
  ASSERT_TRUE(DecodeSixel(SixelOf(out), &canvas)) << out;
  ExpectShows(canvas, picture);
  EXPECT_EQ(canvas.bands, (std::vector<int>{0, 1, 2}));

  // Emptied so that the check sees this update's bytes alone. As nothing is sent, `out` is still
  // empty for the update after it.
  out.clear();
  writer.Update(picture, area, pc::Aspect::Square, &out);
  EXPECT_EQ(out, "") << "an unchanged picture sends nothing";

  // Row 7 is one of rows 6 to 11. The pixel was (9 * 7 + 7 * 3) % 4 = 0, so 200 is a real change.
  picture.pixels[7 * 13 + 9] = 200;  // band 1
  canvas.bands.clear();
  writer.Update(picture, area, pc::Aspect::Square, &out);
  // The cursor move comes first, with no erase before it: an erase would take away bands 0 and 2,
  // which are not sent again.
  EXPECT_EQ(out.substr(0, 6), "\x1b[1;1H");
  ASSERT_TRUE(DecodeSixel(SixelOf(out), &canvas)) << out;
  ExpectShows(canvas, picture);
  EXPECT_EQ(canvas.bands, (std::vector<int>{1}));

  // A new colour for one index: the whole picture, every band.
  out.clear();
  canvas.bands.clear();
  // The indexes in the picture stay the same here, so comparing pixels alone would miss the
  // change.
  picture.palette[2] = 0x808000;
  writer.Update(picture, area, pc::Aspect::Square, &out);
  ASSERT_TRUE(DecodeSixel(SixelOf(out), &canvas)) << out;
  ExpectShows(canvas, picture);
  EXPECT_EQ(canvas.bands, (std::vector<int>{0, 1, 2}));
}

TEST(TerminalSixel, ScaledIntoTheCellsWithTheDisplayShape) {
  // 320 x 200 in 4:3 within 100 x 30 cells of 10 x 20 pixels (29 rows
  // used): 773 x 580 pixels, centred, from column 11.
  IndexedFrame mode{320, 200, std::vector<uint8_t>(320 * 200), std::vector<uint32_t>(256)};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      mode.pixels[y * 320 + x] = static_cast<uint8_t>(x < 160 ? 1 : 2);
    }
  }
  mode.palette[1] = 0xFF0000;
  mode.palette[2] = 0x0000FF;
  // The room in pixels: 100 columns of 10, and 29 of the 30 rows of 20.
  const screen::Rect fit = screen::Letterbox({320, 200}, pc::Aspect::FourThree, {1000, 580});
  PixelWriter writer(PixelProtocol::Sixel);
  std::string out;
  writer.Update(mode, {100, 30, 10, 20}, pc::Aspect::FourThree, &out);
  // The terminal counts from 1. The 1000 - 773 = 227 pixels left over put about 113 on the left,
  // which is cell 11 counted from 0, so the cursor goes to column 12. The rest, less than a cell,
  // is dropped.
  const std::string place =
      "\x1b[" + std::to_string(fit.y / 20 + 1) + ";" + std::to_string(fit.x / 10 + 1) + "H";
  EXPECT_NE(out.find(place + "\x1bP"), std::string::npos) << place;
  Canvas canvas{fit.width,
                fit.height,
                std::vector<uint32_t>(static_cast<size_t>(fit.width) * fit.height, kUntouched),
                {}};
  ASSERT_TRUE(DecodeSixel(SixelOf(out), &canvas));
  IndexedFrame scaled{fit.width, fit.height,
                      std::vector<uint8_t>(static_cast<size_t>(fit.width) * fit.height),
                      mode.palette};
  screen::Scaler scaler;
  // Nearest copies indexes as they are. A mean of two indexes would be the number of some
  // unrelated colour.
  scaler.Configure({320, 200}, {fit.width, fit.height}, pc::ScaleFilter::Nearest);
  scaler.DrawIndexed(mode.pixels.data(), 320, {0, 0, fit.width, fit.height}, scaled.pixels.data(),
                     fit.width);
  ExpectShows(canvas, scaled);
  // Whole pixels cannot hold 4:3 exactly: 773 * 3 = 2319 against 580 * 4 = 2320.
  EXPECT_LE(std::abs(fit.width * 3 - fit.height * 4), 4) << fit.width << " x " << fit.height;
  // The halves meet in the middle column.
  EXPECT_EQ(canvas.pixels[fit.width / 2 - 1], ThroughPercent(0xFF0000));
  // With a width of 773, columns 385 and 387 of the top row are looked at. Column 386 lies right
  // on the edge between the halves and is left out.
  EXPECT_EQ(canvas.pixels[fit.width / 2 + 1], ThroughPercent(0x0000FF));
}

// A terminal says its own size, and may say any: what is built for it is
// never more than the screen needs (plus the notice of the size), and all
// of it lies inside the terminal.
TEST(TerminalScreen, AnyTerminalSizeBuildsNoMoreThanTheScreenNeeds) {
  host::HeadlessHost host(std::vector<host::ScriptCommand>{});
  pc::Settings settings;
  settings.speed = 0;
  pc::Machine machine(settings, {}, host);
  struct Case {
    int columns, rows;
  };
  // 46341 is the smallest number whose square does not fit a 32-bit int; 40000 squared fits but is
  // far too much to build. The others are a single row or column, both sides at 65535, the plain
  // size, a narrow tall one and no size at all.
  const Case sizes[] = {{46341, 46341}, {40000, 40000}, {65535, 1},  {1, 65535},
                        {65535, 65535}, {80, 25},       {60, 65535}, {0, 0}};
  screen::Frame scratch;
  host::term::Grid grid;
  for (const uint8_t mode : {uint8_t{0x03}, uint8_t{0x13}}) {
    machine.SetVideoMode(mode);
    // The text screen may have one row more than its 25, for the notice. In mode 0x13, 320 x 100
    // cells are enough for 320 x 200 pixels with two rows to a cell.
    const size_t most = mode == 0x03 ? 80 * 26 : 320 * 100;
    for (const Case& c : sizes) {
      SCOPED_TRACE(std::to_string(mode) + ": " + std::to_string(c.columns) + " x " +
                   std::to_string(c.rows));
      // The scratch frame and the grid are shared by all the cases, so the size check after this
      // also catches cells left over from a larger case.
      host::term::BuildGrid(machine, c.columns, c.rows, &scratch, &grid);
      EXPECT_EQ(grid.cells.size(), static_cast<size_t>(grid.columns) * grid.rows);
      EXPECT_LE(grid.cells.size(), most);
      EXPECT_GE(grid.top, 0);
      EXPECT_GE(grid.left, 0);
      EXPECT_LE(grid.left + grid.columns, c.columns);
      EXPECT_LE(grid.top + grid.rows, c.rows);
      // A new writer for each size, so the limit is held against a first update. For the text
      // screen it is 64 * 2080 + 64 = 133184 bytes.
      host::term::ScreenWriter writer(host::term::ColourMode::TrueColour);
      std::string out;
      writer.Update(grid, &out);
      EXPECT_LE(out.size(), 64 * most + 64);
    }
  }
  // Too narrow and much too tall: the notice under the screen, where it is
  // seen with it.
  machine.SetVideoMode(0x03);
  host::term::BuildGrid(machine, 60, 65535, &scratch, &grid);
  // An ASSERT, because the checks after it index the 26th row: at 60 columns its first cell is 25
  // * 60 = 1500.
  ASSERT_EQ(grid.rows, 26);
  EXPECT_EQ(grid.cells[25 * 60].ch,
            static_cast<char32_t>(host::term::SizeNoticeText(80, 25, 60, 65535)[0]));
  EXPECT_EQ(grid.cells[25 * 60].bg, 0xAAAAAAu);
}

// However large the cells a terminal claims, a sixel picture is no larger
// than a screen: memory and time stay those of a picture.
TEST(TerminalSixel, TheSizeOfAPictureIsBounded) {
  IndexedFrame mode{320, 200, std::vector<uint8_t>(320 * 200, 1), std::vector<uint32_t>(256)};
  PixelWriter writer(PixelProtocol::Sixel);
  std::string out;
  writer.Update(mode, CellArea{1000, 500, 16, 32}, pc::Aspect::FourThree, &out);
  const size_t raster = out.find("\"1;1;");
  ASSERT_NE(raster, std::string::npos);
  // The text searched for is five characters long, so the width begins right after it; Number then
  // stops at the ";" before the height.
  size_t at = raster + 5;
  const int width = Number(out, &at);
  ++at;
  const int height = Number(out, &at);
  EXPECT_LE(width, 2048);
  EXPECT_LE(height, 2048);
  // The upper limits alone would also pass a picture that is much too small.
  EXPECT_EQ(width, 2048) << "as large as it may be";
  // Centred in the terminal's 16000 x 15968 pixels: 2048 x 1536 from
  // pixel 6976, 7216, in cell 436, 225.
  EXPECT_EQ(out.substr(0, out.find("\x1bP")), "\x1b[0m\x1b[?25l\x1b[2J\x1b[226;437H");
}

TEST(TerminalSixel, ImageMagickReadsTheScreenAsTheSnapshotHasIt) {
  if (std::system("/usr/bin/convert -version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed: tools/quickstart installs it";
  }
  support::TempDir dir;
  host::HeadlessHost host(std::vector<host::ScriptCommand>{});
  pc::Settings settings;
  settings.speed = 0;
  pc::Machine machine(settings, {}, host);
  machine.SetVideoMode(0x13);
  ASSERT_TRUE(machine.InGraphicsMode());
  const pc::Surface surface = machine.Graphics();
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      // Blocks of 5 x 3 pixels. The sum runs from 0 to 63 + 66 * 7 = 525 without a gap, so all 256
      // indexes occur and the sixel image needs as many colours.
      surface.pixels[y * surface.pitch + x] = static_cast<uint8_t>((x / 5 + y / 3 * 7) % 256);
    }
  }
  // DAC levels go from 0 to 63. An entry set by hand shows that the image takes its colours from
  // the DAC as it stands, not from a fixed palette.
  machine.SetDac(7, {63, 0, 21});
  std::string error;
  ASSERT_TRUE(screen::WriteSnapshot(machine, dir.Path("screen.pgm"), &error)) << error;

  IndexedFrame frame;
  host::term::TakeFrame(machine, &frame);
  std::string sixel;
  host::term::EncodeSixel(frame, {}, &sixel);
  dir.Write("screen.six", sixel);
  // ImageMagick 6 reads a sixel image into its colour map and leaves the
  // pixels' own colours unset; written as PNG the map is what counts.
  const std::string command = "/usr/bin/convert sixel:" + dir.Path("screen.six") +
                              " png:" + dir.Path("screen.png") +
                              " && /usr/bin/convert png:" + dir.Path("screen.png") +
                              " -depth 8 ppm:" + dir.Path("screen.ppm");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::string pgm = *dir.Read("screen.pgm");
  const std::string ppm = *dir.Read("screen.ppm");
  // The headers must match byte for byte, since the pixels are then read at fixed offsets right
  // behind them.
  const std::string pgm_head = "P5\n320 200\n255\n";
  const std::string ppm_head = "P6\n320 200\n255\n";
  ASSERT_EQ(pgm.substr(0, pgm_head.size()), pgm_head);
  ASSERT_EQ(ppm.substr(0, ppm_head.size()), ppm_head);
  ASSERT_EQ(ppm.size(), ppm_head.size() + 320 * 200 * 3);
  // Counted rather than checked one by one, so that a wrong picture gives one failure and not up
  // to 192000.
  int wrong = 0;
  for (size_t i = 0; i < 320 * 200; ++i) {
    // The snapshot's bytes are colour indexes, not greys, so the machine is asked what colour each
    // one shows.
    const auto want = machine.ShownColour(static_cast<uint8_t>(pgm[pgm_head.size() + i]));
    for (int c = 0; c < 3; ++c) {
      const int got = static_cast<uint8_t>(ppm[ppm_head.size() + i * 3 + c]);
      // One percent is 2.55 steps of a byte. The nearest percent is at most 1.275 off, and
      // rounding to a whole byte keeps that within 2.
      wrong += std::abs(got - want[c]) > 2 ? 1 : 0;  // sixel colours are in percent
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct KittyCommand {
  std::string keys;
  std::string payload;
};

// The graphics commands in `out`, each chunked transfer joined into one.
std::vector<KittyCommand> KittyCommands(const std::string& out) {
  std::vector<KittyCommand> commands;
  bool more = false;
  for (size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at)) {
    const size_t end = out.find("\x1b\\", at);
    const size_t semicolon = out.find(';', at);
    if (end == std::string::npos) {
      break;
    }
    // The semicolon found may belong to a later command, or be npos, the largest size_t. Both fail
    // "semicolon < end", and the command then has keys only, as "a=d,d=A,q=2" has.
    std::string keys =
        semicolon < end ? out.substr(at + 3, semicolon - at - 3) : out.substr(at + 3, end - at - 3);
    const std::string payload =
        semicolon < end ? out.substr(semicolon + 1, end - semicolon - 1) : "";
    const bool chunk_more = keys.find("m=1") != std::string::npos;
    // Only the payload of a later chunk is kept. A joined command thus shows the keys of its first
    // chunk, with m=1 if more chunks followed. `more` is set only after a command was stored, so
    // back() has one to return.
    if (more) {
      EXPECT_EQ(keys.find("a="), std::string::npos) << "a later chunk carries only m and q";
      commands.back().payload += payload;
    } else {
      commands.push_back({keys, payload});
    }
    more = chunk_more;
    at = end;
  }
  EXPECT_FALSE(more) << "the last chunk has m=0";
  return commands;
}

std::vector<uint8_t> FromBase64(const std::string& text) {
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(digits, c);
    if (c == '=' || at == nullptr) {
      continue;
    }
    bits = bits << 6 | static_cast<uint32_t>(at - digits);
    if (++count == 4) {
      bytes.push_back(static_cast<uint8_t>(bits >> 16));
      bytes.push_back(static_cast<uint8_t>(bits >> 8));
      bytes.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Three digits left over hold 18 bits: two bytes and two spare bits. Two digits hold 12 bits:
  // one byte and four spare. "TQ==" gives 19 << 6 | 16 = 1232, and 1232 >> 4 is 77, an "M".
  if (count == 3) {
    bytes.push_back(static_cast<uint8_t>(bits >> 10));
    bytes.push_back(static_cast<uint8_t>(bits >> 2));
  } else if (count == 2) {
    bytes.push_back(static_cast<uint8_t>(bits >> 4));
  }
  return bytes;
}

// The bytes a 24-bit transfer must carry for `rows` rows from row `first` on: red, green and blue
// of each pixel, with no padding between rows.
std::vector<uint8_t> Rgb(const IndexedFrame& picture, int first, int rows) {
  std::vector<uint8_t> rgb;
  for (size_t i = static_cast<size_t>(first) * picture.width;
       i < static_cast<size_t>(first + rows) * picture.width; ++i) {
    const uint32_t c = picture.palette[picture.pixels[i]];
    rgb.insert(rgb.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c)});
  }
  return rgb;
}

TEST(TerminalKitty, TheImageInChunksSentAgainOnlyWhenItChanged) {
  // 40 x 30 is 4800 bytes of base64: two chunks.
  IndexedFrame picture{40, 30, std::vector<uint8_t>(40 * 30), std::vector<uint32_t>(256)};
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = static_cast<uint8_t>(i % 3);
  }
  picture.palette = {0x102030, 0xFFFF55, 0x0000AA};
  PixelWriter writer(PixelProtocol::Kitty);
  std::string out;
  // 80 x 24 cells of 10 x 20: the 4:3 picture is 640 x 480, 64 x 24 cells from column 9.
  writer.Update(picture, {80, 24, 10, 20}, pc::Aspect::FourThree, &out);
  // 800 - 640 leaves 80 pixels on each side, 8 cells, so the picture starts in column 9. All 24
  // rows are used here; the sixel pictures keep one row free.
  EXPECT_NE(out.find("\x1b[1;9H\x1b_G"), std::string::npos);
  std::vector<KittyCommand> commands = KittyCommands(out);
  ASSERT_EQ(commands.size(), 1u);
  // The image goes out in its own 40 x 30 pixels, and the terminal stretches it over 64 x 24
  // cells. The ids stay the same from one update to the next, so a new image takes the place of
  // the old one.
  EXPECT_EQ(commands[0].keys, "a=T,i=1,p=1,f=24,s=40,v=30,c=64,r=24,C=1,q=2,m=1");
  EXPECT_EQ(FromBase64(commands[0].payload), Rgb(picture, 0, 30));

  out.clear();
  writer.Update(picture, {80, 24, 10, 20}, pc::Aspect::FourThree, &out);
  EXPECT_EQ(out, "");

  // One pixel in row 10 and the last one of row 12. Adding 1 modulo 3 gives a different index in
  // each case. Unlike sixel's bands, the whole image is expected again.
  for (const size_t i : {10 * 40 + 3, 12 * 40 + 39}) {
    picture.pixels[i] = static_cast<uint8_t>((picture.pixels[i] + 1) % 3);
  }
  writer.Update(picture, {80, 24, 10, 20}, pc::Aspect::FourThree, &out);
  EXPECT_EQ(out.substr(0, 9), "\x1b[1;9H\x1b_G") << "swapped in place, no clearing";
  commands = KittyCommands(out);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].keys, "a=T,i=1,p=1,f=24,s=40,v=30,c=64,r=24,C=1,q=2,m=1");
  EXPECT_EQ(FromBase64(commands[0].payload), Rgb(picture, 0, 30));

  out.clear();
  writer.Clear(&out);
  // The capital A also frees the image data the terminal stored, not just what is on the screen,
  // and q=2 keeps the terminal from answering into the program's input.
  EXPECT_EQ(out, "\x1b_Ga=d,d=A,q=2\x1b\\");
}

}  // namespace
