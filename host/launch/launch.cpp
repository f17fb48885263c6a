// main() of every program: settings from the environment, the host for the
// display, the program run to its end, then the final text screen to
// standard output and the exit status.
#include "host/launch/launch.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <langinfo.h>
#include <unistd.h>
#endif

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/launch/environment.h"
#include "host/launch/options.h"
#ifdef _WIN32
#include "host/windows/windows.h"
#else
#include "host/launch/window_module.h"
#endif
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "pc/settings.h"
#include "screen/snapshot.h"

#ifdef VORTELLE_HAVE_TERMINAL
#include "host/terminal/terminal.h"
#endif
#ifdef VORTELLE_HAVE_RECORD
#include "host/record/recorder.h"
#endif
#ifdef VORTELLE_HAVE_WEB
#include "host/web/web.h"
#endif

namespace host {
namespace {

constexpr int kBadSettings = 2;

#ifdef _WIN32
// A Windows session has a desktop; whether a window opens is known when
// it is tried.
bool WindowAvailable(const pc::Environment&) {
  return true;
}

std::unique_ptr<pc::Host> LoadWindowHost(const pc::Settings& settings, std::string* error) {
  std::string why;
  std::unique_ptr<pc::Host> window = MakeWin32WindowHost(settings, &why);
  if (!window) {
    *error = "cannot open the window: " + why;
  }
  return window;
}

bool IsTerminal(int fd) {
  return _isatty(fd) != 0;
}
#else
bool IsTerminal(int fd) {
  return isatty(fd) != 0;
}

// A display server is named and the window module is installed. (Whether
// the module loads and the server answers is known only when it is tried.)
bool WindowAvailable(const pc::Environment& environment) {
  const auto named = [&environment](std::string_view name) {
    const auto found = environment.find(name);
    return found != environment.end() && !found->second.empty();
  };
  const bool server = named("DISPLAY") || named("WAYLAND_DISPLAY");
  return server && !FindWindowModule().empty();
}
#endif

std::unique_ptr<pc::Host> MakeHeadlessHost(const pc::Settings& settings, std::string* error) {
  std::vector<ScriptCommand> script;
  if (!ParseScript(settings.script, &script, error)) {
    return nullptr;
  }
  return std::make_unique<HeadlessHost>(std::move(script));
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
#ifdef VORTELLE_HAVE_WEB
  // The browser has one display, the page.
  (void)tty;
  return MakeWebHost(*settings, error);
#endif
  std::string why;
  if (settings->display == pc::Display::Window) {
    if (auto window = LoadWindowHost(*settings, &why)) {
      return window;
    }
    if (settings->window_target != pc::WindowTarget::Own) {
      *error = why;  // --root or --window-id named the window
      return nullptr;
    }
    if (settings->display_given) {
      *error = "VORTELLE_DISPLAY: " + why;
      return nullptr;
    }
    settings->display = tty ? pc::Display::Terminal : pc::Display::Headless;
    pc::Warn(why + "; using the " + (tty ? "terminal" : "headless display"));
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
    pc::Warn(why + "; using the headless display");
  }
  return MakeHeadlessHost(*settings, error);
}

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), which
// the terminal display and the final text are written in. The programs
// themselves keep the "C" locale: nothing of theirs changes with it.
pc::Charset LocaleCharset(const pc::Environment& environment) {
#ifdef _WIN32
  (void)environment;
  return pc::Charset::Utf8;
#else
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string keep = previous != nullptr ? previous : "C";
  pc::Charset charset = pc::Charset::Ascii;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    charset = pc::CharsetNamed(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, keep.c_str());
  } else {
    // A locale that is not installed: its name still says its set.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const auto it = environment.find(variable);
      if (it != environment.end() && !it->second.empty()) {
        const size_t dot = it->second.find('.');
        if (dot != std::string::npos) {
          charset = pc::CharsetNamed(it->second.substr(dot + 1, it->second.find('@') - dot - 1));
        }
        break;
      }
    }
  }
  return charset;
#endif
}

// How long a screensaver shows the last screen of a program that ended
// before it starts the program again.
constexpr int64_t kHoldUs = 4000000;

void HoldLastScreen(pc::Machine& machine, pc::Host& host) {
  const int64_t until = host.RealTimeUs() + kHoldUs;
  for (int64_t now = host.RealTimeUs(); now < until && !host.Stopped().stopped;
       now = host.RealTimeUs()) {
    host.WaitForInput(machine, until - now);
  }
}

// The lines of --help after the program's own: the host options, then
// the settings as options beside their variables.
void PrintHostHelp() {
  std::fputs(
      "\n"
      "Host options, before the program's options:\n"
      "  --help            this text\n"
      "  --version         the name and version\n"
      "  --root            draw into the screensaver's window, else the root window\n"
      "  --window-id ID    draw into the X window ID (decimal or 0x hex), not the root\n"
      "  --args TEXT       the program's options, in place of those after these\n"
      "  --                end of the host options\n"
      "\n"
      "Settings, as options (--NAME VALUE or --NAME=VALUE) or from the environment;\n"
      "an option wins over its variable:\n",
      stdout);
  for (const SettingOption& s : SettingOptions()) {
    const std::string option = "--" + std::string(s.name) + " " + std::string(s.value);
    std::printf("  %-41s %.*s\n", option.c_str(), static_cast<int>(s.variable.size()),
                s.variable.data());
  }
  std::fputs(
      "  (-root, -window-id, -args, -machine, -speed, -clock, -scale and -aspect\n"
      "  also take one hyphen, as in an xscreensaver line)\n"
      "\n",
      stdout);
}

