#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "vort/svgakit/pcx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The codec's tests run on every path this processor can take.
class OnEveryPath : public ::testing::TestWithParam<svgakit::PcxPath> {
 protected:
  void SetUp() override {
    before_ = svgakit::CurrentPcxPath();
    ASSERT_TRUE(svgakit::UsePcxPath(GetParam()));
  }
  void TearDown() override { svgakit::UsePcxPath(before_); }

 private:
  svgakit::PcxPath before_ = svgakit::PcxPath::Portable;
};
class PcxEncode : public OnEveryPath {};
class PcxDecode : public OnEveryPath {};

std::string PathName(const ::testing::TestParamInfo<svgakit::PcxPath>& info) {
  return svgakit::PcxPathName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Paths, PcxEncode,
                         ::testing::ValuesIn(svgakit::PcxPaths().begin(),
                                             svgakit::PcxPaths().end()),
                         PathName);
INSTANTIATE_TEST_SUITE_P(Paths, PcxDecode,
                         ::testing::ValuesIn(svgakit::PcxPaths().begin(),
                                             svgakit::PcxPaths().end()),
                         PathName);

TEST(PcxPaths, ThePortableOneFirstAndTheFastestTaken) {
  const std::span<const svgakit::PcxPath> paths = svgakit::PcxPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), svgakit::PcxPath::Portable);
  EXPECT_EQ(svgakit::CurrentPcxPath(), paths.back());
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

TEST_P(PcxEncode, RunsAndLiteralsAsTabled) {
  struct Case {
    Bytes row;
    Bytes encoded;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, {1, 2, 3}},
      {{5, 5}, {0xC2, 5}},
      {{0xC0}, {0xC1, 0xC0}},  // a single high byte needs a count
      {{0xFF, 0xFF, 7}, {0xC2, 0xFF, 7}},
      {Bytes(63, 9), {0xFF, 9}},
      {Bytes(64, 9), {0xFF, 9, 9}},  // 63 is the longest run
      {Bytes(130, 0), {0xFF, 0, 0xFF, 0, 0xC4, 0}},
  };
  for (const Case& c : cases) {
    Bytes out;
    svgakit::EncodePcxRow(c.row, &out);
    EXPECT_EQ(out, c.encoded);
  }
}

// The format byte by byte, as plainly as it can be written, for the
// codec's word-at-a-time paths to be checked against.
Bytes PlainEncode(const Bytes& row) {
  Bytes out;
  for (size_t i = 0; i < row.size();) {
    size_t run = 1;
    while (i + run < row.size() && run < 63 && row[i + run] == row[i]) {
      ++run;
    }
    if (run > 1 || row[i] >= 0xC0) {
      out.push_back(static_cast<uint8_t>(0xC0 | run));
    }
    out.push_back(row[i]);
    i += run;
  }
  return out;
}

