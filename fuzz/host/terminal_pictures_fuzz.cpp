// The terminal's picture encoders on random pictures and palettes, each
// decoded back and compared: a sixel image (whole, or only some bands, the
// others left as they were), a kitty image (its chunks joined and its
// base64 read) and half blocks of a frame that fits its cells one to one.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/terminal/cells.h"
#include "host/terminal/detect.h"
#include "host/terminal/kitty.h"
#include "host/terminal/screen.h"
#include "host/terminal/sixel.h"
#include "screen/indexed.h"
#include "screen/render.h"

namespace {

// Turns one fuzz input into one indexed picture and passes it to the sixel encoder, the fitted
// sixel picture, the kitty encoder and the half blocks in turn. The choices for each step, except
// for the half blocks, come from one shared FuzzedDataProvider, so changing the order of its calls
// changes what an existing input means. The readers accept only the exact form they expect, and
// any departure ends in fuzz::Check. Throughout, a pixel whose index lies past the palette counts
// as black. Painted canvas entries are register numbers below 256, so kUntouched cannot be
// mistaken for one.
constexpr uint32_t kUntouched = 0xFF000000;  // no colour of a palette

// Needs at least one digit and leaves `at` on the first byte after the number: "12;" gives 12 with
// `at` on the semicolon.
int Number(std::string_view text, size_t* at) {
  int value = 0;
  fuzz::Check(*at < text.size() && text[*at] >= '0' && text[*at] <= '9', "a number expected");
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    value = value * 10 + (text[(*at)++] - '0');
  }
  return value;
}

// substr stops at the end of the text, so an image cut short fails the comparison instead of being
// read past its end.
void Expect(std::string_view text, size_t* at, std::string_view what) {
  fuzz::Check(text.substr(*at, what.size()) == what, "the sixel image is malformed");
  *at += what.size();
}

// Paints the sixel image `text` (a device control string with P2 = 1) on
// `canvas` of indexes; the registers' colours go to `registers`.
void DecodeSixel(std::string_view text, int width, int height, std::vector<uint32_t>* canvas,
                 std::array<int, 256>* registers) {
  size_t at = 0;
  // P2 = 1 leaves pixels whose bits are zero as they were, which an image of only some bands
  // relies on. The raster attributes begin with 1;1, square pixels, followed by width and height.
  Expect(text, &at, "\x1bP0;1;0q\"1;1;");
  fuzz::Check(Number(text, &at) == width, "the raster's width");
  Expect(text, &at, ";");
  fuzz::Check(Number(text, &at) == height, "the raster's height");
  // No register is chosen yet; a sixel that comes before the first '#' fails below.
  int colour = -1;
  int x = 0;
  int band = 0;
  while (at < text.size()) {
    const char c = text[at];
    // Only the string terminator may begin with an escape here, and it must be the very last thing
    // in the output.
    if (c == '\x1b') {
      Expect(text, &at, "\x1b\\");
      fuzz::Check(at == text.size(), "bytes after the image");
      return;
    }
    // "#5" only selects register 5, while "#5;2;100;50;0" also defines it in percent of red, green
    // and blue, kept as 100 << 16 | 50 << 8 | 0.
    if (c == '#') {
      ++at;
      colour = Number(text, &at);
      fuzz::Check(colour < 256, "a register past 255");
      if (at < text.size() && text[at] == ';') {
        Expect(text, &at, ";2;");
        const int r = Number(text, &at);
        Expect(text, &at, ";");
        const int g = Number(text, &at);
        Expect(text, &at, ";");
        const int b = Number(text, &at);
        fuzz::Check(r <= 100 && g <= 100 && b <= 100, "a colour past 100 %");
        (*registers)[colour] = r << 16 | g << 8 | b;
      }
      continue;
    }
    // '$' returns to the left edge of the same band, so that another colour can fill the pixels
    // the earlier ones left out.
    if (c == '$') {
      x = 0;
      ++at;
      continue;
    }
    if (c == '-') {
      x = 0;
      ++band;
      ++at;
      continue;
    }
    int count = 1;
    // A repeat count applies to the one sixel after it: "!3B" has bits 'B' - '?' = 3, so it paints
    // the top two pixels of three columns.
    if (c == '!') {
      ++at;
      count = Number(text, &at);
    }
    fuzz::Check(at < text.size() && text[at] >= '?' && text[at] <= '~', "a sixel expected");
    fuzz::Check(colour >= 0, "pixels before a colour");
    const int bits = text[at++] - '?';
    for (int k = 0; k < count; ++k, ++x) {
      // Checked for each column, even one with no bits set; x may equal the width only once the
      // last column is done.
      fuzz::Check(x < width, "a sixel past the right edge");
      for (int r = 0; r < host::term::kSixelBand; ++r) {
        // The lowest bit is the top pixel of the band.
        if ((bits >> r & 1) != 0) {
          const int y = band * host::term::kSixelBand + r;
          // The last band may reach below the picture, and its bits there must be zero.
          fuzz::Check(y < height, "a sixel below the image");
          uint32_t& pixel = (*canvas)[static_cast<size_t>(y) * width + x];
          // Each pixel has one index, so it may be set by one colour only and once.
          fuzz::Check(pixel == kUntouched, "a pixel painted twice");
          pixel = static_cast<uint32_t>(colour);
        }
      }
    }
  }
  fuzz::Check(false, "the image does not end");
}

