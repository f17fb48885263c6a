/*
 * Runs the VORT program end to end on an emulated machine without a display and checks what it
 * leaves behind: the log of mode sets, the final screen text, the exit code, the hints and the
 * files. Most tests go through the VortTest fixture, whose Run turns a command line, a machine
 * description and a script of timed keys and snapshots into one run inside a temporary directory.
 * A smaller group builds a Bench instead and calls the drawing and kit functions directly, so that
 * pixels can be inspected. Time is the emulated machine's, so many checks compare log times in
 * seconds. PCX files are also exchanged with Pillow and ImageMagick, where these are installed, as
 * independent judges of the format.
 */
#include "vort/vort.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "tests/support/support.h"
#include "vort/svgakit/svgakit.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps CR, LF and 0x1A bytes as they are. A file that cannot be opened gives an empty
// string rather than an error, so a missing snapshot shows up as a failed comparison in the
// caller.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Goes through ReadText, so a missing file is an empty vector here too; Shown relies on that to
// report -1.
Bytes ReadBytes(const fs::path& path) {
  const std::string s = ReadText(path);
  return Bytes(s.begin(), s.end());
}

// Replaces any earlier content. Binary mode matters because the list tests depend on exact line
// ends, and one on a leading 0x1A byte.
void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The last line gets its newline as well, which is the form Trimmed returns, so the two can be
// compared directly.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += l + "\n";
  }
  return out;
}

// Drops the trailing empty lines of a screen's text.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  // One newline is put back, so "a\n\n\n" becomes "a\n" and a blank screen becomes "\n".
  return text + "\n";
}

// The peers are programs of the build machine; a Windows build runs none.
#ifdef _WIN32
bool HavePillow() {
  return false;
}
bool HaveConvert() {
  return false;
}
#else
bool HavePillow() {
  // The access test comes first, so that no shell is started when the interpreter is absent; the
  // import then tells whether Pillow itself can be loaded.
  return access("/usr/bin/python3", X_OK) == 0 &&
         std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}
bool HaveConvert() {
  return access("/usr/bin/convert", X_OK) == 0;
}
#endif

// Fixture that gives a test its own temporary directory and uses it as the program's DOS
// directory, so pictures, lists and captures are all found there. The static helpers read a
// finished run's log, whose lines are a time in seconds, a space and the event.
class VortTest : public ::testing::Test {
 protected:
  // A machine description that does not parse records a test failure but does not stop the test:
  // the settings then keep the default machine.
  pc::Settings MakeSettings(const std::string& machine, const std::string& script) {
    pc::Settings s;
    std::string error;
    auto config = pc::MachineConfig::Parse(machine, &error);
    EXPECT_TRUE(config) << error;
    if (config) {
      s.machine = *config;
    }
    // Set after the parse, so it applies whatever the description says. The report test expects to
    // read the number back as "40000K of extended memory available."
    s.machine.xms_kb = 40000;
    s.script = script;
    s.dos_directory = dir_.string();
    s.limit_seconds = 900;
    return s;
  }

  // Runs the whole program once and returns when it has ended. The clock, where given, is the
  // starting time of day in hundredths of a second; without it the settings' default stays.
  host::HeadlessRun Run(const std::string& line, const std::string& machine = "svga",
                        const std::string& script = "", std::optional<uint32_t> clock = {}) {
    // Snapshots go to the test's directory.
    std::string with_paths;
    // Inserts the directory after each "snap ". For "1 snap one.txt; 2 key x" the word is found at
    // 2, so 2 + 5 - 0 = 7 characters, "1 snap ", are copied, then the directory, and the search
    // goes on at 7. When nothing more is found, substr gets npos as its length and copies the
    // rest.
    for (size_t at = 0;;) {
      const size_t snap = script.find("snap ", at);
      with_paths += script.substr(at, snap == std::string::npos ? snap : snap + 5 - at);
      if (snap == std::string::npos) {
        break;
      }
      with_paths += dir_.string() + "/";
      at = snap + 5;
    }
    pc::Settings s = MakeSettings(machine, with_paths);
    s.clock_hundredths = clock;
    std::vector<std::string> args;
    // An empty line passes no argument at all, not an empty one. Otherwise the whole line is a
    // single argument, so inner and trailing spaces such as those of "1A " stay in it.
    if (!line.empty()) {
      args.push_back(line);
    }
    return host::RunHeadless(vort::Entry, args, s);
  }

  // The log without times: "mode 0x101 640x480x256", "exit 0".
  static std::vector<std::string> Events(const host::HeadlessRun& run) {
    std::vector<std::string> out;
    for (const auto& l : run.machine->LogLines()) {
      // Cuts up to and including the first space. For a line without one, npos + 1 wraps to 0 and
      // the whole line is kept.
      out.push_back(l.substr(l.find(' ') + 1));
    }
    return out;
  }
  // Compares whole events, so "mode 0x101" alone would not match; TimesOf is the one that takes a
  // prefix.
  static bool Logged(const host::HeadlessRun& run, std::string_view event) {
    const auto e = Events(run);
    return std::find(e.begin(), e.end(), event) != e.end();
  }
  // Times of the events that start with `prefix`.
  static std::vector<double> TimesOf(const host::HeadlessRun& run, std::string_view prefix) {
    // Times come back in log order, which lets callers index them as first, second and so on. An
    // empty result means that no such event was logged.
    std::vector<double> out;
    for (const auto& l : run.machine->LogLines()) {
      const std::string event = l.substr(l.find(' ') + 1);
      if (event.starts_with(prefix)) {
        out.push_back(std::stod(l.substr(0, l.find(' '))));
      }
    }
    return out;
  }

  // Must stay declared before dir_: members are initialised in declaration order and dir_ is made
  // from this one's path.
  support::TempDir temp_;
  fs::path dir_{temp_.path()};
};

// ---- command line ----------------------------------------------------------------

TEST(VortCommandLine, NormalisedAsStartUpReadsIt) {
  // Pairs of the tail as typed and the line expected. Leading blanks go, a trailing blank stays,
  // and everything from a carriage return on is dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" 1a", "1A"},       {"   report", "REPORT"},
      {" 1A ", "1A "},     {" 1s test.pcx", "1S TEST.PCX"},
      {" 2a\rjunk", "2A"}, {"", ""},
      {" \xe4x", "\xe4X"},  // only a to z are raised
  };
  for (const auto& [tail, line] : cases) {
    EXPECT_EQ(vort::NormaliseCommandLine(tail), line) << tail;
  }
}

