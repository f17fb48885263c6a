/*
 * Tests how VORTELLE_* variables become pc::Settings, and which error line a bad value gives. Most
 * tests set variables in the process's environment and call the fixture's Read, which gathers that
 * environment and the host's defaults and hands both to Settings::FromEnvironment. The result is
 * empty on failure, with the reason in a static string that the next Read clears. One test passes
 * its own environment and defaults instead, and the clock parser is also tested directly.
 */
#include "pc/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "host/launch/environment.h"
#ifdef _WIN32
#include "platform/win32_text.h"
#endif

namespace {

#ifdef _WIN32
// UTF-8 values, as the environment reads them back.
int setenv(const char* name, const char* value, int) {
  // The last parameter is ignored: an existing value is always replaced, which is what the callers
  // ask for with 1.
  return _wputenv_s(platform::Widen(name).c_str(), platform::Widen(value).c_str());
}
int unsetenv(const char* name) {
  // On Windows an empty value removes the variable.
  return _wputenv_s(platform::Widen(name).c_str(), L"");
}
#endif

// Sets VORTELLE_* variables for one test and clears them again.
class Environment : public testing::Test {
 protected:
  // Clearing beforehand as well keeps variables from the developer's own shell out of the first
  // test.
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    // A variable that a test sets must be listed here, or its value leaks into the tests that
    // follow.
    for (const char* name :
         {"VORTELLE_MACHINE", "VORTELLE_DISPLAY", "VORTELLE_CLOCK", "VORTELLE_SPEED",
          "VORTELLE_PRINTER", "VORTELLE_SCRIPT", "VORTELLE_LIMIT", "VORTELLE_SNAPSHOT",
          "VORTELLE_LOG", "VORTELLE_SCALE", "VORTELLE_ASPECT", "VORTELLE_APPEND",
          "VORTELLE_COLOURS", "VORTELLE_PIXELS", "VORTELLE_RECORD_SIZE"}) {
      unsetenv(name);
    }
  }
  // The arguments stand for what the host offers, a window and a terminal, so a test can choose
  // the default display without having either.
  static std::optional<pc::Settings> Read(bool window = false, bool tty = false) {
    error.clear();
    const pc::Environment environment = host::ProcessEnvironment();
    return pc::Settings::FromEnvironment(environment,
                                         host::FindHostDefaults(environment, window, tty), &error);
  }
  // Belongs to the latest Read alone; look at it before calling Read again.
  static inline std::string error;
};

TEST_F(Environment, Defaults) {
  auto s = Read();
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->machine.profile, pc::Profile::Svga);
  EXPECT_EQ(s->machine.chipset, 16);
  EXPECT_EQ(s->machine.vram_kb, 4096);
  EXPECT_EQ(s->machine.cpu, 586);
  EXPECT_TRUE(s->machine.mouse);
  EXPECT_EQ(s->machine.mouse_buttons, 2);
  EXPECT_EQ(s->machine.xms_handles, 64);
  EXPECT_LE(s->machine.xms_kb, 65535u);
  EXPECT_GT(s->machine.xms_kb, 0u);
  EXPECT_FALSE(s->machine.disk_free_bytes);
  EXPECT_EQ(s->display, pc::Display::Headless);
  EXPECT_FALSE(s->clock_hundredths);
  EXPECT_EQ(s->speed, 1500000u);
  EXPECT_EQ(s->limit_seconds, 3600);
  EXPECT_FALSE(s->display_given);
  EXPECT_EQ(s->scale, pc::ScaleFilter::Sharp);
  EXPECT_EQ(s->record_width, 640);
  EXPECT_EQ(s->record_height, 480);
  EXPECT_EQ(s->aspect, pc::Aspect::FourThree);
  // A window is preferred to a terminal when both are available; with neither, as above, the
  // machine runs headless.
  EXPECT_EQ(Read(true, true)->display, pc::Display::Window);
  EXPECT_EQ(Read(false, true)->display, pc::Display::Terminal);
}

TEST_F(Environment, AppendFolders) {
  // Unset: a program of the build tree finds the source's package folder.
  auto s = Read();
  ASSERT_TRUE(s) << error;
  // Stops the test before the element is used if the list is empty.
  ASSERT_EQ(s->append.size(), 1u);
  EXPECT_TRUE(s->append[0].ends_with("/package")) << s->append[0];
  // Looks for a known document, so that a folder of the right name but without the package does
  // not pass.
  struct stat st {};
  EXPECT_EQ(stat((s->append[0] + "/vortelle.doc").c_str(), &st), 0) << s->append[0];
  // Separated as PATH is on the host (";" on Windows, whose names hold ":").
#ifdef _WIN32
  setenv("VORTELLE_APPEND", "C:/opt/a;;b/;", 1);
  s = Read();
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->append, (std::vector<std::string>{"C:/opt/a", "b/"}));
  setenv("VORTELLE_APPEND", ";", 1);