// Rounds to the nearest percent: 2 gives 327 / 255 = 1, 128 gives 12927 / 255 = 50 and 255 gives
// 100. The registers are compared exactly, so this must round as the encoder does.
int Percent(uint32_t component) {
  return static_cast<int>((component * 100 + 127) / 255);
}

void CheckSixel(const screen::IndexedFrame& picture, FuzzedDataProvider& input) {
  // Rounded up so that a partial band counts: 64 rows make 11 bands of six, the last with 4 rows
  // in use.
  const int count = (picture.height + host::term::kSixelBand - 1) / host::term::kSixelBand;
  std::vector<bool> bands;
  // An empty list asks for the whole image; otherwise there is one flag a band.
  if (input.ConsumeBool()) {
    for (int band = 0; band < count; ++band) {
      bands.push_back(input.ConsumeBool());
    }
  }
  std::string out;
  host::term::EncodeSixel(picture, bands, &out);
  std::vector<uint32_t> canvas(picture.pixels.size(), kUntouched);
  std::array<int, 256> registers;
  // No packed colour is negative, so a register that is used but never defined fails the
  // comparison at the end.
  registers.fill(-1);
  DecodeSixel(out, picture.width, picture.height, &canvas, &registers);
  for (int y = 0; y < picture.height; ++y) {
    const bool drawn = bands.empty() || bands[y / host::term::kSixelBand];
    for (int x = 0; x < picture.width; ++x) {
      const size_t i = static_cast<size_t>(y) * picture.width + x;
      if (!drawn) {
        fuzz::Check(canvas[i] == kUntouched, "a band not asked for was drawn");
        continue;
      }
      fuzz::Check(canvas[i] == picture.pixels[i], "a pixel of another index");
      const uint32_t rgb =
          picture.pixels[i] < picture.palette.size() ? picture.palette[picture.pixels[i]] : 0;
      const int expected =
          Percent(rgb >> 16 & 0xFF) << 16 | Percent(rgb >> 8 & 0xFF) << 8 | Percent(rgb & 0xFF);
      fuzz::Check(registers[picture.pixels[i]] == expected, "a register of another colour");
    }
  }
}

// Gives -1 for the padding '=', so the caller can tell it from 'A', which is 0.
int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  fuzz::Check(c == '=', "a byte no base64 has");
  return -1;
}