std::string_view BaseName(std::string_view path) {
#ifdef _WIN32
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && (name.ends_with(".exe") || name.ends_with(".EXE"))) {
    name.remove_suffix(4);
  }
  return name;
#else
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
#endif
}

// The status a run ends with. In the browser, once the run has handed
// control back to the page, returning from main no longer ends the module:
// exit does.
int Ended(int code) {
#ifdef VORTELLE_HAVE_WEB
  std::exit(code);
#endif
  return code;
}

}  // namespace

int Launch(int argc, char** argv, ProgramEntry entry) {
  const std::string_view name = argc > 0 ? BaseName(argv[0]) : "vortelle";
  return Launch(argc, argv, entry, {name, ""});
}

int Launch(int argc, char** argv, ProgramEntry entry, const ProgramInfo& info) {
  pc::SetProgramName(info.name);
#ifdef _WIN32
  // A window program has no console of its own: started from one with
  // nothing redirected, it writes to that one, in UTF-8.
  const auto unset = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
  };
  if (unset(STD_OUTPUT_HANDLE) && unset(STD_ERROR_HANDLE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
  SetConsoleOutputCP(CP_UTF8);
  // The same bytes on every host: no CR put before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const HostOptions options = ParseHostOptions(args);
  switch (options.action) {
    case HostOptions::Action::Help:
      std::fwrite(info.usage.data(), 1, info.usage.size(), stdout);
      PrintHostHelp();
      std::printf("See the manual page: man 6 %.*s\n", static_cast<int>(info.name.size()),
                  info.name.data());
      return 0;
    case HostOptions::Action::Version:
      std::printf("%.*s %s\n", static_cast<int>(info.name.size()), info.name.data(),
                  VORTELLE_VERSION);
      return 0;
    case HostOptions::Action::Error:
      pc::Warn(options.error);
      return kBadSettings;
    case HostOptions::Action::Run:
      break;
  }
  if (options.args_given) {
    args = options.args;
  } else {
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(options.dos_start));
  }
  // The environment is read here, once. A setting given as an option takes
  // the place of its variable.
  pc::Environment environment = ProcessEnvironment();
  for (const auto& [variable, value] : options.settings) {
    environment[variable] = value;
  }

  std::string error;
  const bool tty = IsTerminal(0) && IsTerminal(1);
  auto settings = pc::Settings::FromEnvironment(
      environment, FindHostDefaults(environment, WindowAvailable(environment), tty), &error);
  if (!settings) {
    pc::Warn(NameTheOption(error, options));
    return kBadSettings;
  }
#ifndef VORTELLE_HAVE_RECORD
  if (!settings->record.empty()) {
    pc::Warn("VORTELLE_RECORD: this build has no recorder");
    return kBadSettings;
  }
#endif
  settings->charset = LocaleCharset(environment);
  settings->window_target = options.window_target;
  settings->window_id = options.window_id;
  if (options.window_target != pc::WindowTarget::Own) {
    // A foreign window is the display: no fallback to another.
    settings->display = pc::Display::Window;
    settings->display_given = true;
  }
  std::unique_ptr<pc::Host> host = MakeHost(&*settings, tty, &error);
  if (!host) {
    pc::Warn(NameTheOption(error, options));
    return kBadSettings;
  }
#ifdef VORTELLE_HAVE_RECORD
  if (!settings->record.empty()) {
    host = std::make_unique<RecordingHost>(std::move(host), settings->record, *settings);
  }
#endif

  int code = 0;
  std::string final_text;
  std::vector<std::string> hints;
  const bool hack = settings->window_target != pc::WindowTarget::Own;
  {
    pc::Machine machine(*settings, args, *host);
    for (;;) {
      try {
        entry(machine);
        code = 0;
      } catch (const pc::Halt& halt) {
        code = halt.code;
      } catch (const std::exception& failure) {
        // Give the terminal back before saying what went wrong.
        host->Shutdown(machine);
        pc::Warn(std::string("internal error: ") + failure.what());
        screen::WriteEndSnapshot(machine);
        machine.Finish(1);
        return Ended(1);
      }
      // A screensaver never ends by itself: when the program has ended,
      // its last screen stays a while, then the PC powers on again and
      // runs the same command line, until a signal or the window's going
      // ends the run.
      if (!hack || host->Stopped().stopped) {
        break;
      }
      screen::WriteEndSnapshot(machine);
      machine.Finish(code);
      HoldLastScreen(machine, *host);
      if (host->Stopped().stopped) {
        break;
      }
      machine.Reset(*settings, args);
    }
    // The terminal comes back first, so that whatever the print spooler
    // says lands on a normal screen.
    host->Shutdown(machine);
    screen::WriteEndSnapshot(machine);
    machine.Finish(code);
    final_text = pc::Utf8ToCharset(machine.FinalText(), settings->charset);
    hints = machine.Hints();
  }
  // Stopped by a signal: the X server has its window back; now end by the
  // same signal, as the parent expects of a program it killed.
  if (const int signal_number = host->Stopped().signal; signal_number != 0) {
    host.reset();
    std::fflush(nullptr);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
  // Drawing into another program's window (a screensaver) prints nothing.
  if (settings->window_target == pc::WindowTarget::Own) {
    std::fwrite(final_text.data(), 1, final_text.size(), stdout);
  }
  std::fflush(stdout);
  if (settings->window_target == pc::WindowTarget::Own) {  // a screensaver says nothing
    for (const std::string& hint : hints) {
      pc::Warn(hint);
    }
  }
  return Ended(code);
}

}  // namespace host
