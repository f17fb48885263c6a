// How the emulated screen is fitted to a host's output: the shape a mode is
// shown in (a PC monitor's 4:3 tube, or square pixels), the letterbox inside
// an output, the first window size, and the whole-number factor of the sharp
// filter. Shared by every host that draws pixels (window, terminal graphics,
// browser), so they all agree to the pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/settings.h"
#include "screen/geometry.h"

namespace screen {

struct Frame;
using pc::Aspect;
using pc::ScaleFilter;

// The smallest rectangle of the aspect's shape that holds `mode` at one
// screen pixel per output pixel or more: 320 x 200 in 4:3 is 320 x 240,
// 1280 x 1024 is 1365 x 1024; in square it is the mode itself.
Size DisplayShape(Size mode, Aspect aspect);

// The largest rectangle of the aspect's shape inside `output`, centred
// (bars above and below or left and right). Empty for an empty output.
Rect Letterbox(Size mode, Aspect aspect, Size output);

// The size a window opens at, as a monitor: one shape for every mode, 4:3
// (or, with square pixels, the shape of `mode`, the first one shown). The
// largest whole multiple of 640 x 480 (of `mode` with square pixels) that
// fits the usable `desktop`; when that fills less than two thirds of its
// height, the largest size of the shape that fits.
inline constexpr Size kMonitorUnit{640, 480};
Size FirstWindowSize(Size mode, Aspect aspect, Size desktop);

// The whole-number part of the enlargement per axis for showing `mode` in
// `area` (at least 1): a GPU host can draw sharp as nearest to this
// multiple, then linear to the area.
Size SharpFactor(Size mode, Size area);

// Scales a picture of one size to another with one filter, sampling at
// pixel centres (edges clamp). Set up once per size; then any part of the
// output can be drawn again, so a host redraws only what changed.
class Scaler {
 public:
  void Configure(Size source, Size output, ScaleFilter filter);
  Size source() const { return source_; }
  Size output() const { return output_; }
  ScaleFilter filter() const { return filter_; }
  // The output pixels that depend on the source pixels in `changed`.
  Rect OutputOf(Rect changed) const;
  // Draws `region` of the output from `source` (of the configured size)
  // into `dest`, the output's top-left pixel, rows `pitch` pixels apart.
  void Draw(const Frame& source, Rect region, uint32_t* dest, int pitch) const;
  // The same for a picture of palette indexes, a byte a pixel, rows
  // `source_pitch` bytes apart. Indexes cannot be blended: where the filter
  // would blend two source pixels, the output takes the one that weighs
  // more, so with `nearest` this is the picture Draw makes.
  void DrawIndexed(const uint8_t* source, int source_pitch, Rect region, uint8_t* dest,
                   int pitch) const;

 private:
  // Where an output pixel samples one source axis: the two source pixels
  // and the weight of the second in 1/256.
  struct Tap {
    int first = 0;
    int second = 0;
    int weight = 0;
    friend bool operator==(const Tap&, const Tap&) = default;
  };
  static std::vector<Tap> Taps(int length, int count, ScaleFilter filter);
  // Per source pixel, the first and last output pixel that reads it.
  static void Spans(const std::vector<Tap>& taps, int length, std::vector<int>* first,
                    std::vector<int>* last);

  Size source_;
  Size output_;
  ScaleFilter filter_ = ScaleFilter::Sharp;
  std::vector<Tap> across_;
  std::vector<Tap> down_;
  std::vector<int> first_column_, last_column_, first_row_, last_row_;
};

// Scales the whole of `source` to `output` pixels with `filter`, as the
// window draws it: a software stand-in for hosts that draw pixels
// themselves, and the reference the window is held to.
void ScaleFrame(const Frame& source, Size output, ScaleFilter filter, Frame* result);

// Reduces `source` to `output` pixels by averaging, per output pixel, the
// source pixels that start under it (at least one): every screen pixel
// counts, as a picture far smaller than the screen needs (the terminal's
// half blocks). An enlargement repeats pixels.
void AverageFrame(const Frame& source, Size output, Frame* result);

}  // namespace screen
