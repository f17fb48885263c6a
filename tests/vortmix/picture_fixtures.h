// Fixtures of the picture, show and ANSI tests: a headless run of any code
// on a chosen profile with its files in a temporary directory, and a small
// PCX writer for hand-made (and malformed) pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "tests/support/support.h"

namespace vortmix_test {

namespace fs = std::filesystem;

using support::TempDir;

// Headless settings on `profile`, files in `dir`, at full speed.
inline pc::Settings HeadlessIn(pc::Profile profile, const TempDir& dir, const std::string& script,
                               double limit, std::optional<uint32_t> clock = std::nullopt) {
  pc::Settings settings;
  settings.machine = pc::MachineConfig::ForProfile(profile);
  settings.display = pc::Display::Headless;
  settings.speed = 0;
  settings.dos_directory = dir.path();
  settings.script = script;
  settings.limit_seconds = limit;
  settings.clock_hundredths = clock;
  return settings;
}

// A headless run of `body` on `profile`, files in `dir`, at full speed.
inline std::function<void(pc::Machine&)>& CurrentBody() {
  static std::function<void(pc::Machine&)> body;
  return body;
}

inline host::HeadlessRun RunOn(pc::Profile profile, const TempDir& dir,
                               std::function<void(pc::Machine&)> body,
                               const std::string& script = "", double limit = 3600,
                               std::vector<std::string> args = {}) {
  CurrentBody() = std::move(body);
  return host::RunHeadless([](pc::Machine& m) { CurrentBody()(m); }, std::move(args),
                           HeadlessIn(profile, dir, script, limit));
}

// A whole program run (its entry, its arguments) on `profile`.
inline host::HeadlessRun RunProgram(host::ProgramEntry entry, pc::Profile profile,
                                    const TempDir& dir, std::vector<std::string> args,
                                    const std::string& script = "", double limit = 3600,
                                    std::optional<uint32_t> clock = std::nullopt) {
  return host::RunHeadless(entry, std::move(args), HeadlessIn(profile, dir, script, limit, clock));
}

// ---- a small PCX writer ------------------------------------------------------

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct PcxPicture {
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bits = 8;
  uint8_t planes = 1;
  int width = 0;
  int height = 0;
  int bytes_per_line = 0;       // 0: the least that holds a row, made even
  std::vector<Rgb> palette16;   // header palette
  std::vector<Rgb> palette256;  // trailer; empty = none
  // Pixel values, row-major; each pixel's planes are taken from its bits.
  std::vector<uint32_t> pixels;
};

inline void PutWord(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Run-length encodes `row` as most writers do (runs of at most 63 within
// the row, single bytes of 192 or more as a run of one).
inline void EncodeRow(const std::vector<uint8_t>& row, bool rle, std::vector<uint8_t>& out) {
  if (!rle) {
    out.insert(out.end(), row.begin(), row.end());
    return;
  }
  for (size_t i = 0; i < row.size();) {
    size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 63) {
      ++run;
    }
    if (run > 1 || row[i] >= 0xC0) {
      out.push_back(static_cast<uint8_t>(0xC0 | run));
    }
    out.push_back(row[i]);
    i += run;
  }
}

inline std::vector<uint8_t> MakePcx(const PcxPicture& p) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;
  out[1] = p.version;
  out[2] = p.encoding;
  out[3] = p.bits;
  PutWord(out, 8, p.width - 1);
  PutWord(out, 10, p.height - 1);
  PutWord(out, 12, 72);
  PutWord(out, 14, 72);
  for (size_t i = 0; i < p.palette16.size() && i < 16; ++i) {
    out[16 + i * 3] = p.palette16[i].r;
    out[17 + i * 3] = p.palette16[i].g;
    out[18 + i * 3] = p.palette16[i].b;
  }
  out[65] = p.planes;
  int bpl = p.bytes_per_line;
  if (bpl == 0) {
    bpl = (p.width * p.bits + 7) / 8;
    bpl += bpl & 1;
  }
  PutWord(out, 66, bpl);
  PutWord(out, 68, 1);
  for (int y = 0; y < p.height; ++y) {
    for (int plane = 0; plane < p.planes; ++plane) {
      std::vector<uint8_t> line(static_cast<size_t>(bpl), 0);
      for (int x = 0; x < p.width; ++x) {
        const uint32_t v = (p.pixels[static_cast<size_t>(y * p.width + x)] >> (plane * p.bits)) &
                           ((1u << p.bits) - 1);
        for (int k = 0; k < p.bits; ++k) {
          const int bit = x * p.bits + k;
          if (bit / 8 < bpl && ((v >> (p.bits - 1 - k)) & 1)) {
            line[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
          }
        }
      }
      EncodeRow(line, p.encoding != 0, out);
    }
  }
  if (!p.palette256.empty()) {
    out.push_back(12);
    for (size_t i = 0; i < 256; ++i) {
      const Rgb c = i < p.palette256.size() ? p.palette256[i] : Rgb{};
      out.push_back(c.r);
      out.push_back(c.g);
      out.push_back(c.b);
    }
  }
  return out;
}

// ---- the screen ------------------------------------------------------------------

inline Rgb Shown(const pc::Machine& m, uint8_t value) {
  const auto c = m.ShownColour(value);
  return {c[0], c[1], c[2]};
}

inline uint8_t PixelAt(pc::Machine& m, int x, int y) {
  const pc::Surface s = m.Graphics();
  return s.pixels[static_cast<ptrdiff_t>(y) * s.pitch + x];
}

// Two colours agree to within the 6-bit DAC's precision.
inline bool Near(Rgb a, Rgb b, int tolerance = 4) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline std::string TextRow(const pc::Machine& m, int row) {
  std::string text;
  for (int c = 0; c < m.TextColumns(); ++c) {
    text.push_back(static_cast<char>(m.Cell(row, c).ch));
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

// `command` through the shell; false when it fails.
inline bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The peers are programs of the build machine; a Windows build runs none.
#ifdef _WIN32
inline bool HaveTool(const std::string&) {
  return false;
}
#else
inline bool HaveTool(const std::string& path) {
  return fs::exists(path);
}
#endif

}  // namespace vortmix_test
