// The terminal display's part that a terminal's own words reach: its
// answers to the pixel query, the sizes it says (any, up to 65535 x 65535
// cells and pixels) and resizes between screens. The screen is drawn
// into a model terminal, which must then show every cell of the grid where
// the grid says, and nothing outside the grid; what is built is never more
// than the screen needs.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/headless/headless.h"
#include "host/terminal/detect.h"
#include "host/terminal/screen.h"
#include "pc/machine.h"

namespace {

using host::term::Grid;

// A terminal as far as the screen writer uses it: cursor moves, a clear,
// attributes and cursor shapes (taken and ignored) and UTF-8 characters.
class ModelTerminal {
 public:
  // Cells are kept for the area of `grid` only: a write anywhere else is
  // counted as outside.
  ModelTerminal(int columns, int rows, const Grid& grid)
      : columns_(columns),
        rows_(rows),
        top_(grid.top),
        left_(grid.left),
        width_(grid.columns),
        height_(grid.rows),
        cells_(static_cast<size_t>(grid.columns) * grid.rows, kUnwritten) {}

  void Feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<uint8_t>(bytes[i]);
      if (c == 0x1B) {
        i = Escape(bytes, i);
        continue;
      }
      fuzz::Check(c >= 0x20 && c != 0x7F, "a control byte drawn as a cell");
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      fuzz::Check(i + length <= bytes.size(), "a character cut off");
      char32_t ch = length == 1 ? c : c & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(bytes[i + k]);
        fuzz::Check((next & 0xC0) == 0x80, "bad UTF-8 in the output");
        ch = ch << 6 | (next & 0x3F);
      }
      fuzz::Check(ch >= 0xA0 || ch < 0x80, "a C1 control drawn as a cell");
      fuzz::Check(row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_,
                  "a cell written outside the terminal");
      const int row = row_ - top_;
      const int column = column_ - left_;
      if (row >= 0 && row < height_ && column >= 0 && column < width_) {
        char32_t& cell = cells_[static_cast<size_t>(row) * width_ + column];
        written_ += cell == kUnwritten ? 1 : 0;
        cell = ch;
      } else {
        ++outside_;
      }
      ++column_;
      ++drawn_;
      i += length;
    }
  }
  // The character at a place of the grid, ' ' where nothing was written
  // since the clear.
  char32_t At(int row, int column) const {
    const char32_t ch = cells_[static_cast<size_t>(row - top_) * width_ + column - left_];
    return ch == kUnwritten ? U' ' : ch;
  }
  size_t Written() const { return written_; }
  size_t Outside() const { return outside_; }
  size_t Drawn() const { return drawn_; }  // characters placed, ever

 private:
  static constexpr char32_t kUnwritten = 0xFFFFFFFF;

  size_t Escape(std::string_view bytes, size_t i) {
    fuzz::Check(i + 2 < bytes.size() && bytes[i + 1] == '[', "an escape that is no CSI");
    size_t end = i + 2;
    while (end < bytes.size() &&
           (static_cast<uint8_t>(bytes[end]) < 0x40 || static_cast<uint8_t>(bytes[end]) > 0x7E)) {
      ++end;
    }
    fuzz::Check(end < bytes.size(), "a CSI without its end");
    const std::string_view params = bytes.substr(i + 2, end - i - 2);
    switch (bytes[end]) {
      case 'H': {
        int row = 0;
        int column = 0;
        size_t at = 0;
        while (at < params.size() && params[at] != ';') {
          row = row * 10 + (params[at++] - '0');
        }
        for (++at; at < params.size(); ++at) {
          column = column * 10 + (params[at] - '0');
        }
        row_ = row - 1;
        column_ = column - 1;
        fuzz::Check(row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_,
                    "the cursor moved outside the terminal");
        break;
      }
      case 'J':
        fuzz::Check(params == "2", "an erase other than the whole screen");
        std::fill(cells_.begin(), cells_.end(), kUnwritten);
        written_ = 0;
        break;
      case 'm':
      case 'h':
      case 'l':
      case 'q':
        break;
      default:
        fuzz::Check(false, "an unexpected CSI");
    }
    return end + 1;
  }

  int columns_;
  int rows_;
  int top_, left_, width_, height_;
  int row_ = -1;
  int column_ = -1;
  std::vector<char32_t> cells_;
  size_t written_ = 0;
  size_t outside_ = 0;
  size_t drawn_ = 0;
};

// One machine for the process, powered on afresh for each input.
pc::Machine& TheMachine() {
  static const pc::Settings settings = [] {
    pc::Settings s;
    s.speed = 0;
    s.limit_seconds = 0;  // no limit
    s.keep_log_lines = false;
    return s;
  }();
  static host::HeadlessHost host(std::vector<host::ScriptCommand>{});
  static pc::Machine machine(settings, {}, host);
  machine.Reset(settings, {});
  return machine;
}