void CheckKitty(const screen::IndexedFrame& picture, FuzzedDataProvider& input) {
  host::term::CellArea area;
  area.columns = input.ConsumeIntegralInRange<int>(1, 400);
  area.rows = input.ConsumeIntegralInRange<int>(1, 200);
  area.cell_width = input.ConsumeIntegralInRange<int>(1, host::term::kMostCellWidth);
  area.cell_height = input.ConsumeIntegralInRange<int>(1, host::term::kMostCellHeight);
  host::term::KittyPicture kitty;
  std::string out;
  kitty.Update(picture, area, input.ConsumeBool() ? pc::Aspect::Square : pc::Aspect::FourThree,
               false, &out);
  // The chunks of the image, their payloads joined.
  std::string payload;
  bool last = false;
  // The search starts at the command that sends and shows the image; later chunks need only the
  // common prefix. Stopping at the last chunk keeps any later graphics command out of the payload.
  for (size_t at = out.find("\x1b_Ga=T"); at != std::string::npos && !last;
       at = out.find("\x1b_G", at)) {
    const size_t semicolon = out.find(';', at);
    const size_t end = out.find("\x1b\\", at);
    // npos is the largest size_t, so a missing semicolon fails the first comparison too.
    fuzz::Check(semicolon < end && end != std::string::npos, "a kitty chunk is malformed");
    const std::string_view keys(out.data() + at, semicolon - at);
    // The flag must be the last key before the payload: m=1 when more chunks follow, m=0 on the
    // final one.
    last = keys.ends_with("m=0");
    fuzz::Check(last || keys.ends_with("m=1"), "a chunk that says not whether more follow");
    payload.append(out, semicolon + 1, end - semicolon - 1);
    at = end + 2;
  }
  fuzz::Check(last, "the image's last chunk is missing");
  // This also keeps payload[i + k] in range in the loop below.
  fuzz::Check(payload.size() % 4 == 0, "base64 of a length no base64 has");
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < payload.size(); i += 4) {
    int digits[4];
    for (int k = 0; k < 4; ++k) {
      digits[k] = Base64Digit(payload[i + k]);
    }
    fuzz::Check(digits[0] >= 0 && digits[1] >= 0, "padding where data must be");
    // Four digits of six bits make three bytes: "TWFu" is 19, 22, 5, 46, which gives 0x4D616E.
    // Padding counts as zero here, and its bytes are left out below.
    const uint32_t v = static_cast<uint32_t>(digits[0]) << 18 |
                       static_cast<uint32_t>(digits[1]) << 12 |
                       static_cast<uint32_t>(std::max(0, digits[2])) << 6 |
                       static_cast<uint32_t>(std::max(0, digits[3]));
    rgb.push_back(static_cast<uint8_t>(v >> 16));
    if (digits[2] >= 0)
      rgb.push_back(static_cast<uint8_t>(v >> 8));
    if (digits[3] >= 0)
      rgb.push_back(static_cast<uint8_t>(v));
  }
  // Three bytes a pixel at the picture's own size, whatever cell area was chosen above.
  fuzz::Check(rgb.size() == picture.pixels.size() * 3, "the image has another size");
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint32_t colour =
        picture.pixels[i] < picture.palette.size() ? picture.palette[picture.pixels[i]] : 0;
    fuzz::Check(rgb[3 * i] == (colour >> 16 & 0xFF) && rgb[3 * i + 1] == (colour >> 8 & 0xFF) &&
                    rgb[3 * i + 2] == (colour & 0xFF),
                "a kitty pixel of another colour");
  }
}

