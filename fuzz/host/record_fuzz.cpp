// The recorder on random screens: pixels and palette colours changed from
// frame to frame of a 320 x 200 mode recorded at a quarter of its size,
// the GIF then read back with giflib and its frames laid one over the
// other, or (one input in 64) the WebP read back with libwebp's animation
// decoder. The screen is drawn in blocks of 4 x 4 pixels, so that each
// recorded pixel stands for one block whichever pixel of it the scaler
// picks. Each frame must be the screen as it was when it was taken, in its
// colours, and each screen that differed from the last must have its frame.
#include <fuzzer/FuzzedDataProvider.h>
#include <gif_lib.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/headless/headless.h"
#include "host/record/recorder.h"
#include "pc/machine.h"
#include "screen/snapshot.h"

namespace {

constexpr int kModeWidth = 320;
constexpr int kBlock = 4;
constexpr int kWidth = kModeWidth / kBlock;  // the recording, in blocks
constexpr int kHeight = 200 / kBlock;
constexpr int64_t kFrameUs = 1000000 / host::Recorder::kFramesPerSecond + 1;

using Screen = std::vector<uint32_t>;  // 0x00RRGGBB a block

// The checks' own loops over every pixel are neither guided by nor guard
// the input: uninstrumented, they cost a tenth.
#define VORTELLE_PLAIN_LOOPS __attribute__((disable_sanitizer_instrumentation))

VORTELLE_PLAIN_LOOPS Screen Shown(const pc::Machine& machine) {
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) {
    const auto rgb = machine.ShownColour(static_cast<uint8_t>(i));
    colours[i] = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
  }
  const pc::Surface surface = const_cast<pc::Machine&>(machine).Graphics();
  Screen screen(static_cast<size_t>(kWidth) * kHeight);
  bool uniform = true;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = surface.pixels + static_cast<size_t>(y) * kBlock * surface.pitch;
    for (int by = 1; by < kBlock; ++by) {
      uniform = uniform && std::memcmp(row, row + by * surface.pitch, kModeWidth) == 0;
    }
    for (int x = 0; x < kWidth; ++x) {
      uint32_t four = 0;
      static_assert(kBlock == sizeof four);
      std::memcpy(&four, row + x * kBlock, kBlock);
      uniform = uniform && four == row[x * kBlock] * 0x01010101u;
      screen[static_cast<size_t>(y) * kWidth + x] = colours[row[x * kBlock]];
    }
  }
  // A block is one value throughout, or the drawing below went wrong.
  fuzz::Check(uniform, "a block of two values");
  return screen;
}

// One frame of a GIF over the frames before it; false when a pixel is
// beyond the colour map.
VORTELLE_PLAIN_LOOPS bool Paint(const SavedImage& image, const ColorMapObject& map, int transparent,
                                Screen* canvas) {
  const GifImageDesc& desc = image.ImageDesc;
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < map.ColorCount && i < 256; ++i) {
    colours[i] =
        uint32_t{map.Colors[i].Red} << 16 | uint32_t{map.Colors[i].Green} << 8 | map.Colors[i].Blue;
  }
  bool inside = true;
  for (int y = 0; y < desc.Height; ++y) {
    const GifByteType* from = image.RasterBits + static_cast<size_t>(y) * desc.Width;
    uint32_t* to = canvas->data() + static_cast<size_t>(desc.Top + y) * kWidth + desc.Left;
    for (int x = 0; x < desc.Width; ++x) {
      if (from[x] != transparent) {
        inside = inside && from[x] < map.ColorCount;
        to[x] = colours[from[x]];
      }
    }
  }
  return inside;
}

