// The screen's stamp on random screen operations of every profile: modes,
// cells, the teletype and "$" text, scrolls, the cursor, palettes and the
// DAC, pixels, and the video memory and BIOS data area written byte by
// byte. While the stamp says the screen is as it was, the picture rendered
// must stay the picture rendered then (the input is played again up to the
// last change to render that one); reading the screen, the ports and the
// time, or sounding a tone, leaves the stamp as it was.
//
// A twin machine is told the same things through the BIOS calls alone (a
// cell for each byte poked into video memory, a cursor call for each byte
// of the cursor's, the teletype for "$" text), and must show the same
// screen, cursor and colours all along.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/headless/headless.h"
#include "pc/machine.h"
#include "screen/render.h"
#include "screen/stamp.h"

namespace {

constexpr std::array<pc::Profile, 7> kProfiles = {
    pc::Profile::Svga, pc::Profile::Vga,      pc::Profile::Mcga, pc::Profile::Ega,
    pc::Profile::Cga,  pc::Profile::Hercules, pc::Profile::Mono};

// BIOS modes the profiles have, and some they lack.
constexpr std::array<uint8_t, 20> kModes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                            0x07, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
                                            0x13, 0x6A, 0x08, 0x14, 0x83, 0xFF};
constexpr std::array<uint16_t, 7> kVesaModes = {0x100, 0x101, 0x103, 0x105, 0x107, 0x102, 0x4F};

// Larger pictures are not rendered (the twin still checks them): their
// renders would cost more than all the rest.
constexpr size_t kLargestRendered = 800 * 600;

// Every glyph different, so that each character shows as itself.
screen::Font TestFont() {
  screen::Font font;
  font.height = 16;
  font.glyphs.resize(256 * 16);
  for (int ch = 0; ch < 256; ++ch) {
    for (int row = 0; row < 16; ++row) {
      font.glyphs[ch * 16 + row] = static_cast<uint8_t>(row % 2 == 0 ? ch : ch * 7 + row);
    }
  }
  return font;
}

// What the twin must show as the machine does.
void SameScreen(const pc::Machine& a, const pc::Machine& b) {
  fuzz::Check(a.Mode().name == b.Mode().name && a.VideoMode() == b.VideoMode(),
              "the twin is in another mode");
  const pc::CursorState ca = a.Cursor();
  const pc::CursorState cb = b.Cursor();
  fuzz::Check(
      ca.row == cb.row && ca.column == cb.column && ca.start == cb.start && ca.end == cb.end,
      "the twin's cursor is elsewhere");
  const std::span<const uint8_t> ta = a.TextPage();
  const std::span<const uint8_t> tb = b.TextPage();
  fuzz::Check(std::equal(ta.begin(), ta.end(), tb.begin(), tb.end()), "the twin shows other text");
  for (int i = 0; i < 256; ++i) {
    fuzz::Check(a.ShownColour(static_cast<uint8_t>(i)) == b.ShownColour(static_cast<uint8_t>(i)),
                "the twin shows other colours");
  }
  if (a.InGraphicsMode()) {
    const size_t size = static_cast<size_t>(a.Mode().width) * a.Mode().height;
    fuzz::Check(std::equal(a.Pixels(), a.Pixels() + size, b.Pixels()), "the twin's pixels differ");
  }
}

struct Pair {
  pc::Machine& machine;
  pc::Machine& twin;
};

