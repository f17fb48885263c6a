#include "host/terminal/pixels.h"

#include <algorithm>

#include "pc/machine.h"

namespace host::term {
namespace {

constexpr uint32_t kKittyImage = 1;
constexpr size_t kKittyChunk = 4096;  // base64 bytes in one escape sequence

void AppendNumber(int value, std::string* out) { *out += std::to_string(value); }

void MoveTo(int row, int column, std::string* out) {
  *out += "\x1b[";
  AppendNumber(row + 1, out);
  *out += ';';
  AppendNumber(column + 1, out);
  *out += 'H';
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

int Percent(uint32_t component) { return static_cast<int>((component * 100 + 127) / 255); }

// A kitty graphics command with its payload cut into chunks.
void AppendKitty(const std::string& keys, const std::string& payload, std::string* out) {
  size_t at = 0;
  bool first = true;
  do {
    const size_t size = std::min(kKittyChunk, payload.size() - at);
    const bool more = at + size < payload.size();
    *out += "\x1b_G";
    *out += first ? keys + "," : std::string("q=2,");
    *out += more ? "m=1;" : "m=0;";
    out->append(payload, at, size);
    *out += "\x1b\\";
    at += size;
    first = false;
  } while (at < payload.size());
}

// `frame` as 24-bit pixels, base64.
std::string KittyPixels(const IndexedPicture& frame) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(frame.height) * frame.width * 3);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t colour = frame.palette[row[x]];
      rgb.push_back(static_cast<uint8_t>(colour >> 16));
      rgb.push_back(static_cast<uint8_t>(colour >> 8));
      rgb.push_back(static_cast<uint8_t>(colour));
    }
  }
  return Base64(rgb);
}

bool RowsEqual(const IndexedPicture& a, const IndexedPicture& b, int first, int count) {
  const size_t start = static_cast<size_t>(first) * a.width;
  const size_t size = static_cast<size_t>(count) * a.width;
  return std::equal(a.pixels.begin() + start, a.pixels.begin() + start + size,
                    b.pixels.begin() + start);
}

// The part of the terminal, in pixels, that a picture may take: `rows`
// rows of cells, and no more than `most` pixels on either side.
screen::Size PictureArea(CellArea area, int rows, int64_t most) {
  const int64_t width = int64_t{area.columns} * area.cell_width;
  const int64_t height = int64_t{rows} * area.cell_height;
  return {static_cast<int>(std::clamp<int64_t>(width, 0, most)),
          static_cast<int>(std::clamp<int64_t>(height, 0, most))};
}

// A sixel picture is made here, a pixel a byte: its size is bounded, so that
// the size a terminal claims does not decide the memory and time it takes.
// (Kitty's pictures are the mode's own pixels, scaled by the terminal.)
constexpr int64_t kMostSixelSide = 2048;
constexpr int64_t kMostKittySide = 1 << 24;

}  // namespace

void TakeFrame(const pc::Machine& machine, IndexedPicture* frame) {
  const uint8_t* pixels = machine.Pixels();
  frame->width = pixels != nullptr ? machine.Mode().width : 0;
  frame->height = pixels != nullptr ? machine.Mode().height : 0;
  frame->pixels.assign(pixels, pixels + static_cast<size_t>(frame->width) * frame->height);
  for (int i = 0; i < 256; ++i) {
    const auto rgb = machine.ShownColour(static_cast<uint8_t>(i));
    frame->palette[i] =
        static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }
}

