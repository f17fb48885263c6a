// The kit's PCX routines on hand-made pictures: every pixel form, the
// palettes, clipping, and malformed files.
#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "vortmix/asmkit/pcx.h"

namespace vortmix_test {
namespace {

using asmkit::loadpcx;
using asmkit::pcxinfo;
namespace status = asmkit::pcx_status;

// A picture whose pixel (x, y) is (x * 7 + y * 3) % colours.
PcxPicture Pattern(int width, int height, uint8_t bits, uint8_t planes) {
  PcxPicture p;
  p.bits = bits;
  p.planes = planes;
  p.width = width;
  p.height = height;
  // One bit per plane bit: 8 bits in 1 plane and 4 bits in 2 planes both give 256 values, 1 bit in
  // 4 planes gives 16. The remainder below keeps each pixel under that count, so it fits its form.
  const uint32_t colours = 1u << (bits * planes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.pixels.push_back(static_cast<uint32_t>(x * 7 + y * 3) % colours);
    }
  }
  // A grey ramp goes in for the 256-value forms alone. Tests that need a file without the trailer
  // clear this list before calling MakePcx.
  if (colours == 256) {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      p.palette256.push_back({v, v, v});
    }
  }
  return p;
}

struct Loaded {
  // Keeps 99 unless loadpcx stores a status through the pointer that Load hands it.
  int16_t status = 99;
  host::HeadlessRun run;
};

// Sets `mode` (a BIOS mode, or -1 for Hercules graphics) and loads the file.
Loaded Load(pc::Profile profile, int mode, const TempDir& dir, const std::string& name) {
  Loaded result;
  // The lambda copies what it captures, so it takes a pointer to the status; capturing `result`
  // itself would fill a copy and leave 99 here.
  int16_t* out = &result.status;
  result.run = RunOn(profile, dir, [=](pc::Machine& m) {
    if (mode < 0) {
      m.SetHerculesGraphics();
    } else {
      m.SetVideoMode(static_cast<uint8_t>(mode));
    }
    loadpcx(m, name, out);
  });
  return result;
}

