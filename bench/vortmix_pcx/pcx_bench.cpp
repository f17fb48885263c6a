// Decode and display of two PCX pictures through the kit's loadpcx, against
// Pillow and ImageMagick decoding the same files in the same run; a ratio
// is printed only after both sides are seen to make the same pixels.
//   - in the process: loadpcx on the headless PC at full speed against
//     Pillow's PCX decoder called directly on the file's bytes, and
//     against Image.open and load;
//   - as whole processes, one picture a run: vortmix /S FILE in the
//     headless display against ImageMagick's convert FILE null: with one
//     thread.
// Ratios are the peer's time over ours (above 1: loadpcx is faster).
//
//   vortmix_pcx_bench [ROUNDS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/peers/pillow_pcx.h"
#include "host/headless/headless.h"
#include "pc/machine.h"
#include "vortmix/asmkit/pcx.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Picture {
  const char* file;
  uint8_t mode;
  const char* what;
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The best time of one loadpcx of `p` over `rounds`, and the screen's
// pixels (one byte a pixel) in *pixels.
double LoadPcxSeconds(pc::Machine& m, const Picture& p, int rounds, std::vector<uint8_t>* pixels) {
  m.SetVideoMode(p.mode);
  int16_t status = 0;
  double best = 1e30;
  for (int i = 0; i <= rounds; ++i) {
    const auto start = Clock::now();
    asmkit::loadpcx(m, p.file, &status);
    if (i > 0) {  // the first warms up
      best = std::min(best, Seconds(Clock::now() - start));
    }
    if (status != asmkit::pcx_status::kDone) {
      std::fprintf(stderr, "loadpcx %s: status %d\n", p.file, status);
      std::exit(1);
    }
  }
  const pc::Surface s = m.Graphics();
  pixels->clear();
  for (int y = 0; y < s.height; ++y) {
    pixels->insert(pixels->end(), s.pixels + y * s.pitch, s.pixels + y * s.pitch + s.width);
  }
  return best;
}

// The median wall time of running `command` through the shell `runs`
// times; negative when it fails.
double MedianRun(const std::string& command, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      return -1;
    }
    times.push_back(Seconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The picture's pixels as 8-bit RGB through the file's own palette (the
// header's 16 entries, or the 256 after the image data).
std::vector<uint8_t> ThroughPalette(const std::vector<uint8_t>& file,
                                    const std::vector<uint8_t>& indices) {
  const bool trailer = file.size() > 769 && file[file.size() - 769] == 12 && file[3] == 8;
  const uint8_t* palette = trailer ? file.data() + file.size() - 768 : file.data() + 16;
  std::vector<uint8_t> rgb;
  rgb.reserve(indices.size() * 3);
  for (uint8_t i : indices) {
    const unsigned entry = trailer ? i : i & 15u;
    rgb.insert(rgb.end(), palette + 3 * entry, palette + 3 * entry + 3);
  }
  return rgb;
}

void Ratio(const char* what, double ours, double theirs) {
  std::printf("  %-44s %8.3f ms   ratio %.2f\n", what, theirs * 1e3, theirs / ours);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  pc::Settings settings;
  settings.display = pc::Display::Headless;
  settings.speed = 0;
  settings.limit_seconds = 0;
  settings.dos_directory = VORTELLE_PACKAGE_DIR;
  host::HeadlessHost host({});
  pc::Machine machine(settings, {}, host);

  char dir_template[] = "/tmp/vortmix-pcx-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const Picture pictures[] = {
      {"LUMI16.PCX", 0x12, "640 x 480 x 16, 4 planes"},
      {"LUMI256.PCX", 0x13, "320 x 200 x 256"},
  };
  std::printf(
      "PCX decode and display, best of %d rounds in the process, median of %d runs as "
      "processes\n",
      rounds, std::max(5, rounds / 5));
  for (const Picture& p : pictures) {
    const std::string path = std::string(VORTELLE_PACKAGE_DIR) + "/" + p.file;
    std::vector<uint8_t> ours;
    const double load = LoadPcxSeconds(machine, p, rounds, &ours);
    std::printf("%s (%s)\n  %-44s %8.3f ms\n", p.file, p.what, "loadpcx, in the process",
                load * 1e3);

    bench::PillowTimes pillow;
    std::vector<uint8_t> theirs;
    if (bench::PillowDecode(path, rounds, dir + "/pillow.out", &pillow, &theirs)) {
      if (theirs == ours) {
        Ratio("Pillow's decoder called directly", load, pillow.direct);
        Ratio("Pillow Image.open + load", load, pillow.image);
      } else {
        std::printf("  Pillow decoded other pixels (%zu bytes against our %zu): no ratio\n",
                    theirs.size(), ours.size());
      }
    }

    // Whole processes, one picture each.
    const int runs = std::max(5, rounds / 5);
    const std::string magick = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert -limit thread 1 " + path;
    const std::string rgb = dir + "/magick.rgb";
    if (std::system((magick + " -depth 8 rgb:" + rgb + " 2>/dev/null").c_str()) != 0) {
      std::printf("  ImageMagick not available\n");
      continue;
    }
    if (bench::ReadWhole(rgb) != ThroughPalette(bench::ReadWhole(path), ours)) {
      std::printf("  ImageMagick decoded other pixels: no ratio\n");
      continue;
    }
    const std::string vortmix = std::string("cd ") + VORTELLE_PACKAGE_DIR +
                                " && VORTELLE_DISPLAY=headless VORTELLE_SPEED=max "
                                "VORTELLE_SCRIPT='0 off' " VORTMIX_EXE " /S " +
                                p.file + " >/dev/null";
    const double ours_process = MedianRun(vortmix, runs);
    const double magick_process = MedianRun(magick + " null: 2>/dev/null", runs);
    std::printf("  %-44s %8.3f ms\n", "vortmix /S, whole process", ours_process * 1e3);
    if (ours_process > 0 && magick_process > 0) {
      Ratio("ImageMagick convert, whole process, 1 thread", ours_process, magick_process);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
