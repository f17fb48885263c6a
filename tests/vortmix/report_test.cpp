// The capability report on each profile, as the text left on the screen.
#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "vortmix/vortmix.h"

namespace vortmix_test {
namespace {

// Runs the whole program with the argument "report" on a machine described by a text such as
// "ega,cpu=286", and compares everything left on the screen with the expected report. Report makes
// the machine, checks that the program ends normally in text mode and returns the final text. The
// test puts the expected text together from shared pieces, so a changed line needs changing in one
// place only.
std::string Report(const std::string& machine) {
  std::string error;
  const std::optional<pc::MachineConfig> config = pc::MachineConfig::Parse(machine, &error);
  EXPECT_TRUE(config.has_value()) << error;
  TempDir dir;
  pc::Settings settings;
  settings.machine = *config;
  settings.speed = 0;
  settings.dos_directory = dir.path();
  host::HeadlessRun run = host::RunHeadless(vortmix::VortmixMain, {"report"}, settings);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.machine->InGraphicsMode());
  return run.final_text;
}

constexpr const char* kHeading = "The following graphics capabilities were detected:\n\n";
// The leading newline makes the blank line after the mode list; cases without this block add that
// newline themselves.
constexpr const char* kLikely =
    "\nIt is also likely that these modes are available:\n\n"
    "320 X 240 X 256\n320 X 400 X 256\n360 X 480 X 256\n\n";

TEST(CapabilityReport, EachProfileGetsItsLines) {
  struct Case {
    const char* machine;
    std::string text;
  };
  // Each list contains the one before it, so an EGA also reports the CGA modes and a VGA all of
  // them.
  const std::string cga = "320 X 200 X 4 (CGA)\n640 X 200 X 2 (CGA)\n";
  const std::string ega = cga +
                          "320 X 200 X 16 (EGA)\n640 X 200 X 16 (EGA)\n640 X 350 X 16 (EGA)\n"
                          "640 X 350 X 4 (EGA with a monochrome monitor)\n";
  const std::string vga = ega +
                          "640 X 480 X 2 (MCGA or VGA)\n640 X 480 X 16 (VGA)\n"
                          "320 X 200 X 256 (MCGA or VGA)\n";
  // Only the EGA and the VGA cases expect the likely modes. The monochrome card gets neither
  // heading nor CPU line.
  const Case cases[] = {
      {"hercules", std::string(kHeading) + "720 X 348 X 2 (Hercules or compatible/HGC)\n\n"
                                           "This system's CPU is an 80486 or better\n"},
      {"vga,cpu=386", kHeading + vga + kLikely + "This system's CPU is an 80386\n"},
      {"svga", kHeading + vga + kLikely + "This system's CPU is an 80486 or better\n"},
      {"ega,cpu=286", kHeading + ega + kLikely + "This system's CPU is an 80286\n"},
      // An MCGA does not answer the EGA/VGA query: its CGA modes only.
      {"mcga,cpu=186", kHeading + cga + "\nThis system's CPU is an 80186 or 80188\n"},
      {"cga,cpu=134", kHeading + cga + "\nThis system's CPU is an 8086 or 8088\n"},
      {"mono", "No graphics card detected.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // The text ends on the cursor's row, the empty one after the last line.
    EXPECT_EQ(Report(c.machine), c.text + "\n");
  }
}

}  // namespace
}  // namespace vortmix_test
