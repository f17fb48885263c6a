// What vortmix and vortherc share: bounded strings, the line reader, the
// whole-number conversion, key reading, the screen text output and the
// random generator, over the emulated PC and the kit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "vortmix/asmkit/asmkit.h"

namespace vortmix {

// A string of at most 80 characters: copying or joining longer text keeps
// the first 80.
class Str80 {
 public:
  static constexpr size_t kCapacity = 80;

  Str80() = default;
  Str80(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  Str80(const char* text) { Assign(text); }       // NOLINT
  Str80& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  Str80& operator=(const char* text) {
    Assign(text);
    return *this;
  }

  void Assign(std::string_view text);
  void Append(std::string_view text);
  void Append(char c);
  void Clear() { size_ = 0; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == kCapacity; }
  char operator[](size_t index) const { return chars_[index]; }
  std::string_view view() const { return {chars_.data(), size_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  // The first `count` characters (all when shorter).
  std::string_view Left(size_t count) const { return view().substr(0, count); }
  // The text from its `position`th character on, counted from 1; empty
  // when the text is shorter.
  std::string_view From(size_t position) const;

  friend bool operator==(const Str80& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, kCapacity> chars_{};
  size_t size_ = 0;
};

// The variables the shared helpers work on; each program's state struct
// starts with them.
struct Common {
  explicit Common(pc::Machine& m) : machine(m), kit(m) {}

  pc::Machine& machine;
  asmkit::Kit kit;
  // Attribute of the screen text output: 7 until an ANSI screen changes it.
  uint8_t TextAttribute = 7;
  // Set by a key reading that found an extended key (its scan code came back).
  bool ExtendedKey = false;
  // 32-bit linear congruential generator state.
  uint32_t RandomState = 0;
};

// ---- line reader -------------------------------------------------------------

enum class LineStatus : uint8_t { Complete, Cut, EndOfFile };

// Reads lines from a file opened for reading, one byte at a time. CR ends a
// line; an LF straight after a CR is skipped, any other LF ends a line too
// (so CR LF and LF files read the same); NUL ends a line. After 80 stored
// characters the line is cut and the next read goes on with the next byte.
// At the end of the file (or a read error) the line holds what was read.
class LineReader {
 public:
  LineReader(pc::Machine& machine, uint16_t handle) : machine_(machine), handle_(handle) {}
  LineStatus Read(Str80* line);

 private:
  pc::Machine& machine_;
  uint16_t handle_;
  bool after_cr_ = false;
};

// ---- whole-number conversion -------------------------------------------------

// 1 to 5 characters (or 6 with a leading "-"), an optional "-" then digits
// only, value within -32767..32767; anything else gives 0.
int16_t WholeNumber(std::string_view text);

// ---- keyboard ------------------------------------------------------------------

inline constexpr uint8_t kScanF1 = 59;

// One key reading: no key (empty), or one character: the character code,
// or the scan code of an extended key (Common::ExtendedKey set).
struct KeyText {
  bool empty = true;
  uint8_t code = 0;

  // The signed-byte test against the empty string: codes 128 to 255 (and
  // 0) count as no key.
  bool IsKey() const { return !empty && code >= 1 && code <= 127; }
};

// Looks at the BIOS keyboard buffer without waiting and takes the key.
KeyText ReadKeyText(Common& common);
// The key reading found F1 (extended, scan code 59).
bool IsF1(const Common& common, KeyText key);
// Reads keys until none is left; a key coded 128 to 255 also ends it.
void FlushKeys(Common& common);
// Waits for a key of any code and consumes it.
void WaitKey(Common& common);

// ---- screen text output --------------------------------------------------------

// Writes each character at the cursor (page 0, TextAttribute) as its glyph,
// wrapping at the screen width and scrolling at the bottom.
void Print(Common& common, std::string_view text);
// CR and LF through the BIOS teletype.
void PrintLineEnd(Common& common);
void PrintLine(Common& common, std::string_view text);
// BIOS mode 3: 80 x 25 text, cleared, cursor at row 0, column 0 (mode 7
// on a monochrome card).
void TextMode3(Common& common);

// ---- monochrome and Hercules adapters -------------------------------------------

// The active display is a monochrome adapter: the low byte of the CRT
// controller port in the BIOS data area (0040:0063) is B4h.
bool MonoAdapterActive(const pc::Machine& machine);
// The Hercules status port 3BAh, read once and then up to 30000 more
// times, gives a reading that differs from the first: a Hercules card.
bool StatusPortChanges(pc::Machine& machine);

// ---- random generator ----------------------------------------------------------

// State = the BIOS tick count.
void Reseed(Common& common);
// 0..n-1 from the low 15 bits of the next state (0 when n < 1).
int16_t RandomBelow(Common& common, int16_t n);

}  // namespace vortmix