TEST_F(VortTest, OptionsDispatchAsTabled) {
  constexpr std::string_view kUsage = ".PCX file display syntax: VORT n filename.PCX";
  constexpr std::string_view kCpu = "You need a 386SX or better for this program.";
  constexpr std::string_view kSvga = "You need SVGA graphics capabilities for this program.";
  constexpr std::string_view kVga = "You need VGA for this option.";
  constexpr std::string_view kMemory = "This mode needs more video memory than the adapter has.";
  // Exactly one of mode and text is filled in for a case, and an empty mode selects the branch
  // that checks the message.
  struct Case {
    std::string line;
    std::string machine;
    std::string mode;       // the graphics mode set, or ""
    std::string_view text;  // the first line left on the screen, or ""
  };
  // The table also pins the order of the start-up tests. "2" on a VGA with a 286 gets the
  // processor message, so the processor is tested before the graphics; "XYZ" on a VGA gets the
  // SVGA message, so graphics are tested before that option is rejected as unknown. "1A " and
  // "1AX" still start mode 1, whereas "1 " gets the usage text.
  const std::vector<Case> cases = {
      {"1a", "svga", "mode 0x100 640x400x256", ""},
      {"2A", "svga", "mode 0x101 640x480x256", ""},
      {"3", "svga", "mode 0x103 800x600x256", ""},
      {"4P", "svga", "mode 0x105 1024x768x256", ""},
      {"5", "svga", "mode 0x107 1280x1024x256", ""},
      {"1A ", "svga", "mode 0x100 640x400x256", ""},
      {"1AX", "svga", "mode 0x100 640x400x256", ""},
      {"0", "vga", "mode 0x13 320x200x256", ""},
      {"0A", "vga", "mode 0x13 320x200x256", ""},
      {"0P", "svga", "", kUsage},
      {"0S", "svga", "", kUsage},
      {"1 TEST.PCX", "svga", "", kUsage},
      {"REPORT X", "svga", "", kUsage},
      {"0X", "vga", "", kUsage},
      {"1 ", "svga", "", kUsage},
      {"XYZ", "vga", "", kSvga},
      {"XYZ", "svga,cpu=286", "", kCpu},
      {"2", "vga", "", kSvga},
      {"SS LIST.TXT", "vga", "", kSvga},
      {"/A0", "vga", "", kSvga},
      {"2", "vga,cpu=286", "", kCpu},
      {"REPORT", "svga,cpu=286", "", kCpu},
      {"0", "cga", "", kVga},
      {"0A", "ega", "", kVga},
      {"2", "svga,vram=256", "", kMemory},
      {"5A", "svga,vram=1024", "", kMemory},
  };
  for (const Case& c : cases) {
    const auto run = Run(c.line, c.machine, "1 key Esc; 2 key Esc");
    SCOPED_TRACE(c.line + " on " + c.machine);
    EXPECT_EQ(run.exit_code, 0);
    if (!c.mode.empty()) {
      EXPECT_TRUE(Logged(run, c.mode));
      // The log ends with the exit event, so the entry before it is the last mode set of the run.
      EXPECT_EQ(Events(run).end()[-2], "mode 0x03 80x25x16");  // the saved mode again
    } else {
      // The prefix covers 0x13 and 0x100 to 0x107, that is, the graphics modes of the table, but
      // not the text mode 0x03.
      EXPECT_EQ(TimesOf(run, "mode 0x1").size(), 0u);
      EXPECT_EQ(run.final_text.substr(0, run.final_text.find('\n')), c.text);
    }
  }
}

TEST_F(VortTest, UsageScreensAndTheEmptyLineSkipsTheProcessorTest) {
  // Without an option this processor does not bring up the 386SX message. The snapshot at 1 s
  // takes the first page while it waits for a key; Enter at 2 s brings the second, which is what
  // final_text holds at the end.
  const auto run = Run("", "svga,cpu=134", "1 snap one.txt; 2 key Enter");
  EXPECT_EQ(run.exit_code, 0);
  const std::string one = Join({
      "Syntax: VORT option",
      "",
      "Where option is one of the following:",
      "",
      "0  -    320 X 200 X 256; better symmetry",
      "0A -    320 X 200 X 256; spiffier patterns",
      "1  -    640 X 400 X 256; better symmetry",
      "1A -    640 X 400 X 256; spiffier patterns",
      "1P -    640 X 400 X 256; screen capture (see documentation)",
      "2  -    640 X 480 X 256; better symmetry",
      "2A -    640 X 480 X 256; spiffier patterns",
      "2P -    640 X 480 X 256; screen capture (see documentation)",
      "3  -    800 X 600 X 256; better symmetry",
      "3A -    800 X 600 X 256; spiffier patterns",
      "3P -    800 X 600 X 256; screen capture (see documentation)",
      "4  -   1024 X 768 X 256; better symmetry",
      "4A -   1024 X 768 X 256; spiffier patterns",
      "4P -   1024 X 768 X 256; screen capture (see documentation)",
      "5  -  1280 X 1024 X 256; better symmetry",
      "5A -  1280 X 1024 X 256; spiffier patterns",
      "5P -  1280 X 1024 X 256; screen capture (see documentation)",
      "REPORT - System information",
      "",
      "Press a key...",
  });
  EXPECT_EQ(Trimmed(ReadText(dir_ / "one.txt")), one);
  EXPECT_EQ(
      Trimmed(run.final_text),
      Join({".PCX file display syntax: VORT n filename.PCX", "",
            "where n is the mode number (example: VORT 1 TEST.PCX)", "",
            "Slide show syntax: VORT SS filelist.txt", "",
            "where filelist.txt is a text file containing the mode number and a list of "
            ".PCX",
            "files to display", "", "Please see the documentation for further information."}));
}

// ---- report ------------------------------------------------------------------------------