// One operation on both machines; true when it only read.
bool Operate(FuzzedDataProvider& input, Pair p) {
  pc::Machine& m = p.machine;
  pc::Machine& t = p.twin;
  const int operation = input.ConsumeIntegralInRange<int>(0, 13);
  if (std::getenv("VORTELLE_FUZZ_DEBUG") != nullptr) {
    std::fprintf(stderr, "operation %d in %s\n", operation, m.Mode().name.c_str());
  }
  switch (operation) {
    case 0: {
      const uint8_t mode = input.ConsumeBool()
                               ? kModes[input.ConsumeIntegralInRange<size_t>(0, kModes.size() - 1)]
                               : input.ConsumeIntegral<uint8_t>();
      m.SetVideoMode(mode);
      t.SetVideoMode(mode);
      return false;
    }
    case 1: {
      switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: {
          const uint16_t mode =
              kVesaModes[input.ConsumeIntegralInRange<size_t>(0, kVesaModes.size() - 1)];
          fuzz::Check(m.SetVesaMode(mode) == t.SetVesaMode(mode), "a VESA mode took on one only");
          break;
        }
        case 1: {
          const int variant = input.ConsumeIntegralInRange<int>(0, 4);
          fuzz::Check(m.SetUnchainedMode(variant) == t.SetUnchainedMode(variant),
                      "an unchained mode took on one only");
          break;
        }
        default:
          fuzz::Check(m.SetHerculesGraphics() == t.SetHerculesGraphics(),
                      "Hercules graphics took on one only");
          break;
      }
      return false;
    }
    case 2: {  // the cursor's shape, by the BIOS or in its bytes
      const auto start = input.ConsumeIntegral<uint8_t>();
      const auto end = input.ConsumeIntegral<uint8_t>();
      m.SetCursorShape(start, end);
      t.SetCursorShape(start, end);
      const bool start_byte = input.ConsumeBool();
      const auto value = input.ConsumeIntegral<uint8_t>();
      m.Poke(0x40, start_byte ? 0x61 : 0x60, value);
      const pc::CursorState c = t.Cursor();
      t.SetCursorShape(start_byte ? value : c.start, start_byte ? c.end : value);
      return false;
    }
    case 3: {  // the cursor's place, by the BIOS or in its bytes
      const uint8_t row = input.ConsumeIntegralInRange<uint8_t>(0, 60);
      const uint8_t column = input.ConsumeIntegralInRange<uint8_t>(0, 140);
      if (input.ConsumeBool()) {
        m.SetCursorPosition(row, column);
      } else {
        m.Poke(0x40, 0x51, row);
        m.Poke(0, 0x450, column);  // the same byte by another segment
      }
      t.SetCursorPosition(row, column);
      return false;
    }
    case 4: {
      const auto ch = input.ConsumeIntegral<uint8_t>();
      const auto attr = input.ConsumeIntegral<uint8_t>();
      const uint16_t count = input.ConsumeIntegralInRange<uint16_t>(0, 300);
      m.WriteCharAttr(ch, attr, count);
      t.WriteCharAttr(ch, attr, count);
      return false;
    }
    case 5: {  // "$" text is the teletype's up to the "$"
      const std::string text = input.ConsumeRandomLengthString(40);
      m.PrintDollar(text);
      for (const char c : text) {
        if (c == '$') {
          break;
        }
        t.Teletype(static_cast<uint8_t>(c));
      }
      return false;
    }
    case 6: {
      const bool up = input.ConsumeBool();
      const auto lines = input.ConsumeIntegralInRange<uint8_t>(0, 30);
      const auto attr = input.ConsumeIntegral<uint8_t>();
      const auto top = input.ConsumeIntegralInRange<uint8_t>(0, 60);
      const auto left = input.ConsumeIntegralInRange<uint8_t>(0, 140);
      const auto bottom = input.ConsumeIntegralInRange<uint8_t>(0, 60);
      const auto right = input.ConsumeIntegralInRange<uint8_t>(0, 140);
      for (pc::Machine* x : {&m, &t}) {
        if (up) {
          x->ScrollUp(lines, attr, top, left, bottom, right);
        } else {
          x->ScrollDown(lines, attr, top, left, bottom, right);
        }
      }
      return false;
    }
    case 7: {
      const auto index = input.ConsumeIntegral<uint8_t>();
      if (input.ConsumeBool()) {
        const auto value = input.ConsumeIntegral<uint8_t>();
        m.SetPaletteRegister(index, value);
        t.SetPaletteRegister(index, value);
        fuzz::Check(index >= 16 || m.PaletteRegister(index) == t.PaletteRegister(index),
                    "palette registers differ");
      } else {
        const pc::Rgb6 colour{input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegral<uint8_t>(),
                              input.ConsumeIntegral<uint8_t>()};
        m.SetDac(index, colour);
        t.SetDac(index, colour);
        const pc::Rgb6 a = m.Dac(index);
        fuzz::Check(a.r < 64 && a.g < 64 && a.b < 64, "a DAC component above 63");
      }
      return false;
    }
    case 8: {
      const int row = input.ConsumeIntegralInRange<int>(-2, 60);
      const int column = input.ConsumeIntegralInRange<int>(-2, 140);
      const auto attr = input.ConsumeIntegral<uint8_t>();
      if (input.ConsumeBool()) {
        const pc::TextCell cell{input.ConsumeIntegral<uint8_t>(), attr};
        m.SetCell(row, column, cell);
        t.SetCell(row, column, cell);
      } else {
        const std::string chars = input.ConsumeRandomLengthString(100);
        m.SetCells(row, column, chars, attr);
        for (size_t i = 0; i < chars.size(); ++i) {
          const int at = column + static_cast<int>(i);
          if (at < t.TextColumns()) {
            t.SetCell(row, at, {static_cast<uint8_t>(chars[i]), attr});
          }
        }
      }
      return false;
    }
    case 9: {  // a byte of video memory, read back; elsewhere nothing
      const bool in_text = input.ConsumeBool();
      const uint16_t segment = m.VideoMode() == 7 ? 0xB000 : 0xB800;
      const uint16_t offset = input.ConsumeIntegralInRange<uint16_t>(0, in_text ? 0x1000 : 0x7FFF);
      const auto value = input.ConsumeIntegral<uint8_t>();
      if (!in_text) {
        const uint16_t far = input.ConsumeIntegralInRange<uint16_t>(0xA000, 0xA7FF);
        m.Poke(far, offset, value);
        fuzz::Check(m.Peek(far, offset) == 0xFF, "memory that is not there read back");
        return false;
      }
      m.Poke(segment, offset, value);
      const size_t cells = static_cast<size_t>(t.TextColumns()) * t.TextRows();
      if (!t.InGraphicsMode() && offset / 2 < cells) {
        const int row = offset / 2 / t.TextColumns();
        const int column = offset / 2 % t.TextColumns();
        pc::TextCell cell = t.Cell(row, column);
        (offset % 2 == 0 ? cell.ch : cell.attr) = value;
        t.SetCell(row, column, cell);
        fuzz::Check(m.Peek(segment, offset) == value, "video memory does not read back");
      }
      return false;
    }
    case 10: {  // pixels through the surface, or the whole screen cleared
      if (input.ConsumeBool()) {
        const auto value = input.ConsumeIntegral<uint8_t>();
        m.ClearGraphics(value);
        t.ClearGraphics(value);
        return false;
      }
      pc::Surface a = m.Graphics();
      pc::Surface b = t.Graphics();
      if (a.pixels == nullptr || a.width == 0) {
        return false;
      }
      const int count = input.ConsumeIntegralInRange<int>(1, 64);
      const auto value = input.ConsumeIntegral<uint8_t>();
      const size_t at = input.ConsumeIntegralInRange<size_t>(
          0, static_cast<size_t>(a.pitch) * a.height - static_cast<size_t>(count));
      std::fill_n(a.pixels + at, count, value);
      std::fill_n(b.pixels + at, count, value);
      m.Charge(static_cast<uint64_t>(count));
      t.Charge(static_cast<uint64_t>(count));
      return false;
    }
    case 11: {  // a tone: logged, and time passes
      const int hz = input.ConsumeIntegralInRange<int>(-10, 20000);
      const int ticks = input.ConsumeIntegralInRange<int>(-3, 5);
      const int64_t before = m.Now();
      m.Sound(hz, ticks);
      fuzz::Check(m.Now() >= before, "time went back");
      const std::string tone =
          "tone " + std::to_string(hz) + " " + std::to_string(std::max(ticks, 0));
      const std::vector<std::string>& log = m.LogLines();
      fuzz::Check(!log.empty() && log.back().size() > tone.size() &&
                      log.back().compare(log.back().size() - tone.size(), tone.size(), tone) == 0,
                  "a tone not logged");
      return true;
    }
    case 12: {  // the teletype alone
      const auto ch = input.ConsumeIntegral<uint8_t>();
      m.Teletype(ch);
      t.Teletype(ch);
      return false;
    }
    default: {  // reads: the screen's bytes, the ports, the time
      const uint16_t offset = input.ConsumeIntegralInRange<uint16_t>(0, 0x2000);
      (void)m.Peek(0xB800, offset);
      (void)m.Peek(0x40, static_cast<uint16_t>(offset & 0xFF));
      (void)m.In(input.ConsumeBool() ? 0x3DA : 0x3BA);
      (void)m.Cursor();
      (void)m.Time();
      (void)m.Ticks();
      (void)m.FinalText();
      return true;
    }
  }
}

