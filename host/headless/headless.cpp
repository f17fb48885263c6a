// The headless host: a virtual clock and the VORTELLE_SCRIPT commands
// "T key NAME...", "T type TEXT", "T snap FILE" and "T off", run in time
// order as the machine's clock reaches them.
#include "host/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/plain_text.h"
#include "pc/settings.h"
#include "screen/snapshot.h"

namespace host {
namespace {

// Turns the script text into commands sorted by time and plays them into a machine as its clock
// advances. ParseScript cuts the text into pieces, ParseCommand reads one piece, and HeadlessHost
// keeps the resulting list with an index of the next command to run. Service moves that index
// forward and NextEventTime reports the time it points at. RunHeadless ties these together: parse,
// build host and machine, run the program entry, then collect the exit code and final text.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) {
    s.remove_prefix(1);
  }
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Seconds with an optional fraction, as microseconds.
bool ParseTime(std::string_view text, int64_t* us) {
  if (text.empty() || text.size() > 20) {
    return false;
  }
  int64_t whole = 0;
  int64_t fraction = 0;
  int64_t scale = 1000000;
  bool dot = false;
  bool digit = false;
  for (char c : text) {
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      if (!dot) {
        // Tested before the multiplication, so whole never exceeds 10000000009 and its product
        // with 1000000 stays far inside int64_t.
        if (whole > 1000000000) {
          return false;
        }
        whole = whole * 10 + (c - '0');
      } else if (scale > 1) {
        scale /= 10;
        fraction += (c - '0') * scale;
      }
    } else {
      return false;
    }
  }
  *us = whole * 1000000 + fraction;
  return digit;
}

// Decodes one UTF-8 character; a byte that starts no valid sequence stands
// for itself.
char32_t NextChar(std::string_view text, size_t* at) {
  const auto b0 = static_cast<unsigned char>(text[*at]);
  int length = 0;
  char32_t ch = 0;
  if (b0 < 0x80) {
    ++*at;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    ch = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    ch = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    ch = b0 & 0x07;
  }
  // A sequence cut off by the end of the text is caught here, before the loop below reads its
  // continuation bytes.
  if (length == 0 || *at + static_cast<size_t>(length) > text.size()) {
    ++*at;
    return b0;
  }
  for (int i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[*at + static_cast<size_t>(i)]);
    // Only the lead byte is consumed on a broken sequence; the bytes after it are decoded afresh
    // by the next calls.
    if ((b & 0xC0) != 0x80) {
      ++*at;
      return b0;
    }
    ch = (ch << 6) | (b & 0x3F);
  }
  *at += static_cast<size_t>(length);
  return ch;
}

// Expects text without leading blanks, as ParseScript passes it; a leading blank would leave the
// time empty and fail. Keys are appended, so command must start out fresh.
bool ParseCommand(std::string_view text, ScriptCommand* command, std::string* why) {
  size_t at = 0;
  while (at < text.size() && !IsBlank(text[at])) {
    ++at;
  }
  if (!ParseTime(text.substr(0, at), &command->time_us)) {
    *why = "it does not start with a time in seconds";
    return false;
  }
  std::string_view rest = TrimLeft(text.substr(at));
  size_t verb_end = 0;
  while (verb_end < rest.size() && !IsBlank(rest[verb_end])) {
    ++verb_end;
  }
  const std::string_view verb = rest.substr(0, verb_end);
  std::string_view args = rest.substr(verb_end);
  if (verb == "key") {
    command->kind = ScriptCommand::Kind::Keys;
    args = Trim(args);
    if (args.empty()) {
      *why = "no key names";
      return false;
    }
    while (!args.empty()) {
      size_t end = 0;
      while (end < args.size() && !IsBlank(args[end])) {
        ++end;
      }
      const std::string_view name = args.substr(0, end);
      auto key = pc::KeyFromName(name);
      if (!key) {
        *why = "unknown key " + pc::QuotedValue(name);
        return false;
      }
      command->keys.push_back(*key);
      args = TrimLeft(args.substr(end));
    }
    return true;
  }
  if (verb == "type") {
    command->kind = ScriptCommand::Kind::Keys;
    // The text runs from after one blank to the end of the command.
    if (!args.empty()) {
      args.remove_prefix(1);
    }
    // Covers carriage returns that ParseScript leaves in place, such as one at the very end of the
    // script with no line feed after it.
    while (!args.empty() && args.back() == '\r') {
      args.remove_suffix(1);
    }
    for (size_t i = 0; i < args.size();) {
      const char32_t ch = NextChar(args, &i);
      auto byte =
          ch < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(ch)) : pc::UnicodeToCp437(ch);
      if (!byte) {
        *why = "a character of the text has no code-page-437 code";
        return false;
      }
      command->keys.push_back(pc::BiosCharKey(*byte));
    }
    return true;
  }
  if (verb == "snap") {
    command->kind = ScriptCommand::Kind::Snap;
    command->path = std::string(Trim(args));
    if (command->path.empty()) {
      *why = "no file name";
      return false;
    }
    return true;
  }
  if (verb == "off") {
    command->kind = ScriptCommand::Kind::Off;
    if (!Trim(args).empty()) {
      *why = "off takes nothing after it";
      return false;
    }
    return true;
  }
  *why = "unknown command " + pc::QuotedValue(verb) + " (key, type, snap or off)";
  return false;
}

}  // namespace