// Rows of every length up to 300 from a few kinds of content: noise, long
// and short runs, high bytes alone and in runs, their mixtures, and long
// stretches of high bytes each unlike the next (runs of one), broken at
// random or only by the row's end, and line art's runs of one and two of
// any byte.
std::vector<Bytes> TestRows() {
  std::mt19937 rng(11);
  std::vector<Bytes> rows;
  for (size_t length = 0; length <= 300; ++length) {
    for (int kind = 0; kind < 8; ++kind) {
      Bytes row(length);
      uint8_t v = 0;
      bool again = false;
      for (auto& b : row) {
        const auto dice = rng() % 100;
        switch (kind) {
          case 0:
            v = static_cast<uint8_t>(rng());
            break;  // noise
          case 1:
            if (dice < 3)
              v = static_cast<uint8_t>(rng());
            break;  // long runs
          case 2:
            if (dice < 50)
              v = static_cast<uint8_t>(rng() % 4);
            break;  // short runs
          case 3:
            v = static_cast<uint8_t>(dice < 30 ? 0xC0 + rng() % 64 : rng() % 0xC0);
            break;
          case 4:
            if (dice < 20)
              v = static_cast<uint8_t>(0xBE + rng() % 4);
            break;  // near 0xC0
          case 5:   // lone high bytes, now and then a low byte or a repeat
            if (dice < 4) {
              v = static_cast<uint8_t>(rng() % 0xC0);
            } else if (dice >= 6) {
              v = static_cast<uint8_t>(0xC0 | ((v + 1 + rng() % 63) & 0x3F));
            }
            break;
          case 6:
            v = static_cast<uint8_t>(0xC0 | ((v + 1 + rng() % 63) & 0x3F));
            break;
          default:  // runs of one and two
            again = !again && dice < 30;
            if (!again) {
              v = static_cast<uint8_t>(v + 1 + rng() % 255);
            }
            break;
        }
        b = v;
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

TEST_P(PcxEncode, SameBytesAsThePlainEncoderForEveryRow) {
  for (const Bytes& row : TestRows()) {
    Bytes out = {0x55};  // the row is appended after what is there
    svgakit::EncodePcxRow(row, &out);
    Bytes want = {0x55};
    const Bytes plain = PlainEncode(row);
    want.insert(want.end(), plain.begin(), plain.end());
    ASSERT_EQ(out, want) << "row of " << row.size();
  }
}

TEST(PcxHeader, FieldsOfACapture) {
  const auto h = svgakit::MakePcxHeader(641, 480, 800, 600);
  const svgakit::PcxHeader p = svgakit::ParsePcxHeader(h);
  EXPECT_EQ(svgakit::CheckPcxHeader(p), 1);
  EXPECT_EQ(p.Width(), 641);
  EXPECT_EQ(p.Height(), 480);
  EXPECT_EQ(p.bytes_per_line, 642);  // odd widths rounded up to even
  EXPECT_EQ(p.h_res, 800);
  EXPECT_EQ(p.v_res, 600);
  EXPECT_EQ(p.planes, 1);
  EXPECT_EQ(p.palette_info, 1);
  EXPECT_EQ(h[3], 8);
}

TEST(PcxHeader, RejectsWhatCannotBeDecoded) {
  struct Case {
    size_t offset;
    uint8_t value;
    int16_t result;
  };
  for (const Case& c : std::vector<Case>{{0, 11, -1}, {1, 4, -1}, {3, 9, -1}, {2, 0, -2}}) {
    auto h = svgakit::MakePcxHeader(8, 8, 8, 8);
    h[c.offset] = c.value;
    EXPECT_EQ(svgakit::CheckPcxHeader(svgakit::ParsePcxHeader(h)), c.result) << c.offset;
  }
  EXPECT_EQ(svgakit::CheckPcxHeader(svgakit::ParsePcxHeader({})), -1);
}

struct Screen {
  int width, height;
  Bytes pixels;
  Screen(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0) {}
  gfx::Canvas canvas() { return gfx::Canvas{pixels.data(), width, height, width}; }
};

// Encodes `picture` (w x h) as image data, decodes it onto a screen at
// (x, y) feeding `piece` bytes at a time.
Bytes Decode(const Bytes& picture, int w, int h, int x, int y, size_t piece, Screen* screen) {
  Bytes data;
  const int bpl = w + (w & 1);
  for (int r = 0; r < h; ++r) {
    Bytes row(picture.begin() + r * w, picture.begin() + (r + 1) * w);
    row.resize(static_cast<size_t>(bpl), 0);
    svgakit::EncodePcxRow(row, &data);
  }
  const auto header = svgakit::MakePcxHeader(w, h, w, h);
  svgakit::PcxDecoder decoder(svgakit::ParsePcxHeader(header), screen->canvas(),
                              gfx::WholeCanvas(screen->canvas()), x, y);
  size_t at = 0;
  uint64_t shown = 0;
  while (at < data.size() && !decoder.Done()) {
    const size_t n = std::min(piece, data.size() - at);
    size_t used = 0;
    while (used < n && !decoder.Done()) {
      used += decoder.Feed(std::span<const uint8_t>(data.data() + at + used, n - used),
                           gfx::PixelOp::Set, &shown);
    }
    at += n;
  }
  EXPECT_TRUE(decoder.Done());
  return data;
}

TEST_P(PcxDecode, RoundTripInAnyPiecesAndClipped) {
  std::mt19937 rng(3);
  const int w = 37, h = 11;
  Bytes picture(static_cast<size_t>(w * h));
  for (auto& p : picture) {
    p = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 200);  // runs and high bytes
  }
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{100000}}) {
    Screen s(30, 9);  // smaller than the picture: its top-left part shows
    Decode(picture, w, h, 0, 0, piece, &s);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        ASSERT_EQ(s.pixels[static_cast<size_t>(y * s.width + x)],
                  picture[static_cast<size_t>(y * w + x)])
            << x << "," << y << " piece " << piece;
      }
    }
  }
  Screen s(60, 20);  // placed at (25, 12): the rest of the screen stays black
  Decode(picture, w, h, 25, 12, 3, &s);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const bool inside = x >= 25 && y >= 12;
      const uint8_t want = inside ? picture[static_cast<size_t>((y - 12) * w + (x - 25))] : 0;
      ASSERT_EQ(s.pixels[static_cast<size_t>(y * s.width + x)], want) << x << "," << y;
    }
  }
}