#else
  // Empty pieces, between two separators or after the last, are dropped, while the trailing slash
  // of a folder is kept.
  setenv("VORTELLE_APPEND", "/opt/a::b/:", 1);
  s = Read();
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->append, (std::vector<std::string>{"/opt/a", "b/"}));
  // A lone separator counts as set but names no folder, so the list is empty and the default
  // package folder is not used.
  setenv("VORTELLE_APPEND", ":", 1);
#endif
  EXPECT_TRUE(Read()->append.empty());
}

TEST_F(Environment, ProfilesAndOverrides) {
  struct Case {
    const char* machine;
    pc::Profile profile;
    int chipset, vram, cpu;
  };
  // The profile brings its own chipset and video memory, and settings after the comma replace
  // single values: plain svga has chipset 16 and 4096 KB, and the svga line here turns them into 7
  // and 1024. The CPU stays 586 unless it is given.
  const Case cases[] = {
      {"vga", pc::Profile::Vga, 0, 256, 586},
      {"ega", pc::Profile::Ega, 0, 256, 586},
      {"mcga", pc::Profile::Mcga, 0, 64, 586},
      {"cga", pc::Profile::Cga, 0, 16, 586},
      {"hercules", pc::Profile::Hercules, 0, 64, 586},
      {"mono", pc::Profile::Mono, 0, 4, 586},
      {"svga,chipset=7,vram=1024,cpu=386", pc::Profile::Svga, 7, 1024, 386},
      {"vga,cpu=134", pc::Profile::Vga, 0, 256, 134},
      {"cga,cpu=186", pc::Profile::Cga, 0, 16, 186},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    setenv("VORTELLE_MACHINE", c.machine, 1);
    auto s = Read();
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->machine.profile, c.profile);
    EXPECT_EQ(s->machine.chipset, c.chipset);
    EXPECT_EQ(s->machine.vram_kb, c.vram);
    EXPECT_EQ(s->machine.cpu, c.cpu);
  }
  // The mouse value holds buttons, type, IRQ and version in that order, and xms holds kilobytes
  // and handles. The disk figure is in units of 1024 bytes, so 10 becomes 10240.
  setenv("VORTELLE_MACHINE", "vga,mouse=3:2:5:6.1,joystick=-1,xms=2048:8,disk=10", 1);
  auto s = Read();
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->machine.mouse_buttons, 3);
  EXPECT_EQ(s->machine.mouse_type, 2);
  EXPECT_EQ(s->machine.mouse_irq, 5);
  EXPECT_EQ(s->machine.mouse_major, 6);
  EXPECT_EQ(s->machine.mouse_minor, 1);
  EXPECT_EQ(s->machine.joystick, -1);
  EXPECT_EQ(s->machine.xms_kb, 2048u);
  EXPECT_EQ(s->machine.xms_handles, 8);
  EXPECT_EQ(s->machine.disk_free_bytes, 10240u);
  setenv("VORTELLE_MACHINE", "ega,mouse=none,xms=none", 1);
  s = Read();
  ASSERT_TRUE(s) << error;
  EXPECT_FALSE(s->machine.mouse);
  EXPECT_FALSE(s->machine.xms);
}

TEST_F(Environment, OtherVariables) {
  setenv("VORTELLE_DISPLAY", "terminal", 1);
  setenv("VORTELLE_CLOCK", "23:59:58.25", 1);
  setenv("VORTELLE_SPEED", "max", 1);
  setenv("VORTELLE_PRINTER", "file:/tmp/x y", 1);
  setenv("VORTELLE_LIMIT", "0.5", 1);
  setenv("VORTELLE_SCRIPT", "1 off", 1);
  setenv("VORTELLE_SNAPSHOT", "end.json", 1);
  setenv("VORTELLE_LOG", "run.log", 1);
  setenv("VORTELLE_SCALE", "nearest", 1);
  setenv("VORTELLE_ASPECT", "square", 1);
  setenv("VORTELLE_COLOURS", "256", 1);
  setenv("VORTELLE_PIXELS", "kitty", 1);
  setenv("VORTELLE_RECORD_SIZE", "1920x1080", 1);
  // The host offers a window here, so getting the terminal proves that the variable beats the
  // default.
  auto s = Read(true, true);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->display, pc::Display::Terminal);
  EXPECT_TRUE(s->display_given);
  // 23:59:58.25 is 86398.25 seconds after midnight, in hundredths 8639825.
  EXPECT_EQ(s->clock_hundredths, 8639825u);
  // "max" is stored as 0, which means unpaced; the text "0" is refused as a speed.
  EXPECT_EQ(s->speed, 0u);
  EXPECT_EQ(s->printer.kind, pc::PrinterConfig::Kind::File);
  EXPECT_EQ(s->printer.path, "/tmp/x y");
  EXPECT_EQ(s->limit_seconds, 0.5);
  EXPECT_EQ(s->script, "1 off");
  EXPECT_EQ(s->snapshot, "end.json");
  EXPECT_EQ(s->log, "run.log");
  EXPECT_EQ(s->scale, pc::ScaleFilter::Nearest);
  EXPECT_EQ(s->aspect, pc::Aspect::Square);
  setenv("VORTELLE_SCALE", "smooth", 1);
  // This result is not kept, so the checks below still concern the settings read before the scale
  // was changed.
  EXPECT_EQ(Read()->scale, pc::ScaleFilter::Smooth);
  EXPECT_EQ(s->terminal_colours, 256);
  EXPECT_EQ(s->terminal_pixels, pc::TerminalPixels::Kitty);
  EXPECT_EQ(s->record_width, 1920);
  EXPECT_EQ(s->record_height, 1080);
  setenv("VORTELLE_PRINTER", "fault:paper:120", 1);
  s = Read();
  EXPECT_EQ(s->printer.kind, pc::PrinterConfig::Kind::Fault);
  EXPECT_EQ(s->printer.fault, pc::PrinterConfig::Fault::Paper);
  EXPECT_EQ(s->printer.fault_after, 120u);
}

