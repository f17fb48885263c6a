/*
 * Drives the video side of the machine through seven adapter profiles, checking which modes each
 * takes and what a mode set changes. A test builds a fresh machine, sets a mode through the BIOS,
 * VESA, unchained or Hercules call, then reads back the mode, screen, palette, log or ports. A
 * refused BIOS mode is silent, so the mode generation, which goes up by one with a set that takes,
 * tells whether it took. The other three calls return whether they did.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "tests/pc/machine_fixture.h"

namespace {

using pctest::MachineFixture;

// The bios set lists the mode numbers SetVideoMode accepts; the three flags are the results
// expected from the other mode calls.
struct ProfileModes {
  const char* machine;
  std::set<int> bios;  // BIOS modes that take
  bool vesa;
  bool unchained;
  bool hercules;
};

// Every BIOS mode from 0 to 7Fh is tried on every profile.
const ProfileModes kProfileModes[] = {
    {"svga",
     {0, 1, 2, 3, 4, 5, 6, 7, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x6A},
     true,
     true,
     false},
    {"vga", {0, 1, 2, 3, 4, 5, 6, 7, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13}, false, true, false},
    {"mcga", {0, 1, 2, 3, 4, 5, 6, 0x11, 0x13}, false, false, false},
    {"ega", {0, 1, 2, 3, 4, 5, 6, 0x0D, 0x0E, 0x0F, 0x10}, false, false, false},
    {"cga", {0, 1, 2, 3, 4, 5, 6}, false, false, false},
    {"hercules", {7}, false, false, true},
    {"mono", {7}, false, false, false},
};

TEST(Modes, EachProfileTakesExactlyItsModes) {
  for (const ProfileModes& p : kProfileModes) {
    SCOPED_TRACE(p.machine);
    MachineFixture b({.machine = p.machine});
    // All modes run on one machine, so a refused one must leave the last that took: cga still
    // reports 6 after 7 to FFh.
    for (int mode = 0; mode < 0x100; ++mode) {
      const uint8_t before = b.machine.VideoMode();
      const uint64_t generation = b.machine.ModeGeneration();
      b.machine.SetVideoMode(static_cast<uint8_t>(mode));
      // Comparing mode numbers would not do: hercules and mono start in mode 7 and take only 7, so
      // the number stays while the generation moves.
      const bool took = b.machine.ModeGeneration() != generation;
      EXPECT_EQ(took, p.bios.count(mode) == 1) << "mode " << mode;
      EXPECT_EQ(b.machine.VideoMode(), took ? mode : before) << "mode " << mode;
    }
    EXPECT_EQ(b.machine.SetVesaMode(0x101), p.vesa);
    EXPECT_EQ(b.machine.SetUnchainedMode(3), p.unchained);
    EXPECT_EQ(b.machine.SetHerculesGraphics(), p.hercules);
  }
}

TEST(Modes, ModeThatDoesNotTakeLeavesTheScreenAlone) {
  MachineFixture b({.machine = "ega"});
  b.machine.SetCell(3, 4, {'X', 0x1E});
  b.machine.SetVideoMode(0x13);
  b.machine.SetVideoMode(0x40);
  EXPECT_EQ(b.machine.VideoMode(), 3);
  EXPECT_EQ(b.machine.Cell(3, 4).ch, 'X');
  EXPECT_EQ(b.machine.Cell(3, 4).attr, 0x1E);
  EXPECT_TRUE(b.machine.LogLines().empty());
}

TEST(Modes, VesaModesNeedTheVideoMemory) {
  // 512 KB is 524288 bytes: 103h fits, 105h does not, and its refusal leaves 103h set.
  MachineFixture b({.machine = "svga,vram=512"});
  EXPECT_TRUE(b.machine.SetVesaMode(0x103));   // 480000 bytes
  EXPECT_FALSE(b.machine.SetVesaMode(0x105));  // 786432 bytes
  EXPECT_EQ(b.machine.Mode().name, "0x103");
  EXPECT_FALSE(b.machine.SetVesaMode(0x102));  // no such mode here
}

enum class Via { Bios, Vesa, Unchained, Hercules };

// One way into a mode and what must be seen after it. The number is not used for Hercules;
// mode_byte is what VideoMode reports, 13h for the VESA and unchained rows and 07h for Hercules
// graphics.
struct Geometry {
  const char* machine;
  Via via;
  int number;
  const char* log;  // "mode ..." line
  pc::ModeKind kind;
  int width, height, colours;
  int mode_byte;
};

const Geometry kGeometry[] = {
    {"svga", Via::Bios, 0x00, "mode 0x00 40x25x16", pc::ModeKind::Text, 40, 25, 16, 0x00},
    {"svga", Via::Bios, 0x03, "mode 0x03 80x25x16", pc::ModeKind::Text, 80, 25, 16, 0x03},
    {"svga", Via::Bios, 0x07, "mode 0x07 80x25x2", pc::ModeKind::Text, 80, 25, 2, 0x07},
    {"cga", Via::Bios, 0x05, "mode 0x05 320x200x4", pc::ModeKind::Graphics, 320, 200, 4, 0x05},
    {"cga", Via::Bios, 0x06, "mode 0x06 640x200x2", pc::ModeKind::Graphics, 640, 200, 2, 0x06},
    {"ega", Via::Bios, 0x0F, "mode 0x0f 640x350x4", pc::ModeKind::Graphics, 640, 350, 4, 0x0F},
    {"ega", Via::Bios, 0x10, "mode 0x10 640x350x16", pc::ModeKind::Graphics, 640, 350, 16, 0x10},
    {"vga", Via::Bios, 0x12, "mode 0x12 640x480x16", pc::ModeKind::Graphics, 640, 480, 16, 0x12},
    {"mcga", Via::Bios, 0x13, "mode 0x13 320x200x256", pc::ModeKind::Graphics, 320, 200, 256, 0x13},
    {"svga", Via::Bios, 0x6A, "mode 0x6a 800x600x16", pc::ModeKind::Graphics, 800, 600, 16, 0x6A},
    {"vga", Via::Unchained, 1, "mode vga13x-1 320x240x256", pc::ModeKind::Graphics, 320, 240, 256,
     0x13},
    {"svga", Via::Unchained, 2, "mode vga13x-2 320x400x256", pc::ModeKind::Graphics, 320, 400, 256,
     0x13},
    {"svga", Via::Vesa, 0x100, "mode 0x100 640x400x256", pc::ModeKind::Graphics, 640, 400, 256,
     0x13},
    {"svga", Via::Vesa, 0x107, "mode 0x107 1280x1024x256", pc::ModeKind::Graphics, 1280, 1024, 256,
     0x13},
    {"hercules", Via::Hercules, 0, "mode hgraph 720x348x2", pc::ModeKind::Graphics, 720, 348, 2,
     0x07},
};

TEST(Modes, GeometryColoursModeByteAndLogLine) {
  for (const Geometry& g : kGeometry) {
    SCOPED_TRACE(g.log);
    MachineFixture b({.machine = g.machine});
    // Charged work moves the clock, 1500000 units to the second, which gives the log line its
    // 1.000.
    b.machine.Charge(1500000);  // one second passes before the mode set
    const uint64_t generation = b.machine.ModeGeneration();
    switch (g.via) {
      case Via::Bios:
        b.machine.SetVideoMode(static_cast<uint8_t>(g.number));
        break;
      case Via::Vesa:
        ASSERT_TRUE(b.machine.SetVesaMode(static_cast<uint16_t>(g.number)));
        break;
      case Via::Unchained:
        ASSERT_TRUE(b.machine.SetUnchainedMode(g.number));
        break;
      case Via::Hercules:
        ASSERT_TRUE(b.machine.SetHerculesGraphics());
        break;
    }
    const pc::ModeInfo& mode = b.machine.Mode();
    EXPECT_EQ(mode.kind, g.kind);
    EXPECT_EQ(mode.width, g.width);
    EXPECT_EQ(mode.height, g.height);
    EXPECT_EQ(mode.colours, g.colours);
    EXPECT_EQ(b.machine.VideoMode(), g.mode_byte);
    EXPECT_EQ(b.machine.ModeGeneration(), generation + 1);
    ASSERT_EQ(b.machine.LogLines().size(), 1u);
    EXPECT_EQ(b.machine.LogLines()[0], std::string("1.000 ") + g.log);
    const pc::Surface surface = b.machine.Graphics();
    if (g.kind == pc::ModeKind::Graphics) {
      ASSERT_NE(surface.pixels, nullptr);
      EXPECT_EQ(surface.width, g.width);
      EXPECT_EQ(surface.height, g.height);
      EXPECT_EQ(surface.pixels[static_cast<size_t>(g.width * g.height - 1)], 0);
    } else {
      EXPECT_EQ(surface.width, 0);
      EXPECT_EQ(b.machine.TextColumns(), g.width);
      EXPECT_EQ(b.machine.TextRows(), g.height);
    }
  }
}

TEST(Modes, PowerOnState) {
  struct Case {
    const char* machine;
    int mode;
    int cursor_start, cursor_end;
    int crtc;
  };
  const Case cases[] = {
      {"svga", 3, 6, 7, 0xD4},
      {"cga", 3, 6, 7, 0xD4},
      {"hercules", 7, 11, 12, 0xB4},
      {"mono", 7, 11, 12, 0xB4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    MachineFixture b({.machine = c.machine});
    EXPECT_EQ(b.machine.VideoMode(), c.mode);
    // Segment 40h is the BIOS data area: 49h holds the mode, 4Ah the columns and 63h the CRT
    // controller port, here its low byte, D4h of 3D4h or B4h of 3B4h.
    EXPECT_EQ(b.machine.Peek(0x40, 0x49), c.mode);
    EXPECT_EQ(b.machine.Peek(0x40, 0x4A), 80);
    EXPECT_EQ(b.machine.Peek(0x40, 0x63), c.crtc);
    EXPECT_EQ(b.machine.Cursor().start, c.cursor_start);
    EXPECT_EQ(b.machine.Cursor().end, c.cursor_end);
    EXPECT_GT(b.machine.ModeGeneration(), 0u);
    EXPECT_TRUE(b.machine.LogLines().empty());
  }
}

TEST(Modes, ModeSetClearsScreenAndResetsPaletteAndCursor) {
  MachineFixture b;
  b.machine.SetVideoMode(0x12);
  b.machine.Graphics().pixels[100] = 9;
  b.machine.SetPaletteRegister(1, 0x3F);
  // Setting the mode already in force is still a full set: it clears the pixels and reloads the
  // palette registers.
  b.machine.SetVideoMode(0x12);
  EXPECT_EQ(b.machine.Pixels()[100], 0);
  EXPECT_EQ(b.machine.PaletteRegister(1), 0x01);

  b.machine.SetVideoMode(3);
  b.machine.SetCursorPosition(5, 6);
  b.machine.SetCursorShape(0x20, 0);
  b.machine.SetCell(0, 0, {'A', 0x4F});
  b.machine.SetVideoMode(3);
  EXPECT_EQ(b.machine.Cell(0, 0).ch, ' ');
  EXPECT_EQ(b.machine.Cell(0, 0).attr, 0x07);
  EXPECT_EQ(b.machine.Cursor().row, 0);
  EXPECT_EQ(b.machine.Cursor().start, 6);
}

// Every way pixels get drawn (the surface, a fill, a scroll) is cleared by
// the next graphics mode set, whatever the sizes of the modes before it.
TEST(Modes, GraphicsModeSetClearsEveryPixelAfterAnyDrawing) {
  MachineFixture b;
  pc::Machine& m = b.machine;
  // Looks at the current mode's pixels only, so each check covers the size of the mode just set.
  const auto blank = [&m] {
    const size_t size = static_cast<size_t>(m.Mode().width) * m.Mode().height;
    return std::all_of(m.Pixels(), m.Pixels() + size, [](uint8_t p) { return p == 0; });
  };
  ASSERT_TRUE(m.SetVesaMode(0x101));
  const pc::Surface large = m.Graphics();
  std::fill_n(large.pixels, large.pitch * large.height, uint8_t{0xFF});
  m.SetVideoMode(0x13);
  EXPECT_TRUE(blank());
  m.ClearGraphics(7);
  m.SetVideoMode(3);
  // 101h filled 307200 pixels and 13h 64000; 103h shows 480000, so remains of either drawing would
  // be seen.
  ASSERT_TRUE(m.SetVesaMode(0x103));
  EXPECT_TRUE(blank());
  m.SetVideoMode(0x12);
  // Scrolling by 0 lines fills the window, here with 4: rows 0 to 29, 16 lines each, cover all 480
  // lines.
  m.ScrollUp(0, 4, 0, 0, 29, 79);
  EXPECT_EQ(m.Pixels()[640 * 480 - 1], 4);
  ASSERT_TRUE(m.SetVesaMode(0x101));
  EXPECT_TRUE(blank());
  m.ClearGraphics(0);
  // Drawn after a clear to 0, so a mode set cannot take that clear as proof that the screen is
  // blank.
  m.Graphics().pixels[640 * 480 - 1] = 3;
  m.SetVideoMode(0x12);
  EXPECT_TRUE(blank());
  // A kit drawing on the surface it was handed before a clear.
  const pc::Surface kept = m.Graphics();
  m.ClearGraphics(0);
  // The write goes through a pointer taken before the clear, with no call that would tell the
  // machine of it.
  kept.pixels[1234] = 5;
  m.SetVideoMode(0x12);
  EXPECT_TRUE(blank());
}

using Rgb = std::array<uint8_t, 3>;

TEST(Modes, DefaultColours) {
  struct Case {
    int mode;
    int value;
    Rgb shown;
  };
  // In 13h, values 16 to 31 are greys, so 20 is the fifth. The hues start at 32: 40 lies eight
  // steps into them, and 104 = 32 + 72 starts the next intensity.
  const Case cases[] = {
      {0x04, 1, {0x55, 0xFF, 0xFF}},  // light cyan
      {0x04, 2, {0xFF, 0x55, 0xFF}},  // light magenta
      {0x04, 3, {0xFF, 0xFF, 0xFF}},
      {0x05, 2, {0xFF, 0x55, 0x55}},  // light red
      {0x06, 1, {0xFF, 0xFF, 0xFF}},
      {0x12, 6, {0xAA, 0x55, 0x00}},  // brown through palette register 14h
      {0x12, 8, {0x55, 0x55, 0x55}},
      {0x10, 15, {0xFF, 0xFF, 0xFF}},
      {0x03, 1, {0x00, 0x00, 0xAA}},
      {0x0F, 1, {0xAA, 0xAA, 0xAA}},  // plane 0: grey
      {0x0F, 4, {0x00, 0x00, 0x00}},  // plane 2 alone: black
      {0x0F, 5, {0xFF, 0xFF, 0xFF}},  // planes 0 and 2: white
      {0x13, 4, {0xAA, 0x00, 0x00}},
      {0x13, 20, {0x38, 0x38, 0x38}},  // grey ramp, fifth step
      {0x13, 31, {0xFF, 0xFF, 0xFF}},
      {0x13, 32, {0x00, 0x00, 0xFF}},  // hue runs start at blue
      {0x13, 40, {0xFF, 0x00, 0x00}},
      {0x13, 104, {0x00, 0x00, 0x71}},  // second intensity, blue
      {0x13, 248, {0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
    MachineFixture b;
    b.machine.SetVideoMode(static_cast<uint8_t>(c.mode));
    EXPECT_EQ(b.machine.ShownColour(static_cast<uint8_t>(c.value)), c.shown);
  }
}

TEST(Modes, SixteenColourPaletteRegistersAndDacFollowChanges) {
  MachineFixture b;
  b.machine.SetVideoMode(0x12);
  // A pixel value picks a palette register, and that picks a DAC entry: 6 goes to 14h, 8 to 15 go
  // to 38h to 3Fh.
  const uint8_t expected[16] = {0,    1,    2,    3,    4,    5,    0x14, 7,
                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (uint8_t i = 0; i < 16; ++i) {
    EXPECT_EQ(b.machine.PaletteRegister(i), expected[i]);
  }
  b.machine.SetPaletteRegister(2, 0x3C);
  EXPECT_EQ(b.machine.ShownColour(2), (Rgb{0xFF, 0x55, 0x55}));
  // Changes the DAC entry that register 2 points at, leaving the register alone. Six-bit levels
  // widen to eight: 63 gives FFh, and 32 gives 32 * 4 + 32 / 16 = 130, or 82h.
  b.machine.SetDac(0x3C, {63, 0, 32});
  EXPECT_EQ(b.machine.ShownColour(2), (Rgb{0xFF, 0x00, 0x82}));
}

TEST(Modes, AdapterQueries) {
  struct Case {
    const char* machine;
    int dcc_al, dcc_bl, ega_bl;
  };
  // An al of 1Ah says the display combination call exists, as on svga, vga and mcga. For the EGA
  // call, bl is the memory size, 0 for 64 KB, 1 for 128 KB and 3 for 256 KB, or 10h, the value
  // passed in, where no EGA or VGA BIOS answers.
  const Case cases[] = {
      {"svga", 0x1A, 0x08, 3},    {"vga", 0x1A, 0x08, 3},   {"vga,vram=64", 0x1A, 0x08, 0},
      {"mcga", 0x1A, 0x0C, 0x10}, {"ega", 0, 0, 3},         {"ega,vram=128", 0, 0, 1},
      {"cga", 0, 0, 0x10},        {"hercules", 0, 0, 0x10}, {"mono", 0, 0, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    MachineFixture b({.machine = c.machine});
    EXPECT_EQ(b.machine.ReadDisplayCombination().al, c.dcc_al);
    EXPECT_EQ(b.machine.ReadDisplayCombination().bl, c.dcc_bl);
    EXPECT_EQ(b.machine.ReadEgaInfo().bl, c.ega_bl);
  }
}

// The detection loop of the programs: a reading that differs within 30000.
bool StatusPortChanges(pc::Machine& machine) {
  // Each read is compared with the first, so one differing reading is enough, while a steady port
  // needs all 30000 reads to agree.
  const uint8_t first = machine.In(0x3BA);
  for (int i = 0; i < 30000; ++i) {
    if (machine.In(0x3BA) != first) {
      return true;
    }
  }
  return false;
}

TEST(Modes, StatusPortTellsHerculesFromMono) {
  MachineFixture herc({.machine = "hercules"});
  MachineFixture mono({.machine = "mono"});
  MachineFixture vga({.machine = "vga"});
  EXPECT_TRUE(StatusPortChanges(herc.machine));
  EXPECT_FALSE(StatusPortChanges(mono.machine));
  EXPECT_FALSE(StatusPortChanges(vga.machine));
  // Nothing answers at this port on a colour VGA, so the read gives FFh.
  EXPECT_EQ(vga.machine.In(0x3BA), 0xFF);
}

}  // namespace
