// The lossless WebP frame coder, read back by libwebp's decoder: every kind
// of frame a recording makes (colour tables of every size, bundled pixels
// in rows of every remainder, no table at all, runs and repeated rows
// longer than one copy, extreme shapes) decodes to exactly its pixels,
// transparent where nothing changed.
#include "host/record/vp8l.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> now, before;  // `before` empty: every pixel opaque
};

// The frame as a viewer must show it: RGBA bytes.
std::vector<uint8_t> Expected(const Frame& frame) {
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < frame.now.size(); ++i) {
    const uint32_t p = frame.now[i];
    const bool same = !frame.before.empty() && frame.before[i] == p;
    rgba.insert(rgba.end(),
                {static_cast<uint8_t>(same ? 0 : p >> 16), static_cast<uint8_t>(same ? 0 : p >> 8),
                 static_cast<uint8_t>(same ? 0 : p), static_cast<uint8_t>(same ? 0 : 255)});
  }
  return rgba;
}

// Codes the frame, wraps it as a still WebP file and decodes it.
std::vector<uint8_t> RoundTrip(host::Vp8lCoder* coder, const Frame& frame, size_t* coded_bytes) {
  host::Vp8lImage image;
  image.now = frame.now.data();
  image.before = frame.before.empty() ? nullptr : frame.before.data();
  image.pitch = frame.width;
  image.width = frame.width;
  image.height = frame.height;
  std::vector<uint8_t> body;
  coder->Encode(image, &body);
  *coded_bytes = body.size();
  const auto le32 = [](std::string* s, size_t v) {
    for (int i = 0; i < 4; ++i) {
      s->push_back(static_cast<char>(v >> (8 * i)));
    }
  };
  std::string file = "RIFF";
  le32(&file, 4 + 8 + body.size() + (body.size() & 1));
  file += "WEBPVP8L";
  le32(&file, body.size());
  file.append(body.begin(), body.end());
  if (body.size() & 1) {
    file.push_back(0);
  }
  int width = 0;
  int height = 0;
  uint8_t* rgba =
      WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &width, &height);
  if (rgba == nullptr) {
    return {};
  }
  EXPECT_EQ(width, frame.width);
  EXPECT_EQ(height, frame.height);
  std::vector<uint8_t> out(rgba, rgba + static_cast<size_t>(width) * height * 4);
  WebPFree(rgba);
  return out;
}

// `colours` distinct colours over noise; unchanged pixels where `keep` says.
Frame Noise(int width, int height, int colours, double keep, uint32_t seed) {
  std::mt19937 random(seed);
  Frame frame{width, height, {}, {}};
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) {
    frame.now.push_back((static_cast<uint32_t>(random() % colours) * 0x9E3779B1u) & 0xFFFFFFu);
  }
  if (keep > 0) {
    std::bernoulli_distribution same(keep);
    for (size_t i = 0; i < count; ++i) {
      frame.before.push_back(same(random) ? frame.now[i] : frame.now[i] ^ 0x010101u);
    }
  }
  return frame;
}

struct Case {
  const char* name;
  std::function<Frame()> make;
};

