// The window display as a module loaded at run time: every program finds
// and links it, a run that opens no window loads no SDL, and a missing or
// broken module is a clear error or, with no display named, a quiet fall
// back to the headless display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using support::RunProcess;

// An unreachable display server, and no leak report for the system
// libraries' allocations of a window that failed to open.
const std::vector<std::string> kNoServer = {"DISPLAY=:59999",
                                            "WAYLAND_DISPLAY=", "LSAN_OPTIONS=detect_leaks=0"};

std::vector<std::string> With(std::vector<std::string> env, const std::vector<std::string>& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

TEST(WindowModule, EveryProgramLoadsItAndOnlyAWindowLoadsSdl) {
#ifndef VORTELLE_WINDOW_MODULE
  GTEST_SKIP() << "this build has no window module (SDL2 was not found)";
#else
  for (const char* program :
       {VORTELLE_VORT, VORTELLE_VORTMIX, VORTELLE_VORTHERC, VORTELLE_VORTREAD}) {
    SCOPED_TRACE(program);
    // The module loads with every symbol bound (it calls the program's own
    // PC) and gets as far as asking for the display server.
    const auto window =
        RunProcess(program, {}, With(kNoServer, {"VORTELLE_DISPLAY=window", "LD_DEBUG=files"}));
    EXPECT_EQ(window.exit_code, 2);
    // The line begins with the program's name.
    const std::string name = std::filesystem::path(program).filename().string();
    EXPECT_NE(window.err.find(name + ": VORTELLE_DISPLAY: cannot open the window: "),
              std::string::npos)
        << window.err;
    EXPECT_NE(window.err.find("libSDL2"), std::string::npos);
    // A headless run loads neither the module nor SDL.
    const auto headless = RunProcess(program, {}, {"VORTELLE_SCRIPT=1 off", "LD_DEBUG=files"});
    EXPECT_EQ(headless.err.find("SDL"), std::string::npos) << headless.err;
    EXPECT_EQ(headless.err.find("vortelle-window"), std::string::npos);
  }
#endif
}

TEST(WindowModule, MissingOrBrokenModule) {
  // A copy of the probe in a folder of its own, beside a module file that
  // is missing, not a library, or a library without the entry.
  struct Case {
    const char* name;
    const char* module_from;   // file copied as vortelle-window.so, or null
    const char* module_bytes;  // else these bytes written as it, or null
    const char* error;
  };
  for (const Case& c : {
           Case{"missing", nullptr, nullptr,
                "this installation has no window display (vortelle-window.so is not beside "
                "the program nor in " VORTELLE_WINDOW_MODULE_DIR ")"},
           Case{"not a library", nullptr, "not a library", "cannot load the window display: "},
           Case{"no entry", VORTELLE_PLAIN_LIBRARY, nullptr, "cannot load the window display: "},
       }) {
    SCOPED_TRACE(c.name);
    support::TempDir dir;
    const std::string probe = dir.Path("vortelle_probe");
    std::filesystem::copy_file(VORTELLE_PROBE, probe);
    if (c.module_from != nullptr) {
      std::filesystem::copy_file(c.module_from, dir.Path("vortelle-window.so"));
    } else if (c.module_bytes != nullptr) {
      dir.Write("vortelle-window.so", c.module_bytes);
    }
    const bool missing = c.module_from == nullptr && c.module_bytes == nullptr;
    // Named, it is an error with status 2.
    const auto named = RunProcess(probe, {"text"}, With(kNoServer, {"VORTELLE_DISPLAY=window"}));
    EXPECT_EQ(named.exit_code, 2);
    EXPECT_TRUE(named.err.starts_with(std::string("vortelle_probe: VORTELLE_DISPLAY: ") + c.error))
        << named.err;
    EXPECT_EQ(named.out, "");
    // Not named, the run goes on headless: quietly when there is no
    // module, as in a build without a window, and with a line otherwise.
    const auto unnamed = RunProcess(probe, {"text"}, With(kNoServer, {"VORTELLE_DISPLAY="}));
    EXPECT_EQ(unnamed.exit_code, 0) << unnamed.err;
    EXPECT_EQ(unnamed.out, "hello\n\u2554\u2550\u2557\n\n");
    if (missing) {
      EXPECT_EQ(unnamed.err, "");
    } else {
      EXPECT_TRUE(unnamed.err.starts_with(std::string("vortelle_probe: ") + c.error))
          << unnamed.err;
      EXPECT_TRUE(unnamed.err.ends_with("; using the headless display\n")) << unnamed.err;
    }
  }
}

}  // namespace