// Every visible pixel holds the picture's value masked to the mode; the
// rest of the screen stays 0.
void ExpectPixels(pc::Machine& m, const PcxPicture& p, uint32_t mask) {
  const pc::Surface s = m.Graphics();
  int wrong = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      // The loop runs over the screen, not the picture, so parts of a larger picture beyond the
      // edge are not asked for. The index still steps by the picture's own width: in a 400-wide
      // picture pixel (0, 1) is entry 400.
      const bool inside = x < p.width && y < p.height;
      const uint32_t want = inside ? p.pixels[static_cast<size_t>(y * p.width + x)] & mask : 0;
      // The count goes up for mismatches only, as && stops at a matching pixel. The first four are
      // reported one by one and the rest just counted, which keeps a wholly wrong screen from
      // flooding the log.
      if (PixelAt(m, x, y) != want && ++wrong < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int{PixelAt(m, x, y)}
                      << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(LoadPcx, DecodesEveryPixelFormIntoItsMode) {
  struct Case {
    const char* what;
    PcxPicture picture;
    pc::Profile profile;
    int mode;
    // Bits of a pixel value the mode can hold. In the cases below it equals the picture's own
    // depth, for example 0x0F for 4 planes of 1 bit, so no value is cut.
    uint32_t mask;
  };
  PcxPicture odd_line = Pattern(37, 9, 8, 1);
  odd_line.bytes_per_line = 37;  // not padded to an even count
  PcxPicture wide_line = Pattern(21, 7, 8, 1);
  wide_line.bytes_per_line = 30;  // padding beyond the row
  PcxPicture raw = Pattern(16, 4, 8, 1);
  raw.encoding = 0;
  const Case cases[] = {
      {"8-bit, even line", Pattern(40, 30, 8, 1), pc::Profile::Vga, 0x13, 0xFF},
      {"8-bit, odd line", odd_line, pc::Profile::Vga, 0x13, 0xFF},
      {"8-bit, padded line", wide_line, pc::Profile::Vga, 0x13, 0xFF},
      {"8-bit, not encoded", raw, pc::Profile::Vga, 0x13, 0xFF},
      {"4 planes of 1 bit", Pattern(45, 20, 1, 4), pc::Profile::Vga, 0x12, 0x0F},
      {"1 plane of 4 bits", Pattern(33, 5, 4, 1), pc::Profile::Ega, 0x10, 0x0F},
      {"2 bits, 1 plane", Pattern(29, 6, 2, 1), pc::Profile::Cga, 0x04, 0x03},
      {"1 bit", Pattern(71, 12, 1, 1), pc::Profile::Cga, 0x06, 0x01},
      {"2 planes of 4 bits", Pattern(19, 3, 4, 2), pc::Profile::Vga, 0x13, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("P.PCX", MakePcx(c.picture));
    // The file was written as P.PCX and is asked for in lower case, so the lookup has to ignore
    // case as DOS does.
    Loaded l = Load(c.profile, c.mode, dir, "p.pcx");
    EXPECT_EQ(l.status, status::kDone);
    ExpectPixels(*l.run.machine, c.picture, c.mask);
  }
}

TEST(LoadPcx, RunReachingPastARowGoesOnInTheNext) {
  // Two rows of 4 pixels written as one run of 8, as whole-picture encoders do.
  std::vector<uint8_t> file = MakePcx(Pattern(4, 2, 8, 1));
  // Keeps the 128-byte header and drops the encoded pixels and the palette trailer, to be replaced
  // by the two bytes pushed below.
  file.resize(128);
  PutWord(file, 66, 4);
  // The two top bits mark a run and the low six hold its length: 0xC8 is 0xC0 + 8, so the next
  // byte, 9, stands for eight pixels.
  file.push_back(0xC8);
  file.push_back(9);
  TempDir dir;
  dir.Write("RUN.PCX", file);
  Loaded l = Load(pc::Profile::Vga, 0x13, dir, "RUN.PCX");
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(PixelAt(*l.run.machine, x, y), 9) << x << "," << y;
    }
  }
  // The second half of the run belongs to row 1. A decoder that kept writing along row 0 would
  // leave a 9 here.
  EXPECT_EQ(PixelAt(*l.run.machine, 4, 0), 0);
}

TEST(LoadPcx, ClipsToTheScreen) {
  // Larger than 320 x 200 in both directions: only the top-left corner lands.
  PcxPicture big = Pattern(400, 260, 8, 1);
  TempDir dir;
  dir.Write("BIG.PCX", MakePcx(big));
  Loaded l = Load(pc::Profile::Vga, 0x13, dir, "BIG.PCX");
  EXPECT_EQ(l.status, status::kDone);
  // The 80 columns past the edge must be consumed without being drawn. If they spilled into the
  // next screen row, pixel (0, 1) would hold the value of (320, 0), which is 2240 % 256 = 192,
  // instead of 3.
  ExpectPixels(*l.run.machine, big, 0xFF);
}

TEST(LoadPcx, HerculesShowsColourZeroDarkAndAllOthersLight) {
  // Two bits give values 0 to 3, which matters for value 2, as at pixel (2, 0): 14 % 4. Keeping
  // just the low bit would make it dark, while the test wants any nonzero value light.
  PcxPicture four = Pattern(50, 10, 2, 1);
  TempDir dir;
  dir.Write("FOUR.PCX", MakePcx(four));
  Loaded l = Load(pc::Profile::Hercules, -1, dir, "FOUR.PCX");
  EXPECT_EQ(l.status, status::kDone);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 50; ++x) {
      const bool light = four.pixels[static_cast<size_t>(y * 50 + x)] != 0;
      ASSERT_EQ(PixelAt(*l.run.machine, x, y), light ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(LoadPcx, LoadsTheTrailerIntoTheDac) {
  PcxPicture p = Pattern(8, 8, 8, 1);
  p.palette256.clear();
  for (int i = 0; i < 256; ++i) {
    // Red rises, green falls and blue moves in steps of two, so swapped channels or shifted
    // entries show up. Blue wraps in the cast for the last two entries: 254 + 3 = 257 becomes 1.
    p.palette256.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                            static_cast<uint8_t>(i / 2 * 2 + 3)});
  }
  TempDir dir;
  dir.Write("PAL.PCX", MakePcx(p));
  Loaded l = Load(pc::Profile::Vga, 0x13, dir, "PAL.PCX");
  EXPECT_EQ(l.status, status::kDone);
  for (int i = 0; i < 256; ++i) {
    const pc::Rgb6 dac = l.run.machine->Dac(static_cast<uint8_t>(i));
    // The DAC holds six bits a channel, and the eight-bit value is cut, not rounded: 255 gives 63,
    // and the first blue value, 3, gives 0.
    ASSERT_EQ(dac.r, p.palette256[i].r / 4) << i;
    ASSERT_EQ(dac.g, p.palette256[i].g / 4) << i;
    ASSERT_EQ(dac.b, p.palette256[i].b / 4) << i;
  }
}

TEST(LoadPcx, LoadsTheHeaderPaletteFromVersionTwoOn) {
  PcxPicture p = Pattern(16, 2, 1, 4);
  // Colours at the four EGA levels, between them and at the edges of the
  // levels: each component / 64 is its level.
  p.palette16 = {{0, 0, 0},     {0, 0, 170},  {0, 170, 0},   {85, 255, 255},
                 {170, 0, 0},   {255, 85, 0}, {40, 44, 128}, {255, 255, 255},
                 {1, 2, 3},     {85, 85, 85}, {200, 0, 90},  {63, 64, 127},
                 {192, 191, 0}, {0, 0, 0},    {0, 0, 0},     {170, 85, 0}};
  // In an EGA register bits 0 to 2 are blue, green and red at two thirds, bits 3 to 5 the same at
  // one third. Level 1 sets the upper bit, 2 the lower, 3 both. {85, 255, 255} has levels 1, 3, 3:
  // 0x20 + 0x12 + 0x09 = 0x3B.
  const uint8_t want[16] = {0x00, 0x01, 0x02, 0x3B, 0x04, 0x34, 0x01, 0x3F,
                            0x00, 0x38, 0x2C, 0x18, 0x26, 0x00, 0x00, 0x14};
  for (uint8_t version : {uint8_t{5}, uint8_t{2}, uint8_t{0}}) {
    SCOPED_TRACE(int{version});
    p.version = version;
    TempDir dir;
    dir.Write("SIXTEEN.PCX", MakePcx(p));
    uint8_t before[16] = {};
    uint8_t after[16] = {};
    RunOn(pc::Profile::Ega, dir, [&](pc::Machine& m) {
      m.SetVideoMode(0x10);
      for (uint8_t i = 0; i < 16; ++i) {
        // Read after the mode set, which loads the mode's default registers; version 0 is expected
        // to leave exactly these in place.
        before[i] = m.PaletteRegister(i);
      }
      int16_t s = 0;
      loadpcx(m, "SIXTEEN.PCX", &s);
      for (uint8_t i = 0; i < 16; ++i) {
        after[i] = m.PaletteRegister(i);
      }
    });
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(after[i], version >= 2 ? want[i] : before[i]) << i;
    }
  }
}

