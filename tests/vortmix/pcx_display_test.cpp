// Picture display: the mode table row by row on the profiles that reach
// each row, with pictures written by independent writers (Pillow,
// ImageMagick, netpbm), the "/S" switch and the picture-list rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "picture_fixtures.h"
#include "vortmix/vortmix.h"

namespace vortmix_test {
namespace {

// Draws pictures on headless machines and checks what is left: the video mode, the pixels or the
// message. The table test builds a picture in memory, has another program write it as PCX,
// displays it through Display and compares the screen with the picture pixel by pixel. The switch
// and list tests run the whole program through the PictureFiles fixture and read their results
// from the times and names of the mode sets in the machine's log. A table row whose tool is not at
// its fixed path is left out and reported at the end.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPpmToPcx = "/usr/bin/ppmtopcx";

// The 16 colours of the PC's default EGA palette.
const std::vector<Rgb> kSixteen = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// Black comes first in the fixed sets. The two-colour comparison relies on black being Rgb{}, the
// colour that must appear as pixel value 0.
std::vector<Rgb> Colours(int n) {
  if (n == 2) {
    return {{0, 0, 0}, {255, 255, 255}};
  }
  // All four are also in kSixteen, at positions 0, 3, 5 and 15.
  if (n == 4) {
    return {{0, 0, 0}, {0, 170, 170}, {170, 0, 170}, {255, 255, 255}};
  }
  if (n == 16) {
    return kSixteen;
  }
  std::vector<Rgb> c;
  for (int i = 0; i < n; ++i) {  // distinct, multiples of 4 (exact in the DAC)
    c.push_back({static_cast<uint8_t>(i * 4 % 256), static_cast<uint8_t>((i * 36) % 64 * 4),
                 static_cast<uint8_t>(252 - i % 64 * 4)});
  }
  return c;
}

// Pixels are stored row by row, width * height of them, except after a failed ReadWithPillow,
// which leaves the size set and the pixels empty.
struct Source {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  // There is no range check: callers keep x and y inside the picture, as the comparison loop does
  // with its `inside` test.
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// A picture with runs and single pixels of every colour of the set.
Source MakeSource(int width, int height, int colours) {
  const std::vector<Rgb> set = Colours(colours);
  Source s{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The XOR breaks the runs up irregularly and the two divisions shift the colours slowly
      // across and down. At x = 20, y = 10 the sum is 30 / 3 + 1 + 2 = 13, which picks colour 13
      // of 16 or colour 1 of 4.
      const int i = ((x ^ y) / 3 + x / 17 + y / 5) % colours;
      s.pixels.push_back(set[static_cast<size_t>(i)]);
    }
  }
  return s;
}

void WritePpm(const TempDir& dir, const std::string& name, const Source& s) {
  std::ostringstream out;
  // Binary PPM: after the maximum value 255 exactly one whitespace byte separates the header from
  // the pixels, so nothing more may be written before the first colour.
  out << "P6\n" << s.width << " " << s.height << "\n255\n";
  for (const Rgb& c : s.pixels) {
    out << static_cast<char>(c.r) << static_cast<char>(c.g) << static_cast<char>(c.b);
  }
  dir.Write(name, out.str());
}

// ImageMagick writes one bit a pixel only for an indexed source, hence
// ImageMagickIndexed's PNG8 step; netpbm writes the 4-plane and 2-bit forms.
enum class Writer { Pillow, ImageMagick, ImageMagickIndexed, Netpbm, NetpbmPacked };

// Gives the path that HaveTool looks for before a row runs. Both netpbm writers fall to the
// default.
const char* WriterTool(Writer w) {
  switch (w) {
    case Writer::Pillow:
      return kPython;
    case Writer::ImageMagick:
    case Writer::ImageMagickIndexed:
      return kConvert;
    default:
      return kPpmToPcx;
  }
}

// Pillow: "1" for two colours, else "P" with exactly the source's colours.
constexpr const char* kPillowScript = R"(
import sys
from PIL import Image
src, dst = sys.argv[1], sys.argv[2]
im = Image.open(src).convert("RGB")
cols = sorted(set(im.getdata()))
if len(cols) <= 2 and set(cols) <= {(0, 0, 0), (255, 255, 255)}:
    im.convert("L").convert("1").save(dst)
else:
    idx = {c: i for i, c in enumerate(cols)}
    p = Image.new("P", im.size)
    p.putpalette([v for c in cols for v in c] + [0] * (768 - 3 * len(cols)))
    p.putdata([idx[c] for c in im.getdata()])
    p.save(dst)
)";

// Pillow's reading of a PCX file as raw RGB.
constexpr const char* kPillowReadScript = R"(
import sys
from PIL import Image
open(sys.argv[2], "wb").write(Image.open(sys.argv[1]).convert("RGB").tobytes())
)";

