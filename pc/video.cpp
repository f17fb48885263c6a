// INT 10h video BIOS: mode sets (BIOS, VESA 4F02h, Hercules, unchained
// VGA), cursor, write character and attribute (09h), teletype (0Eh), scroll
// (06h/07h), display combination (1A00h), EGA information (12h/BL=10h),
// palette registers (1000h) and the DAC (1010h/1015h), and the screen state
// that hosts and kits read.
#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "pc/machine_impl.h"

namespace pc {
namespace {

using video::ModeRow;
using video::Palette;
using video::SetBy;

// Offsets into bda, the BIOS data area. Each pair lies low byte first, so the column comes before
// the row and the end line before the start line.
constexpr uint8_t kCursorRow = 0x51;
constexpr uint8_t kCursorColumn = 0x50;
constexpr uint8_t kCursorStart = 0x61;
constexpr uint8_t kCursorEnd = 0x60;

constexpr uint8_t Expand6(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

bool ProfileHas(const ModeRow& row, Profile profile) {
  return (row.profiles & video::Bit(profile)) != 0;
}

}  // namespace

// A graphics mode counts character cells 8 pixels wide, so 320 pixels give 40 columns.
int Machine::Impl::Columns() const {
  return mode.kind == ModeKind::Text ? mode.width : mode.width / 8;
}

// In a graphics mode the cell height comes from row, so row must already point at the current
// mode's entry: 200 lines of 8-line characters give 25 rows.
int Machine::Impl::Rows() const {
  return mode.kind == ModeKind::Text ? mode.height : mode.height / row->char_height;
}

// Resets both colour stages together, the 16 palette registers and the DAC, so nothing set by a
// program outlives a mode set. Outside Dac256 the first 64 DAC entries take the EGA colours that a
// 6-bit palette register can select, and entries 64 to 255 are left black.
void Machine::Impl::LoadPalette(Palette kind) {
  palette = video::DefaultPaletteRegisters(kind);
  if (kind == Palette::Dac256) {
    dac = video::kDefaultDac256;
    return;
  }
  dac = {};
  for (int i = 0; i < 64; ++i) {
    Rgb6 c = video::EgaColour(i);
    if (kind == Palette::Grey16) {
      // The BIOS's grey summing for the black-and-white text modes.
      const auto grey = static_cast<uint8_t>((30 * c.r + 59 * c.g + 11 * c.b + 50) / 100);
      // The weights add up to 100 and the 50 rounds to nearest: full white (63, 63, 63) stays 63,
      // and pure green at 63 gives (3717 + 50) / 100 = 37.
      c = {grey, grey, grey};
    }
    dac[i] = c;
  }
}

// Makes mode_row the current mode and rebuilds what depends on it: the BIOS data area, the cells
// or pixels, and the colours. The address of mode_row is kept, so the row must outlive the mode.
// With `log` false the generation does not move, and a caller that watches it sees no mode change.
void Machine::Impl::ApplyMode(const ModeRow& mode_row, bool log) {
  ++screen_writes;
  row = &mode_row;
  mode.name = std::string(mode_row.name);
  mode.kind = mode_row.kind;
  mode.width = mode_row.width;
  mode.height = mode_row.height;
  mode.colours = mode_row.colours;
  mode.bios_mode = mode_row.bios_mode;

  const Profile profile = self->settings().machine.profile;
  const bool mono_card = profile == Profile::Hercules || profile == Profile::Mono;
  // Columns() and Rows() read mode and row, so they are right only after the assignments above.
  const int columns = Columns();
  const int rows = Rows();
  bda[0x49] = mode_row.bios_mode;
  bda[0x4A] = static_cast<uint8_t>(columns);
  bda[0x4B] = 0;
  // The text page size is rounded up to a multiple of 256: 80 x 25 cells take 4000 bytes, and
  // (4000 + 255) & ~255 gives 4096. Its low byte is stored first.
  const int page_bytes = mode.kind == ModeKind::Text ? (columns * rows * 2 + 0xFF) & ~0xFF : 0;
  bda[0x4C] = static_cast<uint8_t>(page_bytes);
  bda[0x4D] = static_cast<uint8_t>(page_bytes >> 8);
  // This range holds the cursor positions, so a mode set sends the cursor home. It stops before
  // 0x60, where the cursor shape is set next.
  std::fill(bda.begin() + 0x4E, bda.begin() + 0x60, uint8_t{0});
  const bool mono_text = mode.kind == ModeKind::Text && mode.bios_mode == 7;
  bda[kCursorStart] = mono_text ? 11 : 6;
  bda[kCursorEnd] = mono_text ? 12 : 7;
  bda[0x62] = 0;
  // Low byte of the CRT controller's port, with the high byte 03h in the next one: 3B4h on the
  // monochrome cards, 3D4h otherwise. The choice follows the card and not the mode.
  bda[0x63] = mono_card ? 0xB4 : 0xD4;
  bda[0x64] = 0x03;
  bda[0x84] = static_cast<uint8_t>(rows - 1);
  bda[0x85] = mode_row.char_height;

  // Blank cells, copied whole: a mode set is frequent (the adapter probes
  // make several) and a loop over 16K cells is most of its cost. Only text
  // modes show the cells, so a graphics mode leaves them to the next text
  // mode set.
  static const auto kBlankText = [] {
    std::array<uint8_t, std::tuple_size_v<decltype(text)>> blank{};
    for (size_t i = 0; i < blank.size(); i += 2) {
      blank[i] = ' ';
      blank[i + 1] = 0x07;
    }
    return blank;
  }();
  if (mode.kind == ModeKind::Text) {
    text = kBlankText;
  } else {
    // frame_dirty is how far from the start the pixels may be other than 0, so clearing that much
    // leaves the whole frame black. A text mode touches neither, and what an earlier graphics mode
    // drew is cleared here at the next graphics mode set.
    std::fill_n(frame.begin(), frame_dirty, uint8_t{0});
    frame_dirty = 0;
    if (frame.size() < FrameSize()) {
      frame.resize(FrameSize());  // the new bytes are 0
    }
  }
  LoadPalette(mode_row.palette);
  if (log) {
    if (Logging()) {
      self->Log("mode " + mode.name + " " + std::to_string(mode.width) + "x" +
                std::to_string(mode.height) + "x" + std::to_string(mode.colours));
    } else {
      Now();  // the log line's reading of the clock, which brings in the drawing so far
    }
    // SetVesaMode compares this count before and after to learn whether a BIOS mode was taken.
    ++generation;
  }
}

// ---- mode sets -------------------------------------------------------------

// Every mode set costs its time, whether the mode takes or not.
void Machine::SetVideoMode(uint8_t mode) {
  const ModeRow* row = video::FindMode(SetBy::Bios, mode);
  if (row != nullptr && ProfileHas(*row, settings_.machine.profile)) {
    impl_->ApplyMode(*row, true);
  }
  impl_->Spend(kModeSetUs);
}

uint8_t Machine::VideoMode() const {
  return impl_->bda[0x49];
}

bool Machine::SetVesaMode(uint16_t mode) {
  // A request for 4101h, for instance, is looked up as 101h.
  const auto number = static_cast<uint16_t>(mode & 0x3FFF);  // bits 14, 15: LFB, keep memory
  // Numbers below 100h are plain BIOS modes and go through SetVideoMode. That returns nothing, so
  // a moved generation is the sign of success. It has also spent the mode set's time, hence the
  // return before the Spend below.
  if (settings_.machine.profile == Profile::Svga && number < 0x100) {
    const uint64_t before = impl_->generation;
    SetVideoMode(static_cast<uint8_t>(number));
    return impl_->generation != before;
  }
  // The row may be null for an unknown number, which the test below checks before it reads the
  // size. The memory needed is counted at one byte a pixel: 640 x 480 takes 307200 bytes, which
  // 256 KB (262144) cannot hold and 512 KB can.
  const ModeRow* row = video::FindMode(SetBy::Vesa, number);
  // No VESA BIOS answers 4F02h off the svga profile.
  const bool takes = settings_.machine.profile == Profile::Svga && number >= 0x100 &&
                     row != nullptr &&
                     static_cast<int64_t>(settings_.machine.vram_kb) * 1024 >=
                         static_cast<int64_t>(row->width) * row->height;
  if (takes) {
    impl_->ApplyMode(*row, true);
  }
  impl_->Spend(kModeSetUs);
  return takes;
}

bool Machine::SetHerculesGraphics() {
  // The result is used without a null test, so the mode table must keep a Hercules entry numbered
  // 0.
  const ModeRow* row = video::FindMode(SetBy::Hercules, 0);
  const bool takes = ProfileHas(*row, settings_.machine.profile);
  if (takes) {
    impl_->ApplyMode(*row, true);
  }
  impl_->Spend(kModeSetUs);
  return takes;
}

bool Machine::SetUnchainedMode(int variant) {
  // The range is tested before the cast to 16 bits, as 65537 would otherwise wrap to variant 1.
  const ModeRow* row = variant >= 1 && variant <= 3
                           ? video::FindMode(SetBy::Unchained, static_cast<uint16_t>(variant))
                           : nullptr;
  const bool takes = row != nullptr && ProfileHas(*row, settings_.machine.profile);
  if (takes) {
    impl_->ApplyMode(*row, true);
  }
  impl_->Spend(kModeSetUs);
  return takes;
}

// ---- cursor and text ---------------------------------------------------------

void Machine::SetCursorShape(uint8_t start, uint8_t end) {
  // The cursor is part of the picture, so a change to it counts as a screen write although no cell
  // changes.
  ++impl_->screen_writes;
  impl_->bda[kCursorStart] = start;
  impl_->bda[kCursorEnd] = end;
}

// The position is stored as given, even off the screen. Its users deal with that in their own
// ways: WriteCharAttr then writes nothing, and Teletype pulls the cursor back to the last row or
// column.
void Machine::SetCursorPosition(uint8_t row, uint8_t column) {
  ++impl_->screen_writes;
  impl_->bda[kCursorRow] = row;
  impl_->bda[kCursorColumn] = column;
}

CursorState Machine::Cursor() const {
  const Impl& m = *impl_;
  return CursorState{m.bda[kCursorRow], m.bda[kCursorColumn], m.bda[kCursorStart],
                     m.bda[kCursorEnd]};
}

int Machine::TextColumns() const {
  return impl_->Columns();
}
int Machine::TextRows() const {
  return impl_->Rows();
}

// A view of the live cells, character and attribute in turn, so later writes show through it. It
// covers only the current mode's part of the buffer, 4000 bytes for 80 x 25, and is empty in a
// graphics mode.
std::span<const uint8_t> Machine::TextPage() const {
  const Impl& m = *impl_;
  if (m.mode.kind != ModeKind::Text) {
    return {};
  }
  return {m.text.data(), static_cast<size_t>(m.mode.width * m.mode.height) * 2};
}

// The casts to unsigned turn a negative row or column into a very large number, so one comparison
// catches both ends of the range.
TextCell Machine::Cell(int row, int column) const {
  const Impl& m = *impl_;
  // A text mode's size is its rows and columns.
  if (m.mode.kind != ModeKind::Text ||
      static_cast<unsigned>(row) >= static_cast<unsigned>(m.mode.height) ||
      static_cast<unsigned>(column) >= static_cast<unsigned>(m.mode.width)) {
    return TextCell{};
  }
  const size_t at = static_cast<size_t>(row * m.mode.width + column) * 2;
  return TextCell{m.text[at], m.text[at + 1]};
}

// A cell outside the screen, or in a graphics mode, is dropped without a charge. The cell is
// stored before Charge, so a service point reached there finds it in place.
void Machine::SetCell(int row, int column, TextCell cell) {
  Impl& m = *impl_;
  if (m.mode.kind != ModeKind::Text || row < 0 || column < 0 || row >= m.Rows() ||
      column >= m.Columns()) {
    return;
  }
  const size_t at = static_cast<size_t>(row * m.Columns() + column) * 2;
  m.text[at] = cell.ch;
  m.text[at + 1] = cell.attr;
  Charge(64);
}

void Machine::SetCells(int row, int column, std::string_view chars, uint8_t attr) {
  Impl& m = *impl_;
  if (column < 0) {  // the cells left of the row's start are not written
    chars.remove_prefix(std::min(chars.size(), static_cast<size_t>(-static_cast<int64_t>(column))));
    column = 0;
  }
  while (!chars.empty()) {
    if (m.mode.kind != ModeKind::Text || row < 0 || column < 0 || row >= m.Rows() ||
        column >= m.Columns()) {
      return;
    }
    const int columns = m.Columns();
    const size_t fit = std::min(chars.size(), static_cast<size_t>(columns - column));
    // The cells whose Charge(64) would come to no service point (the
    // pixels stay under the threshold and the count of charges does not
    // run out) are written and charged together; the cell that comes to
    // one goes through SetCell, so the service point follows the same cell.
    size_t quiet = 0;
    if (m.charges_left != 0 && m.pending_pixels < m.pixel_threshold) {
      quiet = static_cast<size_t>(std::min<uint64_t>(
          {fit, (m.pixel_threshold - m.pending_pixels - 1) / 64, m.charges_left - 1u}));
    }
    uint8_t* cell = &m.text[static_cast<size_t>(row * columns + column) * 2];
    const char* from = chars.data();
    size_t i = 0;
    for (; i + 8 <= quiet; i += 8) {  // eight cells a step, through local copies
      std::array<uint8_t, 8> chars8;
      std::memcpy(chars8.data(), from + i, chars8.size());
      const std::array<uint8_t, 16> cells8 = {chars8[0], attr, chars8[1], attr, chars8[2], attr,
                                              chars8[3], attr, chars8[4], attr, chars8[5], attr,
                                              chars8[6], attr, chars8[7], attr};
      std::memcpy(cell + 2 * i, cells8.data(), cells8.size());
    }
    for (; i < quiet; ++i) {
      cell[2 * i] = static_cast<uint8_t>(from[i]);
      cell[2 * i + 1] = attr;
    }
    m.screen_writes += quiet;
    m.pending_pixels += quiet * 64;
    m.charges_left -= static_cast<uint32_t>(quiet);
    column += static_cast<int>(quiet);
    chars.remove_prefix(quiet);
    if (quiet < fit) {
      SetCell(row, column, TextCell{static_cast<uint8_t>(chars.front()), attr});
      ++column;
      chars.remove_prefix(1);
    }
  }
}

// Repeats one cell from the cursor on and leaves the cursor where it is. The run goes on into the
// following rows and ends at the last cell: at row 24, column 78 of an 80 x 25 screen a count of 5
// writes 2 cells, and only those 2 are charged.
void Machine::WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) {
  Impl& m = *impl_;
  if (m.mode.kind != ModeKind::Text) {
    return;
  }
  const int columns = m.Columns();
  const int cells = columns * m.Rows();
  const int row = m.bda[kCursorRow];
  const int column = m.bda[kCursorColumn];
  if (row >= m.Rows() || column >= columns) {
    return;
  }
  int at = row * columns + column;
  int written = 0;
  for (int i = 0; i < count && at < cells; ++i, ++at, ++written) {
    m.text[static_cast<size_t>(at) * 2] = ch;
    m.text[static_cast<size_t>(at) * 2 + 1] = attr;
  }
  Charge(static_cast<uint64_t>(written) * 64);
}

// Works on local copies of the cursor, first clamped to the screen, and stores them back at the
// end. In a graphics mode characters draw nothing but still move the cursor.
void Machine::Teletype(uint8_t ch) {
  Impl& m = *impl_;
  const int columns = m.Columns();
  const int rows = m.Rows();
  int row = std::min<int>(m.bda[kCursorRow], rows - 1);
  int column = std::min<int>(m.bda[kCursorColumn], columns - 1);
  auto line_feed = [&]() {
    // The row moves down until it would leave the screen; then it stays on the last one and the
    // whole screen scrolls up by one line. The column is not touched, so a bare line feed keeps
    // it.
    if (++row >= rows) {
      row = rows - 1;
      // The new bottom line takes the attribute found at the cursor.
      const uint8_t attr = Cell(row, column).attr;
      ScrollUp(1, attr, 0, 0, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1));
    }
  };
  switch (ch) {
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      line_feed();
      break;
    case 0x08:
      // Backspace only moves the cursor: it erases nothing and stops at column 0 without going
      // back to the previous row.
      column = std::max(column - 1, 0);
      break;
    case 0x07:
      m.host.Tone(*this, kBeepHz, kBeepUs);
      m.Pass(kBeepUs);
      break;
    default:
      if (m.mode.kind == ModeKind::Text) {
        // Only the character byte is written, so the cell keeps the attribute it had.
        m.text[static_cast<size_t>(row * columns + column) * 2] = ch;
        Charge(64);
      }
      // The wrap happens as soon as the last column is filled, so a character in the bottom right
      // corner scrolls the screen at once.
      if (++column >= columns) {
        column = 0;
        line_feed();
      }
      break;
  }
  m.bda[kCursorRow] = static_cast<uint8_t>(row);
  m.bda[kCursorColumn] = static_cast<uint8_t>(column);
}