TEST_F(VortTest, ReportPagesOnEachBranch) {
  // Expected from cpu=486 with the machine's default mouse, joystick and XMS; the 40000K comes
  // from MakeSettings.
  const std::string page_one_default = Join({
      "Central Processing Unit: 80486",
      "",
      "Mouse status:",
      "",
      "Software driver version: 8.20",
      "Mouse type: PS/2",
      "Buttons:  2",
      "IRQ Number:  12",
      "",
      "Joystick status: No joystick detected.",
      "",
      "Extended Memory (XMS) status:",
      "",
      "XMS memory manager found.",
      "40000K of extended memory available.",
      "64 handles are available.",
      "",
      "Press a key...",
  });
  // Expected from cpu=686 without mouse or XMS manager and with joystick=3. MakeSettings gives
  // these machines the 40000 too, so the page also shows that the amount is not reported when
  // there is no manager.
  const std::string page_one_bare = Join({
      "Central Processing Unit: Unknown",
      "",
      "Mouse status:",
      "",
      "No Microsoft compatible mouse detected.",
      "",
      "Joystick status: Both Joystick A and Joystick B are present and available.",
      "",
      "Extended Memory (XMS) status:",
      "",
      "No XMS memory manager found.",
      "",
      "Press a key...",
  });
  // Builds the second page for a SuperVGA. The order of the resolutions is part of the expectation
  // and is left to the caller, since the 256K page lists them differently.
  auto svga_page = [](std::string memory, std::vector<std::string> resolutions) {
    std::vector<std::string> lines = {"The following graphics capabilities were detected:",
                                      "",
                                      "VESA compatible SuperVGA",
                                      "Your card has " + memory + "K of video memory installed.",
                                      "",
                                      "Resolutions possible:",
                                      ""};
    for (const auto& r : resolutions) {
      lines.push_back("   " + r + " in 256 colors");
    }
    lines.push_back("");
    lines.push_back("PLEASE keep in mind that not all monitors support all resolutions.");
    return Join(lines);
  };
  // The section is appended as given, blank lines included, because the spacing differs by
  // adapter: VGA, Hercules and monochrome have an empty line after "Resolutions possible:", EGA
  // and CGA have none.
  auto fallback = [](std::vector<std::string> section) {
    std::vector<std::string> lines = {"The following graphics capabilities were detected:", "",
                                      "No SVGA graphics detected.", ""};
    lines.insert(lines.end(), section.begin(), section.end());
    return Join(lines);
  };
  const std::vector<std::string> all = {"320 X 200", "640 X 400",  "640 X 480",
                                        "800 X 600", "1024 X 768", "1280 X 1024"};
  struct Case {
    std::string machine;
    std::string page_one;
    std::string page_two;
  };
  // At one byte a pixel, 1280 x 1024 needs 1280K and so is missing from the 1024K page; 1024 x 768
  // needs 768K and is missing at 512K; 640 x 480 needs 300K and is missing at 256K, where 640 x
  // 400 with 250K still fits. The slices of `all` drop its last entries accordingly.
  const std::vector<Case> cases = {
      {"svga,cpu=486,vram=2048", page_one_default, svga_page("2048", all)},
      {"svga,cpu=486,vram=1024", page_one_default,
       svga_page("1024", {all.begin(), all.begin() + 5})},
      {"svga,cpu=486,vram=512", page_one_default, svga_page("512", {all.begin(), all.begin() + 4})},
      {"svga,cpu=486,vram=256", page_one_default, svga_page("256", {"640 X 400", "320 X 200"})},
      {"vga,cpu=686,mouse=none,xms=none,joystick=3", page_one_bare,
       fallback({"VGA detected.", "", "Resolutions possible:", "", "320 X 200 X 4", "640 X 200 X 2",
                 "320 X 200 X 16", "640 X 200 X 16", "640 X 350 X 4", "640 X 350 X 16",
                 "640 X 480 X 2", "320 X 200 X 256", "640 X 480 X 16"})},
      {"ega,cpu=686,mouse=none,xms=none,joystick=3", page_one_bare,
       fallback({"EGA detected.", "", "Resolutions possible:", "320 X 200 X 4", "640 X 200 X 2",
                 "320 X 200 X 16", "640 X 200 X 16", "640 X 350 X 4", "640 X 350 X 16"})},
      {"cga,cpu=686,mouse=none,xms=none,joystick=3", page_one_bare,
       fallback({"CGA detected.", "", "Resolutions possible:", "320 X 200 X 4", "640 X 200 X 2"})},
      {"hercules,cpu=686,mouse=none,xms=none,joystick=3", page_one_bare,
       fallback({"Hercules or compatible detected.", "", "Resolutions possible:", "",
                 "720 X 348 X 2", "", "(This program cannot detect the Hercules InColor card.)"})},
      {"mono,cpu=686,mouse=none,xms=none,joystick=3", page_one_bare,
       fallback(
           {"Monochrome detected.", "", "Resolutions possible:", "", "80 X 25 (text mode only)"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // Page one is caught at 1 s while it waits; the key at 2 s brings page two, which stays on the
    // screen as the final text.
    const auto run = Run("report", c.machine, "1 snap one.txt; 2 key x");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(Trimmed(ReadText(dir_ / "one.txt")), c.page_one);
    EXPECT_EQ(Trimmed(run.final_text), c.page_two);
    EXPECT_EQ(TimesOf(run, "mode").size(), 0u);  // the report sets no mode
  }
}

// ---- patterns ----------------------------------------------------------------------------

// A kit and the program's state on a bare machine, for drawing directly.
struct Bench {
  // The order of the members matters: the machine is built from the host and the program's state
  // from the machine, and they are destroyed in reverse, so nothing outlives what it refers to.
  host::HeadlessHost host{{}};
  pc::Machine machine;
  vort::Vort v;
  explicit Bench(pc::Settings s) : machine(s, {}, host), v(machine) {}
};

TEST_F(VortTest, PlainPatternsAreFourFoldSymmetricAndSweepAsTabled) {
  // The expected end value is the first multiple of 3 past the last column: 321 after column 319,
  // and 1026 after column 1023, which is itself a multiple of 3 and so still belongs to the sweep.
  struct Case {
    int mode_number;
    int width, height;
    int16_t end_x1;  // x1 after the last step: last x1 + 3
  };
  for (const Case& c : {Case{0, 320, 200, 321}, Case{4, 1024, 768, 1026}}) {
    Bench b(MakeSettings("svga", ""));
    ASSERT_TRUE(vort::SetModeNumber(b.v, c.mode_number));
    b.v.ShadedLines = false;
    // Three patterns go on top of one another without clearing. The x1 check in each round shows
    // that the sweep starts afresh, and the mirror test below then covers the sum of all three.
    for (int i = 0; i < 3; ++i) {
      vort::DrawPattern(b.v);
      EXPECT_EQ(b.v.x1, c.end_x1);
    }
    const uint8_t* p = b.machine.Pixels();
    const pc::Surface s = b.machine.Graphics();
    int lit = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Rows are pitch bytes apart, which need not equal the visible width.
        const uint8_t v = p[y * s.pitch + x];
        lit += v != 0;
        // ASSERT ends the test at the first pixel that differs from its mirror image; with EXPECT
        // a single wrong line could print thousands of failures.
        ASSERT_EQ(v, p[y * s.pitch + (c.width - 1 - x)]) << x << "," << y;
        ASSERT_EQ(v, p[(c.height - 1 - y) * s.pitch + x]) << x << "," << y;
      }
    }
    // An empty screen would pass the symmetry test as well, so at least a twentieth must be lit:
    // more than 3200 pixels at 320 x 200 and more than 39321 at 1024 x 768.
    EXPECT_GT(lit, c.width * c.height / 20);
  }
}

TEST_F(VortTest, PatternsInTheSameTickDiffer) {
  // The reseed mixes the time into the state, so two patterns started at the
  // same clock reading pick different segments.
  Bench b(MakeSettings("svga", ""));
  ASSERT_TRUE(vort::SetModeNumber(b.v, 2));
  std::vector<std::array<int16_t, 4>> picks;
  for (int i = 0; i < 4; ++i) {
    // The reading is the same in every round, so any difference between the picks has to come from
    // the generator state that earlier rounds left.
    b.v.random.Reseed(43200.0);
    vort::PickSegment(b.v);
    picks.push_back({b.v.y1, b.v.x2, b.v.y2, b.v.col});
    // In 640 x 480 the picks must stay below the last row, 479, and the last column, 639.
    EXPECT_GE(b.v.y1, 0);
    EXPECT_LT(b.v.y1, 479);
    EXPECT_LT(b.v.x2, 639);
  }
  // Sorting puts equal picks side by side, and unique returns the end only if it found no pair to
  // remove. The four picks therefore have to be all different.
  std::sort(picks.begin(), picks.end());
  EXPECT_EQ(std::unique(picks.begin(), picks.end()), picks.end());
}

TEST_F(VortTest, KeyDuringAPatternEndsAfterIt) {
  // At the default speed a 640 x 480 shaded pattern takes most of a second.
  const auto run = Run("2A", "svga", "0.05 key a; 0.06 key b");
  EXPECT_EQ(run.exit_code, 0);
  const auto modes = TimesOf(run, "mode");
  ASSERT_EQ(modes.size(), 3u);  // text, 640 x 480, the saved mode again
  EXPECT_GT(modes[2], 0.3);
  EXPECT_LT(modes[2], 3.0);  // after the first pattern, not a later one
}

// ---- capture ------------------------------------------------------------------------------

TEST_F(VortTest, CaptureKeysAndTheFilesTheyLeave) {
  struct Case {
    std::string keys;
    std::vector<std::string> files;
  };
  // Files are numbered from C1 within a run, one for each key that saves: C in either case and
  // Enter do, while Space, Right and Esc leave nothing.
  const std::vector<Case> cases = {
      {"c", {"C1.PCX"}},
      {"C Enter", {"C1.PCX", "C2.PCX"}},
      {"C c Enter", {"C1.PCX", "C2.PCX", "C3.PCX"}},
      {"Esc", {}},
      {"Space", {}},        // goes on; the Esc below ends it after another pattern
      {"Space Space", {}},  // the second is found by the key test
      {"Right", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The directory lasts for the whole test, so the files of the case before would otherwise be
    // counted again.
    for (const auto& e : fs::directory_iterator(dir_)) {
      fs::remove(e.path());
    }
    // The keys are queued together at 0.1 s, with Esc last so that cases which go on drawing also
    // come to an end.
    const auto run = Run("2P", "svga", "0.1 key " + c.keys + " Esc");
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_)) {
      files.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(Events(run).end()[-2], "mode 0x03 80x25x16");
  }
  // Each capture holds the earlier patterns too: C2 has C1's lit pixels and more.
  Run("2P", "svga", "0.1 key c c Esc");
  const Bytes c1 = ReadBytes(dir_ / "C1.PCX");
  const Bytes c2 = ReadBytes(dir_ / "C2.PCX");
  EXPECT_NE(c1, c2);
  // The coding is by runs, so the extra lines of the second pattern break up runs and make the
  // file longer.
  EXPECT_GT(c2.size(), c1.size());
}

TEST_F(VortTest, SpaceSpaceEndsAfterOnePattern) {
  const auto one = Run("2P", "svga", "0.1 key Space Space");
  // A single Space lets the program go on; the pair that ends this run is pressed at 3 s, so it
  // has to finish clearly later than the first run.
  const auto two = Run("2P", "svga", "0.1 key Space; 3 key Space Space");
  EXPECT_EQ(one.exit_code, 0);
  EXPECT_LT(TimesOf(one, "exit")[0], 2.0);
  EXPECT_GT(TimesOf(two, "exit")[0], TimesOf(one, "exit")[0] + 0.3);
}

TEST_F(VortTest, FailedCaptureKeepsTheEarlierFile) {
  WriteFile(dir_ / "C1.PCX", "earlier picture");
  // With disk=40 there is no room for the capture. The script has no Esc, so the run also shows
  // that the program ends by itself after the message, with status 0.
  const auto run = Run("2P", "svga,disk=40", "0.1 key c");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Trimmed(run.final_text), "Unable to create .PCX file\n");
  EXPECT_EQ(Events(run).end()[-2], "mode 0x03 80x25x16");
  EXPECT_EQ(ReadText(dir_ / "C1.PCX"), "earlier picture");
  // One entry means that the unfinished work file was removed as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(VortTest, CaptureOntoADirectoryLeavesItWhereItWas) {
  // A directory is not replaced: the capture fails and its work file goes.
  fs::create_directory(dir_ / "C1.PCX");
  // The file inside makes the directory non-empty and lets the test see that its content survived.
  WriteFile(dir_ / "C1.PCX" / "inside", "kept");
  const auto run = Run("2P", "svga", "0.1 key c");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Trimmed(run.final_text), "Unable to create .PCX file\n");
  EXPECT_EQ(ReadText(dir_ / "C1.PCX" / "inside"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(VortTest, CaptureReplacesAnEarlierFile) {
  WriteFile(dir_ / "C1.PCX", "earlier picture");
  Run("2P", "svga", "0.1 key c Esc");
  const Bytes c1 = ReadBytes(dir_ / "C1.PCX");
  // The last 769 bytes of a 256-colour PCX are the marker byte 12 and 768 palette bytes, so a real
  // picture must be longer. ASSERT also guards the read of c1[0], which is 10 in a PCX header and
  // differs from the first letter of the old text.
  ASSERT_GT(c1.size(), 769u);
  EXPECT_EQ(c1[0], 10);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A fault at every file operation of a capture, an error or the run
// stopped there as if killed: C1.PCX is the old file or the new one, whole,
// the user's files are untouched, and no run leaves a file behind.
TEST_F(VortTest, CaptureFaultAtEveryFileOperationLeavesTheOldOrTheNewFile) {
  // C1.PCX is the one name the capture may replace. The other two belong to the user, and the
  // capture's own work file must not take them over.
  const std::map<std::string, std::string> users = {
      {"C1.PCX", "the earlier picture"},
      {"VORTSAVE.$$$", "a file of the user's"},
      {"VORTSAVE.BAK", "another of the user's"},
  };
  // Clears the directory and writes the user's files again, so that every faulted run starts from
  // the same old C1.PCX.
  const auto prepare = [&](const std::map<std::string, std::string>& extra) {
    for (const auto& e : fs::directory_iterator(dir_)) {
      fs::remove_all(e.path());
    }
    for (const auto& [name, text] : users) {
      WriteFile(dir_ / name, text);
    }
    for (const auto& [name, text] : extra) {
      WriteFile(dir_ / name, text);
    }
  };
  // Goes round the fixture's Run because the fault has to be placed in the settings. A default
  // fault, written {}, gives the undisturbed run.
  const auto run = [&](pc::Settings::FileFault fault) {
    pc::Settings s = MakeSettings("svga", "0.1 key c Esc");
    s.file_fault = fault;
    return host::RunHeadless(vort::Entry, {"2P"}, s);
  };
  // The files other than the user's, with their contents.
  const auto others = [&]() {
    std::map<std::string, std::string> found;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name != "C1.PCX" && !users.contains(name)) {
        found[name] = ReadText(e.path());
      }
    }
    return found;
  };
  prepare({});
  const auto clean = run({});
  ASSERT_EQ(clean.exit_code, 0);
  // The undisturbed run supplies both yardsticks: the bytes of a complete new file and the number
  // of operations to go through. The comparisons below need a repeated run to draw the same
  // picture, byte for byte.
  const std::string fresh = ReadText(dir_ / "C1.PCX");
  ASSERT_GT(fresh.size(), 769u);
  EXPECT_TRUE(others().empty());
  const uint64_t operations = clean.machine->FileOperations();
  ASSERT_GE(operations, 4u);  // create, write, close, replace at least

  int kept_old = 0;
  // Operations count from 1. Each is tried twice, once returning an error and once ending the run
  // on the spot, which makes 2 x operations runs.
  for (uint64_t at = 1; at <= operations; ++at) {
    for (const bool stop : {false, true}) {
      SCOPED_TRACE("operation " + std::to_string(at) + (stop ? ", stopped" : ", failed"));
      prepare({});
      auto faulty = run({at, stop});
      // A failed operation is handled by the program, which still ends with 0; a stopped run
      // carries the machine's own status for being killed.
      EXPECT_EQ(faulty.exit_code, stop ? pc::Machine::kKilledStatus : 0);
      const std::string c1 = ReadText(dir_ / "C1.PCX");
      EXPECT_TRUE(c1 == users.at("C1.PCX") || c1 == fresh) << c1.size() << " bytes";
      kept_old += c1 == users.at("C1.PCX") ? 1 : 0;
      // If the error left the old file, the user must have been told. A fault that comes after the
      // replacement may leave the new file, and then no message is demanded.
      if (!stop && c1 != fresh) {
        EXPECT_EQ(Trimmed(faulty.final_text), "Unable to create .PCX file\n");
      }
      for (const auto& [name, text] : users) {
        if (name != "C1.PCX") {
          EXPECT_EQ(ReadText(dir_ / name), text) << name;
        }
      }
      // Once the run is over: a host may keep a removed file's name until the
      // last handle of it closes.
      faulty.machine.reset();
      EXPECT_TRUE(others().empty());
    }
  }
  EXPECT_GE(kept_old, 2);  // some faults come before the replace
}

TEST(VortCapture, NumbersGoOnPast32767) {
  EXPECT_EQ(vort::CaptureName(1), "C1.PCX");
  EXPECT_EQ(vort::CaptureName(32767), "C32767.PCX");
  // One past the largest signed 16-bit value; a counter of that width would turn into -32768 here.
  EXPECT_EQ(vort::CaptureName(32768), "C32768.PCX");
}

// ---- PCX against independent readers and writers -------------------------------------

// Draws dense line art on a bare machine and saves it with the kit.
void DrawAndSave(Bench& b, int width, int height, const fs::path& file) {
  // A fixed seed repeats the same picture from run to run, so a failure can be reproduced.
  std::mt19937 rng(11);
  // Coordinates reach 50 pixels beyond every edge, which makes many lines cross the border and
  // exercises clipping as well.
  std::uniform_int_distribution<int> x(-50, width + 50), y(-50, height + 50), c(0, 255);
  for (int i = 0; i < 3000; ++i) {
    const auto colour = static_cast<int16_t>(c(rng));
    // Each value is drawn in its own declaration. As arguments of the call they could be evaluated
    // in any order, and the picture would depend on the compiler.
    const auto x1 = static_cast<int16_t>(x(rng)), y1 = static_cast<int16_t>(y(rng));
    const auto x2 = static_cast<int16_t>(x(rng)), y2 = static_cast<int16_t>(y(rng));
    if (i % 2 == 0) {
      b.v.kit.KitLine(1, colour, x1, y1, x2, y2);
    } else {
      b.v.kit.KitShadedLine(3, colour, x1, y1, x2, y2);
    }
  }
  // The corners are inclusive, hence the - 1, and 1 is the kit's success value. A failing ASSERT
  // returns from this helper but not from the test that called it.
  ASSERT_EQ(b.v.kit.KitPcxSave(0, 0, static_cast<int16_t>(width - 1),
                               static_cast<int16_t>(height - 1), file.filename().string()),
            1);
}

TEST_F(VortTest, CaptureDecodesElsewhereToTheSamePixelsAndPaletteTimesFour) {
  if (!HavePillow() && !HaveConvert()) {
    GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
  }
  Bench b(MakeSettings("svga", ""));
  ASSERT_EQ(b.v.kit.KitMode640x480(), 1);
  DrawAndSave(b, 640, 480, dir_ / "CAP.PCX");
  const uint8_t* p = b.machine.Pixels();
  const int pitch = b.machine.Graphics().pitch;
  Bytes indexes;
  Bytes rgb;
  Bytes palette;
  // The DAC holds 6-bit components and the file must hold them times four, so the brightest, 63,
  // is expected as 252 and not 255.
  for (int i = 0; i < 256; ++i) {
    const pc::Rgb6 c = b.machine.Dac(static_cast<uint8_t>(i));
    palette.insert(palette.end(), {uint8_t(c.r * 4), uint8_t(c.g * 4), uint8_t(c.b * 4)});
  }
  // The expected picture is taken from the screen that was saved, once as palette indexes and once
  // as RGB, because the two readers below deliver different forms.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint8_t v = p[y * pitch + x];
      indexes.push_back(v);
      rgb.insert(rgb.end(), palette.begin() + 3 * v, palette.begin() + 3 * v + 3);
    }
  }
  // The script's own assert on mode and size ends Python with a non-zero status, so a wrong header
  // already fails at the system call. Indexes and palette are then compared separately.
  if (HavePillow()) {
    const std::string cmd = "cd '" + dir_.string() +
                            "' && /usr/bin/python3 -c \"from PIL import Image; im = "
                            "Image.open('CAP.PCX'); assert im.mode == 'P' and im.size == (640, "
                            "480); open('pil.idx', 'wb').write(im.tobytes()); "
                            "open('pil.pal', 'wb').write(bytes(im.getpalette()[:768]))\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(ReadBytes(dir_ / "pil.idx") == indexes);
    EXPECT_EQ(ReadBytes(dir_ / "pil.pal"), palette);
  }
  // ImageMagick writes plain RGB, so pixels and palette are checked together, over 640 x 480 x 3 =
  // 921600 bytes.
  if (HaveConvert()) {
    const std::string cmd =
        "cd '" + dir_.string() + "' && /usr/bin/convert CAP.PCX -depth 8 rgb:im.rgb";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(ReadBytes(dir_ / "im.rgb") == rgb);
  }
}