// The picture in `name` as Pillow reads it; empty pixels when it cannot.
Source ReadWithPillow(const TempDir& dir, const std::string& name, int width, int height) {
  // Every early return below hands back this object with no pixels, so callers must check the
  // pixel count before using At.
  Source read{width, height, {}};
  dir.Write("r.py", std::string(kPillowReadScript));
  if (!Shell(std::string(kPython) + " " + dir.Path("r.py") + " " + dir.Path(name) + " " +
             dir.Path("read.rgb"))) {
    return read;
  }
  std::ifstream in(dir.Path("read.rgb"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Three bytes a pixel: a 640x200 picture must give exactly 384000. This also catches a missing
  // output file, which reads as an empty string, and a picture that Pillow finds to be of another
  // size.
  if (bytes.size() != static_cast<size_t>(width * height * 3)) {
    return read;
  }
  for (size_t i = 0; i < bytes.size(); i += 3) {
    read.pixels.push_back({static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1]),
                           static_cast<uint8_t>(bytes[i + 2])});
  }
  return read;
}

// Writes `source` as NAME.PCX with the writer; false when the tool fails.
bool WritePicture(const TempDir& dir, Writer w, const Source& source, const std::string& name) {
  // Every writer starts from the same PPM file, so the expected pixels do not depend on the tool.
  WritePpm(dir, "src.ppm", source);
  const std::string src = dir.Path("src.ppm");
  const std::string dst = dir.Path(name);
  switch (w) {
    case Writer::Pillow:
      dir.Write("w.py", std::string(kPillowScript));
      return Shell(std::string(kPython) + " " + dir.Path("w.py") + " " + src + " " + dst);
    case Writer::ImageMagick:
      // The PCX: prefix fixes the output format whatever the file is called.
      return Shell(std::string(kConvert) + " " + src + " -type palette PCX:" + dst);
    case Writer::ImageMagickIndexed:
      // The second command reads the PNG made by the first, so it runs only when the first
      // succeeds.
      return Shell(std::string(kConvert) + " " + src + " PNG8:" + dir.Path("src.png")) &&
             Shell(std::string(kConvert) + " " + dir.Path("src.png") + " PCX:" + dst);
    case Writer::Netpbm:
      // ppmtopcx writes to standard output, hence the redirection. The shell creates the target
      // even when the tool fails, so only the result of Shell tells whether there is a picture.
      return Shell(std::string(kPpmToPcx) + " " + src + " > " + dst + " 2>/dev/null");
    case Writer::NetpbmPacked:
      return Shell(std::string(kPpmToPcx) + " -packed " + src + " > " + dst + " 2>/dev/null");
  }
  return false;
}

// DisplayPcx as the show calls it: it returns with the picture on screen.
host::HeadlessRun Display(pc::Profile profile, const TempDir& dir, const std::string& name,
                          int16_t* colour_count = nullptr) {
  return RunOn(profile, dir, [=](pc::Machine& m) {
    vortmix::Vortmix vm(m);
    // DisplayPcx is called here without the program's start-up, so detection has to be run by hand
    // first.
    vortmix::DetectCapabilities(vm);
    vm.ShowMode = true;
    vm.PcxFileName = name;
    vortmix::DisplayPcx(vm);
    // The count is copied out here because vm ends with this body, before the caller gets the
    // finished run.
    if (colour_count != nullptr) {
      *colour_count = vm.ColourCount;
    }
  });
}