TEST_P(PcxDecode, AnyByteStreamAsThePlainDecoderInAnyPieces) {
  // Arbitrary image data (runs that pass a row's end, counts of zero, a
  // count as the last byte of a piece) onto rows of a few widths, fed in
  // pieces of a few sizes: the rows that are shown are the plain decoder's.
  // The second kind is like a capture of line art: mostly runs of one and
  // two of any value, some literal bytes, now and then another run; its
  // many rows end at every place in a token. The third is rows of runs of
  // one value, as a blank capture is, now and then broken by another
  // value, a literal byte or a count of zero.
  std::mt19937 rng(5);
  for (const int kind : {0, 1, 2}) {
    for (const int width : {1, 7, 8, 9, 63, 64, 65, 130, 252, 255, 700, 1280}) {
      const int height = kind == 0 ? 6 : 64;
      Bytes data;
      uint8_t value = 0;  // of the rows of one value
      while (data.size() < static_cast<size_t>(width * height * 2)) {
        const auto dice = rng() % 20;
        if (kind == 2) {
          if (rng() % 4 == 0) {
            value = static_cast<uint8_t>(rng());  // else as the row before
          }
          for (int left = width; left > 0;) {
            const auto odd = rng() % 40;
            if (odd == 0) {
              data.push_back(static_cast<uint8_t>(rng() % 0xC0));
              --left;
            } else if (odd == 1) {
              data.insert(data.end(), {0xC0, value});
            } else {
              const auto count = static_cast<uint8_t>(rng() % 3 != 0 ? 0xFF : 0xC1 + rng() % 63);
              data.insert(data.end(), {count, odd == 2 ? static_cast<uint8_t>(~value) : value});
              left -= count & 0x3F;
            }
          }
        } else if (kind == 0) {
          data.push_back(static_cast<uint8_t>(dice < 6    ? 0xC0 + rng() % 64
                                              : dice < 10 ? 0xC0
                                                          : rng()));
        } else if (dice < 15) {
          data.insert(data.end(),
                      {static_cast<uint8_t>(dice < 9 ? 0xC1 : 0xC2), static_cast<uint8_t>(rng())});
        } else if (dice < 19) {
          data.push_back(static_cast<uint8_t>(rng() % 0xC0));
        } else {
          const auto count = static_cast<uint8_t>(rng() % 4 == 0 ? 0xC0 : 0xC3 + rng() % 61);
          data.insert(data.end(), {count, static_cast<uint8_t>(rng())});
        }
      }
      // The plain decoder: row after row, a run cut at the row's end.
      Bytes want(static_cast<size_t>(width * height), 0);
      size_t at = 0;
      for (int y = 0; y < height && at < data.size(); ++y) {
        Bytes line;
        while (line.size() < static_cast<size_t>(width) && at < data.size()) {
          const uint8_t b = data[at++];
          if (b < 0xC0) {
            line.push_back(b);
          } else if (at < data.size()) {
            const uint8_t v = data[at++];
            for (int k = 0; k < (b & 0x3F) && line.size() < static_cast<size_t>(width); ++k) {
              line.push_back(v);
            }
          }
        }
        if (line.size() == static_cast<size_t>(width)) {
          std::copy(line.begin(), line.end(), want.begin() + y * width);
        }
      }
      for (size_t piece : {size_t{1}, size_t{3}, size_t{8}, size_t{17}, data.size()}) {
        auto header = svgakit::MakePcxHeader(width, height, width, height);
        header[66] = static_cast<uint8_t>(width & 0xFF);  // no padding byte: the row is the width
        header[67] = static_cast<uint8_t>(width >> 8);
        Screen s(width, height);
        svgakit::PcxDecoder decoder(svgakit::ParsePcxHeader(header), s.canvas(),
                                    gfx::WholeCanvas(s.canvas()), 0, 0);
        uint64_t shown = 0;
        for (size_t from = 0; from < data.size() && !decoder.Done();) {
          std::span<const uint8_t> part(data.data() + from, std::min(piece, data.size() - from));
          while (!part.empty() && !decoder.Done()) {
            const size_t used = decoder.Feed(part, gfx::PixelOp::Set, &shown);
            part = part.subspan(used);
            from += used;
          }
        }
        ASSERT_EQ(s.pixels, want) << "kind " << kind << " width " << width << " piece " << piece;
      }
    }
  }
}

