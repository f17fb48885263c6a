// The show script: recognition and parsing of its lines, its pauses, keys,
// LOOP, the table limit, and the display timer of its pattern displays.
#include "vortmix/show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "picture_fixtures.h"

namespace vortmix_test {
namespace {

// One second of `delay`: 18 ticks of the 18.2065 Hz BIOS timer.
constexpr double kDelaySecond = 18.0 / 18.2065;

struct ShowRun {
  host::HeadlessRun run;
  double end = -1;   // when the show set text mode 3 and ended, from the end of detection
  int pictures = 0;  // mode 13h sets after start-up
  std::string snap;  // the text screen at 0.5 s, when it was a text screen
};

class Show : public ::testing::Test {
 protected:
  void SetUp() override {
    PcxPicture p;
    p.width = 16;
    p.height = 8;
    p.pixels.assign(16 * 8, 2);
    p.palette256.assign(256, Rgb{0, 0, 252});
    dir_.Write("A.PCX", MakePcx(p));
    dir_.Write("lumirun.txt", "The default text page\r\n");
    dir_.Write("NOTES.TXT", "Notes\r\n");
  }

  ShowRun Run(const std::string& script, const std::string& keys = "", double limit = 300,
              pc::Profile profile = pc::Profile::Vga,
              std::vector<std::string> args = {"/A", "S.SCR"},
              std::optional<uint32_t> clock = std::nullopt, uint64_t speed = 0) {
    dir_.Write("S.SCR", script);
    pc::Settings settings = HeadlessIn(
        profile, dir_, "0.5 snap " + dir_.Path("snap.txt") + (keys.empty() ? "" : ";" + keys),
        limit, clock);
    settings.speed = speed;
    ShowRun r;
    r.run = host::RunHeadless(vortmix::VortmixMain, std::move(args), settings);
    bool detected = false;
    double start = 0;  // detection's mode sets cost their time before the show
    for (const std::string& line : r.run.machine->LogLines()) {
      std::istringstream in(line);
      double t = 0;
      std::string event, name;
      in >> t >> event >> name;
      if (event != "mode") {
        continue;
      }
      if (detected && name == "0x13") {
        ++r.pictures;
      }
      const bool text = name == "0x03" || name == "0x07";  // mode 7 on a monochrome card
      if (text && !detected) {
        start = t;
      }
      detected = detected || text;  // detection ends in text mode
      if (text) {
        r.end = t - start;
      }
    }
    std::ifstream in(dir_.Path("snap.txt"));
    std::getline(in, r.snap);
    std::remove(dir_.Path("snap.txt").c_str());
    return r;
  }