TEST(DisplayPcx, ModeTableRowByRowWithPicturesOfOtherWriters) {
  struct Row {
    const char* what;
    pc::Profile profile;
    Writer writer;
    int colours, width, height;
    const char* mode;
  };
  // Sizes need not match the mode. Of the 500x300 picture only the top left 320x200 is compared in
  // mode 13h, and the 720x348 one loses its right 80 columns in mode 11h while the rows below 348
  // must be black.
  const Row rows[] = {
      {"256, ImageMagick", pc::Profile::Vga, Writer::ImageMagick, 200, 320, 200, "0x13"},
      {"256 of any size, Pillow", pc::Profile::Mcga, Writer::Pillow, 256, 500, 300, "0x13"},
      {"16 at 640x480", pc::Profile::Vga, Writer::Netpbm, 16, 640, 480, "0x12"},
      {"16 at 640x350", pc::Profile::Ega, Writer::Netpbm, 16, 640, 350, "0x10"},
      {"16 at 640x200", pc::Profile::Ega, Writer::Netpbm, 16, 640, 200, "0x0e"},
      {"16 at 320 wide", pc::Profile::Ega, Writer::Netpbm, 16, 320, 123, "0x0d"},
      {"2 at 640x480, Pillow", pc::Profile::Vga, Writer::Pillow, 2, 640, 480, "0x11"},
      {"2 at 640x200, netpbm", pc::Profile::Cga, Writer::Netpbm, 2, 640, 200, "0x06"},
      {"2 at 640x200, ImageMagick", pc::Profile::Cga, Writer::ImageMagickIndexed, 2, 640, 200,
       "0x06"},
      {"2 at 720x348 on a VGA", pc::Profile::Vga, Writer::Pillow, 2, 720, 348, "0x11"},
      {"2 of another size on a CGA", pc::Profile::Cga, Writer::Netpbm, 2, 301, 99, "0x06"},
      {"4 on a Hercules card", pc::Profile::Hercules, Writer::NetpbmPacked, 4, 200, 100, "hgraph"},
      {"16 on a Hercules card", pc::Profile::Hercules, Writer::Netpbm, 16, 640, 480, "hgraph"},
  };
  std::string missing;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A missing tool leaves out its own rows only; the others still run.
    if (!HaveTool(WriterTool(row.writer))) {
      missing += std::string(" ") + WriterTool(row.writer);
      continue;
    }
    // A new directory for each row keeps a picture of an earlier row from being displayed by
    // mistake.
    TempDir dir;
    Source source = MakeSource(row.width, row.height, row.colours);
    ASSERT_TRUE(WritePicture(dir, row.writer, source, "PIC.PCX"));
    if (row.writer == Writer::ImageMagickIndexed) {
      // ImageMagick's one-bit file stores black as 1 under a palette that
      // says 0 is black: the reference is the file as another reader sees it.
      if (!HaveTool(kPython)) {
        missing += std::string(" ") + kPython;
        continue;
      }
      source = ReadWithPillow(dir, "PIC.PCX", row.width, row.height);
      // Stops the test before At could index an empty vector, which is what a failed reading
      // leaves.
      ASSERT_EQ(source.pixels.size(), static_cast<size_t>(row.width * row.height));
    }
    int16_t colour_count = 0;
    host::HeadlessRun run = Display(row.profile, dir, "PIC.PCX", &colour_count);
    pc::Machine& m = *run.machine;
    // Fatal, because comparing pixels in a wrong mode would only add noise.
    ASSERT_EQ(m.Mode().name, row.mode);
    // The count follows the pixel depth, not the colours in use: the 200-colour picture must
    // report 256, a 16-colour one 16.
    EXPECT_EQ(colour_count, row.colours <= 16 ? row.colours : 256);
    // Taken from the mode and not from the picture, so a picture of 4 or 16 colours shown in a
    // two-colour mode is judged by the two-colour rule too.
    const bool two_colour = m.Mode().colours == 2;
    const pc::Surface s = m.Graphics();
    int wrong = 0;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const bool inside = x < row.width && y < row.height;
        const Rgb want = inside ? source.At(x, y) : Rgb{};
        // In two colours black must be value 0 and everything else value 1. Otherwise the
        // displayed colours are compared and not the pixel values, since each writer may number
        // its palette in its own order; the Pillow script, for one, sorts the colours.
        const bool ok = two_colour ? PixelAt(m, x, y) == (want == Rgb{} ? 0 : 1)
                                   : Near(Shown(m, PixelAt(m, x, y)), want);
        // Each wrong pixel is counted, but only the first three are printed; the total shows up in
        // the check after the loops.
        if (!ok && ++wrong <= 3) {
          const Rgb got = Shown(m, PixelAt(m, x, y));
          ADD_FAILURE() << x << "," << y << ": value " << int{PixelAt(m, x, y)} << " shows "
                        << int{got.r} << "," << int{got.g} << "," << int{got.b} << " for "
                        << int{want.r} << "," << int{want.g} << "," << int{want.b};
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // Comes after the loop so that the available rows have been checked; a failure among them still
  // fails the test.
  if (!missing.empty()) {
    GTEST_SKIP() << "rows skipped, not installed:" << missing;
  }
}

TEST(DisplayPcx, NoFittingModeOrNoPictureGivesTheMessage) {
  struct Case {
    const char* what;
    pc::Profile profile;
    int colours, width, height;  // 0: no picture file at all
    bool pcx;
  };
  const Case cases[] = {
      {"640x480x16 on an EGA", pc::Profile::Ega, 16, 640, 480, true},
      {"16 of an odd size on a VGA", pc::Profile::Vga, 16, 400, 300, true},
      {"4 colours on a VGA", pc::Profile::Vga, 4, 64, 64, true},
      {"2 colours on a monochrome card", pc::Profile::Mono, 2, 64, 64, true},
      {"missing file", pc::Profile::Vga, 0, 0, 0, false},
      {"not a PCX file", pc::Profile::Vga, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.colours > 0) {
      PcxPicture p;
      // Four colours are one plane of 2 bits, sixteen are four planes of 1 bit, and two are one
      // plane of 1 bit.
      p.bits = c.colours == 4 ? 2 : 1;
      p.planes = c.colours == 16 ? 4 : 1;
      p.width = c.width;
      p.height = c.height;
      // MakePcx reads width * height values without checking, so the vector must be filled to that
      // size.
      p.pixels.assign(static_cast<size_t>(c.width * c.height), 1);
      dir.Write("PIC.PCX", MakePcx(p));
    } else if (c.pcx) {
      // Longer than the 128-byte PCX header, but its first byte is not the 10 a PCX file starts
      // with.
      dir.Write("PIC.PCX", std::string(300, 'x'));
    }
    host::HeadlessRun run = Display(c.profile, dir, "PIC.PCX");
    EXPECT_FALSE(run.machine->InGraphicsMode());
    EXPECT_EQ(TextRow(*run.machine, 0), "Unable to display graphic.");
    // The message ends with a newline, so the cursor stands at the row below it.
    EXPECT_EQ(run.machine->Cursor().row, 1);
  }
}

// The times (in seconds) and names of the mode sets of a run's log.
std::vector<std::pair<double, std::string>> ModeSets(const pc::Machine& m) {
  std::vector<std::pair<double, std::string>> sets;
  for (const std::string& line : m.LogLines()) {
    std::istringstream in(line);
    double t = 0;
    std::string event, name;
    in >> t >> event >> name;
    // Lines of other events go through the same three reads and are dropped here. A line that does
    // not start with a number leaves `event` empty and is dropped as well.
    if (event == "mode") {
      sets.emplace_back(t, name);
    }
  }
  return sets;
}

// The mode names set after start-up's detection, which on a VGA tests 13h
// last and then sets text mode 3.
std::vector<std::string> PictureModes(const pc::Machine& m) {
  const auto sets = ModeSets(m);
  size_t first = 0;
  // Stops at the first 0x13 directly followed by 0x03, so a later picture that returns to text
  // mode is not taken for the end of detection.
  while (first + 1 < sets.size() &&
         !(sets[first].second == "0x13" && sets[first + 1].second == "0x03")) {
    ++first;
  }
  std::vector<std::string> names;
  // Skips the pair itself: 0x13, 0x03, 0x13, 0x11 gives 0x13, 0x11. Without such a pair the start
  // lies past the end and the list stays empty.
  for (size_t i = first + 2; i < sets.size(); ++i) {
    names.push_back(sets[i].second);
  }
  return names;
}

// The three pictures each need a different mode on the VGA, so the log of mode sets tells which
// picture was shown and when.
class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    PcxPicture many = {};
    many.width = 32;
    many.height = 20;
    many.pixels.assign(32 * 20, 3);
    many.palette256.assign(256, Rgb{40, 80, 120});
    dir_.Write("MANY.PCX", MakePcx(many));  // 256 colours: mode 13h
    // Copies the 32x20 size; clearing palette256 leaves out the trailer, as fits a one-bit
    // picture.
    PcxPicture two = many;
    two.bits = 1;
    two.pixels.assign(32 * 20, 1);
    two.palette256.clear();
    dir_.Write("TWO.PCX", MakePcx(two));  // 2 colours: mode 11h on a VGA
    PcxPicture sixteen = two;
    sixteen.planes = 4;
    sixteen.width = 640;
    sixteen.height = 480;
    // The size changed, so the pixels are assigned anew. Value 5 is binary 0101 and sets planes 0
    // and 2.
    sixteen.pixels.assign(640 * 480, 5);
    dir_.Write("SIXTEEN.PCX", MakePcx(sixteen));  // mode 12h
  }
  // `limit` is in seconds of the machine's time; it is what ends a list that no key stops.
  host::HeadlessRun Run(std::vector<std::string> args, const std::string& script = "",
                        double limit = 60) {
    return RunProgram(vortmix::VortmixMain, pc::Profile::Vga, dir_, std::move(args), script, limit);
  }
  TempDir dir_;
};

