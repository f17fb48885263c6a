// vortread's inputs, one target each (VORTREAD_INPUT picks which):
//   manual  the manual, paged and searched with keys from the input;
//   keys    the package's manual with keys from the input;
//   search  a phrase typed at "Find: " (editing keys included): the phrase
//           taken from the entry and the line it finds are checked against
//           the rules for blanks, quotes, commas and case;
//   print   the manual printed, on a printer that may fail after N bytes:
//           the bytes sent must be the manual's lines with the 80-column
//           breaks and the closing form feed, or a prefix of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/harness.h"
#include "pc/keys.h"
#include "vortread/reader.h"

namespace {

using fuzz::KeysAt;
using fuzz::NamedKey;

constexpr int64_t kMs = 1000;

// The manual of the search target: more than a page, with commas, quotes,
// both cases and the accented letters that have case pairs.
const std::vector<std::string>& SearchManual() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> l = {
        "Vortelle manual",
        "",
        "Patterns, pictures and shows.",
        "Say \"hello, world\" to start",
        "  indented line with trailing blanks   ",
        "UPPER CASE LINE",
        "lower case line",
        "MiXeD cAsE, with a comma",
        "gar\x87"
        "on \x80"
        "A \x84\x8E \x94\x99 \x81\x9A \x82\x90 \xA4\xA5 \x86\x8F",
        "a, b",
        "\"a, b\"",
        "tab\there",
    };
    for (int i = 0; l.size() < 40; ++i) {
      l.push_back("line " + std::to_string(i) + (i % 3 == 0 ? " XYZ" : " xyz"));
    }
    return l;
  }();
  return lines;
}

uint8_t Upper(uint8_t c) {
  static constexpr std::pair<uint8_t, uint8_t> kPairs[] = {{0x87, 0x80}, {0x84, 0x8E}, {0x94, 0x99},
                                                           {0x81, 0x9A}, {0x82, 0x90}, {0xA4, 0xA5},
                                                           {0x86, 0x8F}};
  if (c >= 'a' && c <= 'z') {
    return static_cast<uint8_t>(c - 'a' + 'A');
  }
  for (const auto& [lower, upper] : kPairs) {
    if (c == lower) {
      return upper;
    }
  }
  return c;
}

bool IsUpperLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || c == 0x80 || c == 0x8E || c == 0x99 || c == 0x9A || c == 0x90 ||
         c == 0xA5 || c == 0x8F;
}

std::string UpperText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = static_cast<char>(Upper(static_cast<uint8_t>(c)));
  }
  return out;
}

// The phrase the entry gives.
std::string PhraseOf(std::string_view entry) {
  size_t at = entry.find_first_not_of(" \t");
  if (at == std::string_view::npos) {
    return "";
  }
  entry.remove_prefix(at);
  if (entry.front() == '"') {
    entry.remove_prefix(1);
    return std::string(entry.substr(0, entry.find('"')));
  }
  return std::string(entry.substr(0, entry.find(',')));
}

// The slot the first search finds, or nullopt.
std::optional<size_t> FirstHit(const std::vector<std::string>& lines, const std::string& phrase) {
  const bool ignore_case = std::none_of(
      phrase.begin(), phrase.end(), [](char c) { return IsUpperLetter(static_cast<uint8_t>(c)); });
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.empty()) {
      continue;
    }
    const bool found = ignore_case ? UpperText(line).find(UpperText(phrase)) != std::string::npos
                                   : line.find(phrase) != std::string::npos;
    if (found) {
      return k;
    }
  }
  return std::nullopt;
}

std::string RightTrimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

[[maybe_unused]] void SearchTarget(const fuzz::ProgramInput& input) {
  static const bool written = [] {
    std::string manual;
    for (const std::string& line : SearchManual()) {
      manual += line + "\r\n";
    }
    fuzz::WriteFile(vortread::kManualName, manual);
    return true;
  }();
  (void)written;
  fuzz::RunOptions options;
  options.script.push_back(KeysAt(50 * kMs, {NamedKey("F2")}));
  options.script.push_back(KeysAt(100 * kMs, {NamedKey("F")}));
  // The entry: typed characters, Backspace, Left and Esc, as the keys come.
  static constexpr uint8_t kLetters[] = {0x87, 0x80, 0x84, 0x8E, 0x94, 0x99, 0x81,
                                         0x9A, 0x82, 0x90, 0xA4, 0xA5, 0x86, 0x8F};
  std::string entry;
  size_t typed = 0;
  int64_t time = 150 * kMs;
  for (const char c : std::string_view(input.file).substr(0, 300)) {
    const auto b = static_cast<uint8_t>(c);
    pc::Key key;
    if (b == 0x08) {
      key = NamedKey("Backspace");
      if (!entry.empty()) {
        entry.pop_back();
      }
    } else if (b == 0x01) {
      key = NamedKey("Left");
      if (!entry.empty()) {
        entry.pop_back();
      }
    } else if (b == 0x1B) {
      key = NamedKey("Esc");
      entry.clear();
    } else if (b == '\t' || (b >= 0x20 && b < 0x7F) || b >= 0x80) {
      const uint8_t ch = b >= 0x80 ? kLetters[b % std::size(kLetters)] : b;
      key = pc::BiosCharKey(ch);
      ++typed;
      if (entry.size() < 255) {
        entry += static_cast<char>(ch);
      }
    } else {
      continue;
    }
    options.script.push_back(KeysAt(time, {key}));
    time += 5 * kMs;
  }
  options.script.push_back(KeysAt(time, {NamedKey("Enter")}));
  options.stop_us = time + 500 * kMs;
  options.want_rows = true;
  const fuzz::RunResult result = fuzz::Run(vortread::Entry, std::move(options));
  fuzz::Check(result.exit_code == 0, "the search ended the program");

  const std::string phrase = PhraseOf(entry);
  const std::string searching = "Searching for: " + phrase;
  if (typed + 6 >= 80 || searching.size() >= 80) {
    return;  // the prompt or the result wraps; the layout is another matter
  }
  const auto row = std::find_if(result.rows.begin(), result.rows.end(), [](const std::string& r) {
    return r.starts_with("Searching for:");
  });
  fuzz::Check(row != result.rows.end() && row + 1 != result.rows.end(),
              "no \"Searching for: \" row");
  fuzz::Check(*row == RightTrimmed(searching), "the phrase is not the one the entry gives");
  const std::vector<std::string>& lines = SearchManual();
  const size_t top = FirstHit(lines, phrase).value_or(0);  // a miss shows the first page
  fuzz::Check(*(row + 1) == RightTrimmed(lines[top]), "the search found another line");
}

