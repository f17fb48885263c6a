// The VORTELLE_* settings: the machine profile and its overrides, display,
// clock, speed, printer, scaling, script, limit, snapshot and log.
#include "pc/settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace pc {
namespace {

// Turns the text of environment variables into a checked Settings value. Settings::FromEnvironment
// drives the work: it looks the variables up one by one, gives the structured ones to parsers such
// as MachineConfig::Parse and ParseClock, and stops at the first bad value with a message that
// starts with the variable's name. Small tables pair enum values with their names and serve
// lookups in both directions. The parsers keep no state between calls, and a machine without an
// xms override also depends on the host's free memory.
struct ProfileRow {
  Profile profile;
  std::string_view name;
  int chipset;
  int vram_kb;
};

// profile, name, SVGA chipset, video memory in KB
constexpr std::array<ProfileRow, 7> kProfiles = {{
    {Profile::Svga, "svga", 16, 4096},
    {Profile::Vga, "vga", 0, 256},
    {Profile::Mcga, "mcga", 0, 64},
    {Profile::Ega, "ega", 0, 256},
    {Profile::Cga, "cga", 0, 16},
    {Profile::Hercules, "hercules", 0, 64},
    {Profile::Mono, "mono", 0, 4},
}};

// ParseScaleFilter and ScaleFilterName both read these rows, so a new filter needs one to be
// accepted and to print under its own name. The list of names in the VORTELLE_SCALE error message
// is separate text.
struct FilterRow {
  ScaleFilter filter;
  std::string_view name;
};
constexpr std::array<FilterRow, 3> kFilters = {{
    {ScaleFilter::Sharp, "sharp"},
    {ScaleFilter::Nearest, "nearest"},
    {ScaleFilter::Smooth, "smooth"},
}};

struct AspectRow {
  Aspect aspect;
  std::string_view name;
};
constexpr std::array<AspectRow, 2> kAspects = {{
    {Aspect::FourThree, "4:3"},
    {Aspect::Square, "square"},
}};

// The largest value 16 bits can hold. It bounds both an xms override and the figure taken from the
// host.
constexpr uint32_t kXmsCapKb = 65535;
constexpr uint64_t kMaxSpeed = 1000000000000ULL;

// The result has at least one part, so callers may read parts[0] unchecked: empty text gives one
// empty part, and "a::b" gives three with an empty middle. The parts are views into `text` and
// must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    // After a trailing separator `start` equals the text's size. The search then finds nothing and
    // substr yields an empty last part instead of throwing.
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The whole text must be one decimal number within low and high, both included. from_chars takes
// no leading space or plus sign, reports overflow through ec, and leaves ptr short of the end on
// trailing characters, so "12k" is refused. An unsigned T also refuses a minus sign.
template <typename T>
std::optional<T> ParseInt(std::string_view text, T low, T high) {
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// A non-negative decimal number such as "3600" or "0.25".
std::optional<double> ParseNumber(std::string_view text) {
  // The length cap bounds the copy made below and keeps the result finite, since 32 digits stay
  // below 1e32.
  if (text.empty() || text.size() > 32) {
    return std::nullopt;
  }
  bool dot = false;
  bool digit = false;
  for (char c : text) {
    // A second dot falls through to the digit test and fails there. Signs, exponents, "inf" and
    // hex forms are refused the same way, before strtod could accept them.
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  // Refuses a lone "."; "5." and ".5" both pass.
  if (!digit) {
    return std::nullopt;
  }
  // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
  return std::strtod(std::string(text).c_str(), nullptr);
}

// The KitCpuType codes a profile can report.
constexpr std::array<int, 7> kCpuCodes = {134, 186, 286, 386, 486, 586, 686};

bool ValidCpu(int code) {
  return std::find(kCpuCodes.begin(), kCpuCodes.end(), code) != kCpuCodes.end();
}

uint32_t HostFreeKb() {
  const uint64_t kb = platform::FreeMemoryKb();
  // A reading of 0 gives the full cap, not a machine without memory. The minimum is taken in 64
  // bits, so the cast cannot drop high bits of a large reading.
  return kb == 0 ? kXmsCapKb : static_cast<uint32_t>(std::min<uint64_t>(kb, kXmsCapKb));
}

std::string Quoted(std::string_view text) {
  return QuotedValue(text);
}

// One key=value override of VORTELLE_MACHINE.
bool ApplyOverride(std::string_view key, std::string_view value, MachineConfig* config,
                   bool* xms_given, std::string* error) {
  // The values each key takes, as the error line lists them.
  static constexpr std::pair<std::string_view, std::string_view> kValid[] = {
      {"cpu", "134, 186, 286, 386, 486, 586 or 686"},
      {"chipset", "0 to 255"},
      {"vram", "KB, 1 to 1048576"},
      {"mouse", "none or BUTTONS:TYPE:IRQ:MAJOR.MINOR"},
      {"joystick", "-1 to 3"},
      {"xms", "none or KB:HANDLES"},
      {"disk", "KB"},
  };
  // Returns false so that a branch can fail with `return bad()`. For cpu=487 the message is: bad
  // value "487" for cpu, then the valid values from kValid in brackets. A key without a row there
  // gets no such list.
  auto bad = [&]() {
    *error = "bad value " + Quoted(value) + " for " + std::string(key);
    for (const auto& [name, valid] : kValid) {
      if (name == key) {
        *error += " (" + std::string(valid) + ")";
      }
    }
    return false;
  };
  if (key == "cpu") {
    // The range only bounds the parse; ValidCpu decides, so 486 passes and 487 does not.
    auto v = ParseInt<int>(value, 0, 999);
    if (!v || !ValidCpu(*v)) {
      return bad();
    }
    config->cpu = *v;
  } else if (key == "chipset") {
    auto v = ParseInt<int>(value, 0, 255);
    if (!v) {
      return bad();
    }
    config->chipset = *v;
  } else if (key == "vram") {
    auto v = ParseInt<int>(value, 1, 1 << 20);
    if (!v) {
      return bad();
    }
    config->vram_kb = *v;
  } else if (key == "mouse") {
    if (value == "none") {
      config->mouse = false;
      return true;
    }
    // "2:4:12:8.20" gives 2 buttons, type 4, IRQ 12 and version 8.20. The minor version is a whole
    // number, not a fraction: "8.2" stores 2, not 20.
    const auto parts = Split(value, ':');
    if (parts.size() != 4) {
      return bad();
    }
    const auto version = Split(parts[3], '.');
    if (version.size() != 2) {
      return bad();
    }
    auto buttons = ParseInt<int>(parts[0], 0, 255);
    auto type = ParseInt<int>(parts[1], 0, 255);
    auto irq = ParseInt<int>(parts[2], 0, 255);
    auto major = ParseInt<int>(version[0], 0, 255);
    auto minor = ParseInt<int>(version[1], 0, 255);
    // All five numbers are checked before a field is written, so a bad value leaves the mouse
    // settings as they were.
    if (!buttons || !type || !irq || !major || !minor) {
      return bad();
    }
    config->mouse = true;
    config->mouse_buttons = *buttons;
    config->mouse_type = *type;
    config->mouse_irq = *irq;
    config->mouse_major = *major;
    config->mouse_minor = *minor;
  } else if (key == "joystick") {
    auto v = ParseInt<int>(value, -1, 3);
    if (!v) {
      return bad();
    }
    config->joystick = *v;
  } else if (key == "xms") {
    *xms_given = true;
    // xms_given is already set here, also for "none". Without it MachineConfig::Parse would fill
    // the size and handles in again from its defaults.
    if (value == "none") {
      config->xms = false;
      config->xms_kb = 0;
      config->xms_handles = 0;
      return true;
    }
    const auto parts = Split(value, ':');
    if (parts.size() != 2) {
      return bad();
    }
    // Zero is accepted for both numbers, and "0:0" still leaves xms true, unlike "none".
    auto kb = ParseInt<uint32_t>(parts[0], 0, kXmsCapKb);
    auto handles = ParseInt<int>(parts[1], 0, 255);
    if (!kb || !handles) {
      return bad();
    }
    config->xms = true;
    config->xms_kb = *kb;
    config->xms_handles = *handles;
  } else if (key == "disk") {
    // The upper bound of 2^40 KB keeps the product below at 2^50 at most, well inside 64 bits. For
    // example, disk=360 stores 368640 bytes.
    auto v = ParseInt<uint64_t>(value, 0, uint64_t{1} << 40);
    if (!v) {
      return bad();
    }
    config->disk_free_bytes = *v * 1024;
  } else {
    *error =
        "unknown setting " + Quoted(key) + " (cpu, chipset, vram, mouse, joystick, xms or disk)";
    return false;
  }
  return true;
}

}  // namespace

// Names match exactly, case included, so "Sharp" is refused.
std::optional<ScaleFilter> ParseScaleFilter(std::string_view text) {
  for (const FilterRow& row : kFilters) {
    if (row.name == text) {
      return row.filter;
    }
  }
  return std::nullopt;
}

std::optional<Aspect> ParseAspect(std::string_view text) {
  for (const AspectRow& row : kAspects) {
    if (row.name == text) {
      return row.aspect;
    }
  }
  return std::nullopt;
}

// The result views a string literal and stays valid for the whole run. A value without a row falls
// back to the default filter's name.
std::string_view ScaleFilterName(ScaleFilter filter) {
  for (const FilterRow& row : kFilters) {
    if (row.filter == filter) {
      return row.name;
    }
  }
  return "sharp";
}

std::string_view AspectName(Aspect aspect) {
  for (const AspectRow& row : kAspects) {
    if (row.aspect == aspect) {
      return row.name;
    }
  }
  return "4:3";
}

std::string_view ProfileName(Profile profile) {
  for (const ProfileRow& row : kProfiles) {
    if (row.profile == profile) {
      return row.name;
    }
  }
  return "svga";
}

// Only the chipset and video memory differ by profile; the CPU, mouse, joystick and XMS fields
// keep their member defaults. xms_kb is therefore still 0 here, and Parse is what fills it from
// the host.
MachineConfig MachineConfig::ForProfile(Profile profile) {
  MachineConfig config;
  config.profile = profile;
  for (const ProfileRow& row : kProfiles) {
    if (row.profile == profile) {
      config.chipset = row.chipset;
      config.vram_kb = row.vram_kb;
    }
  }
  return config;
}

// The first part names the profile and the rest are overrides applied from left to right, so a
// repeated key takes its last value. "vga,vram=512,mouse=none" starts from chipset 0 and 256 KB,
// then sets 512 KB and removes the mouse. A trailing comma leaves an empty part, which fails as
// not key=value.
std::optional<MachineConfig> MachineConfig::Parse(std::string_view text, std::string* error) {
  const auto parts = Split(text, ',');
  const ProfileRow* profile = nullptr;
  for (const ProfileRow& row : kProfiles) {
    if (row.name == parts[0]) {
      profile = &row;
    }
  }
  if (profile == nullptr) {
    *error =
        "unknown profile " + Quoted(parts[0]) + " (svga, vga, mcga, ega, cga, hercules or mono)";
    return std::nullopt;
  }
  MachineConfig config = ForProfile(profile->profile);
  bool xms_given = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    // The first '=' divides key from value, and later ones stay in the value. "=5" has an empty
    // key, which ApplyOverride rejects as unknown.
    const size_t eq = parts[i].find('=');
    if (eq == std::string_view::npos) {
      *error = "override " + Quoted(parts[i]) + " is not key=value";
      return std::nullopt;
    }
    if (!ApplyOverride(parts[i].substr(0, eq), parts[i].substr(eq + 1), &config, &xms_given,
                       error)) {
      return std::nullopt;
    }
  }
  // Waits until the loop is done because xms may stand anywhere among the overrides.
  if (!xms_given) {
    config.xms_kb = HostFreeKb();
    config.xms_handles = 64;
  }
  return config;
}

// Fields that the chosen kind does not use keep their defaults. The spool folder is not part of
// this text; FromEnvironment sets it afterwards.
std::optional<PrinterConfig> PrinterConfig::Parse(std::string_view text, std::string* error) {
  PrinterConfig config;
  if (text == "lp") {
#ifdef _WIN32
    *error = "this build has no print spooler (file:PATH, none or fault:KIND:N)";
    return std::nullopt;
#endif
    config.kind = Kind::Lp;
  } else if (text == "none") {
    config.kind = Kind::None;
  } else if (text.starts_with("file:") && text.size() > 5) {
    config.kind = Kind::File;
    // Everything after "file:" is the path, further colons included. A bare "file:" fails the size
    // test above and ends in the general error.
    config.path = std::string(text.substr(5));
  } else if (text.starts_with("fault:")) {
    // "fault:io:100" leaves "io" and "100": an I/O fault after 100 accepted bytes. A count of 0 is
    // valid.
    const auto parts = Split(text.substr(6), ':');
    if (parts.size() != 2) {
      *error = "bad printer " + Quoted(text) + " (fault:paper|io|timeout:N)";
      return std::nullopt;
    }
    if (parts[0] == "paper") {
      config.fault = Fault::Paper;
    } else if (parts[0] == "io") {
      config.fault = Fault::Io;
    } else if (parts[0] == "timeout") {
      config.fault = Fault::Timeout;
    } else {
      *error = "unknown printer fault " + Quoted(parts[0]) + " (paper, io or timeout)";
      return std::nullopt;
    }
    auto count = ParseInt<uint64_t>(parts[1], 0, std::numeric_limits<uint64_t>::max());
    if (!count) {
      *error = "bad byte count " + Quoted(parts[1]) + " in " + Quoted(text);
      return std::nullopt;
    }
    config.kind = Kind::Fault;
    config.fault_after = *count;
  } else {
    *error = "bad printer " + Quoted(text) + " (lp, file:PATH, none or fault:KIND:N)";
    return std::nullopt;
  }
  return config;
}

std::string QuotedValue(std::string_view text) {
  constexpr size_t kMostShown = 80;
  std::string out = "\"";
  // The limit counts input bytes, not output: 80 bytes that all need escaping become 320
  // characters.
  for (const char c : text.substr(0, kMostShown)) {
    // char may be signed, and a byte such as 0xE9 would then be negative and spoil both the
    // comparisons and the index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += text.size() > kMostShown ? "...\"" : "\"";
  return out;
}

std::optional<uint32_t> ParseClock(std::string_view text) {
  // HH:MM:SS, optionally .cc
  if (text.size() != 8 && text.size() != 11) {
    return std::nullopt;
  }
  if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) {
    return std::nullopt;
  }
  auto hour = ParseInt<uint32_t>(text.substr(0, 2), 0, 23);
  auto minute = ParseInt<uint32_t>(text.substr(3, 2), 0, 59);
  auto second = ParseInt<uint32_t>(text.substr(6, 2), 0, 59);
  // Starts as 0 rather than empty, so that the short form passes the joint check below.
  std::optional<uint32_t> hundredths = 0u;
  if (text.size() == 11) {
    hundredths = ParseInt<uint32_t>(text.substr(9, 2), 0, 99);
  }
  if (!hour || !minute || !second || !hundredths) {
    return std::nullopt;
  }
  // "12:00:00" gives 4320000 and the largest time, "23:59:59.99", gives 8639999, which fits easily
  // in 32 bits.
  return ((*hour * 60 + *minute) * 60 + *second) * 100 + *hundredths;
}

// FILE.gif or FILE.webp, in any case, with a name before the extension.
bool IsRecordingName(std::string_view path) {
  // Only the last dot counts, so "a.b.gif" passes. ".gif" and "out/.gif" have no name before the
  // dot and are refused.
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || path[dot - 1] == '/') {
    return false;
  }
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return ext == "gif" || ext == "webp";
}