TEST_F(PictureFiles, ShowSwitchWaitsForAKeyThenLeavesInText) {
  // The name is given in lower case although the file is MANY.PCX, so the lookup must ignore case.
  host::HeadlessRun run = Run({"/S", "many.pcx"}, "7 key chr:200");
  EXPECT_EQ(run.exit_code, 0);
  const auto sets = ModeSets(*run.machine);
  ASSERT_GE(sets.size(), 2u);
  EXPECT_EQ(sets[sets.size() - 2].second, "0x13");
  EXPECT_EQ(sets.back().second, "0x03");
  EXPECT_NEAR(sets.back().first, 7.0, 0.1);  // any key, even one coded 128 to 255
}

TEST_F(PictureFiles, ListStopsAtItsFirstEmptyLineAndAlternates) {
  dir_.Write("LIST.TXT", "MANY.PCX\r\nTWO.PCX\r\n\r\nSIXTEEN.PCX\r\n");
  // At one picture every 5 seconds, those at about 0, 5, 10, 15, 20 and 25 fit into 27 seconds,
  // hence six modes.
  host::HeadlessRun run = Run({"/SS", "LIST.TXT"}, "", 27);
  const std::vector<std::string> modes = PictureModes(*run.machine);
  const std::vector<std::string> want = {"0x13", "0x11", "0x13", "0x11", "0x13", "0x11"};
  EXPECT_EQ(modes, want);  // one picture about every 5 seconds, SIXTEEN never read
}

