#include "host/launch/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = host::HostOptions::Action;
using pc::WindowTarget;

TEST(HostOptions, TakenFromTheFrontOnly) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    WindowTarget target;
    uint64_t id;
    size_t dos_start;
  };
  const Case cases[] = {
      {{}, Action::Run, WindowTarget::Own, 0, 0},
      {{"2A"}, Action::Run, WindowTarget::Own, 0, 0},
      {{"--help"}, Action::Help, WindowTarget::Own, 0, 0},
      {{"--version", "2A"}, Action::Version, WindowTarget::Own, 0, 0},
      {{"--root", "--help"}, Action::Help, WindowTarget::Root, 0, 0},
      // After the first DOS argument nothing is a host option.
      {{"2A", "--help"}, Action::Run, WindowTarget::Own, 0, 0},
      {{"/A", "--bogus"}, Action::Run, WindowTarget::Own, 0, 0},
      // "--" ends them and is not part of the tail; a second "--" is.
      {{"--", "--help"}, Action::Run, WindowTarget::Own, 0, 1},
      {{"--root", "--", "--", "x"}, Action::Run, WindowTarget::Root, 0, 2},
      {{"--"}, Action::Run, WindowTarget::Own, 0, 1},
      {{"--root", "2A"}, Action::Run, WindowTarget::Root, 0, 1},
      {{"--window-id", "0x1c00012", "2A"}, Action::Run, WindowTarget::Id, 0x1c00012, 2},
      {{"--window-id", "0X1C", "2A"}, Action::Run, WindowTarget::Id, 0x1c, 2},
      {{"--window-id=4194322"}, Action::Run, WindowTarget::Id, 4194322, 1},
      {{"--window-id", "4294967295"}, Action::Run, WindowTarget::Id, 0xFFFFFFFFu, 2},
      // A single dash or a DOS switch is no host option.
      {{"-", "x"}, Action::Run, WindowTarget::Own, 0, 0},
      {{"-h"}, Action::Run, WindowTarget::Own, 0, 0},
      // A screensaver's preview adds its window to the line: the id wins,
      // in either order, with one hyphen or two.
      {{"--root", "--window-id", "5"}, Action::Run, WindowTarget::Id, 5, 3},
      {{"-window-id", "0x2a", "-root"}, Action::Run, WindowTarget::Id, 0x2a, 3},
      {{"--root", "--root"}, Action::Run, WindowTarget::Root, 0, 2},
      {{"-root", "2A"}, Action::Run, WindowTarget::Root, 0, 1},
      // One hyphen is a host option only for a hack's options; other
      // names are the program's (a DOS tail may begin with "-").
      {{"-display", "headless"}, Action::Run, WindowTarget::Own, 0, 0},
      {{"-machine", "cga", "-speed", "max", "/L"}, Action::Run, WindowTarget::Own, 0, 4},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args)
      shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const host::HostOptions o = host::ParseHostOptions(c.args);
    EXPECT_EQ(o.action, c.action) << o.error;
    EXPECT_EQ(o.window_target, c.target);
    EXPECT_EQ(o.window_id, c.id);
    if (c.action == Action::Run) {
      EXPECT_EQ(o.dos_start, c.dos_start);
    }
  }
}

TEST(HostOptions, ErrorsNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus", "2A"}, "unknown option \"--bogus\" (see --help)"},
      {{"--Help"}, "unknown option \"--Help\" (see --help)"},
      {{"--root", "--rot"}, "unknown option \"--rot\" (see --help)"},
      {{"--window-id"}, "--window-id needs a window id (decimal or 0x hex)"},
      {{"--window-id", "0"}, "--window-id: bad window id \"0\" (decimal or 0x hex, not 0)"},
      {{"--window-id", "0x"}, "--window-id: bad window id \"0x\" (decimal or 0x hex, not 0)"},
      {{"--window-id", "12abc"}, "--window-id: bad window id \"12abc\" (decimal or 0x hex, not 0)"},
      {{"--window-id", "-5"}, "--window-id: bad window id \"-5\" (decimal or 0x hex, not 0)"},
      {{"--window-id", "4294967296"},
       "--window-id: bad window id \"4294967296\" (decimal or 0x hex, not 0)"},
      {{"--window-id", "0x100000000"},
       "--window-id: bad window id \"0x100000000\" (decimal or 0x hex, not 0)"},
      {{"--window-id="}, "--window-id: bad window id \"\" (decimal or 0x hex, not 0)"},
      {{"--root=yes"}, "--root takes no value"},
      {{"--machine"}, "--machine needs a value (see --help)"},
      {{"-speed"}, "-speed needs a value (see --help)"},
      {{"--log="}, "--log needs a value (see --help)"},
      {{"--args", "2A", "3"},
       "the program's arguments come after the options or with --args, not both: \"3\""},
      // A hostile argument stays one short line.
      {{"--\x1b[2J" + std::string(100, 'x')},
       "unknown option \"--?[2J" + std::string(34, 'x') + "...\" (see --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const host::HostOptions o = host::ParseHostOptions(c.args);
    EXPECT_EQ(o.action, Action::Error);
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(HostOptions, SettingsAndArgumentsAsOptions) {
  const host::HostOptions o = host::ParseHostOptions(
      {"--machine", "ega", "--speed=max", "-scale", "nearest", "--machine=cga", "--args", "/S",
       "-args", "LUMI16.PCX", "--log", "run log.txt", "-root", "-window-id", "77"});
  ASSERT_EQ(o.action, Action::Run) << o.error;
  // The last of each setting, once; the --args in their order.
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"VORTELLE_SPEED", "max"},
      {"VORTELLE_SCALE", "nearest"},
      {"VORTELLE_MACHINE", "cga"},
      {"VORTELLE_LOG", "run log.txt"},
  };
  EXPECT_EQ(o.settings, settings);
  EXPECT_TRUE(o.args_given);
  EXPECT_EQ(o.args, (std::vector<std::string>{"/S", "LUMI16.PCX"}));
  EXPECT_EQ(o.window_target, WindowTarget::Id);
  EXPECT_EQ(o.window_id, 77u);
  // Every setting has its option, named after its variable.
  for (const host::SettingOption& s : host::SettingOptions()) {
    std::string upper;
    for (char c : s.name)
      upper += c == '-' ? '_' : static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(s.variable, "VORTELLE_" + upper);
  }
  EXPECT_EQ(host::SettingOptions().size(), 16u);
  // A settings error names the option the value came from.
  EXPECT_EQ(host::NameTheOption("VORTELLE_SPEED: bad speed \"x\"", o), "--speed: bad speed \"x\"");
  EXPECT_EQ(host::NameTheOption("VORTELLE_CLOCK: bad time \"x\"", o),
            "VORTELLE_CLOCK: bad time \"x\"");
}

}  // namespace
