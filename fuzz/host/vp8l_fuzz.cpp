// The WebP recordings' frame coder on random frames, read back with
// libwebp's decoder: any size up to 128 x 128, 1 to 4096 colours, drawn
// from runs, copies of the row above and single pixels, over a picture
// before it or alone. The decoded frame must be the pixels, transparent
// black where they did not change, opaque everywhere else.
#include <fuzzer/FuzzedDataProvider.h>
#include <webp/decode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/record/vp8l.h"

namespace {

// Colour counts at the edges of the coder's forms: bundles of 8, 4 and 2
// pixels a byte, one index a byte, a full table, no table.
constexpr std::array<uint32_t, 16> kColours = {1,  2,  3,   4,   5,   15,  16,   17,
                                               31, 64, 200, 255, 256, 257, 1024, 4096};

uint32_t Colour(uint32_t k) {
  return (k * 0x9E3779B1u) & 0xFFFFFFu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int width = input.ConsumeIntegralInRange<int>(1, 128);
  const int height = input.ConsumeIntegralInRange<int>(1, 128);
  const uint32_t colours = kColours[input.ConsumeIntegralInRange<size_t>(0, kColours.size() - 1)];
  const bool over = input.ConsumeBool();
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> now(count);
  std::vector<uint8_t> same(count, 0);
  // Steps: a run of one colour, unchanged or not; a copy of the row above;
  // a pixel of its own. When the input ends, the rest is one run.
  for (size_t i = 0; i < count;) {
    const uint8_t step = input.remaining_bytes() > 0 ? input.ConsumeIntegral<uint8_t>() : 0;
    const auto k =
        colours > 256 ? input.ConsumeIntegral<uint16_t>() : input.ConsumeIntegral<uint8_t>();
    const uint32_t colour = Colour(k % colours);
    size_t length = input.remaining_bytes() > 0 ? (step & 63) + 1 : count - i;
    if (step >= 128 && i >= static_cast<size_t>(width)) {
      for (; length > 0 && i < count; --length, ++i) {
        now[i] = now[i - width];
        same[i] = same[i - width];
      }
    } else if (step >= 64 && step < 128) {
      now[i] = colour;
      same[i] = step & 1;
      ++i;
    } else {
      for (; length > 0 && i < count; --length, ++i) {
        now[i] = colour;
        same[i] = step >= 128 ? 0 : step >> 5 & 1;
      }
    }
  }
  std::vector<uint32_t> before;
  if (over) {
    before = now;
    for (size_t i = 0; i < count; ++i) {
      before[i] ^= same[i] ? 0 : 0x000100u;  // any other colour
    }
  }
  host::Vp8lImage image;
  image.now = now.data();
  image.before = over ? before.data() : nullptr;
  image.pitch = width;
  image.width = width;
  image.height = height;
  static host::Vp8lCoder coder;  // kept from input to input, as a recording keeps it
  std::vector<uint8_t> body;
  coder.Encode(image, &body);

  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0,   0,   0, 0, 'W', 'E',
                               'B', 'P', 'V', 'P', '8', 'L', 0, 0, 0,   0};
  const size_t riff = 12 + body.size() + (body.size() & 1);
  for (int b = 0; b < 4; ++b) {
    file[4 + b] = static_cast<uint8_t>(riff >> (8 * b));
    file[16 + b] = static_cast<uint8_t>(body.size() >> (8 * b));
  }
  file.insert(file.end(), body.begin(), body.end());
  if (body.size() & 1) {
    file.push_back(0);
  }
  int decoded_width = 0;
  int decoded_height = 0;
  uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &decoded_width, &decoded_height);
  fuzz::Check(rgba != nullptr, "libwebp cannot decode the frame");
  fuzz::Check(decoded_width == width && decoded_height == height, "a frame of another size");
  bool equal = true;
  for (size_t i = 0; i < count; ++i) {
    const bool clear = over && same[i];
    const uint32_t want = clear ? 0 : 0xFF000000u | now[i];
    const uint8_t* p = rgba + 4 * i;
    const uint32_t got = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    equal = equal && got == want;
  }
  WebPFree(rgba);
  fuzz::Check(equal, "a pixel decodes to another colour");
  return 0;
}
