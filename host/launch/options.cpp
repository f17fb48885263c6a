/*
 * Splits a command line into host options and the DOS arguments behind them. ParseHostOptions
 * walks the arguments once from the front, looks each name up in two tables, the plain options and
 * the settings, and stops at the first argument that belongs to the program. Nothing here prints
 * or sets a variable: help, version and errors go back as an action in HostOptions, settings as
 * pairs of variable and value. NameTheOption needs those pairs afterwards to word a settings error
 * by its option.
 */
#include "host/launch/options.h"

#include <algorithm>
#include <charconv>

namespace host {
namespace {

// An argument quoted in an error line, cut so that a hostile one stays a line.
std::string Shown(std::string_view text) {
  constexpr size_t kMost = 40;
  std::string shown;
  for (char c : text.substr(0, kMost)) {
    // Control characters become '?', so a newline cannot split the error line. Without the cast,
    // bytes from 0x80 up would be negative where char is signed and count as control characters.
    shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  }
  return "\"" + shown + (text.size() > kMost ? "...\"" : "\"");
}

// The host options that are no setting; those that a screensaver's line
// uses also take one hyphen, as xscreensaver's own hacks do.
struct Plain {
  std::string_view name;
  bool hack;
  bool value;  // takes a value
};
constexpr Plain kPlain[] = {
    {"help", false, false},    {"version", false, false}, {"root", true, false},
    {"window-id", true, true}, {"args", true, true},
};

}  // namespace

const std::vector<SettingOption>& SettingOptions() {
  // Built on the first call and kept until exit, so the parser may hold pointers to its entries.
  static const std::vector<SettingOption> options = {
      {"machine", "VORTELLE_MACHINE", "PROFILE[,KEY=VALUE...]", true},
      {"display", "VORTELLE_DISPLAY", "window|terminal|headless", false},
      {"speed", "VORTELLE_SPEED", "PIXELS-PER-SECOND|max", true},
      {"clock", "VORTELLE_CLOCK", "HH:MM:SS[.cc]", true},
      {"scale", "VORTELLE_SCALE", "sharp|nearest|smooth", true},
      {"aspect", "VORTELLE_ASPECT", "4:3|square", true},
      {"colours", "VORTELLE_COLOURS", "24|256|16|2", false},
      {"pixels", "VORTELLE_PIXELS", "sixel|kitty|blocks", false},
      {"record", "VORTELLE_RECORD", "FILE.gif|FILE.webp", false},
      {"record-size", "VORTELLE_RECORD_SIZE", "WIDTHxHEIGHT", false},
      {"printer", "VORTELLE_PRINTER", "lp|file:PATH|none|fault:KIND:N", false},
      {"append", "VORTELLE_APPEND", "FOLDER[:FOLDER...]", false},
      {"limit", "VORTELLE_LIMIT", "SECONDS", false},
      {"script", "VORTELLE_SCRIPT", "COMMANDS", false},
      {"snapshot", "VORTELLE_SNAPSHOT", "FILE", false},
      {"log", "VORTELLE_LOG", "FILE", false},
  };
  return options;
}

bool ParseWindowId(std::string_view text, uint64_t* id) {
  int base = 10;
  // A bare "0x" is too short to count as hex; it is read as decimal, stops at the 'x' and is
  // refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // 4294967295, the largest 32-bit id, has ten digits; ten digits of either base fit in 64 bits.
  if (text.empty() || text.size() > 10) {
    return false;
  }
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  // "12ab" parses as 12 but leaves ptr before the end, so it is refused. *id is written only on
  // success.
  if (ec != std::errc() || ptr != end || value == 0 || value > 0xFFFFFFFFu) {
    return false;
  }
  *id = value;
  return true;
}

HostOptions ParseHostOptions(const std::vector<std::string>& args) {
  HostOptions options;
  // Returns a copy of what was gathered so far; dos_start is still 0 in it.
  auto fail = [&options](std::string message) {
    options.action = HostOptions::Action::Error;
    options.error = std::move(message);
    return options;
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    // "--name", "--name=value" or, for a hack's options, "-name".
    const bool two = arg.starts_with("--");
    // A plain word, an empty argument or a lone "-" begins the DOS tail.
    if (!two && !(arg.size() > 1 && arg[0] == '-')) {
      break;
    }
    std::string_view name = arg.substr(two ? 2 : 1);
    std::string_view inline_value;
    // Only the first '=' splits: "--machine=vga,a=b" gives the value "vga,a=b". With one hyphen
    // nothing is split, so "-speed=max" matches no name and begins the tail.
    const size_t eq = two ? name.find('=') : std::string_view::npos;
    const bool has_inline = eq != std::string_view::npos;
    if (has_inline) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Plain* plain = nullptr;
    for (const Plain& p : kPlain) {
      plain = p.name == name ? &p : plain;
    }
    const SettingOption* setting = nullptr;
    for (const SettingOption& s : SettingOptions()) {
      setting = s.name == name ? &s : setting;
    }
    const bool known = plain != nullptr || setting != nullptr;
    const bool hack = plain != nullptr ? plain->hack : setting != nullptr && setting->hack;
    // "-root" passes, while "-help" and "-display" are left to the program because their hack flag
    // is false.
    if (!two && !(known && hack)) {
      break;  // "-x": a DOS switch of the program's own
    }
    if (!known) {
      return fail("unknown option " + Shown(arg) + " (see --help)");
    }
    // With no setting found, plain cannot be null here: unknown names have already returned.
    const bool takes_value = setting != nullptr || plain->value;
    const std::string shown = (two ? "--" : "-") + std::string(name);
    if (!takes_value && has_inline) {
      return fail(shown + " takes no value");
    }
    std::string_view value = inline_value;
    if (takes_value && !has_inline) {
      if (i + 1 >= args.size()) {
        return fail(shown + (name == "window-id" ? " needs a window id (decimal or 0x hex)"
                                                 : " needs a value (see --help)"));
      }
      // The next argument is taken whatever it looks like: "--speed --root" makes "--root" the
      // speed.
      value = args[++i];
    }
    // Help and version end the scan at once, so mistakes further along the line go unreported.
    if (name == "help") {
      options.action = HostOptions::Action::Help;
      return options;
    }
    if (name == "version") {
      options.action = HostOptions::Action::Version;
      return options;
    }
    if (name == "root") {
      // Leaves an id given earlier in place, so the order of the two options does not matter.
      if (options.window_target == pc::WindowTarget::Own) {
        options.window_target = pc::WindowTarget::Root;
      }
    } else if (name == "window-id") {
      if (!ParseWindowId(value, &options.window_id)) {
        return fail(shown + ": bad window id " + Shown(value) + " (decimal or 0x hex, not 0)");
      }
      options.window_target = pc::WindowTarget::Id;
    } else if (name == "args") {
      options.args_given = true;
      // Each --args adds one element, and an empty text is accepted, unlike for a setting.
      options.args.emplace_back(value);
    } else {
      if (value.empty()) {
        return fail(shown + " needs a value (see --help)");
      }
      auto& list = options.settings;
      // Dropping the earlier entry keeps one per variable: "--speed=1 --speed=max" leaves only
      // "max".
      std::erase_if(list, [&](const auto& s) { return s.first == setting->variable; });
      list.emplace_back(setting->variable, value);
    }
  }
  // Equals args.size() when there is no tail.
  options.dos_start = i;
  if (options.args_given && i < args.size()) {
    return fail("the program's arguments come after the options or with --args, not both: " +
                Shown(args[i]));
  }
  return options;
}

std::string NameTheOption(const std::string& error, const HostOptions& options) {
  for (const SettingOption& s : SettingOptions()) {
    // The colon keeps an error about VORTELLE_RECORD_SIZE from matching VORTELLE_RECORD.
    const std::string prefix = std::string(s.variable) + ": ";
    const bool given = std::any_of(options.settings.begin(), options.settings.end(),
                                   [&](const auto& option) { return option.first == s.variable; });
    if (given && error.starts_with(prefix)) {
      return "--" + std::string(s.name) + ": " + error.substr(prefix.size());
    }
  }
  return error;
}

}  // namespace host
