/*
 * Text is held in strings cut at 80 characters, which the line reader fills byte by byte from an
 * open DOS file. ReadKeyText is the one place that takes keys; flushing and waiting are loops
 * around it, and it leaves in the shared state whether the last code was a scan code. Print places
 * the cursor itself after each character, while line ends go through the BIOS teletype. The random
 * generator keeps its state between calls, so a reseed restarts the sequence from the tick count.
 */
#include "vortmix/common.h"

#include <algorithm>

namespace vortmix {

// ---- Str80 ---------------------------------------------------------------------

void Str80::Assign(std::string_view text) {
  size_ = std::min(text.size(), kCapacity);
  std::copy_n(text.data(), size_, chars_.data());
}

void Str80::Append(std::string_view text) {
  // size_ never passes kCapacity, so the subtraction cannot wrap. With 78 characters stored,
  // "abcde" adds only "ab".
  const size_t count = std::min(text.size(), kCapacity - size_);
  std::copy_n(text.data(), count, chars_.data() + size_);
  size_ += count;
}

void Str80::Append(char c) {
  if (size_ < kCapacity) {
    chars_[size_++] = c;
  }
}

std::string_view Str80::From(size_t position) const {
  // Position 0 would wrap in the subtraction below, so it gives empty text too. "/S PIC.PCX" from
  // position 4 gives "PIC.PCX".
  if (position < 1 || position > size_) {
    return {};
  }
  return view().substr(position - 1);
}

// ---- line reader ---------------------------------------------------------------

LineStatus LineReader::Read(Str80* line) {
  line->Clear();
  for (;;) {
    uint8_t byte = 0;
    uint32_t done = 0;
    const uint16_t error = machine_.Read(handle_, std::span<uint8_t>(&byte, 1), &done);
    if (error != pc::dos_error::kNone || done == 0) {
      // Kept: a file whose last line ends with CR LF gives one more, empty
      // line, with the end of the file.
      after_cr_ = false;
      return LineStatus::EndOfFile;
    }
    // The flag is a member because the CR ends one call and its LF arrives in the next. It is
    // cleared before the byte is examined, so only an LF directly after the CR is skipped.
    const bool after_cr = after_cr_;
    after_cr_ = false;
    if (byte == '\r') {
      after_cr_ = true;
      return LineStatus::Complete;
    }
    if (byte == '\n') {
      if (after_cr) {
        continue;
      }
      return LineStatus::Complete;
    }
    if (byte == 0) {
      return LineStatus::Complete;
    }
    line->Append(static_cast<char>(byte));
    // Kept: at 80 characters the line is cut, and the rest (or the CR of a
    // line of exactly 80) comes back as a further line.
    if (line->full()) {
      return LineStatus::Cut;
    }
  }
}

// ---- whole-number conversion ---------------------------------------------------

int16_t WholeNumber(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  // At most five digits keeps the sum at 99999 or below, well inside 32 bits.
  if (digits.empty() || digits.size() > 5) {
    return 0;
  }
  int32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return 0;
    }
    value = value * 10 + (c - '0');
  }
  // The magnitude is tested before the sign is applied, so "-32768" gives 0 just as "32768" does.
  if (value > 32767) {
    return 0;
  }
  return static_cast<int16_t>(negative ? -value : value);
}

// ---- keyboard --------------------------------------------------------------------

KeyText ReadKeyText(Common& common) {
  // Cleared first, so a reading without a key does not keep the flag of the key before.
  common.ExtendedKey = false;
  pc::Key key;
  if (!common.machine.TakeKey(&key)) {
    return {};
  }
  if (key.ascii == 0) {  // an extended key (the PC reports grey keys as 00h too)
    common.ExtendedKey = true;
    return {false, key.scan};
  }
  return {false, key.ascii};
}