TEST(LoadPcx, MalformedFilesGiveTheirStatusAndNeverOverrun) {
  // Builds a 10 x 10 picture and lets `edit` spoil it. The encoded pixels stay in the file after
  // the header; what is left out is the palette trailer.
  auto header_only = [](auto edit) {
    PcxPicture p = Pattern(10, 10, 8, 1);
    p.palette256.clear();
    std::vector<uint8_t> f = MakePcx(p);
    edit(f);
    return f;
  };
  PcxPicture hundred = Pattern(100, 50, 8, 1);
  hundred.palette256.clear();
  std::vector<uint8_t> truncated = MakePcx(hundred);
  // Halves the encoded data but keeps the whole header, so the sizes still promise 50 rows.
  truncated.resize(128 + (truncated.size() - 128) / 2);
  PcxPicture no_trailer = Pattern(10, 10, 8, 1);
  no_trailer.palette256.clear();
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int16_t status;
  };
  const Case cases[] = {
      {"empty file", {}, status::kNotPcx},
      {"short header", std::vector<uint8_t>(100, 10), status::kNotPcx},
      {"not 10", header_only([](auto& f) { f[0] = 9; }), status::kNotPcx},
      {"data cut short", truncated, status::kTruncated},
      {"no trailer", MakePcx(no_trailer), status::kNoPalette},
      {"bad trailer mark", header_only([](auto& f) { f.resize(2000, 0); }), status::kNoPalette},
      {"0 bits", header_only([](auto& f) { f[3] = 0; }), status::kUnsupported},
      {"0 bytes a line", header_only([](auto& f) { PutWord(f, 66, 0); }), status::kUnsupported},
      {"x max below x min", header_only([](auto& f) { PutWord(f, 4, 20); }), status::kUnsupported},
      {"huge sizes", header_only([](auto& f) {
         // One row now claims 65535 bytes in each of 255 planes, 16711425 bytes in all. The few
         // bytes present run out long before that, hence the truncated status.
         PutWord(f, 8, 0xFFFF);
         PutWord(f, 10, 0xFFFF);
         PutWord(f, 66, 0xFFFF);
         f[65] = 255;
       }),
       status::kTruncated},
      {"255 bits", header_only([](auto& f) { f[3] = 255; }), status::kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("BAD.PCX", c.file);
    Loaded l = Load(pc::Profile::Vga, 0x13, dir, "BAD.PCX");
    EXPECT_EQ(l.status, c.status);
    EXPECT_EQ(l.run.exit_code, 0);
  }
  // A missing file has its own status, apart from the empty file above, which opens but is no PCX.
  TempDir empty;
  EXPECT_EQ(Load(pc::Profile::Vga, 0x13, empty, "NONE.PCX").status, status::kCannotOpen);
}