// On failure *commands still holds the commands parsed before the bad one, so callers must check
// the result before using it.
bool ParseScript(std::string_view text, std::vector<ScriptCommand>* commands, std::string* error) {
  commands->clear();
  size_t start = 0;
  // With start equal to the size, one last empty piece is read and skipped; an empty script
  // therefore succeeds with no commands.
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != ';' && text[end] != '\n') {
      ++end;
    }
    std::string_view piece = TrimLeft(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\n' && piece.ends_with('\r')) {
      piece.remove_suffix(1);  // a CR LF line end
    }
    start = end + 1;
    // The emptiness test must come first, as front() needs a character. A '#' comment ends at a
    // semicolon as well as at a line end.
    if (Trim(piece).empty() || piece.front() == '#') {
      continue;
    }
    ScriptCommand command;
    std::string why;
    if (!ParseCommand(piece, &command, &why)) {
      *error = "VORTELLE_SCRIPT: bad command " + pc::QuotedValue(Trim(piece)) + ": " + why;
      return false;
    }
    commands->push_back(std::move(command));
  }
  // Into time order, those of one time in script order. A script is
  // usually in order already; otherwise (time, position) pairs are sorted
  // and the commands moved once, as sorting the commands themselves moves
  // each of them many times.
  const auto earlier = [](const ScriptCommand& a, const ScriptCommand& b) {
    return a.time_us < b.time_us;
  };
  if (!std::is_sorted(commands->begin(), commands->end(), earlier)) {
    std::vector<std::pair<int64_t, size_t>> order(commands->size());
    for (size_t i = 0; i < commands->size(); ++i) {
      order[i] = {(*commands)[i].time_us, i};
    }
    // The position breaks ties, so std::sort need not be stable: times 5, 2, 5 become (2,1),
    // (5,0), (5,2).
    std::sort(order.begin(), order.end());
    std::vector<ScriptCommand> sorted;
    sorted.reserve(commands->size());
    for (const auto& [time, index] : order) {
      sorted.push_back(std::move((*commands)[index]));
    }
    *commands = std::move(sorted);
  }
  return true;
}

HeadlessHost::HeadlessHost(std::vector<ScriptCommand> script) : script_(std::move(script)) {}

// The index goes back to 0 along with the new script, since the old one counted commands of the
// old list.
void HeadlessHost::Restart(std::vector<ScriptCommand> script) {
  script_ = std::move(script);
  next_ = 0;
}

// Runs every command due by now_us in one call, so a clock that jumps past several of them skips
// none.
void HeadlessHost::Service(pc::Machine& machine, int64_t now_us) {
  while (next_ < script_.size() && script_[next_].time_us <= now_us) {
    // The index moves before the command runs, so a snapshot that fails is warned about once and
    // not retried.
    const ScriptCommand& command = script_[next_++];
    switch (command.kind) {
      case ScriptCommand::Kind::Keys:
        for (const pc::Key& key : command.keys) {
          machine.PushKey(key);  // a full buffer loses the key, as on a PC
        }
        break;
      case ScriptCommand::Kind::Snap: {
        std::string error;
        if (!screen::WriteSnapshot(machine, command.path, &error)) {
          pc::Warn(std::string("snap: ") + error);
        }
        break;
      }
      case ScriptCommand::Kind::Off:
        machine.RequestHalt(0);
        // Drops whatever follows "off"; NextEventTime then reports no further event.
        next_ = script_.size();
        return;
    }
  }
}

void HeadlessHost::WaitForInput(pc::Machine& machine, int64_t timeout_us) {
  (void)machine, (void)timeout_us;  // virtual time: waits jump instead
}

// The largest int64_t means that no command is left.
int64_t HeadlessHost::NextEventTime() const {
  return next_ < script_.size() ? script_[next_].time_us : std::numeric_limits<int64_t>::max();
}

HeadlessRun RunHeadless(ProgramEntry entry, std::vector<std::string> args, pc::Settings settings) {
  HeadlessRun run;
  settings.display = pc::Display::Headless;
  std::vector<ScriptCommand> script;
  std::string error;
  // Parsed before anything is built: on a bad script the caller gets exit code 2 and the message,
  // with host and machine both null.
  if (!ParseScript(settings.script, &script, &error)) {
    run.exit_code = 2;
    run.final_text = error;
    return run;
  }
  // The host comes first because the machine is constructed with a reference to it; on the heap,
  // it keeps its address when run is returned.
  run.host = std::make_unique<HeadlessHost>(std::move(script));
  run.machine = std::make_unique<pc::Machine>(settings, std::move(args), *run.host);
  int code = 0;
  try {
    entry(*run.machine);
  } catch (const pc::Halt& halt) {
    code = halt.code;
  }
  screen::WriteEndSnapshot(*run.machine);
  run.machine->Finish(code);
  run.host->Shutdown(*run.machine);
  run.exit_code = code;
  run.final_text = run.machine->FinalText();
  return run;
}

}  // namespace host
