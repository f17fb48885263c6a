// Decode and display of two PCX pictures through the kit's loadpcx on the
// headless PC at full speed, against Pillow and ImageMagick decoding the
// same files in the same run. Prints times per picture and their ratios
// (below 1: loadpcx is faster).
//
//   vortmix_pcx_bench [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "asmkit/pcx.h"
#include "host/headless/headless.h"
#include "pc/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Picture {
  const char* file;
  uint8_t mode;
  const char* what;
};

double LoadPcxSeconds(pc::Machine& m, const Picture& p, int rounds) {
  m.SetVideoMode(p.mode);
  int16_t status = 0;
  asmkit::loadpcx(m, p.file, &status);  // warm up
  if (status != asmkit::pcx_status::kDone) {
    std::fprintf(stderr, "loadpcx %s: status %d\n", p.file, status);
    std::exit(1);
  }
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    asmkit::loadpcx(m, p.file, &status);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

// Runs `command` and reads one number (seconds per decode) from its output.
double CommandSeconds(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) {
    seconds = -1;
  }
  pclose(pipe);
  return seconds;
}

double PillowSeconds(const std::string& path, int rounds) {
  const std::string script =
      "import time,sys\n"
      "from PIL import Image\n"
      "p,n=sys.argv[1],int(sys.argv[2])\n"
      "Image.open(p).load()\n"
      "t=time.perf_counter()\n"
      "for _ in range(n): Image.open(p).load()\n"
      "print((time.perf_counter()-t)/n)\n";
  return CommandSeconds("/usr/bin/python3 -c '" + script + "' " + path + " " +
                        std::to_string(rounds) + " 2>/dev/null");
}

// ImageMagick reads the file `rounds` times in one process; one read's
// process start is taken off by timing a run with a single read.
double MagickSeconds(const std::string& path, int rounds) {
  auto run = [&](int copies) {
    std::string command = "/usr/bin/convert";
    for (int i = 0; i < copies; ++i) {
      command += " " + path;
    }
    command += " null: 2>/dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      return -1.0;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const double one = run(1);
  const double many = run(rounds + 1);
  return one < 0 || many < 0 ? -1 : (many - one) / rounds;
}

void Ratio(const char* peer, double ours, double theirs) {
  if (theirs <= 0) {
    std::printf("  %-12s not available\n", peer);
    return;
  }
  std::printf("  %-12s %8.3f ms   loadpcx / %s = %.2f\n", peer, theirs * 1e3, peer,
              ours / theirs);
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

  const Picture pictures[] = {
      {"LUMI16.PCX", 0x12, "640 x 480 x 16, 4 planes"},
      {"LUMI256.PCX", 0x13, "320 x 200 x 256"},
  };
  std::printf("PCX decode and display, %d rounds each\n", rounds);
  for (const Picture& p : pictures) {
    const std::string path = std::string(VORTELLE_PACKAGE_DIR) + "/" + p.file;
    const double ours = LoadPcxSeconds(machine, p, rounds);
    std::printf("%s (%s)\n  %-12s %8.3f ms\n", p.file, p.what, "loadpcx", ours * 1e3);
    Ratio("Pillow", ours, PillowSeconds(path, rounds));
    Ratio("ImageMagick", ours, MagickSeconds(path, rounds));
  }
  return 0;
}