// Widens a 6-bit component to 8 bits by repeating its top two bits at the bottom, so that 0 stays
// 0 and 63 becomes 252 + 3 = 255. The expected palette values of the JSON snapshots are formed
// this way.
uint8_t Expand6(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

TEST_F(VortTest, PicturesWrittenElsewhereShowWithTheirPixelsAndPalette) {
  if (!HavePillow()) {
    GTEST_SKIP() << "Pillow is not installed";
  }
  // 300 x 150 with runs, high bytes and an 8-bit palette; and the same picture
  // written again by ImageMagick when it is there.
  const std::string make =
      "cd '" + dir_.string() +
      "' && /usr/bin/python3 -c \"from PIL import Image; import random; random.seed(5); "
      "w, h = 300, 150; px = bytes((x // 7 * 13 + y * 3) % 256 if random.random() < 0.7 else "
      "random.randrange(256) for y in range(h) for x in range(w)); "
      "im = Image.frombytes('P', (w, h), px); pal = [random.randrange(256) for i in range(768)]; "
      "im.putpalette(pal); im.save('PIL.PCX'); open('pil.idx', 'wb').write(px); "
      "open('pil.pal', 'wb').write(bytes(pal)); im.convert('RGB').save('pil.png')\"";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::vector<std::string> files = {"PIL.PCX"};
  if (HaveConvert()) {
    const std::string cmd = "cd '" + dir_.string() +
                            "' && /usr/bin/convert pil.png -type Palette -colors 256 "
                            "IM.PCX && /usr/bin/python3 -c \"from PIL import Image; im = "
                            "Image.open('IM.PCX').convert('RGB'); assert im.tobytes() == "
                            "Image.open('pil.png').tobytes()\"";
    // ImageMagick's file joins the test only if Pillow reads the same colours back from it. If
    // not, a failure is recorded, yet Pillow's own file is still tested.
    if (std::system(cmd.c_str()) == 0) {
      files.push_back("IM.PCX");
    } else {
      ADD_FAILURE() << "ImageMagick's PCX did not match the picture";
    }
  }
  const Bytes indexes = ReadBytes(dir_ / "pil.idx");
  const Bytes palette = ReadBytes(dir_ / "pil.pal");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const auto run = Run("1S " + file, "svga", "2 snap shown.pgm; 2 snap shown.json; 3 key x");
    EXPECT_EQ(run.exit_code, 0);
    const Bytes pgm = ReadBytes(dir_ / "shown.pgm");
    const std::string json = ReadText(dir_ / "shown.json");
    const std::string header = "P5\n640 400\n255\n";
    ASSERT_GT(pgm.size(), header.size());
    // The pixels, one index each, are the last 640 x 400 = 256000 bytes, so they are taken from
    // the end without parsing the header.
    const Bytes screen(pgm.end() - 640 * 400, pgm.end());
    // Compare what each pixel shows: ImageMagick may order the palette its own way.
    auto shown_palette = [&](const std::string& j) {
      std::vector<int> out;
      // Collects the first 768 integers after the word "palette", whatever the nesting of
      // brackets; a number is complete at the next character that is no digit. If the word is
      // missing, both searches give npos, the loop does not run and the size check after the call
      // fails.
      const size_t at = j.find("\"palette\"");
      std::string digits;
      for (size_t i = j.find('[', at); i < j.size() && out.size() < 768; ++i) {
        if (std::isdigit(static_cast<unsigned char>(j[i]))) {
          digits += j[i];
        } else if (!digits.empty()) {
          out.push_back(std::stoi(digits));
          digits.clear();
        }
      }
      return out;
    };
    const std::vector<int> shown = shown_palette(json);
    ASSERT_EQ(shown.size(), 768u);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        const uint8_t v = screen[static_cast<size_t>(y * 640 + x)];
        // The picture is 300 x 150 in the top left corner, and the rest of the 640 x 400 screen
        // must be index 0.
        if (x >= 300 || y >= 150) {
          ASSERT_EQ(v, 0) << x << "," << y;
          continue;
        }
        const uint8_t want = indexes[static_cast<size_t>(y * 300 + x)];
        if (file == "PIL.PCX") {
          ASSERT_EQ(v, want) << x << "," << y;
        }
        for (int k = 0; k < 3; ++k) {
          // An 8-bit component is divided by 4 for the DAC and widened again in the snapshot: 200
          // becomes 50, which is shown as 200 + 3 = 203.
          ASSERT_EQ(shown[3 * v + k], Expand6(palette[3 * want + k] / 4)) << x << "," << y;
        }
      }
    }
  }
}