TEST_F(PictureFiles, KeyEndsTheListAfterTheNextPicture) {
  dir_.Write("LIST.TXT", "MANY.PCX\nTWO.PCX\n");
  // The key comes while the first picture is up.
  host::HeadlessRun run = Run({"/SS", "LIST.TXT"}, "2 key Esc");
  EXPECT_EQ(run.exit_code, 0);
  const auto sets = ModeSets(*run.machine);
  ASSERT_GE(sets.size(), 3u);
  EXPECT_EQ(sets[sets.size() - 2].second, "0x11");
  EXPECT_EQ(sets.back().second, "0x03");
  // Text mode follows the second picture at once: the key was already waiting, so that picture
  // gets no 5 seconds of its own.
  EXPECT_NEAR(sets.back().first, sets[sets.size() - 2].first, 0.01);
}

TEST_F(PictureFiles, KeysTheListIgnoresDoNotMoveItsPictures) {
  dir_.Write("LIST.TXT", "MANY.PCX\nMANY.PCX\n");
  std::vector<double> second;
  for (const char* script : {"", "2 key chr:200", "2.03 key chr:200", "4.9 key chr:128"}) {
    // Twelve seconds reach the third picture, at about 10, and not a fourth.
    host::HeadlessRun run = Run({"/SS", "LIST.TXT"}, script, 12);
    const auto sets = ModeSets(*run.machine);
    ASSERT_GE(sets.size(), 3u) << script;
    second.push_back(sets[sets.size() - 2].first);  // the last is the third picture
  }
  // Compared exactly, with the run without a key as the reference: an ignored key may not shift
  // the second picture at all.
  EXPECT_EQ(second, std::vector<double>(second.size(), second[0]));
}