// The text screen as FinalText gives it: rows down to the cursor's,
// trailing blanks dropped, one line each.
void CheckFinalText(const pc::Machine& m) {
  const std::string text = m.FinalText();
  if (m.InGraphicsMode()) {
    fuzz::Check(text.empty(), "final text of a graphics screen");
    return;
  }
  const int rows = std::min<int>(m.Cursor().row, m.TextRows() - 1) + 1;
  fuzz::Check(std::count(text.begin(), text.end(), '\n') == rows, "final text of other rows");
  fuzz::Check(text.find(" \n") == std::string::npos, "final text with trailing blanks");
}

struct Played {
  int steps = 0;
  int last_change = -1;  // the last step after which the stamp differed
  bool blink_on = false;
};

// Powers both machines on and plays the input's steps, at most `limit`.
Played Play(const uint8_t* data, size_t size, int limit, pc::Machine& machine, pc::Machine& twin) {
  FuzzedDataProvider input(data, size);
  pc::Settings settings;
  settings.speed = 0;
  settings.machine = pc::MachineConfig::ForProfile(
      kProfiles[input.ConsumeIntegralInRange<size_t>(0, kProfiles.size() - 1)]);
  machine.Reset(settings, {});
  twin.Reset(settings, {});
  Played played;
  played.blink_on = input.ConsumeBool();
  // One stamp for the process (its storage kept): taken once after the
  // power-on, it starts from this screen.
  static screen::ScreenStamp stamp;
  stamp.Update(machine);
  // A step is what a display sees between two frames: one to three
  // operations, then the stamp taken.
  for (; played.steps < limit && input.remaining_bytes() > 0; ++played.steps) {
    bool read_only = true;
    for (int n = input.ConsumeIntegralInRange<int>(1, 3); n > 0; --n) {
      read_only = Operate(input, {machine, twin}) && read_only;
      SameScreen(machine, twin);
    }
    const bool same = stamp.Update(machine);
    fuzz::Check(!read_only || same, "reading the screen changed its stamp");
    if (!same) {
      played.last_change = played.steps;
    }
  }
  fuzz::Check(stamp.Update(machine), "a screen looked at twice changed");
  CheckFinalText(machine);
  return played;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const screen::Font font = TestFont();
  // One pair of machines for the process, powered on afresh for each input.
  static host::HeadlessHost host(std::vector<host::ScriptCommand>{});
  static host::HeadlessHost twin_host(std::vector<host::ScriptCommand>{});
  static pc::Machine machine(pc::Settings{}, {}, host);
  static pc::Machine twin(pc::Settings{}, {}, twin_host);
  const Played played = Play(data, size, 8, machine, twin);
  const pc::ModeInfo& mode = machine.Mode();
  const bool small = mode.kind == pc::ModeKind::Text ||
                     static_cast<size_t>(mode.width) * mode.height <= kLargestRendered;
  // A render costs as much as all the rest: the pictures are compared for
  // one input in four, told by a hash of the whole input (mutations of an
  // input are then compared or not alike).
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * 16777619u;
  }
  if (hash % 4 != 0 || played.last_change + 1 == played.steps || !small) {
    return 0;
  }
  // The stamp said the same at every step after the last change: the
  // picture now must be the picture then, played again up to that step.
  static screen::Frame now;
  static screen::Frame then;
  screen::RenderFrame(machine, font, played.blink_on, &now);
  Play(data, size, played.last_change + 1, machine, twin);
  screen::RenderFrame(machine, font, played.blink_on, &then);
  fuzz::Check(now.width == then.width && now.height == then.height && now.pixels == then.pixels,
              "the stamp said the same of a screen that changed");
  return 0;
}
