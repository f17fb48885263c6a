/*
 * Splits a program's arguments into host options and the DOS tail in one pass from the front.
 * Window options are recorded as they are met, while help, version and an error end the pass at
 * once, leaving later arguments unread. Errors are returned in the result, not printed.
 */
#include "host/launch/options.h"

#include <charconv>

namespace host {
namespace {

// An argument quoted in an error line, cut so that a hostile one stays a line.
std::string Shown(std::string_view text) {
  constexpr size_t kMost = 40;
  std::string shown;
  for (char c : text.substr(0, kMost)) {
    // The cast keeps bytes from 0x80 up out of the control range where char is signed.
    shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  }
  return "\"" + shown + (text.size() > kMost ? "...\"" : "\"");
}

}  // namespace

bool ParseWindowId(std::string_view text, uint64_t* id) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // Ten digits hold the largest id, 4294967295. A bare "0x" keeps its prefix above and is refused
  // below, since decimal parsing stops at the x.
  if (text.empty() || text.size() > 10) {
    return false;
  }
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (ec != std::errc() || ptr != end || value == 0 || value > 0xFFFFFFFFu) {
    return false;
  }
  *id = value;
  return true;
}

HostOptions ParseHostOptions(const std::vector<std::string>& args) {
  HostOptions options;
  auto fail = [&options](std::string message) {
    options.action = HostOptions::Action::Error;
    options.error = std::move(message);
    return options;
  };
  // A false return means fail has already put the error into options through its reference, so the
  // caller just returns options.
  auto target = [&](pc::WindowTarget wanted) -> bool {
    if (options.window_target != pc::WindowTarget::Own) {
      fail("--root and --window-id name one window: give only one, once");
      return false;
    }
    options.window_target = wanted;
    return true;
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!arg.starts_with("--")) {
      break;
    }
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help") {
      options.action = HostOptions::Action::Help;
      return options;
    }
    if (arg == "--version") {
      options.action = HostOptions::Action::Version;
      return options;
    }
    if (arg == "--root") {
      if (!target(pc::WindowTarget::Root)) {
        return options;
      }
      continue;
    }
    if (arg == "--window-id" || arg.starts_with("--window-id=")) {
      std::string_view value;
      if (arg == "--window-id") {
        if (i + 1 >= args.size()) {
          return fail("--window-id needs a window id (decimal or 0x hex)");
        }
        // The next argument is taken as the id whatever it looks like, so "--window-id --root" is
        // a bad id.
        value = args[++i];
      } else {
        value = arg.substr(std::string_view("--window-id=").size());
      }
      if (!target(pc::WindowTarget::Id)) {
        return options;
      }
      if (!ParseWindowId(value, &options.window_id)) {
        return fail("--window-id: bad window id " + Shown(value) + " (decimal or 0x hex, not 0)");
      }
      continue;
    }
    return fail("unknown option " + Shown(arg) + " (see --help)");
  }
  // Equals args.size() when no DOS arguments follow.
  options.dos_start = i;
  return options;
}

}  // namespace host