// The frames of a GIF, each laid over those before it.
std::vector<Screen> ReadGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  fuzz::Check(gif != nullptr, "giflib cannot open the recording");
  fuzz::Check(DGifSlurp(gif) == GIF_OK, "giflib cannot read the recording");
  fuzz::Check(gif->SWidth == kWidth && gif->SHeight == kHeight, "a recording of another size");
  std::vector<Screen> frames;
  Screen canvas(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    fuzz::Check(map != nullptr, "a frame without colours");
    fuzz::Check(!desc.Interlace, "an interlaced frame");
    fuzz::Check(desc.Left >= 0 && desc.Top >= 0 && desc.Left + desc.Width <= kWidth &&
                    desc.Top + desc.Height <= kHeight,
                "a frame outside the picture");
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    fuzz::Check(
        control.DisposalMode == DISPOSAL_UNSPECIFIED || control.DisposalMode == DISPOSE_DO_NOT,
        "a frame that is disposed of");
    fuzz::Check(Paint(image, *map, control.TransparentColor, &canvas),
                "a pixel beyond the colour map");
    frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

// The frames of an animated WebP as a viewer shows them (each over the
// ones before it, on the black background).
std::vector<Screen> ReadWebp(const std::string& bytes) {
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  fuzz::Check(WebPAnimDecoderOptionsInit(&options) != 0, "libwebp does not match");
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  fuzz::Check(decoder != nullptr, "libwebp cannot open the recording");
  WebPAnimInfo info;
  fuzz::Check(WebPAnimDecoderGetInfo(decoder, &info) != 0 && info.canvas_width == kWidth &&
                  info.canvas_height == kHeight,
              "a recording of another size");
  std::vector<Screen> frames;
  while (WebPAnimDecoderHasMoreFrames(decoder) != 0) {
    uint8_t* rgba = nullptr;
    int timestamp = 0;
    fuzz::Check(WebPAnimDecoderGetNext(decoder, &rgba, &timestamp) != 0,
                "libwebp cannot decode a frame");
    Screen screen(static_cast<size_t>(kWidth) * kHeight);
    bool opaque = true;
    for (size_t i = 0; i < screen.size(); ++i) {
      const uint8_t* p = rgba + 4 * i;
      opaque = opaque && p[3] == 255;
      screen[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    fuzz::Check(opaque, "a pixel shown transparent");
    frames.push_back(std::move(screen));
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  host::HeadlessHost host(std::vector<host::ScriptCommand>{});
  pc::Settings settings;
  settings.speed = 0;
  settings.record_width = kWidth;
  settings.record_height = kHeight;
  settings.aspect = pc::Aspect::Square;
  settings.scale = pc::ScaleFilter::Nearest;  // each recorded pixel one block's colour
  pc::Machine machine(settings, {}, host);
  machine.SetVideoMode(0x13);
  // Mostly a GIF; one input in 64 a WebP. Both are read back. A WebP input
  // costs several GIF ones (the snapshots), and it is told by the whole
  // input so that the inputs mutated from it are mostly GIF ones again.
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * 16777619u;
  }
  const bool webp = hash % 64 == 0;
  const std::string path = fuzz::Directory() + (webp ? "/record.webp" : "/record.gif");
  host::Recorder recorder(settings);
  std::string error;
  fuzz::Check(recorder.Start(path, &error, 0), "the recording does not start");

  std::vector<Screen> screens;
  int64_t now = 0;
  recorder.Service(machine, now);
  screens.push_back(Shown(machine));
  for (int step = 0; step < 4 && input.remaining_bytes() > 0; ++step) {
    const pc::Surface surface = machine.Graphics();
    // A few runs of blocks and a few colours changed.
    for (int n = input.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) {
      const size_t at = input.ConsumeIntegralInRange<size_t>(0, kWidth * kHeight - 1);
      const size_t run = input.ConsumeIntegralInRange<size_t>(1, 100);
      const uint8_t value = input.ConsumeIntegral<uint8_t>();
      for (size_t i = at; i < at + run && i < static_cast<size_t>(kWidth) * kHeight; ++i) {
        uint8_t* block =
            surface.pixels + (i / kWidth) * kBlock * surface.pitch + i % kWidth * kBlock;
        for (int by = 0; by < kBlock; ++by) {
          std::fill_n(block + by * surface.pitch, kBlock, value);
        }
      }
    }
    for (int n = input.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
      const auto index = input.ConsumeIntegral<uint8_t>();
      machine.SetDac(index, {static_cast<uint8_t>(input.ConsumeIntegralInRange<int>(0, 63)),
                             static_cast<uint8_t>(input.ConsumeIntegralInRange<int>(0, 63)),
                             static_cast<uint8_t>(input.ConsumeIntegralInRange<int>(0, 63))});
    }
    now += kFrameUs;
    recorder.Service(machine, now);
    Screen shown = Shown(machine);
    if (shown != screens.back()) {
      screens.push_back(std::move(shown));
    }
  }
  // A WebP recording may go on to a text screen, drawn with the font.
  const bool text = webp && input.ConsumeBool();
  if (text) {
    machine.SetVideoMode(3);
    for (const char c : input.ConsumeRandomLengthString(200)) {
      machine.Teletype(static_cast<uint8_t>(c));
    }
    now += kFrameUs;
    recorder.Service(machine, now);
  }
  recorder.Flush(machine, now + kFrameUs);
  fuzz::Check(recorder.Stop(&error), "the recording does not end");
  if (webp) {
    const std::string file = fuzz::ReadFile("record.webp");
    fuzz::Check(
        file.size() > 12 && file.compare(0, 4, "RIFF") == 0 && file.compare(8, 4, "WEBP") == 0,
        "a WebP recording that is no WebP file");
    // The last screen as a snapshot in each form its mode has.
    const char* refused = text ? "last.pgm" : "last.txt";
    for (const char* name : {"last.png", "last.json", text ? "last.txt" : "last.pgm"}) {
      fuzz::Check(screen::WriteSnapshot(machine, fuzz::Directory() + "/" + name, &error),
                  "a snapshot is not written");
    }
    fuzz::Check(
        !screen::WriteSnapshot(machine, fuzz::Directory() + "/" + refused, &error) &&
            error.find(text ? "needs a graphics mode" : "needs a text mode") != std::string::npos,
        "a snapshot of a form the mode has not");
    fuzz::Check(fuzz::ReadFile("last.png").compare(0, 4, "\x89PNG") == 0 &&
                    fuzz::ReadFile("last.json").compare(0, 1, "{") == 0,
                "a snapshot of another form");
    // The graphics screens, each once; a text screen may follow them.
    std::vector<Screen> frames = ReadWebp(file);
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    fuzz::Check(text ? frames.size() >= screens.size() : frames.size() == screens.size(),
                "a frame too many or too few");
    for (size_t i = 0; i < screens.size(); ++i) {
      fuzz::Check(frames[i] == screens[i], "a frame that is not its screen");
    }
    return 0;
  }
  // A frame may look as the one before it (the last comes again to carry
  // the time it is held; a palette change may show nothing new): such a
  // frame shows no screen of its own.
  std::vector<Screen> frames = ReadGif(path);
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  fuzz::Check(frames.size() == screens.size(), "a frame too many or too few");
  for (size_t i = 0; i < frames.size(); ++i) {
    fuzz::Check(frames[i] == screens[i], "a frame that is not its screen");
  }
  return 0;
}
