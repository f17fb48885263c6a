// The screen's stamp: every byte a rendered frame depends on, but the
// blink phases.
#include "screen/stamp.h"

#include "pc/machine.h"

namespace screen {

// Builds the stamp of the current screen in now_ and compares it with the one kept in last_. The
// first call returns false, since last_ is empty and a stamp has at least the 8 bytes of the mode
// generation.
bool ScreenStamp::Update(const pc::Machine& machine) {
  now_.clear();
  const auto put = [this](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      now_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  };
  put(machine.ModeGeneration(), 8);
  const bool graphics = machine.InGraphicsMode();
  // Graphics pixels can hold any byte value, while a text attribute names colours 0 to 15.
  const int colours = graphics ? 256 : 16;
  for (int i = 0; i < colours; ++i) {
    const auto rgb = machine.ShownColour(static_cast<uint8_t>(i));
    now_.insert(now_.end(), rgb.begin(), rgb.end());
  }
  if (graphics) {
    const pc::ModeInfo& mode = machine.Mode();
    const uint8_t* pixels = machine.Pixels();
    if (pixels != nullptr) {
      now_.insert(now_.end(), pixels, pixels + static_cast<size_t>(mode.width) * mode.height);
    }
  } else {
    for (int row = 0; row < machine.TextRows(); ++row) {
      for (int column = 0; column < machine.TextColumns(); ++column) {
        const pc::TextCell cell = machine.Cell(row, column);
        now_.push_back(cell.ch);
        now_.push_back(cell.attr);
      }
    }
    const pc::CursorState cursor = machine.Cursor();
    put(cursor.row, 1);
    put(cursor.column, 1);
    put(cursor.start, 1);
    put(cursor.end, 1);
  }
  const bool same = now_ == last_;
  // The swap keeps the new stamp for the next call and leaves the old buffer in now_, whose memory
  // is then reused.
  now_.swap(last_);
  return same;
}

}  // namespace screen