void EncodeSixel(const IndexedPicture& picture, const std::vector<bool>& bands, std::string* out) {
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
  for (int i = 0; i < 256; ++i) {
    if (used[i]) {
      const uint32_t rgb = picture.palette[i];
      *out += '#';
      AppendNumber(i, out);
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

std::string Base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    text += kDigits[v >> 18];
    text += kDigits[(v >> 12) & 63];
    text += kDigits[(v >> 6) & 63];
    text += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = uint32_t{bytes[i]} << 16 | (two ? uint32_t{bytes[i + 1]} << 8 : 0u);
    text += kDigits[v >> 18];
    text += kDigits[(v >> 12) & 63];
    text += two ? kDigits[(v >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

void PixelWriter::Update(const IndexedPicture& frame, CellArea area, pc::Aspect aspect,
                         std::string* out) {
  if (area.cell_width <= 0 || area.cell_height <= 0 || area.cell_width > kMostCellWidth ||
      area.cell_height > kMostCellHeight) {
    return;  // no cells a picture can be placed in
  }
  if (!valid_ || !(area == area_) || aspect != aspect_) {
    valid_ = false;
    area_ = area;
    aspect_ = aspect;
  }
  if (protocol_ == PixelProtocol::Kitty) {
    UpdateKitty(frame, area, aspect, out);
  } else {
    UpdateSixel(frame, area, aspect, out);
  }
  valid_ = true;
}

void PixelWriter::UpdateSixel(const IndexedPicture& frame, CellArea area, pc::Aspect aspect,
                              std::string* out) {
  // The last row stays free: a picture that reached it would scroll the
  // terminal when the cursor moves on below it.
  const int rows = std::max(1, area.rows - 1);
  const screen::Size room = PictureArea(area, rows, kMostSixelSide);
  screen::Rect fit = screen::Letterbox({frame.width, frame.height}, aspect, room);
  if (fit.width <= 0 || fit.height <= 0) {
    return;
  }
  // Centred in a terminal larger than the picture may be.
  const screen::Size whole_area = PictureArea(area, rows, kMostKittySide);
  fit.x += (whole_area.width - room.width) / 2;
  fit.y += (whole_area.height - room.height) / 2;
  if (frame.pixels.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    return;
  }
  // Palette indexes cannot be blended: each pixel of the picture is the
  // screen pixel under its centre.
  scaler_.Configure({frame.width, frame.height}, {fit.width, fit.height},
                    pc::ScaleFilter::Nearest);
  scaled_.width = fit.width;
  scaled_.height = fit.height;
  scaled_.palette = frame.palette;
  scaled_.pixels.resize(static_cast<size_t>(fit.width) * static_cast<size_t>(fit.height));
  scaler_.DrawIndexed(frame.pixels.data(), frame.width, {0, 0, fit.width, fit.height},
                      scaled_.pixels.data(), fit.width);
  const bool whole = !valid_ || scaled_.width != shown_.width || scaled_.height != shown_.height ||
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
  if (!valid_) {
    *out += "\x1b[0m\x1b[?25l\x1b[2J";  // black bars around the picture
  }
  MoveTo(fit.y / area.cell_height, fit.x / area.cell_width, out);
  EncodeSixel(scaled_, bands, out);
  std::swap(shown_, scaled_);
}

void PixelWriter::UpdateKitty(const IndexedPicture& frame, CellArea area, pc::Aspect aspect,
                              std::string* out) {
  if (frame.width <= 0 || frame.height <= 0) {
    return;
  }
  const bool whole = !valid_ || frame.width != shown_.width || frame.height != shown_.height;
  if (!whole && frame == shown_) {
    return;
  }
  // The terminal scales the mode's own pixels into the cells that hold the
  // picture's shape.
  const screen::Rect fit = screen::Letterbox({frame.width, frame.height}, aspect,
                                     PictureArea(area, area.rows, kMostKittySide));
  if (fit.width <= 0 || fit.height <= 0) {
    return;
  }
  const int columns = std::max(1, (fit.width + area.cell_width / 2) / area.cell_width);
  const int rows = std::max(1, (fit.height + area.cell_height / 2) / area.cell_height);
  if (whole) {
    *out += "\x1b[0m\x1b[?25l\x1b[2J";
    Clear(out);
  }
  // A change sends the image again under the same image and placement ids,
  // which the terminal swaps in place. (Edits of part of a frame are not
  // shown alike by every version of the protocol.)
  MoveTo(fit.y / area.cell_height, fit.x / area.cell_width, out);
  AppendKitty("a=T,i=" + std::to_string(kKittyImage) + ",p=1,f=24,s=" +
                  std::to_string(frame.width) + ",v=" + std::to_string(frame.height) +
                  ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",C=1,q=2",
              KittyPixels(frame), out);
  kitty_image_ = true;
  shown_ = frame;
}

void PixelWriter::Clear(std::string* out) {
  if (kitty_image_) {
    *out += "\x1b_Ga=d,d=A,q=2\x1b\\";
    kitty_image_ = false;
  }
  valid_ = false;
}

}  // namespace host::term