// What the printer receives for the whole manual `file`.
std::string ExpectedPrint(std::string_view file, bool* any_line) {
  file = file.substr(0, file.find('\x1A'));
  std::string out;
  *any_line = !file.empty();
  size_t at = 0;
  while (*any_line) {
    int column = 0;
    while (at < file.size() && file[at] != '\r' && file[at] != '\n') {
      out += file[at];
      if (static_cast<uint8_t>(file[at]) >= 0x20 && ++column == 80) {
        out += "\r\n";
        column = 0;
      }
      ++at;
    }
    if (at < file.size()) {
      if (file[at] == '\r' && at + 1 < file.size() && file[at + 1] == '\n') {
        ++at;
      }
      ++at;
    }
    out += "\r\n";
    if (at >= file.size()) {
      break;
    }
  }
  return out + "\x0C\r\n";
}

[[maybe_unused]] void PrintTarget(const fuzz::ProgramInput& input) {
  fuzz::WriteFile(vortread::kManualName, input.file);
  fuzz::RunOptions options;
  // Options: bit 0 a printer that fails after a number of bytes, bits 1-2
  // its fault; the rest of the byte scales the count.
  const bool faulty = (input.options & 1) != 0;
  if (faulty) {
    options.printer.kind = pc::PrinterConfig::Kind::Fault;
    options.printer.fault = static_cast<pc::PrinterConfig::Fault>((input.options >> 1) % 3);
    options.printer.fault_after = static_cast<uint64_t>(input.options >> 3) * 37;
  } else {
    options.printer.kind = pc::PrinterConfig::Kind::File;
    options.printer.path = fuzz::Directory() + "/LPT1.OUT";
    fuzz::RemoveFile("LPT1.OUT");
  }
  options.script = input.keys;
  options.script.push_back(KeysAt(50 * kMs, {NamedKey("F3")}));
  options.stop_us = 3000000;
  const fuzz::RunResult result = fuzz::Run(vortread::Entry, std::move(options));
  fuzz::Check(result.exit_code == 0 || result.exit_code == 1, "vortread ended with another status");
  if (!faulty) {
    fuzz::Check(
        fuzz::ReadFile("LPT1.OUT") == std::string(result.printed.begin(), result.printed.end()),
        "the printer file differs from the bytes the printer took");
  }
  if (!input.keys.empty()) {
    return;  // a pause or an abort changes what is printed
  }
  bool any_line = false;
  const std::string expected = ExpectedPrint(input.file, &any_line);
  const std::string printed(result.printed.begin(), result.printed.end());
  if (!any_line) {
    fuzz::Check(printed.empty() && result.exit_code == 1, "an empty manual was printed");
  } else if (faulty && options.printer.fault_after < expected.size()) {
    fuzz::Check(printed == expected.substr(0, options.printer.fault_after) && result.exit_code == 1,
                "a failing printer did not get the manual up to its fault");
  } else {
    fuzz::Check(printed == expected && result.exit_code == 0,
                "the printer did not get the manual as its lines say");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) {
    return 0;
  }
  fuzz::ProgramInput input = fuzz::SplitInput(data, size, 24, 50 * kMs, 100 * kMs);
#if VORTREAD_INPUT == 0 || VORTREAD_INPUT == 1
#if VORTREAD_INPUT == 0
  fuzz::WriteFile(vortread::kManualName, input.file);
#else
  static const bool copied = [] {
    fuzz::CopyPackageFile(vortread::kManualName);
    return true;
  }();
  (void)copied;
  for (const char c : input.file.substr(0, 16)) {
    input.keys.push_back(KeysAt(2000 * kMs, {pc::BiosCharKey(static_cast<uint8_t>(c))}));
  }
#endif
  fuzz::RunOptions options;
  options.script = std::move(input.keys);
  if ((input.options & 1) == 0) {
    options.script.push_back(KeysAt(20 * kMs, {NamedKey("F2")}));
  }
  options.stop_us = 3000000;
  options.want_rows = true;
  const fuzz::RunResult result = fuzz::Run(vortread::Entry, std::move(options));
  fuzz::Check(result.exit_code == 0 || result.exit_code == 1, "vortread ended with another status");
  fuzz::Check(result.rows.size() == vortread::kScreenRows, "the reader left its text screen");
  fuzz::Check(result.rows.back().empty(), "the reader wrote on row 25");
#elif VORTREAD_INPUT == 2
  SearchTarget(input);
#else
  PrintTarget(input);
#endif
  return 0;
}