TEST(Vp8l, EveryKindOfFrameDecodesToItsPixels) {
  const std::vector<Case> cases = {
      {"one opaque pixel",
       [] {
         return Frame{1, 1, {0x123456}, {}};
       }},
      {"one transparent pixel",
       [] {
         return Frame{1, 1, {7}, {7}};
       }},
      {"one changed pixel",
       [] {
         return Frame{1, 1, {7}, {8}};
       }},
      {"all transparent", [] { return Noise(640, 480, 200, 1.0, 1); }},
      {"a row", [] { return Noise(613, 1, 5, 0.5, 2); }},
      {"a column", [] { return Noise(1, 611, 5, 0.5, 3); }},
      {"the longest row", [] { return Noise(16384, 1, 3, 0.9, 4); }},
      {"the longest column", [] { return Noise(1, 16384, 40, 0.9, 5); }},
      // 1 colour and transparent: 8 pixels a byte, in rows of every remainder.
      {"2 colours, 8 a byte, width 7", [] { return Noise(7, 9, 1, 0.5, 6); }},
      {"2 colours, 8 a byte, width 13", [] { return Noise(13, 40, 1, 0.3, 7); }},
      {"2 opaque colours", [] { return Noise(29, 31, 2, 0, 8); }},
      {"4 colours, 4 a byte, width 5", [] { return Noise(5, 50, 3, 0.5, 9); }},
      {"5 colours, 2 a byte, width 33", [] { return Noise(33, 20, 4, 0.5, 10); }},
      {"16 colours, 2 a byte, width 641", [] { return Noise(641, 3, 15, 0.5, 11); }},
      {"17 colours: one index a byte", [] { return Noise(99, 50, 16, 0.5, 12); }},
      {"16 opaque colours", [] { return Noise(64, 64, 16, 0, 13); }},
      {"256 colours with transparent", [] { return Noise(300, 200, 255, 0.3, 14); }},
      {"256 opaque colours", [] { return Noise(300, 200, 256, 0, 15); }},
      {"257 colours: no table", [] { return Noise(300, 200, 256, 0.3, 16); }},
      {"noise of every colour", [] { return Noise(256, 256, 1 << 20, 0.2, 17); }},
      {"runs across rows, longer than a copy",
       [] {
         Frame f = Noise(640, 480, 3, 0.999, 18);
         std::fill(f.now.begin() + 1000, f.now.begin() + 20000, 0xABCDEF);
         return f;
       }},
      {"every row the same",
       [] {
         Frame f = Noise(640, 300, 100, 0, 19);
         for (size_t i = 640; i < f.now.size(); ++i) {
           f.now[i] = f.now[i - 640];
         }
         return f;
       }},
      // No table: rows copied from the row above fill the colour cache as
      // the decoder fills it, and the colours come again after.
      {"no table, rows repeated, colours repeated",
       [] {
         Frame f = Noise(97, 120, 1000, 0.2, 22);
         for (size_t i = 97; i < f.now.size(); ++i) {
           if (i / 97 % 3 != 0) {
             f.now[i] = f.now[i - 97];
             f.before[i] = f.before[i - 97];
           } else if (i % 5 == 0) {
             f.now[i] = f.now[i - 97 * 2 - 7];
           }
         }
         return f;
       }},
      // Counts in a Fibonacci series: the Huffman tree is deeper than the
      // 15 bits a code may have.
      {"counts too skewed for 15 bits",
       [] {
         Frame f{200, 89, {}, {}};
         uint32_t a = 1;
         uint32_t b = 1;
         for (uint32_t colour = 0; colour < 21; ++colour) {
           f.now.insert(f.now.end(), a, colour * 0x0A0B0Cu);
           const uint32_t c = a + b;
           a = b;
           b = c;
         }
         f.now.resize(200 * 89, 0xFFFFFF);
         std::shuffle(f.now.begin(), f.now.end(), std::mt19937(20));
         return f;
       }},
  };
  host::Vp8lCoder coder;  // one for all: nothing of a frame may stay for the next
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame frame = c.make();
    size_t bytes = 0;
    const std::vector<uint8_t> decoded = RoundTrip(&coder, frame, &bytes);
    ASSERT_FALSE(decoded.empty()) << "libwebp cannot decode it";
    EXPECT_TRUE(decoded == Expected(frame));
  }
}

// An unchanged screen is a few copies of a run, whatever its size.
TEST(Vp8l, AnUnchangedScreenCodesInAFewBytes) {
  host::Vp8lCoder coder;
  for (const int side : {64, 640, 4096}) {
    size_t bytes = 0;
    const Frame blank = Noise(side, side * 3 / 4, 16, 1.0, static_cast<uint32_t>(side));
    ASSERT_FALSE(RoundTrip(&coder, blank, &bytes).empty());
    EXPECT_LT(bytes, 40u + static_cast<size_t>(side) * side / 4096 / 4) << side;
  }
}

}  // namespace