bool IsF1(const Common& common, KeyText key) {
  // The flag is needed because 59 is also the character code of ";". It describes the latest
  // reading, so test a key before reading another.
  return !key.empty && common.ExtendedKey && key.code == kScanF1;
}

void FlushKeys(Common& common) {
  // The key that ends the loop is consumed as well; keys behind it stay in the buffer.
  while (ReadKeyText(common).IsKey()) {
  }
}

void WaitKey(Common& common) {
  pc::Machine& m = common.machine;
  // Idles until a key arrives instead of polling.
  while (ReadKeyText(common).empty) {
    // Waking does not prove that a key came, so the loop reads again each time.
    m.IdleUntil(m.Now() + 3'600'000'000);
  }
}

// ---- screen text output ------------------------------------------------------------

void Print(Common& common, std::string_view text) {
  pc::Machine& m = common.machine;
  const int columns = m.TextColumns() > 0 ? m.TextColumns() : 80;
  const int rows = m.TextRows() > 0 ? m.TextRows() : 25;
  for (const char c : text) {
    m.WriteCharAttr(static_cast<uint8_t>(c), common.TextAttribute);
    const pc::CursorState cursor = m.Cursor();
    int row = cursor.row;
    int column = cursor.column + 1;
    if (column >= columns) {
      column = 0;
      ++row;
      if (row >= rows) {
        // In 80 x 25, a character written at row 24, column 79 would move the cursor to row 25.
        // The line feed on the bottom row scrolls the screen instead, and output goes on at row
        // 24, column 0.
        m.SetCursorPosition(static_cast<uint8_t>(rows - 1), 0);
        m.Teletype('\r');
        m.Teletype('\n');
        row = rows - 1;
      }
    }
    m.SetCursorPosition(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
  }
}

void PrintLineEnd(Common& common) {
  common.machine.Teletype('\r');
  common.machine.Teletype('\n');
}

void PrintLine(Common& common, std::string_view text) {
  // Text that exactly fills the row has already wrapped, so the line end then leaves an empty row.
  Print(common, text);
  PrintLineEnd(common);
}

void TextMode3(Common& common) {
  pc::Machine& m = common.machine;
  m.SetVideoMode(0x03);
  // A monochrome card's BIOS gives its own 80 x 25 text mode, 7, for mode 3.
  if (m.VideoMode() != 0x03 && MonoAdapterActive(m)) {
    m.SetVideoMode(0x07);
  }
}

// ---- monochrome and Hercules adapters ----------------------------------------------

bool MonoAdapterActive(const pc::Machine& machine) {
  constexpr uint16_t kBiosData = 0x40;
  constexpr uint16_t kCrtcPortLow = 0x63;
  // B4h is the low byte of the monochrome port 3B4h; colour adapters use 3D4h.
  return machine.Peek(kBiosData, kCrtcPortLow) == 0xB4;
}

bool StatusPortChanges(pc::Machine& machine) {
  constexpr uint16_t kStatusPort = 0x3BA;
  constexpr int kReadings = 30000;
  const uint8_t first = machine.In(kStatusPort);
  for (int i = 0; i < kReadings; ++i) {
    if (machine.In(kStatusPort) != first) {
      return true;
    }
  }
  return false;
}

// ---- random generator --------------------------------------------------------------

void Reseed(Common& common) {
  // Two reseeds within one tick start the same sequence.
  common.RandomState = common.machine.Ticks();
}

int16_t RandomBelow(Common& common, int16_t n) {
  // The state advances even when n is below 1; the unsigned product wraps at 32 bits.
  common.RandomState = common.RandomState * 1103515245u + 12345u;
  if (n < 1) {
    return 0;
  }
  // The mask keeps the value from 0 to 32767, so the remainder is never negative. From state 0 the
  // next state is 12345, and n = 100 gives 45.
  const auto value = static_cast<int16_t>(common.RandomState & 0x7FFFu);
  return static_cast<int16_t>(value % n);
}

}  // namespace vortmix
