/*
 * Settles colour depth, cell size and pixel graphics from settings and terminal replies.
 * PixelQuery gives the bytes to send, and what comes back goes through ReplyParser::Feed. It
 * gathers one escape sequence at a time in pending_, which lasts across calls, so a reply may
 * arrive in pieces. Take keeps the answers it knows and passes other sequences on; Finish gives up
 * a sequence still open.
 */
#include "host/terminal/detect.h"

#include <charconv>
#include <vector>

namespace host::term {
namespace {

// A longer answer is no answer of ours: given back rather than held.
constexpr size_t kMaxReply = 256;

// Splits at semicolons. A field that is empty, malformed or too large for an int gives -1 and
// keeps its place: "62;;4" gives 62, -1, 4.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    int value = -1;
    const std::string_view part = text.substr(start, end - start);
    if (std::from_chars(part.data(), part.data() + part.size(), value).ptr !=
        part.data() + part.size()) {
      value = -1;
    }
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

}  // namespace

ColourMode ChooseColourMode(int setting, std::string_view term, std::string_view colorterm,
                            bool rgb, int colours, bool found) {
  // An explicit setting wins over all detection; a value not listed here falls through to it.
  switch (setting) {
    case 24:
      return ColourMode::TrueColour;
    case 256:
      return ColourMode::Indexed256;
    case 16:
      return ColourMode::Ansi16;
    case 2:
      return ColourMode::Mono;
    default:
      break;
  }
  if (colorterm == "truecolor" || colorterm == "24bit" || rgb) {
    return ColourMode::TrueColour;
  }
  // The Linux console knows 16 colours whatever its entry says.
  if (term == "linux") {
    return ColourMode::Ansi16;
  }
  if (!found) {
    // No entry to ask: every terminal that places the cursor has 16.
    return term.find("256") != std::string_view::npos ? ColourMode::Indexed256 : ColourMode::Ansi16;
  }
  if (colours >= 256) {
    return ColourMode::Indexed256;
  }
  // An entry with 8 to 255 colours gets the 16-colour mode; fewer, or a negative count, gives
  // Mono.
  return colours >= 8 ? ColourMode::Ansi16 : ColourMode::Mono;
}

std::string PixelQuery(std::string_view term, bool in_tmux) {
  const bool multiplexer = in_tmux || term.substr(0, 6) == "screen" || term.substr(0, 4) == "tmux";
  return (multiplexer ? std::string() : std::string(kKittyQuery)) + std::string(kSizeQuery);
}

bool CellSize(int area_width, int area_height, int columns, int rows, int* width, int* height) {
  // An area at least as large as its cell count keeps both quotients at 1 or more.
  if (columns <= 0 || rows <= 0 || area_width < columns || area_height < rows) {
    return false;
  }
  // The remainder is dropped: 1283 pixels over 80 columns give 16.
  const int cell_width = area_width / columns;
  const int cell_height = area_height / rows;
  if (cell_width > kMostCellWidth || cell_height > kMostCellHeight) {
    return false;
  }
  *width = cell_width;
  *height = cell_height;
  return true;
}

void ReplyParser::Take(std::string_view sequence, std::string* other) {
  if (sequence.substr(0, 3) == "\x1b_G") {
    // "ESC _ G i=31;OK ESC \": kitty's graphics protocol is there.
    if (sequence.find("i=31") != std::string_view::npos &&
        sequence.find(";OK") != std::string_view::npos) {
      kitty_ = true;
    }
    return;
  }
  if (sequence.substr(0, 3) == "\x1b[?" && sequence.back() == 'c') {
    const std::vector<int> attributes = Numbers(sequence.substr(3, sequence.size() - 4));
    // Starts at 1 because the first number is the terminal's class, not a feature: "ESC [ ? 62 ; 4
    // c" reports sixel by its 4.
    for (size_t i = 1; i < attributes.size(); ++i) {
      sixel_ = sixel_ || attributes[i] == 4;
    }
    done_ = true;
    return;
  }
  if (sequence.substr(0, 4) == "\x1b[4;" && sequence.back() == 't') {
    const std::vector<int> size = Numbers(sequence.substr(4, sequence.size() - 5));
    // The reply names height before width. An unusable size leaves both fields as they were.
    if (size.size() == 2 && size[0] > 0 && size[1] > 0 && size[0] <= 65535 && size[1] <= 65535) {
      area_height_ = size[0];
      area_width_ = size[1];
    }
    return;
  }
  *other += sequence;  // a key, or an answer to something else
}

void ReplyParser::Feed(std::string_view bytes, std::string* other) {
  for (char c : bytes) {
    if (pending_.empty()) {
      if (c == '\x1b') {
        pending_ = c;
      } else {
        *other += c;
      }
      continue;
    }
    pending_ += c;
    bool complete = false;
    // The second byte is judged apart, since '[' itself lies in the range that ends a CSI sequence
    // below.
    if (pending_.size() == 2) {
      complete = c != '[' && c != '_';  // Alt+key and other short forms
    } else if (pending_[1] == '_') {
      // A string ends with ST (ESC \) or BEL.
      complete = c == '\a' || (c == '\\' && pending_[pending_.size() - 2] == '\x1b');
    } else {
      complete = static_cast<unsigned char>(c) >= 0x40 && static_cast<unsigned char>(c) <= 0x7E;
    }
    if (complete) {
      const std::string sequence = std::move(pending_);
      // A moved-from string has no certain content, and Feed relies on an empty pending_ to mean
      // that no sequence is open.
      pending_.clear();
      Take(sequence, other);
    } else if (pending_.size() > kMaxReply) {
      *other += pending_;
      pending_.clear();
    }
  }
}

void ReplyParser::Finish(std::string* other) {
  *other += pending_;
  pending_.clear();
}

}  // namespace host::term