// ---- ShowPcx -----------------------------------------------------------------------------

// A 4 x 2 picture of the given palette and header bytes.
Bytes SmallPcx(uint8_t fill_palette, uint8_t first_row = 9) {
  const auto header = svgakit::MakePcxHeader(4, 2, 4, 2);
  Bytes f(header.begin(), header.end());
  // 0xC4 is a run of four of the byte that follows, so the whole first row has the value
  // first_row; 1, 2, 3, 4 are the second row, written singly. The 12 after them marks the start of
  // the palette.
  f.insert(f.end(), {0xC4, first_row, 1, 2, 3, 4});
  f.push_back(12);
  for (int i = 0; i < 768; ++i) {
    // Every entry has the same colour, with fill_palette as red and 8 as green and blue. A value
    // above 63 in red alone is thus enough to make the palette an 8-bit one.
    f.push_back(static_cast<uint8_t>(i % 3 == 0 ? fill_palette : 8));
  }
  return f;
}

TEST_F(VortTest, ShowPcxFailuresReturnSilentlyWithoutTheHoldAndHintWhy) {
  struct Case {
    std::string name;
    Bytes bytes;  // empty: the file is not made
    std::string why;
  };
  Bytes bad_maker = SmallPcx(60), bad_version = SmallPcx(60), bad_coding = SmallPcx(60),
        wide = SmallPcx(60), no_mark = SmallPcx(60);
  // One byte is spoiled in each copy: the maker byte 10, the version 5, the coding 1, the 8 bits
  // per pixel, and last the palette marker, which lies 769 bytes before the end.
  bad_maker[0] = 11;
  bad_version[1] = 3;
  bad_coding[2] = 0;
  wide[3] = 24;
  no_mark[no_mark.size() - 769] = 11;
  Bytes planar(bad_maker.begin(), bad_maker.begin() + 128);  // a 16-colour picture
  // The header was copied from bad_maker, so its first byte has to be put right again. One bit on
  // four planes makes 16 colours, and with 400 bytes in all the file is too short to hold a
  // 256-colour palette.
  planar[0] = 10;
  planar[3] = 1;
  planar[65] = 4;
  planar.resize(400, 0x55);
  const std::string missing =
      "cannot be opened: it is neither here nor in the package folder, or unreadable";
  const std::string not_pcx = "is no PCX picture that vort shows (version 5, run-length encoded)";
  const std::string not_256 = "is no 256-colour PCX picture (it has no 256-colour palette)";
  const std::vector<Case> cases = {
      {"MISSING.PCX", {}, missing},          {"MAKER.PCX", bad_maker, not_pcx},
      {"VERSION.PCX", bad_version, not_pcx}, {"CODING.PCX", bad_coding, not_pcx},
      {"WIDE.PCX", wide, not_pcx},           {"NOMARK.PCX", no_mark, not_256},
      {"PLANAR.PCX", planar, not_256},       {"EMPTY.PCX", Bytes{}, not_pcx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both MISSING.PCX and EMPTY.PCX have no bytes in the table; the name decides that only the
    // second is created.
    if (!c.bytes.empty() || c.name == "EMPTY.PCX") {
      WriteFile(dir_ / c.name, std::string(c.bytes.begin(), c.bytes.end()));
    }
    // The key comes at 60 s, so a picture that was held by mistake would show as a late exit.
    const auto run = Run("2S " + c.name, "svga", "60 key x");
    EXPECT_EQ(run.exit_code, 0);
    // The mode is set (by start-up, then by the viewer), nothing is held,
    // and the saved mode comes back.
    EXPECT_EQ(Events(run),
              (std::vector<std::string>{"mode 0x03 80x25x16", "mode 0x101 640x480x256",
                                        "mode 0x101 640x480x256", "mode 0x03 80x25x16", "exit 0"}));
    EXPECT_EQ(TimesOf(run, "tone").size(), 0u);
    EXPECT_LT(TimesOf(run, "exit")[0], 0.1);  // no hold
    // Why, for standard error after the run; never on the screen.
    EXPECT_EQ(run.machine->Hints(),
              (std::vector<std::string>{"cannot show the picture: \"" + c.name + "\" " + c.why}));
  }
  const auto unnamed = Run("2S", "svga", "60 key x");
  EXPECT_EQ(unnamed.machine->Hints(),
            (std::vector<std::string>{"cannot show the picture: no picture named: give one after "
                                      "the option, as in vort 2S VORT640.PCX"}));
}

TEST_F(VortTest, ShowPcxScalesAnEightBitPaletteOnly) {
  struct Case {
    uint8_t red;        // the red component of every entry
    uint8_t shown_red;  // the DAC value loaded
  };
  // 63 is the largest value taken as 6-bit and loads unchanged; from 64 on the palette is divided
  // by 4 without rounding, so 64 gives 16 and both 252 and 255 give 63.
  for (const Case& c : {Case{60, 60}, Case{63, 63}, Case{64, 16}, Case{252, 63}, Case{255, 63}}) {
    SCOPED_TRACE(int{c.red});
    const Bytes f = SmallPcx(c.red);
    WriteFile(dir_ / "P.PCX", std::string(f.begin(), f.end()));
    const auto run = Run("2S P.PCX", "svga", "1 snap shown.json; 2 key x");
    EXPECT_TRUE(run.machine->Hints().empty());
    const std::string json = ReadText(dir_ / "shown.json");
    const int green = c.red > 63 ? 2 : 8;  // the other components scale with it
    // For red 64 the DAC gets 16, 2, 2, which the snapshot widens to "[65, 8, 8]"; for red 60 it
    // gets 60, 8, 8, shown as "[243, 32, 32]".
    const std::string entry = "[" + std::to_string(Expand6(c.shown_red)) + ", " +
                              std::to_string(Expand6(static_cast<uint8_t>(green))) + ", " +
                              std::to_string(Expand6(static_cast<uint8_t>(green))) + "]";
    // Blanks and newlines are taken out of the snapshot and of the expected entry, so the
    // comparison does not depend on the layout of the JSON. Two equal entries in a row are looked
    // for.
    std::string compact;
    std::remove_copy_if(json.begin(), json.end(), std::back_inserter(compact),
                        [](char ch) { return ch == ' ' || ch == '\n'; });
    std::string want = entry;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    EXPECT_NE(compact.find("\"palette\":[" + want + "," + want), std::string::npos) << json;
    // The key ends the single display after the hold; the saved mode comes back.
    EXPECT_GE(TimesOf(run, "exit")[0], 2.0);
    EXPECT_EQ(Events(run).end()[-2], "mode 0x03 80x25x16");
  }
  // A component above 63 found late still scales the bytes before it.
  svgakit::Palette late{};
  late.fill(40);
  // Byte 700 belongs to entry 233. With 256 colours bytes 0 to 767 are examined and it is found;
  // with 128 the search ends at byte 383.
  late[700] = 64;
  EXPECT_TRUE(vort::PaletteIsEightBit(late, 256));
  EXPECT_FALSE(vort::PaletteIsEightBit(late, 128));  // beyond 3 x colours: not looked at
}

// ---- slide show ----------------------------------------------------------------------------

TEST(VortSlideShow, ModeLineReadAsANumber) {
  // The number is read from the start of the line and the rest is ignored; text without one gives
  // 0. Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. A value far too large
  // gives -1, which is no mode.
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"2", 2}, {"  3", 3},  {"3A", 3},  {"2.5", 2}, {"3.5", 4},  {"1.49", 1}, {"abc", 0},
      {"", 0},  {"-0.2", 0}, {"4e0", 4}, {"9", 9},   {"1e9", -1}, {".", 0},
  };
  for (const auto& [line, mode] : cases) {
    EXPECT_EQ(vort::ModeFromLine(line), mode) << line;
  }
}