// A frame of even height in cells of its own size, a pixel a cell: each
// cell is its two pixels.
void CheckHalfBlocks(const screen::IndexedFrame& picture) {
  screen::Frame frame;
  frame.width = picture.width;
  // A cell holds two rows, so an odd last row is dropped: 7 becomes 6, and 1 becomes 0 with
  // nothing left to draw.
  frame.height = picture.height & ~1;
  if (frame.height == 0) {
    return;
  }
  frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = picture.pixels[i] < picture.palette.size()
                          ? picture.palette[picture.pixels[i]] & 0xFFFFFF
                          : 0;
  }
  host::term::Grid grid;
  // A cell covers one pixel across and two down, so width by height / 2 cells with square pixels
  // need no scaling or margins.
  host::term::FrameToHalfBlocks(frame, frame.width, frame.height / 2, &grid, pc::Aspect::Square);
  fuzz::Check(grid.columns == frame.width && grid.rows == frame.height / 2 && grid.top == 0 &&
                  grid.left == 0,
              "a frame that fits its cells is not drawn in all of them");
  for (int row = 0; row < grid.rows; ++row) {
    for (int x = 0; x < grid.columns; ++x) {
      const host::term::Cell& cell = grid.cells[static_cast<size_t>(row) * grid.columns + x];
      const uint32_t upper = frame.pixels[static_cast<size_t>(2 * row) * frame.width + x];
      const uint32_t lower = frame.pixels[static_cast<size_t>(2 * row + 1) * frame.width + x];
      fuzz::Check(cell.bg == lower, "a half block's lower pixel");
      // Two equal pixels must be a space showing only its background, whose foreground does not
      // matter. Otherwise the upper half block shows the upper pixel as foreground over the lower
      // one as background.
      fuzz::Check(upper == lower ? cell.ch == U' ' : (cell.ch == U'\u2580' && cell.fg == upper),
                  "a half block's upper pixel");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  screen::IndexedFrame picture;
  picture.width = input.ConsumeIntegralInRange<int>(1, 96);
  picture.height = input.ConsumeIntegralInRange<int>(1, 64);
  // The palette may be shorter than the range of indexes: with 10 colours, 10 to 255 have none,
  // which tests the black fallback.
  picture.palette.resize(input.ConsumeIntegralInRange<size_t>(1, 256));
  for (uint32_t& colour : picture.palette) {
    colour = input.ConsumeIntegral<uint32_t>() & 0xFFFFFF;
  }
  // Pixels as runs of one value, as screens mostly are.
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  // A run has at least one pixel, so the loop ends even when the input is used up and the provider
  // returns only zeros.
  for (size_t i = 0; i < picture.pixels.size();) {
    const uint8_t value = input.ConsumeIntegral<uint8_t>();
    const size_t run = 1 + input.ConsumeIntegralInRange<size_t>(0, 40);
    for (size_t k = 0; k < run && i < picture.pixels.size(); ++k) {
      picture.pixels[i++] = value;
    }
  }
  CheckSixel(picture, input);
  // The picture fitted into cells of any size the terminal may claim: a
  // sixel image no larger than its bound, sent again only where it changed.
  {
    // Mostly a terminal of a real size; at times the largest one can say
    // (whose picture costs a hundred small ones).
    const bool huge = input.ConsumeIntegral<uint8_t>() == 255;
    host::term::CellArea area;
    area.columns = input.ConsumeIntegralInRange<int>(1, huge ? 65535 : 100);
    area.rows = input.ConsumeIntegralInRange<int>(1, huge ? 65535 : 40);
    area.cell_width = input.ConsumeIntegralInRange<int>(1, huge ? host::term::kMostCellWidth : 12);
    area.cell_height =
        input.ConsumeIntegralInRange<int>(1, huge ? host::term::kMostCellHeight : 24);
    const pc::Aspect aspect = input.ConsumeBool() ? pc::Aspect::Square : pc::Aspect::FourThree;
    host::term::SixelPicture sixel;
    std::string out;
    sixel.Update(picture, area, aspect, false, &out);
    const size_t raster = out.find("\"1;1;");
    // The size is checked only if an image was sent.
    if (raster != std::string::npos) {
      // Skips the five characters of the marker to reach the width; the step after it passes the
      // separator before the height.
      size_t at = raster + 5;
      const int width = Number(out, &at);
      ++at;
      const int height = Number(out, &at);
      fuzz::Check(width >= 1 && width <= 2048 && height >= 1 && height <= 2048,
                  "a sixel picture beyond its bound");
    }
    out.clear();
    // The same object, picture, area and aspect as before, so there is nothing to send. `out` is
    // cleared first, or the first image would still be in it.
    sixel.Update(picture, area, aspect, true, &out);
    fuzz::Check(out.empty(), "an unchanged sixel picture sent again");
  }
  CheckKitty(picture, input);
  CheckHalfBlocks(picture);
  return 0;
}