// Moves the window's lines by `lines` (positive: up) and blanks what is
// left, on cells (text) or character-sized pixel blocks (graphics).
void Machine::Impl::Scroll(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  Impl& m = *this;
  ++m.screen_writes;
  const int rows = m.Rows();
  const int columns = m.Columns();
  bottom = std::min(bottom, rows - 1);
  right = std::min(right, columns - 1);
  if (top > bottom || left > right) {
    return;
  }
  const int height = bottom - top + 1;
  const int shift = std::abs(lines);
  // A count of 0 clears the whole window, as does one at least as large as the window's height.
  const bool clear_all = shift == 0 || shift >= height;
  if (m.mode.kind == ModeKind::Text) {
    auto cell = [&](int r, int c) { return static_cast<size_t>(r * columns + c) * 2; };
    // Rows move and blank as whole spans of cells.
    const size_t span = static_cast<size_t>(right - left + 1) * 2;
    std::array<uint8_t, 2 * 80> row_cells;  // a row of the widest text mode
    std::vector<uint8_t> wider;
    uint8_t* blank_row = row_cells.data();
    // A row of 80 cells takes 160 bytes and fits the local array; 132 cells would need 264 and go
    // to the heap.
    if (span > row_cells.size()) {
      wider.resize(span);
      blank_row = wider.data();
    }
    // One blank cell, then the blank doubled until the span is full.
    blank_row[0] = ' ';
    blank_row[1] = attr;
    for (size_t done = 2; done < span; done *= 2) {
      std::memcpy(blank_row + done, blank_row, std::min(done, span - done));
    }
    for (int i = 0; i < height; ++i) {
      // Rows are handled in the direction of the move, so each source is read before it is
      // overwritten. For rows 5 to 10 moved up by 2, rows 5 to 8 take rows 7 to 10, and rows 9 and
      // 10 have no source inside the window and are blanked.
      const int r = lines >= 0 ? top + i : bottom - i;
      const int from = lines >= 0 ? r + shift : r - shift;
      const bool blank = clear_all || from < top || from > bottom;
      const uint8_t* source = blank ? blank_row : m.text.data() + cell(from, left);
      std::copy_n(source, span, m.text.data() + cell(r, left));
    }
    return;
  }
  // The fill value may be other than 0 anywhere in the window, so the whole frame is marked for
  // the next clear.
  m.frame_dirty = std::max(m.frame_dirty, m.FrameSize());
  const int ch = m.row->char_height;
  const int width = m.mode.width;
  const int x0 = left * 8;
  const int x1 = std::min((right + 1) * 8, width);
  for (int i = 0; i < height * ch; ++i) {
    const int y = lines >= 0 ? top * ch + i : (bottom + 1) * ch - 1 - i;
    const int from = lines >= 0 ? y + shift * ch : y - shift * ch;
    const bool blank = clear_all || from < top * ch || from >= (bottom + 1) * ch;
    uint8_t* out = m.frame.data() + static_cast<size_t>(y) * width;
    if (blank) {
      std::fill(out + x0, out + x1, attr);
    } else {
      std::copy(m.frame.data() + static_cast<size_t>(from) * width + x0,
                m.frame.data() + static_cast<size_t>(from) * width + x1, out + x0);
    }
  }
}