// Adds to the fixture what a slide show needs: pictures that can be told apart by one pixel, and a
// run sampled in the middle of every five-second slot. The last run is kept so that a test can go
// on to check its log.
class VortSlideShowRun : public VortTest {
 protected:
  // Pictures whose top-left pixel tells them apart.
  void MakePictures(const std::vector<std::string>& names) {
    // Marks follow the order of the names from 1 upwards, which leaves 0 free to mean a black
    // screen.
    uint8_t mark = 1;
    for (const auto& n : names) {
      const Bytes f = SmallPcx(30, mark++);
      WriteFile(dir_ / n, std::string(f.begin(), f.end()));
    }
  }
  // The top-left pixel at 2.5 s, 7.5 s, ... (0 for a black screen).
  std::vector<int> Shown(const std::string& list_line, int slots) {
    std::string script;
    // Slot i is sampled at 5 x i + 2.5 s, far from either change of picture, so small delays in
    // loading do not matter. The key that ends the show comes at the end of the last slot, at 15 s
    // for three slots.
    for (int i = 0; i < slots; ++i) {
      script += std::to_string(5 * i + 2.5) + " snap s" + std::to_string(i) + ".pgm; ";
    }
    script += std::to_string(5 * slots) + " key x";
    last_ = Run(list_line, "svga", script);
    std::vector<int> out;
    for (int i = 0; i < slots; ++i) {
      const Bytes pgm = ReadBytes(dir_ / ("s" + std::to_string(i) + ".pgm"));
      // The first of the last 640 x 480 bytes is the top left pixel, so the list has to select
      // mode 2. A snapshot that was not written gives -1.
      out.push_back(pgm.size() > 3u ? pgm[pgm.size() - 640 * 480] : -1);
    }
    return out;
  }
  host::HeadlessRun last_;
};

