// main() of every program: settings from the environment, the host for the
// display, the program run to its end, then the final text screen to
// standard output and the exit status.
#include "host/launch/launch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/settings.h"

#ifdef VORTELLE_HAVE_WINDOW
#include "host/window/window.h"
#endif
#ifdef VORTELLE_HAVE_TERMINAL
#include "host/terminal/terminal.h"
#endif

namespace host {
namespace {

constexpr int kBadSettings = 2;

bool WindowAvailable() {
#ifdef VORTELLE_HAVE_WINDOW
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
#else
  return false;
#endif
}

std::unique_ptr<pc::Host> MakeHeadlessHost(const pc::Settings& settings, std::string* error) {
  std::vector<ScriptCommand> script;
  if (!ParseScript(settings.script, &script, error)) {
    return nullptr;
  }
  return std::make_unique<HeadlessHost>(std::move(script));
}

std::unique_ptr<pc::Host> MakeWindow(const pc::Settings& settings, std::string* error) {
#ifdef VORTELLE_HAVE_WINDOW
  std::string why;
  auto window = MakeWindowHost(settings, &why);
  if (!window) {
    *error = "cannot open the window: " + why;
  }
  return window;
#else
  (void)settings;
  *error = "this build has no window display";
  return nullptr;
#endif
}

std::unique_ptr<pc::Host> MakeTerminal(const pc::Settings& settings, std::string* error) {
#ifdef VORTELLE_HAVE_TERMINAL
  std::string why;
  auto terminal = MakeTerminalHost(settings, &why);
  if (!terminal) {
    *error = "cannot use the terminal: " + why;
  }
  return terminal;
#else
  (void)settings;
  *error = "this build has no terminal display";
  return nullptr;
#endif
}

// The host of the display that the settings name. When the display was
// not named and the one chosen by default cannot be opened (a display
// server that is set but unreachable, a terminal that cannot be used), the
// next one of window, terminal, headless takes its place.
std::unique_ptr<pc::Host> MakeHost(pc::Settings* settings, bool tty, std::string* error) {
  std::string why;
  if (settings->display == pc::Display::Window) {
    if (auto window = MakeWindow(*settings, &why)) {
      return window;
    }
    if (settings->display_given) {
      *error = "VORTELLE_DISPLAY: " + why;
      return nullptr;
    }
    settings->display = tty ? pc::Display::Terminal : pc::Display::Headless;
    std::fprintf(stderr, "vortelle: %s; using the %s\n", why.c_str(),
                 tty ? "terminal" : "headless display");
  }
  if (settings->display == pc::Display::Terminal) {
    if (auto terminal = MakeTerminal(*settings, &why)) {
      return terminal;
    }
    if (settings->display_given) {
      *error = "VORTELLE_DISPLAY: " + why;
      return nullptr;
    }
    settings->display = pc::Display::Headless;
    std::fprintf(stderr, "vortelle: %s; using the headless display\n", why.c_str());
  }
  return MakeHeadlessHost(*settings, error);
}

}  // namespace

int Launch(int argc, char** argv, ProgramEntry entry) {
  std::string error;
  const bool tty = isatty(0) != 0 && isatty(1) != 0;
  auto settings = pc::Settings::FromEnvironment(WindowAvailable(), tty, &error);
  if (!settings) {
    std::fprintf(stderr, "vortelle: %s\n", error.c_str());
    return kBadSettings;
  }
  std::unique_ptr<pc::Host> host = MakeHost(&*settings, tty, &error);
  if (!host) {
    std::fprintf(stderr, "vortelle: %s\n", error.c_str());
    return kBadSettings;
  }
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  int code = 0;
  std::string final_text;
  {
    pc::Machine machine(*settings, std::move(args), *host);
    try {
      entry(machine);
    } catch (const pc::Halt& halt) {
      code = halt.code;
    } catch (const std::exception& failure) {
      // Give the terminal back before saying what went wrong.
      host->Shutdown(machine);
      std::fprintf(stderr, "vortelle: internal error: %s\n", failure.what());
      machine.Finish(1);
      return 1;
    }
    // The terminal comes back first, so that whatever the print spooler
    // says lands on a normal screen.
    host->Shutdown(machine);
    machine.Finish(code);
    final_text = machine.FinalText();
  }
  std::fwrite(final_text.data(), 1, final_text.size(), stdout);
  std::fflush(stdout);
  return code;
}

}  // namespace host