void Machine::ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                       uint8_t right) {
  impl_->Scroll(lines, attr, top, left, bottom, right);
}

void Machine::ScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                         uint8_t right) {
  // The cast to int comes before the minus sign, so counts up to 255 keep their size. A count of 0
  // stays 0 and clears the window just as in ScrollUp.
  impl_->Scroll(-static_cast<int>(lines), attr, top, left, bottom, right);
}

// ---- adapter queries ---------------------------------------------------------

DisplayCombination Machine::ReadDisplayCombination() const {
  // 1Ah says that the call is supported; 08h is a VGA and 0Ch an MCGA, both with a colour display.
  switch (settings_.machine.profile) {
    case Profile::Svga:
    case Profile::Vga:
      return DisplayCombination{0x1A, 0x08};
    case Profile::Mcga:
      return DisplayCombination{0x1A, 0x0C};
    default:
      return DisplayCombination{};
  }
}

EgaInfo Machine::ReadEgaInfo() const {
  EgaInfo info;
  switch (settings_.machine.profile) {
    case Profile::Svga:
    case Profile::Vga:
    case Profile::Ega:
      info.bh = 0;
      // Memory in steps of 64 KB, from 0 to 3: 256 KB gives 3, 1024 KB would give 15 and is held
      // at 3, and less than 64 KB gives -1 and is raised to 0.
      info.bl = static_cast<uint8_t>(std::clamp(settings_.machine.vram_kb / 64 - 1, 0, 3));
      break;
    default:
      break;
  }
  return info;
}