// Splits at the first lower-case x. "640x480x2" leaves "480x2" as the height, which ParseInt
// refuses.
std::optional<std::pair<int, int>> ParseRecordSize(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) {
    return std::nullopt;
  }
  const auto width = ParseInt<int>(text.substr(0, x), kMinRecordSide, kMaxRecordSide);
  const auto height = ParseInt<int>(text.substr(x + 1), kMinRecordSide, kMaxRecordSide);
  if (!width || !height) {
    return std::nullopt;
  }
  return std::pair{*width, *height};
}

// Variables are checked in a fixed order and the first bad one ends the run through them, so one
// message is reported even if several are wrong. *error is written only on failure; the nested
// parsers write to `why`, and `fail` puts the variable's name in front.
std::optional<Settings> Settings::FromEnvironment(const Environment& environment,
                                                  const HostDefaults& defaults,
                                                  std::string* error) {
  auto get = [&environment](const char* name) -> std::optional<std::string> {
    // The map's transparent comparison lets a string_view be looked up without building a string
    // key.
    const auto found = environment.find(std::string_view(name));
    if (found == environment.end() || found->second.empty()) {
      return std::nullopt;
    }
    return found->second;
  };
  auto fail = [error](const char* name, const std::string& what) {
    *error = std::string(name) + ": " + what;
    return std::nullopt;
  };

  Settings settings;
  settings.keep_log_lines = false;
  settings.keep_printed_bytes = false;
  std::string why;
  {
    // An unset variable goes through the parser as "svga" instead of using a default
    // MachineConfig, because only Parse fills in the XMS size from the host.
    const std::string text = get("VORTELLE_MACHINE").value_or("svga");
    auto config = MachineConfig::Parse(text, &why);
    if (!config) {
      return fail("VORTELLE_MACHINE", why);
    }
    settings.machine = *config;
  }
  if (auto display = get("VORTELLE_DISPLAY")) {
    settings.display_given = true;
    if (*display == "window") {
      settings.display = Display::Window;
    } else if (*display == "terminal") {
      settings.display = Display::Terminal;
    } else if (*display == "headless") {
      settings.display = Display::Headless;
    } else {
      return fail("VORTELLE_DISPLAY",
                  "unknown display " + Quoted(*display) + " (window, terminal or headless)");
    }
  } else {
    settings.display = defaults.window_available ? Display::Window
                       : defaults.tty            ? Display::Terminal
                                                 : Display::Headless;
  }
  if (auto clock = get("VORTELLE_CLOCK")) {
    settings.clock_hundredths = ParseClock(*clock);
    // An empty clock_hundredths means unset, so a bad time must stop here or it would pass for the
    // default clock.
    if (!settings.clock_hundredths) {
      return fail("VORTELLE_CLOCK", "bad time " + Quoted(*clock) + " (HH:MM:SS or HH:MM:SS.cc)");
    }
  }
  if (auto speed = get("VORTELLE_SPEED")) {
    if (*speed == "max") {
      settings.speed = 0;
    } else {
      // The range starts at 1 because a stored 0 means no pacing, which only the word "max"
      // selects.
      auto value = ParseInt<uint64_t>(*speed, 1, kMaxSpeed);
      if (!value) {
        return fail("VORTELLE_SPEED",
                    "bad speed " + Quoted(*speed) + " (pixels per second, or max)");
      }
      settings.speed = *value;
    }
  }
  if (auto printer = get("VORTELLE_PRINTER")) {
    auto config = PrinterConfig::Parse(*printer, &why);
    if (!config) {
      return fail("VORTELLE_PRINTER", why);
    }
    settings.printer = *config;
  } else {
    settings.printer.kind =
        defaults.lp_on_path ? PrinterConfig::Kind::Lp : PrinterConfig::Kind::None;
  }
  // Must follow the printer block: assigning the parsed config there replaces the whole struct and
  // would put spool_folder back to its default.
  if (auto tmp = get("TMPDIR")) {
    settings.printer.spool_folder = *tmp;
  }
  if (auto scale = get("VORTELLE_SCALE")) {
    auto filter = ParseScaleFilter(*scale);
    if (!filter) {
      return fail("VORTELLE_SCALE",
                  "unknown scaling " + Quoted(*scale) + " (sharp, nearest or smooth)");
    }
    settings.scale = *filter;
  }
  if (auto aspect = get("VORTELLE_ASPECT")) {
    auto shape = ParseAspect(*aspect);
    if (!shape) {
      return fail("VORTELLE_ASPECT", "unknown aspect " + Quoted(*aspect) + " (4:3 or square)");
    }
    settings.aspect = *shape;
  }
  settings.script = get("VORTELLE_SCRIPT").value_or("");
  if (auto limit = get("VORTELLE_LIMIT")) {
    auto value = ParseNumber(*limit);
    // "0.25" passes, while "0" and anything above 1e9 are refused.
    if (!value || !std::isfinite(*value) || *value <= 0 || *value > 1e9) {
      return fail("VORTELLE_LIMIT", "bad limit " + Quoted(*limit) + " (virtual seconds)");
    }
    settings.limit_seconds = *value;
  }
  if (auto append = get("VORTELLE_APPEND")) {
    // Empty pieces are dropped. A value made only of separators yields no folders, and the package
    // folder is not used in its place.
    for (std::string_view folder : Split(*append, platform::kPathListSeparator)) {
      if (!folder.empty()) {
        settings.append.emplace_back(folder);
      }
    }
  } else if (!defaults.package_folder.empty()) {
    settings.append.push_back(defaults.package_folder);
  }
  if (!defaults.font_path.empty()) {
    settings.font_path = defaults.font_path;
  }
  settings.snapshot = get("VORTELLE_SNAPSHOT").value_or("");
  settings.log = get("VORTELLE_LOG").value_or("");
  if (auto colours = get("VORTELLE_COLOURS")) {
    if (*colours != "24" && *colours != "256" && *colours != "16" && *colours != "2") {
      return fail("VORTELLE_COLOURS",
                  "bad colour depth " + Quoted(*colours) + " (24, 256, 16 or 2)");
    }
    // Only the four strings compared above get this far, so stoi cannot throw.
    settings.terminal_colours = std::stoi(*colours);
  }
  // No word selects Detect; it remains only when the variable is unset.
  if (auto pixels = get("VORTELLE_PIXELS")) {
    if (*pixels == "sixel") {
      settings.terminal_pixels = TerminalPixels::Sixel;
    } else if (*pixels == "kitty") {
      settings.terminal_pixels = TerminalPixels::Kitty;
    } else if (*pixels == "blocks") {
      settings.terminal_pixels = TerminalPixels::Blocks;
    } else {
      return fail("VORTELLE_PIXELS",
                  "unknown pixel graphics " + Quoted(*pixels) + " (sixel, kitty or blocks)");
    }
  }
  if (auto record = get("VORTELLE_RECORD")) {
    if (!IsRecordingName(*record)) {
      return fail("VORTELLE_RECORD",
                  "bad file name " + Quoted(*record) + " (a recording is FILE.gif or FILE.webp)");
    }
    settings.record = *record;
  }
  if (auto size = get("VORTELLE_RECORD_SIZE")) {
    // The size is checked even when no recording is named, so a bad one still fails.
    auto parsed = ParseRecordSize(*size);
    if (!parsed) {
      return fail("VORTELLE_RECORD_SIZE", "bad size " + Quoted(*size) + " (WIDTHxHEIGHT, each " +
                                              std::to_string(kMinRecordSide) + " to " +
                                              std::to_string(kMaxRecordSide) +
                                              " pixels, as 640x480)");
    }
    settings.record_width = parsed->first;
    settings.record_height = parsed->second;
  }
  // The window target and id, charset, dos_directory and file_fault are not set here and still
  // hold their member defaults.
  return settings;
}

}  // namespace pc
