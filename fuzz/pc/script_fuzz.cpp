// VORTELLE_SCRIPT and the key names. A script parses the same with CR LF
// line ends as with LF; its commands come out in time order; key names
// other than single characters ignore case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/headless/headless.h"
#include "pc/keys.h"

namespace {

// The four-iterator std::equal also compares lengths, so lists of different size are unequal and
// neither is read past its end. Keys are matched the same way, by ascii and scan together.
bool Same(const std::vector<host::ScriptCommand>& a, const std::vector<host::ScriptCommand>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const host::ScriptCommand& x, const host::ScriptCommand& y) {
                      return x.time_us == y.time_us && x.kind == y.kind && x.path == y.path &&
                             std::equal(x.keys.begin(), x.keys.end(), y.keys.begin(), y.keys.end(),
                                        [](const pc::Key& p, const pc::Key& q) {
                                          return p.ascii == q.ascii && p.scan == q.scan;
                                        });
                    });
}

// Works on a copy and shifts only the ASCII letters, so digits, dashes and bytes above 0x7F stay
// as they are whatever the locale: "Alt-f1" in upper case is "ALT-F1".
std::string Cased(std::string_view s, bool upper) {
  std::string out(s);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // This also bounds the CR LF copy below, at most twice the input.
  if (size > 4096) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<host::ScriptCommand> commands;
  std::string error;
  const bool ok = host::ParseScript(text, &commands, &error);
  if (!ok) {
    fuzz::Check(error.starts_with("VORTELLE_SCRIPT: "), "an error names no variable");
  } else {
    // The comparison is strict, so commands at equal times pass: 5, 5, 7 is in order, 5, 4 is not.
    fuzz::Check(std::is_sorted(commands.begin(), commands.end(),
                               [](const host::ScriptCommand& a, const host::ScriptCommand& b) {
                                 return a.time_us < b.time_us;
                               }),
                "commands out of time order");
    for (const host::ScriptCommand& c : commands) {
      fuzz::Check(c.time_us >= 0, "a command before power-on");
    }
  }
  // The same script with CR LF line ends, where no CR stands already.
  if (text.find('\r') == std::string_view::npos) {
    std::string crlf;
    for (const char c : text) {
      // Both arms are strings because a conditional needs one type; the count of 1 keeps a NUL
      // byte as a character.
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::vector<host::ScriptCommand> again;
    std::string again_error;
    const bool again_ok = host::ParseScript(crlf, &again, &again_error);
    fuzz::Check(again_ok == ok, "CR LF line ends change whether a script parses");
    // Commands are compared only if the script parsed; after a refusal the lists are not looked
    // at.
    fuzz::Check(!ok || Same(commands, again), "CR LF line ends change a script's commands");
  }
  // The input as one key name.
  std::string_view name = text.substr(0, std::min<size_t>(size, 32));
  const auto key = pc::KeyFromName(name);
  std::string_view base = name;
  // One leading character and its dash are dropped, so "c-F1" is judged as "F1" and "c-a" as the
  // single character "a". A bare "a-" stays whole.
  if (base.size() > 2 && base[1] == '-') {
    base.remove_prefix(2);
  }
  const std::string lower = Cased(base, false);
  // The prefixes are sought in the lower-case copy, so "CHR:" is left out too.
  if (base.size() > 1 && !lower.starts_with("chr:") && !lower.starts_with("scan:")) {
    for (const bool upper : {false, true}) {
      // The whole name is recased, the dropped prefix included.
      const auto other = pc::KeyFromName(Cased(name, upper));
      // Presence is compared first, so neither key is dereferenced when empty.
      fuzz::Check(other.has_value() == key.has_value() &&
                      (!key || (other->ascii == key->ascii && other->scan == key->scan)),
                  "a key name depends on its case");
    }
  }
  return 0;
}