// ---- palette -------------------------------------------------------------------

void Machine::SetPaletteRegister(uint8_t index, uint8_t value) {
  ++impl_->screen_writes;
  // An index above 15 changes no register, though the call is still counted as a screen write.
  if (index < 16) {
    impl_->palette[index] = static_cast<uint8_t>(value & 0x3F);
  }
}

uint8_t Machine::PaletteRegister(uint8_t index) const {
  return index < 16 ? impl_->palette[index] : 0;
}

void Machine::SetDac(uint8_t index, Rgb6 colour) {
  ++impl_->screen_writes;
  impl_->dac[index] =
      Rgb6{static_cast<uint8_t>(colour.r & 0x3F), static_cast<uint8_t>(colour.g & 0x3F),
           static_cast<uint8_t>(colour.b & 0x3F)};
}

Rgb6 Machine::Dac(uint8_t index) const {
  return impl_->dac[index];
}

std::array<uint8_t, 3> Machine::ShownColour(uint8_t value) const {
  const Impl& m = *impl_;
  // With 256 colours the value picks the DAC entry directly. Otherwise its low four bits pick a
  // palette register, whose content picks the entry: if register 1 holds 3Fh, the values 01h and
  // 11h both show entry 63.
  const Rgb6 c = m.mode.colours == 256 ? m.dac[value] : m.dac[m.palette[value & 0x0F] & 0x3F];
  return {Expand6(c.r), Expand6(c.g), Expand6(c.b)};
}