TEST_F(VortSlideShowRun, EachPictureFiveSecondsInAnEndlessCycle) {
  MakePictures({"A.PCX", "B.PCX", "C.PCX"});
  WriteFile(dir_ / "LIST.TXT", "2\r\nA.PCX\r\nB.PCX\r\nC.PCX\r\n");
  EXPECT_EQ(Shown("SS LIST.TXT", 5), (std::vector<int>{1, 2, 3, 1, 2}));
  const auto shows = TimesOf(last_, "mode 0x101");
  // In 25 s five pictures start, at 0, 5, 10, 15 and 20 s, and each sets the mode anew.
  ASSERT_EQ(shows.size(), 5u);
  for (size_t i = 0; i < shows.size(); ++i) {
    EXPECT_NEAR(shows[i], 5.0 * static_cast<double>(i), 0.1);
  }
  EXPECT_NEAR(TimesOf(last_, "exit")[0], 25.0, 0.1);  // the key ends the hold and the show
  EXPECT_EQ(last_.exit_code, 0);
}

TEST_F(VortSlideShowRun, RunEndingAtTheErrorReportClosesTheListCleanly) {
  // The report waits for a key with the list still open; the end of the run
  // unwinds through the list's close, which must not end the run again.
  WriteFile(dir_ / "EMPTY.TXT", "");
  const host::HeadlessRun run = Run("SS EMPTY.TXT", "svga", "2 off");
  // Here no key answers the report, and the status is 0; the same error ends with 1 once a key has
  // been pressed, as RunTimeErrorsReportWhereAndEndWithStatusOne checks.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.final_text.find("Input past end of file"), std::string::npos) << run.final_text;
}

// A list of more names that do not show than hints are kept: the first
// sixteen, each once, however many turns the show makes.
TEST_F(VortSlideShowRun, ManyNamesThatDoNotShowKeepTheFirstSixteenHints) {
  std::string list = "2\r\n";
  // Four names more than the sixteen hints that are kept.
  for (int i = 1; i <= 20; ++i) {
    list += "GONE" + std::to_string(i) + ".PCX\r\n";
  }
  WriteFile(dir_ / "LIST.TXT", list);
  // None of the names is held on the screen, so the show goes round the list many times before the
  // key at 2 s, and repeated hints would show up in the comparison.
  const host::HeadlessRun run = Run("SS LIST.TXT", "svga", "2 key x");
  std::vector<std::string> expected;
  for (int i = 1; i <= 16; ++i) {
    expected.push_back("cannot show the picture: \"GONE" + std::to_string(i) +
                       ".PCX\" cannot be opened: it is neither here nor in the package folder, "
                       "or unreadable");
  }
  EXPECT_EQ(run.machine->Hints(), expected);
  // With sixteen kept, the machine reports that it takes no more.
  EXPECT_FALSE(run.machine->TakesHints());
}

