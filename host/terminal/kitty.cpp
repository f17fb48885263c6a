#include "host/terminal/kitty.h"

#include <algorithm>
#include <vector>

#include "host/terminal/base64.h"
#include "screen/geometry.h"
#include "screen/scale.h"

namespace host::term {
namespace {

constexpr uint32_t kKittyImage = 1;
constexpr size_t kKittyChunk = 4096;  // base64 bytes in one escape sequence
// Kitty's pictures are the mode's own pixels, scaled by the terminal: the
// area they are fitted to is not bounded by what is made here.
constexpr int64_t kMostKittySide = 1 << 24;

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

// `frame` as 24-bit pixels, base64 (an index beyond the palette is black).
std::string KittyPixels(const screen::IndexedFrame& frame) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(frame.height) * frame.width * 3);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t colour = row[x] < frame.palette.size() ? frame.palette[row[x]] : 0;
      rgb.push_back(static_cast<uint8_t>(colour >> 16));
      rgb.push_back(static_cast<uint8_t>(colour >> 8));
      rgb.push_back(static_cast<uint8_t>(colour));
    }
  }
  return Base64(rgb);
}

bool Same(const screen::IndexedFrame& a, const screen::IndexedFrame& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels &&
         a.palette == b.palette;
}

}  // namespace

void KittyPicture::Update(const screen::IndexedFrame& frame, CellArea area, pc::Aspect aspect,
                          bool known, std::string* out) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    return;
  }
  const bool whole = !known || frame.width != shown_.width || frame.height != shown_.height;
  if (!whole && Same(frame, shown_)) {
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
  AppendMoveTo(fit.y / area.cell_height, fit.x / area.cell_width, out);
  AppendKitty("a=T,i=" + std::to_string(kKittyImage) + ",p=1,f=24,s=" +
                  std::to_string(frame.width) + ",v=" + std::to_string(frame.height) +
                  ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",C=1,q=2",
              KittyPixels(frame), out);
  image_ = true;
  shown_ = frame;
}

void KittyPicture::Clear(std::string* out) {
  if (image_) {
    *out += "\x1b_Ga=d,d=A,q=2\x1b\\";
    image_ = false;
  }
}

}  // namespace host::term