TEST_P(PcxDecode, ARowFilledByTheLastRunOfABlockReadsNothingPastTheInput) {
  // 63 literal bytes and a run of one fill the 64-byte row; the input ends
  // where the block decoder stops: on the portable path the bytes of its
  // widest read (16) after the 64-byte block, on the others right after the
  // run. (Under the sanitizers a read past the input fails this test.)
  Bytes data;
  for (int i = 0; i < 63; ++i) {
    data.push_back(static_cast<uint8_t>(i + 1));
  }
  data.insert(data.end(), {0xC1, 0xEE});
  data.resize(GetParam() == svgakit::PcxPath::Portable ? 80 : 65, 0x22);
  const Bytes exact(data.begin(), data.end());  // no room after the 80 bytes
  auto header = svgakit::MakePcxHeader(64, 2, 64, 2);
  Screen s(64, 2);
  svgakit::PcxDecoder decoder(svgakit::ParsePcxHeader(header), s.canvas(),
                              gfx::WholeCanvas(s.canvas()), 0, 0);
  uint64_t shown = 0;
  EXPECT_EQ(decoder.Feed(exact, gfx::PixelOp::Set, &shown), 65u);
  EXPECT_EQ(shown, 64u);
  EXPECT_EQ(s.pixels[62], 63);
  EXPECT_EQ(s.pixels[63], 0xEE);
}

TEST_P(PcxDecode, RowsOfOneValueAreClippedCountedAndShownOnlyWhole) {
  // Rows of 100 pixels at (-10, 1) on an 80 x 4 screen: one value in two
  // runs, one in runs whose last passes the row's end, and one whose input
  // is cut off before its last run.
  const Bytes data = {0xFF, 0x11, 0xE5, 0x11, 0xFF, 0xC7, 0xFF, 0xC7, 0xFF, 0x22};
  auto header = svgakit::MakePcxHeader(100, 3, 100, 3);
  for (const size_t piece : {size_t{1}, size_t{3}, data.size()}) {
    Screen s(80, 4);
    std::fill(s.pixels.begin(), s.pixels.end(), 0x55);
    svgakit::PcxDecoder decoder(svgakit::ParsePcxHeader(header), s.canvas(),
                                gfx::WholeCanvas(s.canvas()), -10, 1);
    uint64_t shown = 0;
    for (size_t from = 0; from < data.size() && !decoder.Done();) {
      std::span<const uint8_t> part(data.data() + from, std::min(piece, data.size() - from));
      while (!part.empty() && !decoder.Done()) {
        const size_t used = decoder.Feed(part, gfx::PixelOp::Set, &shown);
        part = part.subspan(used);
        from += used;
      }
    }
    Bytes want(80 * 4, 0x55);
    std::fill_n(want.begin() + 80, 80, 0x11);
    std::fill_n(want.begin() + 160, 80, 0xC7);
    EXPECT_EQ(s.pixels, want) << "piece " << piece;
    EXPECT_EQ(shown, 160u) << "piece " << piece;
    EXPECT_FALSE(decoder.Done());
  }
}

TEST_P(PcxDecode, RunPastTheRowEndIsCut) {
  // Width 4: a run of 6 fills the row and its last 2 are dropped; the next
  // row starts with the following byte.
  auto header = svgakit::MakePcxHeader(4, 2, 4, 2);
  const Bytes data = {0xC6, 7, 1, 2, 3, 4};
  Screen s(4, 2);
  svgakit::PcxDecoder decoder(svgakit::ParsePcxHeader(header), s.canvas(),
                              gfx::WholeCanvas(s.canvas()), 0, 0);
  uint64_t shown = 0;
  std::span<const uint8_t> rest(data);
  while (!rest.empty() && !decoder.Done()) {
    rest = rest.subspan(decoder.Feed(rest, gfx::PixelOp::Set, &shown));
  }
  EXPECT_EQ(s.pixels, (Bytes{7, 7, 7, 7, 1, 2, 3, 4}));
  EXPECT_EQ(shown, 8u);
}

}  // namespace