TEST_F(PictureFiles, ListOfAHundredNamesShowsTheFirstNinetyNine) {
  std::string list;
  for (int i = 0; i < 99; ++i) {
    list += "MANY.PCX\r\n";
  }
  // These two stand at positions 99 and 100, counted from 0, past the last one shown. Either would
  // betray itself by mode 0x11 or 0x12.
  list += "TWO.PCX\r\nSIXTEEN.PCX\r\n";
  dir_.Write("LIST.TXT", list);
  // Time for about 110 pictures, enough to go past the end of the list and start over.
  host::HeadlessRun run = Run({"/SS", "LIST.TXT"}, "", 5.0 * 110);
  const std::vector<std::string> modes = PictureModes(*run.machine);
  EXPECT_GT(modes.size(), 100u);  // wrapped to position 0 and went on
  EXPECT_EQ(std::count(modes.begin(), modes.end(), "0x13"), static_cast<long>(modes.size()));
}

TEST_F(PictureFiles, MissingOrEmptyListOrBadPictureEndsWithTheMessage) {
  // The first line is empty, so the list ends before its only picture.
  dir_.Write("EMPTY.TXT", "\r\nMANY.PCX\r\n");
  // The second name has no file. The run must end there with the message instead of going on to
  // TWO.PCX.
  dir_.Write("BAD.TXT", "MANY.PCX\r\nSIXTEENX.PCX\r\nTWO.PCX\r\n");
  for (const char* list : {"NONE.TXT", "EMPTY.TXT", "BAD.TXT"}) {
    SCOPED_TRACE(list);
    host::HeadlessRun run = Run({"/SS", list});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(run.machine->InGraphicsMode());
    EXPECT_EQ(TextRow(*run.machine, 0), "Unable to display graphic.");
    // The message has 26 characters; the 27th is its newline.
    EXPECT_EQ(run.final_text.substr(0, 27), "Unable to display graphic.\n");
  }
}

// /S that shows nothing keeps its one line on the screen and says why on
// standard error, as vort's 1S does.
TEST_F(PictureFiles, ShowSwitchThatShowsNothingSaysWhy) {
  dir_.Write("JUNK.PCX", std::string(300, 'x'));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/S"},
       "cannot show the picture: no picture named: give one after the option, as in "
       "vortmix /S LUMI16.PCX"},
      {{"/S", "NONE.PCX"},
       "cannot show the picture: \"NONE.PCX\" cannot be opened: it is neither here nor in the "
       "package folder, or unreadable"},
      {{"/S", "JUNK.PCX"},
       "cannot show the picture: \"JUNK.PCX\" is no PCX picture that vortmix shows"},
  };
  for (const auto& [args, hint] : cases) {
    SCOPED_TRACE(hint);
    host::HeadlessRun run = Run(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(TextRow(*run.machine, 0), "Unable to display graphic.");
    // Comparing whole vectors also requires that there is exactly one hint.
    EXPECT_EQ(run.machine->Hints(), std::vector<std::string>{hint});
  }
}

}  // namespace
}  // namespace vortmix_test
