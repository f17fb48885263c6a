// The console font that VORTELLE's font setting names, as a hostile file:
// PSF1 or PSF2, gzip-compressed or not, with or without a Unicode table.
// A font is read or refused with one line that names the file; one that is
// read has 256 glyphs of 1 to 64 rows, 8 pixels wide.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/common/harness.h"
#include "screen/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) {
    return 0;
  }
  fuzz::WriteFile("font.psf", data, size);
  const std::string path = fuzz::Directory() + "/font.psf";
  screen::Font font;
  std::string error;
  if (!screen::Font::Load(path, &font, &error)) {
    fuzz::Check(!error.empty() && error.find('\n') == std::string::npos,
                "a refused font says nothing, or more than a line");
    fuzz::Check(error.find(path) != std::string::npos, "a refused font's line names no file");
    return 0;
  }
  fuzz::Check(font.height >= 1 && font.height <= 64, "a font of a height no screen draws");
  fuzz::Check(font.glyphs.size() == static_cast<size_t>(256) * font.height,
              "a font without its 256 glyphs");
  return 0;
}