TEST_F(Environment, BadValuesNameTheVariable) {
  struct Case {
    const char* name;
    const char* value;
  };
  // Names match exactly: a capital letter or a trailing space is enough for a refusal. Several
  // numbers lie just outside what is accepted, such as chipset 256, joystick 4 and record sides of
  // 15 and 4097. The last width does not fit in 32 bits and must be refused, not wrapped.
  const Case cases[] = {
      {"VORTELLE_MACHINE", "amiga"},
      {"VORTELLE_MACHINE", "svga,vram=lots"},
      {"VORTELLE_MACHINE", "svga,colour=1"},
      {"VORTELLE_MACHINE", "svga,cpu=387"},
      {"VORTELLE_MACHINE", "svga,cpu=786"},
      {"VORTELLE_MACHINE", "svga,chipset=256"},
      {"VORTELLE_MACHINE", "svga,joystick=4"},
      {"VORTELLE_MACHINE", "svga,mouse=2:4:12"},
      {"VORTELLE_MACHINE", "svga,xms=12"},
      {"VORTELLE_MACHINE", "svga,vram"},
      {"VORTELLE_DISPLAY", "tv"},
      {"VORTELLE_CLOCK", "25:00:00"},
      {"VORTELLE_CLOCK", "12:00"},
      {"VORTELLE_CLOCK", "12:00:00.5"},
      {"VORTELLE_SPEED", "0"},
      {"VORTELLE_SPEED", "fast"},
      {"VORTELLE_SPEED", "-5"},
      {"VORTELLE_PRINTER", "laser"},
      {"VORTELLE_PRINTER", "fault:fire:3"},
      {"VORTELLE_PRINTER", "fault:io"},
      {"VORTELLE_PRINTER", "file:"},
      {"VORTELLE_LIMIT", "0"},
      {"VORTELLE_LIMIT", "soon"},
      {"VORTELLE_SCALE", "Sharp"},
      {"VORTELLE_SCALE", "linear"},
      {"VORTELLE_ASPECT", "16:9"},
      {"VORTELLE_ASPECT", "4:3 "},
      {"VORTELLE_COLOURS", "8"},
      {"VORTELLE_COLOURS", "24bit"},
      {"VORTELLE_PIXELS", "ascii"},
      {"VORTELLE_RECORD_SIZE", "640"},
      {"VORTELLE_RECORD_SIZE", "640x"},
      {"VORTELLE_RECORD_SIZE", "640X480"},
      {"VORTELLE_RECORD_SIZE", "0x480"},
      {"VORTELLE_RECORD_SIZE", "15x480"},
      {"VORTELLE_RECORD_SIZE", "640x4097"},
      {"VORTELLE_RECORD_SIZE", "-640x480"},
      {"VORTELLE_RECORD_SIZE", "640x480x2"},
      {"VORTELLE_RECORD_SIZE", "99999999999x480"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // Leaves one variable set at a time, so the name at the start of the error can come only from
    // this case.
    Clear();
    setenv(c.name, c.value, 1);
    EXPECT_FALSE(Read());
    EXPECT_TRUE(error.starts_with(std::string(c.name) + ": ")) << error;
  }
}

TEST_F(Environment, MachineErrorsListTheValidValues) {
  // The whole line is compared, so a change to the accepted values or to their order in the
  // message has to be made here too.
  const std::pair<const char*, const char*> cases[] = {
      {"vga,cpu=999", "bad value \"999\" for cpu (134, 186, 286, 386, 486, 586 or 686)"},
      {"vga,joystick=4", "bad value \"4\" for joystick (-1 to 3)"},
      {"vga,mouse=2", "bad value \"2\" for mouse (none or BUTTONS:TYPE:IRQ:MAJOR.MINOR)"},
      {"vga,colour=1",
       "unknown setting \"colour\" (cpu, chipset, vram, mouse, joystick, xms or disk)"},
  };
  for (const auto& [value, message] : cases) {
    Clear();
    setenv("VORTELLE_MACHINE", value, 1);
    EXPECT_FALSE(Read());
    EXPECT_EQ(error, std::string("VORTELLE_MACHINE: ") + message);
  }
}

TEST_F(Environment, ABadValueIsQuotedWithItsControlBytesEscaped) {
  struct Case {
    const char* name;
    std::string value;
    std::string shown;  // in the error line
  };
  // Control bytes, bytes above ASCII, quotes and backslashes are shown as \x and two lowercase hex
  // digits, so a quote inside the value cannot be taken for the closing one. For a machine setting
  // just the bad part is quoted. Of the 201 characters in the last value, the first 80 are shown,
  // followed by dots.
  const Case cases[] = {
      {"VORTELLE_DISPLAY",
       "\x1b[2J\r\xc2\x9b"
       "31m",
       "\"\\x1b[2J\\x0d\\xc2\\x9b31m\""},
      {"VORTELLE_SPEED", "say \"hi\"\\", "\"say \\x22hi\\x22\\x5c\""},
      {"VORTELLE_MACHINE", "svga,cpu=\x07", "\"\\x07\""},
      {"VORTELLE_LIMIT", std::string(200, '9') + "x", "\"" + std::string(80, '9') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    setenv(c.name, c.value.c_str(), 1);
    EXPECT_FALSE(Read());
    // Searches within the error because the quoted value is only a part of the line.
    EXPECT_NE(error.find(c.shown), std::string::npos) << error;
    for (const char byte : error) {
      // Holds for signed and unsigned char alike: a byte from 0x80 up is negative in the one and
      // above 0x7F in the other.
      EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << error;
    }
  }
}

// The settings come from the environment handed in, never from the
// process's own; an empty variable is unset; what is unset comes from the
// host's defaults.
TEST_F(Environment, ReadFromTheEnvironmentHandedIn) {
  // These two differ from the values handed in below, so a setting taken from the process would
  // show as speed 0 or a limit of 5.
  setenv("VORTELLE_SPEED", "max", 1);
  setenv("VORTELLE_LIMIT", "5", 1);
  std::string why;
  pc::HostDefaults defaults;
  auto s = pc::Settings::FromEnvironment(
      {{"VORTELLE_SPEED", "1234"}, {"VORTELLE_LIMIT", ""}, {"TMPDIR", "/spool"}}, defaults, &why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->speed, 1234u);
  EXPECT_EQ(s->limit_seconds, 3600);
  EXPECT_EQ(s->printer.kind, pc::PrinterConfig::Kind::None);
  // The spool folder follows TMPDIR; without it, as in the second half, it is /tmp.
  EXPECT_EQ(s->printer.spool_folder, "/spool");
  EXPECT_TRUE(s->append.empty());  // no package folder: nothing searched
  EXPECT_EQ(s->display, pc::Display::Headless);

  // With an empty environment each result must come from here or from a built-in value: lp on the
  // path selects the Lp printer, and a terminal without a window selects the terminal display.
  defaults = {.window_available = false,
              .tty = true,
              .lp_on_path = true,
              .package_folder = "/p",
              .font_path = ""};
  s = pc::Settings::FromEnvironment({}, defaults, &why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->speed, 1500000u);
  EXPECT_EQ(s->printer.kind, pc::PrinterConfig::Kind::Lp);
  EXPECT_EQ(s->printer.spool_folder, "/tmp");
  EXPECT_EQ(s->append, std::vector<std::string>{"/p"});
  EXPECT_EQ(s->display, pc::Display::Terminal);
}

TEST(ParseClock, Forms) {
  // Midnight is a valid time with the value 0, distinct from the empty result of a refused text.
  EXPECT_EQ(pc::ParseClock("00:00:00"), 0u);
  // 12 * 3600 + 34 * 60 + 56 is 45296 seconds, times 100.
  EXPECT_EQ(pc::ParseClock("12:34:56"), 4529600u);
  EXPECT_EQ(pc::ParseClock("12:34:56.07"), 4529607u);
  EXPECT_FALSE(pc::ParseClock("12:60:00"));
  // The hour needs both digits, and a fraction of three digits is refused too.
  EXPECT_FALSE(pc::ParseClock("1:00:00"));
  EXPECT_FALSE(pc::ParseClock("12:00:00.100"));
}

}  // namespace
