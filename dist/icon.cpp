// Draws the program icon: vort's spiffier patterns in 640 x 480 from a fixed
// clock, the square at the centre of the screen cut out and reduced to each
// icon size by averaging the pixels each icon pixel covers.
//   vortelle_icon OUTPUT_DIR SIZE...   writes OUTPUT_DIR/SIZExSIZE/vortelle.png
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "pc/machine.h"
#include "screen/png.h"
#include "screen/render.h"
#include "vort/vort.h"

namespace {

// `source` (a square of side n at left, top) reduced to side `size`.
screen::Frame Reduce(const screen::Frame& source, int left, int top, int n, int size) {
  screen::Frame out;
  out.width = out.height = size;
  out.pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
  // The side, in source pixels, of the patch one icon pixel covers. With n = 480 and size = 64 it
  // is 7.5, so patch edges can fall inside a source pixel, which then counts in part towards both
  // neighbours.
  const double step = static_cast<double>(n) / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double sum[3] = {0, 0, 0};
      double area = 0;
      const double x0 = x * step, x1 = x0 + step, y0 = y * step, y1 = y0 + step;
      // The test against n keeps the loop inside the square should rounding put y1 a hair past its
      // edge.
      for (int sy = static_cast<int>(y0); sy < n && sy < y1; ++sy) {
        // The share of row sy inside the patch. At step 7.5, row 7 gives 8 - 7.5 = 0.5 to icon row
        // 1 and 7.5 - 7 = 0.5 to icon row 0.
        const double h = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < n && sx < x1; ++sx) {
          const double w = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) * h;
          const uint32_t p =
              source.pixels[static_cast<size_t>(top + sy) * static_cast<size_t>(source.width) +
                            static_cast<size_t>(left + sx)];
          sum[0] += w * ((p >> 16) & 0xFF);
          sum[1] += w * ((p >> 8) & 0xFF);
          sum[2] += w * (p & 0xFF);
          area += w;
        }
      }
      uint32_t rgb = 0;
      for (double channel : sum) {
        // Dividing by the weights actually summed gives a true average at the edges too. It cannot
        // round above 255, so no channel spills into the next.
        rgb = (rgb << 8) | static_cast<uint32_t>(channel / area + 0.5);
      }
      out.pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = rgb;
    }
  }
  return out;
}

bool WritePng(const std::string& path, const screen::Frame& frame) {
  const std::vector<uint8_t> png = screen::EncodePng(frame);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first so that the file is closed whatever fwrite did, and because buffered bytes
  // may only fail to reach the disk here.
  return std::fclose(file) == 0 && written && !png.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vortelle_icon OUTPUT_DIR SIZE...\n");
    return 2;
  }
  pc::Settings settings;
  // An hour is 360000 hundredths of a second, so this is 12 hours.
  settings.clock_hundredths = 12 * 360000;  // the same patterns every build
  settings.script = "6 off";                // a few patterns in
  settings.keep_log_lines = false;
  host::HeadlessRun run = host::RunHeadless(vort::Entry, {"2A"}, settings);
  screen::Frame screen;
  screen::RenderFrame(*run.machine, screen::Font{}, true, &screen);
  // A screen at least as wide as high keeps left from going negative; 640 x 480 gives n = 480 and
  // left = 80.
  if (screen.width < screen.height || screen.height < 256) {
    std::fprintf(stderr, "vortelle_icon: the run left a %dx%d screen\n", screen.width,
                 screen.height);
    return 1;
  }
  const int n = screen.height;
  const int left = (screen.width - n) / 2;
  const std::string root = argv[1];
  // The result is ignored since the directory may exist already; a real failure shows when
  // WritePng cannot open its file. Parent directories are not made.
  mkdir(root.c_str(), 0755);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    // atoi gives 0 for text that is no number, which is refused here. The upper bound keeps step
    // at 1 or more, so Reduce never enlarges. Icons of earlier arguments stay written.
    if (size < 1 || size > n) {
      std::fprintf(stderr, "vortelle_icon: bad size %s\n", argv[i]);
      return 2;
    }
    const std::string dir = root + "/" + std::to_string(size) + "x" + std::to_string(size);
    mkdir(dir.c_str(), 0755);
    if (!WritePng(dir + "/vortelle.png", Reduce(screen, left, 0, n, size))) {
      std::fprintf(stderr, "vortelle_icon: cannot write %s/vortelle.png: %s\n", dir.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