TEST_F(VortSlideShowRun, ListRules) {
  MakePictures({"A.PCX", "B.PCX"});
  struct Case {
    std::string list;
    std::vector<int> shown;
  };
  const std::vector<Case> cases = {
      {"2\r\nA.PCX\r\n\r\nB.PCX\r\n", {1, 1, 1}},           // nothing after the empty line
      {"2\nA.PCX\nB.PCX\n", {1, 2, 1}},                     // LF line ends read the same
      {"2.5\r\nA.PCX\r\nMISSING.PCX\r\nB.PCX", {1, 2, 1}},  // a missing one is passed over
      {"2\r\n", {0, 0, 0}},                                 // no names: black until a key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    WriteFile(dir_ / "LIST.TXT", c.list);
    // The command line is in lower case while the file is LIST.TXT; it is found because the line
    // is raised to capitals first.
    EXPECT_EQ(Shown("ss list.txt", 3), c.shown);
    EXPECT_EQ(last_.exit_code, 0);
  }
  // A list of 120 lines: those past the table are read and dropped.
  std::string long_list = "2\nA.PCX\nB.PCX\n";
  for (int i = 4; i <= 120; ++i) {
    long_list += "MISSING" + std::to_string(i) + ".PCX\n";
  }
  WriteFile(dir_ / "LIST.TXT", long_list);
  EXPECT_EQ(Shown("SS LIST.TXT", 3), (std::vector<int>{1, 2, 1}));
  // The first line gives the mode: 3A is 800 x 600.
  WriteFile(dir_ / "LIST.TXT", "3A\r\nA.PCX\r\n");
  EXPECT_TRUE(Logged(Run("SS LIST.TXT", "svga", "1 key x"), "mode 0x103 800x600x256"));
  // A mode outside 0 to 5 ends the program at once, in text mode, without a word.
  WriteFile(dir_ / "LIST.TXT", "7\r\nA.PCX\r\n");
  const auto seven = Run("SS LIST.TXT", "svga", "1 key x");
  EXPECT_EQ(seven.exit_code, 0);
  EXPECT_EQ(TimesOf(seven, "mode 0x1").size(), 0u);
  EXPECT_LT(TimesOf(seven, "exit")[0], 0.5);
}

TEST_F(VortSlideShowRun, NinetyNineLinesShowTheNamesOfLinesTwoTo98) {
  std::string list = "2\r\n";
  // The number in a name is the number of its line, so P99 stands on the last line, which must not
  // be shown.
  for (int i = 2; i <= 99; ++i) {
    list += "P" + std::to_string(i) + ".PCX\r\n";
  }
  MakePictures({"P2.PCX", "P98.PCX", "P99.PCX"});
  WriteFile(dir_ / "LIST.TXT", list);
  // P2 at 0 s, the missing P3 .. P97 at 5 s (a mode set of 5 ms each), P98
  // after them, then P2 again 5 s later.
  const auto run = Run("SS LIST.TXT", "svga", "12 key x");
  const auto shows = TimesOf(run, "mode 0x101");
  // Collects the mode sets that follow the one before by more than 4 s, that is, those made after
  // a picture was held. These are the set for P3 at about 5 s, after P2, and the one for P2's
  // second turn, after P98.
  std::vector<double> held;
  for (size_t i = 1; i < shows.size(); ++i) {
    if (shows[i] - shows[i - 1] > 4.0) {
      held.push_back(shows[i]);
    }
  }
  ASSERT_EQ(held.size(), 2u);
  EXPECT_NEAR(held[0], 5.0, 0.2);                // P98
  EXPECT_NEAR(held[1], 10.0 + 95 * 0.005, 0.3);  // P2 again: P99 never shown
  // The sets are P2, the 95 missing names P3 to P97, P98, and P2 again before the key at 12 s: 98
  // in all.
  EXPECT_EQ(shows.size(), 1 + 95 + 1 + 1u);
}

TEST_F(VortTest, RunTimeErrorsReportWhereAndEndWithStatusOne) {
  struct Case {
    std::string line;
    std::string file_text;  // for LIST.TXT or advertis.txt; "-" = no file, "/" = a directory
    std::string error;
  };
  // A leading 0x1A counts as the end of the file although text follows it. That literal is split
  // in two because "\x1A2" would be read as one longer hexadecimal escape.
  const std::vector<Case> cases = {
      {"SS LIST.TXT", "-", "File not found in SlideShow, reading LIST.TXT"},
      {"SS LIST.TXT", "", "Input past end of file in SlideShow, reading LIST.TXT"},
      {"SS LIST.TXT",
       "\x1A"
       "2\r\nA.PCX\r\n",
       "Input past end of file in SlideShow, reading LIST.TXT"},
      {"SS LIST.TXT", "/", "File access denied in SlideShow, reading LIST.TXT"},
      {"/A2", "-", "File not found in UnattendedMode, reading advertis.txt"},
      {"/A2", "", "Input past end of file in UnattendedMode, reading advertis.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.error);
    // Removes the directory itself and makes it again under the same path, since a case may have
    // left a file or a directory with the name the next one needs.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    // The slide show reads the list named on its command line, the unattended mode its fixed file
    // name.
    const fs::path file = dir_ / (c.line.starts_with("SS") ? "LIST.TXT" : "advertis.txt");
    if (c.file_text == "/") {
      fs::create_directory(file);
    } else if (c.file_text != "-") {
      WriteFile(file, c.file_text);
    }
    const auto run = Run(c.line, "svga", "1 snap before.txt; 2 key x");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Trimmed(ReadText(dir_ / "before.txt")),
              c.error + "\nHit any key to return to system\n");
    EXPECT_NEAR(TimesOf(run, "exit")[0], 2.0, 0.1);  // after the key
  }
}

// ---- unattended ----------------------------------------------------------------------------

TEST_F(VortTest, UnattendedWindowsAlternateOnTheMinute) {
  WriteFile(dir_ / "advertis.txt", "Vortelle\r\nline two\r\n");
  // 12:57:30: the first text phase ends at 13:00:00 (150 s in), the graphics
  // phase at 13:05 or just after the pattern that crosses it.
  const auto run =
      Run("/A2", "svga", "149 snap text.txt; 500 key x", 12u * 360000u + 57u * 6000u + 3000u);
  EXPECT_EQ(run.exit_code, 0);
  // Taken at 149 s, one second before the first text phase ends.
  EXPECT_EQ(Trimmed(ReadText(dir_ / "text.txt")), "Vortelle\nline two\n");
  const auto graphics = TimesOf(run, "mode 0x101");
  ASSERT_GE(graphics.size(), 1u);
  // From 12:57:30 to 13:00:00 is 150 s; the digit in "/A2" selects mode 2, 640 x 480.
  EXPECT_NEAR(graphics[0], 150.0, 0.01);
  const auto text = TimesOf(run, "mode 0x03");
  // Text modes: start-up, the first text phase, its end, then the second text phase.
  ASSERT_GE(text.size(), 4u);
  // 13:05 is 450 s after the start. The upper bound leaves 3 s for the pattern that is being drawn
  // at that moment.
  EXPECT_GE(text[3], 450.0);
  EXPECT_LT(text[3], 453.0);
  EXPECT_NEAR(TimesOf(run, "exit")[0], 500.0, 0.05);  // a key in a text phase ends it at once
}

TEST_F(VortTest, UnattendedWithoutDigitShowsOneTextWindow) {
  WriteFile(dir_ / "advertis.txt", "hello\r\n");
  const auto run = Run("/A", "svga", "", 10u * 360000u + 2u * 6000u + 1000u);  // 10:02:10
  EXPECT_EQ(run.exit_code, 0);
  // From 10:02:10 to 10:07:00 is 4 minutes 50 seconds. The script holds no key, so the program
  // ends by itself when the window is over.
  EXPECT_NEAR(TimesOf(run, "exit")[0], 290.0, 0.05);  // 10:07:00
  EXPECT_EQ(TimesOf(run, "mode 0x1").size(), 0u);
}

}  // namespace