// A terminal size: small ones most of the time, any of 0 to 65535 at times.
int Side(FuzzedDataProvider& input) {
  const uint8_t kind = input.ConsumeIntegral<uint8_t>();
  if (kind < 200) {
    return 1 + kind % 160;
  }
  return input.ConsumeIntegralInRange<int>(0, 65535);
}

void CheckReplies(FuzzedDataProvider& input) {
  const std::string bytes = input.ConsumeRandomLengthString(512);
  host::term::ReplyParser parser;
  std::string other;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t piece = 1 + input.ConsumeIntegralInRange<size_t>(0, 31);
    parser.Feed(std::string_view(bytes).substr(at, piece), &other);
    at += piece;
  }
  parser.Finish(&other);
  fuzz::Check(other.size() <= bytes.size(), "the parser gave back more than it got");
  if (bytes.find('\x1b') == std::string::npos) {
    fuzz::Check(other == bytes, "bytes that hold no answer were not all given back");
  }
  fuzz::Check(parser.area_width() >= 0 && parser.area_width() <= 65535 &&
                  parser.area_height() >= 0 && parser.area_height() <= 65535,
              "a text area beyond what a terminal can say");
  const int columns = Side(input);
  const int rows = Side(input);
  int width = 0;
  int height = 0;
  if (host::term::CellSize(parser.area_width(), parser.area_height(), columns, rows, &width,
                           &height)) {
    fuzz::Check(width >= 1 && width <= host::term::kMostCellWidth && height >= 1 &&
                    height <= host::term::kMostCellHeight,
                "a cell size no terminal has");
  }
}

void DrawScreen(pc::Machine& machine, FuzzedDataProvider& input) {
  const bool graphics = input.ConsumeBool();
  machine.SetVideoMode(graphics ? 0x13 : 0x03);
  if (graphics) {
    const pc::Surface surface = machine.Graphics();
    const std::vector<uint8_t> pixels = input.ConsumeBytes<uint8_t>(256);
    for (size_t i = 0; i < pixels.size(); ++i) {
      surface.pixels[(i * 251) % (static_cast<size_t>(surface.pitch) * surface.height)] = pixels[i];
    }
  } else {
    for (const char c : input.ConsumeRandomLengthString(300)) {
      machine.Teletype(static_cast<uint8_t>(c));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CheckReplies(input);
  pc::Machine& machine = TheMachine();
  DrawScreen(machine, input);
  const auto aspect = input.PickValueInArray({pc::Aspect::FourThree, pc::Aspect::Square});
  host::term::ScreenWriter writer(input.PickValueInArray(
      {host::term::ColourMode::TrueColour, host::term::ColourMode::Indexed256,
       host::term::ColourMode::Ansi16, host::term::ColourMode::Mono}));
  screen::Frame scratch;
  Grid grid;
  std::string out;
  // A terminal that changes size between screens, as a resize does.
  for (int screen = 0; screen < 3 && input.remaining_bytes() > 0; ++screen) {
    const int columns = Side(input);
    const int rows = Side(input);
    if (input.ConsumeBool()) {
      DrawScreen(machine, input);
    }
    host::term::BuildGrid(machine, columns, rows, &scratch, &grid, aspect);
    const size_t needed =
        machine.InGraphicsMode()
            ? static_cast<size_t>(machine.Mode().width) * machine.Mode().height
            : static_cast<size_t>(machine.TextColumns()) * (machine.TextRows() + 1);
    fuzz::Check(grid.cells.size() == static_cast<size_t>(grid.columns) * grid.rows,
                "the grid's cells are not its size");
    fuzz::Check(grid.cells.size() <= needed, "a grid larger than the screen needs");
    fuzz::Check(grid.top >= 0 && grid.left >= 0 && grid.top + grid.rows <= rows &&
                    grid.left + grid.columns <= columns,
                "a grid outside the terminal");
    // Each screen in a terminal of its size: drawn whole, then once more
    // unchanged, which sends no cell.
    ModelTerminal terminal(columns, rows, grid);
    writer.Invalidate();
    out.clear();
    writer.Update(grid, &out);
    terminal.Feed(out);
    for (int row = 0; row < grid.rows; ++row) {
      for (int column = 0; column < grid.columns; ++column) {
        char32_t ch = grid.cells[static_cast<size_t>(row) * grid.columns + column].ch;
        if (ch < 0x20 || ch == 0x7F) {
          ch = U' ';
        }
        fuzz::Check(terminal.At(grid.top + row, grid.left + column) == ch,
                    "a cell the terminal does not show");
      }
    }
    fuzz::Check(terminal.Outside() == 0, "cells written outside the grid");
    out.clear();
    writer.Update(grid, &out);
    const size_t drawn = terminal.Drawn();
    terminal.Feed(out);
    fuzz::Check(out.find("\x1b[2J") == std::string::npos && terminal.Drawn() == drawn,
                "an unchanged screen drawn again");
  }
  return 0;
}