// ---- screen state ----------------------------------------------------------------

const ModeInfo& Machine::Mode() const {
  return impl_->mode;
}
uint64_t Machine::ModeGeneration() const {
  return impl_->generation;
}
uint64_t Machine::ScreenWrites() const {
  return impl_->screen_writes;
}

// The caller draws through the returned pointer unseen, so the whole frame counts as dirty from
// here on and the call as one screen write. A mode set that enlarges the frame may move its
// storage, so a surface must be fetched anew after one.
Surface Machine::Graphics() {
  Impl& m = *impl_;
  if (m.mode.kind != ModeKind::Graphics) {
    return Surface{};
  }
  ++m.screen_writes;
  const size_t size = m.FrameSize();
  if (m.frame_dirty < size) {
    m.frame_dirty = size;
  }
  return Surface{m.frame.data(), m.mode.width, m.mode.height, m.mode.width};
}

// For reading only: unlike Graphics() it neither counts a write nor marks the frame dirty, so a
// host can look without seeming to draw.
const uint8_t* Machine::Pixels() const {
  const Impl& m = *impl_;
  return m.mode.kind == ModeKind::Graphics ? m.frame.data() : nullptr;
}

void Machine::ClearGraphics(uint8_t value) {
  Impl& m = *impl_;
  ++m.screen_writes;
  const size_t size = m.FrameSize();
  // Beyond frame_dirty the pixels are already 0, so a clear to 0 can stop there; another value has
  // to fill the full size.
  std::fill_n(m.frame.begin(), value == 0 ? std::min(m.frame_dirty, size) : size, value);
  // Cleared to 0 the pixels stay dirty all the same: a kit may keep the
  // surface it was handed and draw on it again.
  if (value != 0) {
    m.frame_dirty = std::max(m.frame_dirty, size);
  }
}

}  // namespace pc
