// The PCX viewer and the slide show.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "vort/vort.h"

namespace vort {

namespace {

constexpr int64_t kHoldUs = 5'000'000;
constexpr int kToneHz = 100;
constexpr int kToneTicks = 5;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool PaletteIsEightBit(const svgakit::Palette& palette, int colours) {
  const size_t bytes = std::min<size_t>(palette.size(), 3 * static_cast<size_t>(colours));
  for (size_t i = 0; i < bytes; ++i) {
    if (palette[i] > 63) {
      return true;
    }
  }
  return false;
}

namespace {

// Why a picture was not shown, for the person at the keyboard (standard
// error after the run; the screen stays as it is).
void HintWhyNotShown(Vort& v, std::string_view name, int16_t info) {
  // Made in one kept string, and only while hints are taken: a list of
  // names that do not show comes here at every turn of the show.
  if (!v.m.TakesHints()) {
    return;
  }
  std::string& hint = v.HintText;
  hint = "cannot show the picture: ";
  if (name.find_first_not_of(' ') == std::string_view::npos) {
    hint += "no picture named: give one after the option, as in vort 2S VORT640.PCX";
  } else {
    hint += '"';
    hint += name.substr(0, 80);
    hint += '"';
    if (info == 0) {
      hint += " cannot be opened: it is neither here nor in the package folder, or unreadable";
    } else if (info == -3) {
      hint += " is no 256-colour PCX picture (it has no 256-colour palette)";
    } else {
      hint += " is no PCX picture that vort shows (version 5, run-length encoded)";
    }
  }
  v.m.Hint(hint);
}

}  // namespace

void ShowPcx(Vort& v, std::string_view name) {
  if (!SetModeNumber(v, v.ModeNumber)) {
    v.m.Exit(0);
  }
  int16_t width = 0;
  int16_t height = 0;
  int16_t colours = 0;
  svgakit::Palette palette{};
  if (const int16_t info = v.kit.KitPcxInfo(name, &width, &height, &colours, &palette); info != 1) {
    HintWhyNotShown(v, name, info);
    return;
  }
  if (PaletteIsEightBit(palette, colours)) {
    const size_t bytes = std::min<size_t>(palette.size(), 3 * static_cast<size_t>(colours));
    for (size_t i = 0; i < bytes; ++i) {
      palette[i] = static_cast<uint8_t>(palette[i] / 4);
    }
  }
  v.kit.KitSetPalette(palette, 0, 255);
  if (v.kit.KitPcxShow(svgakit::kOpSet, 0, 0, name) != 1) {
    v.m.Sound(kToneHz, kToneTicks);
    return;
  }
  if (v.SlideShowActive) {
    // Only a key pressed during the hold ends it; it stays for the caller.
    const uint64_t arrived = v.m.KeysArrived();
    const int64_t deadline = v.m.Now() + kHoldUs;
    while (v.m.KeysArrived() == arrived && v.m.Now() < deadline) {
      v.m.IdleUntil(deadline);
    }
  } else {
    WaitKey(v);
  }
}

int16_t ModeFromLine(std::string_view line) {
  size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) {
    return 0;
  }
  const size_t start = i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    ++i;
  }
  const size_t digits = i;
  while (i < line.size() && IsDigit(line[i])) {
    ++i;
  }
  if (i < line.size() && line[i] == '.') {
    ++i;
    while (i < line.size() && IsDigit(line[i])) {
      ++i;
    }
  }
  if (i == digits || (i == digits + 1 && line[digits] == '.')) {
    return 0;  // no digits: no number
  }
  if (i < line.size() && (line[i] == 'E' || line[i] == 'e')) {
    size_t e = i + 1;
    if (e < line.size() && (line[e] == '+' || line[e] == '-')) {
      ++e;
    }
    if (e < line.size() && IsDigit(line[e])) {
      while (e < line.size() && IsDigit(line[e])) {
        ++e;
      }
      i = e;
    }
  }
  std::string text(line.substr(start, i - start));
  if (text[0] == '+') {
    text.erase(0, 1);
  }
#ifdef __EMSCRIPTEN__
  // The browser build's C++ library has no floating-point from_chars; the
  // text is a plain decimal number here, which strtod reads the same way.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const bool bad = errno == ERANGE || end != text.c_str() + text.size();
#else
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool bad = error != std::errc();
  (void)end;
#endif
  if (bad || !(std::fabs(value) < 32768.0)) {
    return -1;  // no mode
  }
  // Kept: the number is read as a real and rounded, halves to the even
  // neighbour: "2.5" is mode 2, and a line without digits is mode 0.
  return static_cast<int16_t>(std::nearbyint(value));
}

void SlideShow(Vort& v) {
  {
    TextFile list(v, v.rest, "SlideShow");
    v.ImageNumber = 1;
    v.names[1] = list.ReadLn();
    v.ModeNumber = ModeFromLine(v.names[1]);
    while (!list.Eof()) {
      ++v.ImageNumber;
      std::string line = list.ReadLn();
      if (v.ImageNumber <= kNameEntries) {
        v.names[static_cast<size_t>(v.ImageNumber)] = std::move(line);
      }  // lines past the table are read and dropped
    }
  }
  v.ImageNumber = 2;
  pc::Key key;
  for (;;) {
    if (v.m.TakeKey(&key)) {
      EndProgram(v);
    }
    // Kept: the cycle starts again at the first empty name or at the
    // table's last place, so an empty line ends the list and a list of 99
    // lines shows lines 2 to 98.
    if (v.ImageNumber >= kNameEntries || v.names[static_cast<size_t>(v.ImageNumber)].empty()) {
      v.ImageNumber = 2;
    }
    ShowPcx(v, v.names[static_cast<size_t>(v.ImageNumber)]);
    ++v.ImageNumber;
  }
}

}  // namespace vort
