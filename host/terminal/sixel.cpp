#include "host/terminal/sixel.h"

#include <algorithm>
#include <array>

namespace host::term {
namespace {

// A sixel picture is made here, a pixel a byte: its size is bounded, so that
// the size a terminal claims does not decide the memory and time it takes.
constexpr int64_t kMostSixelSide = 2048;
// Pixels on a side: more than any terminal has.
constexpr int64_t kMostTerminalSide = 1 << 24;

void AppendNumber(int value, std::string* out) {
  *out += std::to_string(value);
}

// `count` sixels of `bits`, run-length coded.
void AppendRun(int count, uint8_t bits, std::string* out) {
  const char sixel = static_cast<char>(63 + bits);
  if (count > 3) {
    *out += '!';
    AppendNumber(count, out);
    *out += sixel;
  } else {
    out->append(static_cast<size_t>(count), sixel);
  }
}

int Percent(uint32_t component) {
  return static_cast<int>((component * 100 + 127) / 255);
}

bool RowsEqual(const screen::IndexedFrame& a, const screen::IndexedFrame& b, int first, int count) {
  const size_t start = static_cast<size_t>(first) * a.width;
  const size_t size = static_cast<size_t>(count) * a.width;
  return std::equal(a.pixels.begin() + start, a.pixels.begin() + start + size,
                    b.pixels.begin() + start);
}

bool Whole(const screen::IndexedFrame& frame) {
  return frame.width > 0 && frame.height > 0 &&
         frame.pixels.size() >=
             static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
}

}  // namespace

void EncodeSixel(const screen::IndexedFrame& picture, const std::vector<bool>& bands,
                 std::string* out) {
  if (!Whole(picture)) {
    return;
  }
  const int width = picture.width;
  const int count = (picture.height + kSixelBand - 1) / kSixelBand;
  const auto drawn = [&](int band) {
    return bands.empty() || (static_cast<size_t>(band) < bands.size() && bands[band]);
  };
  // P2 = 1: pixels of no colour keep what the terminal shows.
  *out += "\x1bP0;1;0q\"1;1;";
  AppendNumber(width, out);
  *out += ';';
  AppendNumber(picture.height, out);

  std::array<bool, 256> used{};
  for (int band = 0; band < count; ++band) {
    if (!drawn(band)) {
      continue;
    }
    const int end = std::min(picture.height, (band + 1) * kSixelBand);
    for (size_t i = static_cast<size_t>(band) * kSixelBand * width;
         i < static_cast<size_t>(end) * width; ++i) {
      used[picture.pixels[i]] = true;
    }
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (used[i]) {
      const uint32_t rgb = i < picture.palette.size() ? picture.palette[i] : 0;
      *out += '#';
      AppendNumber(static_cast<int>(i), out);
      *out += ";2;";
      AppendNumber(Percent((rgb >> 16) & 0xFF), out);
      *out += ';';
      AppendNumber(Percent((rgb >> 8) & 0xFF), out);
      *out += ';';
      AppendNumber(Percent(rgb & 0xFF), out);
    }
  }

  // Per colour of a band: the six bits of each column, and the columns
  // where it has any, in order, so that the cost follows the pixels and
  // not colours times width.
  std::vector<uint8_t> bits(static_cast<size_t>(256) * width);
  std::array<std::vector<int>, 256> columns;
  std::vector<int> colours;
  for (int band = 0; band < count; ++band) {
    if (drawn(band)) {
      colours.clear();
      const int top = band * kSixelBand;
      const int rows = std::min(kSixelBand, picture.height - top);
      for (int x = 0; x < width; ++x) {
        for (int r = 0; r < rows; ++r) {
          const uint8_t c = picture.pixels[static_cast<size_t>(top + r) * width + x];
          uint8_t& mask = bits[static_cast<size_t>(c) * width + x];
          if (mask == 0) {
            if (columns[c].empty()) {
              colours.push_back(c);
            }
            columns[c].push_back(x);
          }
          mask = static_cast<uint8_t>(mask | (1u << r));
        }
      }
      std::sort(colours.begin(), colours.end());
      for (size_t n = 0; n < colours.size(); ++n) {
        const int c = colours[n];
        uint8_t* mask = bits.data() + static_cast<size_t>(c) * width;
        std::vector<int>& at = columns[c];
        if (n > 0) {
          *out += '$';  // back to the band's first column for the next colour
        }
        *out += '#';
        AppendNumber(c, out);
        int x = 0;  // where the terminal's sixel cursor is
        for (size_t i = 0; i < at.size();) {
          if (at[i] > x) {
            AppendRun(at[i] - x, 0, out);
          }
          // A run of neighbouring columns with the same bits.
          size_t j = i + 1;
          while (j < at.size() && at[j] == at[j - 1] + 1 && mask[at[j]] == mask[at[i]]) {
            ++j;
          }
          AppendRun(static_cast<int>(j - i), mask[at[i]], out);
          x = at[j - 1] + 1;
          for (size_t k = i; k < j; ++k) {
            mask[at[k]] = 0;
          }
          i = j;
        }
        at.clear();
      }
    }
    if (band + 1 < count) {
      *out += '-';
    }
  }
  *out += "\x1b\\";
}

void SixelPicture::Update(const screen::IndexedFrame& frame, CellArea area, pc::Aspect aspect,
                          bool known, std::string* out) {
  // The last row stays free: a picture that reached it would scroll the
  // terminal when the cursor moves on below it.
  const int rows = std::max(1, area.rows - 1);
  const screen::Size room = PictureArea(area, rows, kMostSixelSide);
  screen::Rect fit = screen::Letterbox({frame.width, frame.height}, aspect, room);
  if (fit.width <= 0 || fit.height <= 0 || !Whole(frame)) {
    return;
  }
  // Centred in a terminal larger than the picture may be.
  const screen::Size whole_area = PictureArea(area, rows, kMostTerminalSide);
  fit.x += (whole_area.width - room.width) / 2;
  fit.y += (whole_area.height - room.height) / 2;
  // Palette indexes cannot be blended: each pixel of the picture is the
  // screen pixel under its centre.
  scaler_.Configure({frame.width, frame.height}, {fit.width, fit.height}, pc::ScaleFilter::Nearest);
  scaled_.width = fit.width;
  scaled_.height = fit.height;
  scaled_.palette = frame.palette;
  scaled_.pixels.resize(static_cast<size_t>(fit.width) * static_cast<size_t>(fit.height));
  scaler_.DrawIndexed(frame.pixels.data(), frame.width, {0, 0, fit.width, fit.height},
                      scaled_.pixels.data(), fit.width);
  const bool whole = !known || scaled_.width != shown_.width || scaled_.height != shown_.height ||
                     scaled_.palette != shown_.palette;
  const int count = (scaled_.height + kSixelBand - 1) / kSixelBand;
  std::vector<bool> bands(static_cast<size_t>(count), true);
  bool any = whole;
  if (!whole) {
    for (int band = 0; band < count; ++band) {
      const int top = band * kSixelBand;
      bands[band] = !RowsEqual(scaled_, shown_, top, std::min(kSixelBand, scaled_.height - top));
      any = any || bands[band];
    }
  }
  if (!any) {
    return;
  }
  if (!known) {
    *out += "\x1b[0m\x1b[?25l\x1b[2J";  // black bars around the picture
  }
  AppendMoveTo(fit.y / area.cell_height, fit.x / area.cell_width, out);
  EncodeSixel(scaled_, bands, out);
  std::swap(shown_, scaled_);
}

}  // namespace host::term