TEST(LoadPcx, TruncatedDataLeavesTheRowsDecoded) {
  PcxPicture p = Pattern(64, 40, 8, 1);
  std::vector<uint8_t> file = MakePcx(p);
  // 769 is the trailer: one mark byte and 256 colours of three bytes. A row of 64 pixels takes at
  // most 128 encoded bytes, so losing 200 more removes the last row completely.
  file.resize(file.size() - 769 - 200);  // no trailer, and the last rows gone
  TempDir dir;
  dir.Write("CUT.PCX", file);
  Loaded l = Load(pc::Profile::Vga, 0x13, dir, "CUT.PCX");
  EXPECT_EQ(l.status, status::kTruncated);
  for (int x = 0; x < 64; ++x) {
    ASSERT_EQ(PixelAt(*l.run.machine, x, 0), p.pixels[static_cast<size_t>(x)]);
  }
  // The pattern's value here is (35 + 117) % 256 = 152, so a 0 shows that the row was not drawn.
  EXPECT_EQ(PixelAt(*l.run.machine, 5, 39), 0);
}

TEST(LoadPcx, InfoReadsTheHeaderIn16BitArithmetic) {
  struct Case {
    uint8_t bits, planes;
    int xmin, xmax, ymin, ymax;
    int16_t colours, width, height;
  };
  // Results wrap to signed 16 bits: 15 planes of 1 bit give 32768, stored as -32768; x from 0 to
  // 0xFFFF gives a width of 65536, stored as 0; y up to 0x8000 gives 32769, stored as -32767.
  const Case cases[] = {
      {8, 1, 0, 319, 0, 199, 256, 320, 200}, {1, 4, 10, 649, 5, 484, 16, 640, 480},
      {1, 1, 0, 719, 0, 347, 2, 720, 348},   {2, 1, 0, 0, 0, 0, 4, 1, 1},
      {8, 3, 0, 9, 0, 9, 0, 10, 10},  // 24 bits: past 16-bit numbers
      {1, 15, 0, 9, 0, 9, -32768, 10, 10},   {8, 1, 0, 0xFFFF, 0, 0x8000, 256, 0, -32767},
  };
  for (const Case& c : cases) {
    // Supplies a well-formed header to patch; its own size and depth are overwritten below.
    PcxPicture p = Pattern(1, 1, 1, 1);
    std::vector<uint8_t> f = MakePcx(p);
    f[3] = c.bits;
    f[65] = c.planes;
    PutWord(f, 4, c.xmin);
    PutWord(f, 8, c.xmax);
    PutWord(f, 6, c.ymin);
    PutWord(f, 10, c.ymax);
    PutWord(f, 12, 300);
    TempDir dir;
    dir.Write("I.PCX", f);
    int16_t v[7] = {};
    RunOn(pc::Profile::Vga, dir, [&](pc::Machine& m) {
      pcxinfo(m, "I.PCX", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    });
    EXPECT_EQ(v[6], status::kDone);
    EXPECT_EQ(v[0], 300);
    EXPECT_EQ(v[2], c.colours) << int{c.bits} << "x" << int{c.planes};
    EXPECT_EQ(v[3], c.planes);
    EXPECT_EQ(v[4], c.width);
    EXPECT_EQ(v[5], c.height);
  }
}

}  // namespace
}  // namespace vortmix_test