  TempDir dir_;
};

TEST(ShowParsing, DisplayArgumentForms) {
  struct Case {
    const char* text;
    const char* name;
    int16_t pause;
  };
  const Case cases[] = {
      {"SUNSET.PCX,DELAY 10 SECONDS", "SUNSET.PCX", 10},
      {"A.PCX,DELAY 5", "A.PCX", 5},             // no S after the number
      {"A.PCX, DELAY 5 SECONDS", "A.PCX", 0},    // the number text begins with a blank
      {"A.PCX,XXXXXX7 SECONDS", "A.PCX", 7},     // the six characters are not read
      {"A.PCX,DELAY 2 SECONDS   ", "A.PCX", 2},  // trailing blanks
      {"A.PCX,DELAY 12S", "A.PCX", 1},           // ends two before the S
      {"A.PCX,DELAY SECONDS", "A.PCX", 0},       // S first: the whole clause
      {"A.PCX,DELAY -3 SECONDS", "A.PCX", -3},
      {"A.PCX,DELAY", "A.PCX", 0},  // nothing after the skipped six
      {"A.PCX,", "A.PCX", 0},
      {" A.PCX", " A.PCX", 60},  // blanks kept, no comma: 60
      {"", "", 60},
      {",DELAY 4 SECONDS", "", 4},
  };
  for (const Case& c : cases) {
    const vortmix::DisplayArgument a = vortmix::ParseDisplayArgument(c.text);
    EXPECT_EQ(a.name.view(), c.name) << c.text;
    EXPECT_EQ(a.delay_seconds, c.pause) << c.text;
  }
}

TEST_F(Show, LinesAreRecognisedOnlyInTheirExactForms) {
  struct Case {
    const char* line;
    int pictures;
    double pause;        // seconds until the show ends
    const char* screen;  // first text row at 0.5 s, or "" for a graphics screen
  };
  const Case cases[] = {
      {"display pcx file a.pcx", 1, 60, ""},
      {"DISPLAY PCX FILE A.PCX,DELAY 5 SECONDS", 1, 5, ""},
      {"DISPLAY PCX FILE A.PCX, DELAY 5 SECONDS", 1, 0, ""},
      {"DISPLAY PCX FILE A.PCX,DELAY -5 SECONDS", 1, 0, ""},  // negative: no pause
      {"DISPLAY PCX FILE_A.PCX,DELAY 2 SECONDS", 1, 2, ""},   // column 17 not read
      {"DISPLAY PCX FILE  A.PCX,DELAY 3 SECONDS", 0, 3, "Unable to display graphic."},
      {"DISPLAY TEXT FILE", 0, 60, "The default text page"},
      {"Display Text File notes.txt,delay 4 seconds", 0, 4, "Notes"},
      {"DISPLAY TEXT FILE MISSING.TXT,DELAY 2", 0, 2, "Can't find text file."},
      {"DISPLAY ANSI FILE", 0, 60, "File not found."},
      {"DISPLAY ANSI FILE NODIR\\X.ANS,DELAY 1", 0, 1, "Path not found."},
      {" DISPLAY PCX FILE A.PCX", 0, 0, ""},
      {"SHOW SCREEN DISPLAY ", 0, 0, ""},
      {"LOOP ", 0, 0, ""},
      {"DISPLAY PCX", 0, 0, ""},
      {"; a comment", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ShowRun r = Run(std::string(c.line) + "\r\n");
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.pictures, c.pictures);
    EXPECT_NEAR(r.end, c.pause * kDelaySecond, 0.05);
    if (*c.screen != '\0') {
      EXPECT_EQ(r.snap, c.screen);
    }
  }
}

TEST_F(Show, ScriptNameComesFromColumnFour) {
  dir_.Write("lumirun.scr", "DISPLAY PCX FILE A.PCX,DELAY 1 SECONDS\r\n");
  dir_.Write("HOW1.SCR", "DISPLAY PCX FILE A.PCX,DELAY 2 SECONDS\r\n");
  EXPECT_NEAR(Run("", "", 300, pc::Profile::Vga, {"/A"}).end, 1 * kDelaySecond, 0.05);
  EXPECT_NEAR(Run("", "", 300, pc::Profile::Vga, {"/ASHOW1.SCR"}).end, 2 * kDelaySecond, 0.05);
}

TEST_F(Show, ScriptThatCannotBeOpenedEndsWithTheMessage) {
  std::filesystem::create_directory(std::filesystem::path(dir_.path()) / "FOLDER.SCR");
  for (const char* name : {"NONE.SCR", "FOLDER.SCR", "NODIR\\S.SCR"}) {
    SCOPED_TRACE(name);
    const ShowRun r = Run("", "", 300, pc::Profile::Vga, {"/A", name});
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.run.final_text.substr(0, 24), "Can't find script file.\n");
  }
}

TEST_F(Show, KeyDuringAPauseEndsTheShowWhenThePauseIsOver) {
  const ShowRun r = Run("DISPLAY PCX FILE A.PCX\r\nDISPLAY PCX FILE A.PCX\r\n", "10 key a");
  EXPECT_EQ(r.pictures, 1);
  EXPECT_NEAR(r.end, 60 * kDelaySecond, 0.05);
}

TEST_F(Show, KeyCodedAbove127DoesNotEndTheShow) {
  const ShowRun r =
      Run("DISPLAY PCX FILE A.PCX,DELAY 2\r\nDISPLAY PCX FILE A.PCX,DELAY 2\r\n", "1 key chr:200");
  EXPECT_EQ(r.pictures, 2);
  EXPECT_NEAR(r.end, 4 * kDelaySecond, 0.05);
}

TEST_F(Show, LoopRunsUntilAKey) {
  const ShowRun looped = Run("DISPLAY PCX FILE A.PCX,DELAY 1 SECONDS\r\nLOOP\r\n", "9.5 key a");
  EXPECT_EQ(looped.pictures, 10);
  // Each round also sets a mode (5 ms), reads its files and polls the keyboard.
  EXPECT_NEAR(looped.end, 10 * kDelaySecond, 0.15);
  // A script of LOOP alone spins, polling the keyboard, until a key.
  const ShowRun spin = Run("LOOP", "30 key Esc");
  EXPECT_NEAR(spin.end, 30, 0.05);
}

TEST_F(Show, OnlyTheFirstHundredEntriesRun) {
  std::string script;
  for (int i = 0; i < 99; ++i) {
    script += "REM\r\n";
  }
  script += "DISPLAY PCX FILE A.PCX,DELAY 1 SECONDS\r\n";  // entry 99, the last
  script += "DISPLAY PCX FILE A.PCX,DELAY 1 SECONDS\r\nLOOP\r\n";
  const ShowRun r = Run(script, "", 30);
  EXPECT_EQ(r.run.exit_code, 0);
  EXPECT_EQ(r.pictures, 1);
  EXPECT_NEAR(r.end, kDelaySecond + 0.1, 0.05);  // and a 1 ms key poll a line
}

TEST_F(Show, PictureThatCannotBeShownLeavesTheMessageAndTheShowGoesOn) {
  const ShowRun r = Run("DISPLAY PCX FILE NONE.PCX,DELAY 2\r\nDISPLAY PCX FILE A.PCX,DELAY 1\r\n");
  EXPECT_EQ(r.snap, "Unable to display graphic.");
  EXPECT_EQ(r.pictures, 1);
  EXPECT_NEAR(r.end, 3 * kDelaySecond, 0.05);
}

TEST_F(Show, PatternDisplayLastsUntilTheStopMinute) {
  struct Case {
    const char* clock;
    double seconds;
  };
  // Started in minute 10 it stops at minute 12; in 58 and 59, at minute 0.
  const Case cases[] = {{"12:10:30", 90}, {"12:58:30", 90}, {"12:59:30", 30}, {"12:57:00", 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    const ShowRun r = Run("SHOW SCREEN DISPLAY\r\nDISPLAY PCX FILE A.PCX,DELAY 1\r\n", "", 600,
                          pc::Profile::Vga, {"/A", "S.SCR"}, pc::ParseClock(c.clock), 1500000);
    EXPECT_EQ(r.pictures, 1);  // the show went on after the pattern
    EXPECT_NEAR(r.end, c.seconds + kDelaySecond, 1.0);
  }
}

TEST_F(Show, KeyDuringAPatternEndsTheShowAtOnce) {
  const ShowRun r = Run("SHOW SCREEN DISPLAY\r\nDISPLAY PCX FILE A.PCX\r\n", "20 key a", 600,
                        pc::Profile::Vga, {"/A", "S.SCR"}, std::nullopt, 1500000);
  EXPECT_EQ(r.pictures, 0);
  EXPECT_NEAR(r.end, 20, 1.0);
}

TEST_F(Show, CharacterPatternRunsUntilAKeyThenTheShowGoesOn) {
  const ShowRun r = Run("SHOW SCREEN DISPLAY\r\nDISPLAY TEXT FILE NOTES.TXT,DELAY 3\r\n",
                        "20 key a", 600, pc::Profile::Mono);
  EXPECT_EQ(r.run.exit_code, 0);
  EXPECT_NEAR(r.end, 20 + 3 * kDelaySecond, 0.2);
}

}  // namespace
}  // namespace vortmix_test
