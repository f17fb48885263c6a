// vort's drawing and PCX figures as ratios against their peers, measured in
// one run: KitLine against libgd, SDL2's software renderer and a bare
// Bresenham loop; KitShadedLine against a bare Wu loop; whole patterns per
// second; PCX decode and encode against Pillow and SDL2_image.
#include <SDL.h>
#include <SDL_image.h>
#include <gd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gfx/line.h"
#include "host/headless/headless.h"
#include "pc/machine.h"
#include "vort/svgakit/pcx.h"
#include "vort/svgakit/svgakit.h"
#include "vort/vort.h"

namespace {

constexpr int kW = 1280;
constexpr int kH = 1024;
constexpr int kLines = 200000;

using Clock = std::chrono::steady_clock;

// Seconds per run of `fn`, the best of several timed repetitions.
double Time(const std::function<void()>& fn, int repeats = 5) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

struct Line {
  int16_t x1, y1, x2, y2;
  uint8_t colour;
};

std::vector<Line> RandomLines(int margin) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> x(-margin, kW - 1 + margin), y(-margin, kH - 1 + margin);
  std::vector<Line> lines;
  for (int i = 0; i < kLines; ++i) {
    lines.push_back({static_cast<int16_t>(x(rng)), static_cast<int16_t>(y(rng)),
                     static_cast<int16_t>(x(rng)), static_cast<int16_t>(y(rng)),
                     static_cast<uint8_t>(rng())});
  }
  return lines;
}

struct Pc {
  host::HeadlessHost host{{}};
  pc::Machine machine;
  vort::Vort v;
  explicit Pc(pc::Settings s) : machine(s, {}, host), v(machine) {}
  static pc::Settings Max() {
    pc::Settings s;
    s.speed = 0;
    s.limit_seconds = 0;
    return s;
  }
};

void Report(const char* what, double ours, double theirs, const char* target) {
  std::printf("%-58s %7.2fx  (target %s)\n", what, theirs / ours, target);
}

// ---- lines --------------------------------------------------------------------------------

void BenchLines() {
  const std::vector<Line> lines = RandomLines(kW / 2);
  Pc pc(Pc::Max());
  pc.v.kit.KitMode1280x1024();
  const double kit = Time([&] {
    for (const Line& l : lines) {
      pc.v.kit.KitLine(svgakit::kOpSet, l.colour, l.x1, l.y1, l.x2, l.y2);
    }
  });
  // The visible part of each line, for the bare loop over the same pixels.
  std::vector<std::array<int, 4>> visible;
  uint64_t pixels = 0;
  {
    std::vector<uint8_t> scratch(static_cast<size_t>(kW) * kH);
    const gfx::Canvas c{scratch.data(), kW, kH, kW};
    for (const Line& l : lines) {
      int first_x = -1, first_y = -1, last_x = -1, last_y = -1;
      uint8_t* base = scratch.data();
      const uint64_t n =
          gfx::DrawLineWith(c, gfx::WholeCanvas(c), l.x1, l.y1, l.x2, l.y2, [&](uint8_t& p) {
            const auto at = &p - base;
            if (first_x < 0) {
              first_x = static_cast<int>(at % kW);
              first_y = static_cast<int>(at / kW);
            }
            last_x = static_cast<int>(at % kW);
            last_y = static_cast<int>(at / kW);
          });
      pixels += n;
      if (n != 0) {
        visible.push_back({first_x, first_y, last_x, last_y});
      }
    }
  }
  std::vector<uint8_t> bare_screen(static_cast<size_t>(kW) * kH);
  const double bare = Time([&] {
    uint8_t* px = bare_screen.data();
    uint8_t colour = 1;
    for (const auto& v : visible) {
      gfx::TraceLine(v[0], v[1], v[2], v[3],
                     [&](int64_t x, int64_t y) { px[y * kW + x] = colour; });
      ++colour;
    }
  });

  gdImagePtr gd = gdImageCreate(kW, kH);
  for (int i = 0; i < 256; ++i) {
    gdImageColorAllocate(gd, i, 255 - i, (i * 7) & 255);
  }
  const double gd_time = Time([&] {
    for (const Line& l : lines) {
      gdImageLine(gd, l.x1, l.y1, l.x2, l.y2, l.colour);
    }
  });
  gdImageDestroy(gd);

  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(255 - i),
                           static_cast<Uint8>((i * 7) & 255), 255};
  }
  SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  const double sdl = Time([&] {
    for (const Line& l : lines) {
      const SDL_Color& c = colours[l.colour];
      SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, 255);
      SDL_RenderDrawLine(renderer, l.x1, l.y1, l.x2, l.y2);
    }
    SDL_RenderFlush(renderer);
  });
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);

  std::printf("KitLine: %d random clipped lines into %d x %d, %.1f M pixels, %.1f ms\n", kLines, kW,
              kH, static_cast<double>(pixels) / 1e6, kit * 1e3);
  Report("KitLine vs libgd gdImageLine (palette image)", kit, gd_time, ">= 5");
  Report("KitLine vs SDL2 software renderer (8-bit surface)", kit, sdl, ">= 1.8");
  Report("KitLine vs bare unclipped Bresenham, same pixels", kit, bare, "within 1.5: >= 0.67");

  // Shaded: the kit's clipped Wu line against the bare loop on on-screen lines.
  const std::vector<Line> inside = RandomLines(0);
  uint64_t pairs = 0;
  {
    std::vector<uint8_t> scratch(static_cast<size_t>(kW) * kH);
    const gfx::Canvas c{scratch.data(), kW, kH, kW};
    for (const Line& l : inside) {
      pairs += gfx::DrawWuLine(c, gfx::WholeCanvas(c), l.x1, l.y1, l.x2, l.y2, l.colour, 3) / 2;
    }
  }
  const double shaded = Time([&] {
    for (const Line& l : inside) {
      pc.v.kit.KitShadedLine(3, l.colour, l.x1, l.y1, l.x2, l.y2);
    }
  });
  // The bare loop needs a margin: neighbours may fall one pixel past the edge.
  const int pitch = kW + 2;
  std::vector<uint8_t> wu_screen(static_cast<size_t>(pitch) * (kH + 2));
  const double bare_wu = Time([&] {
    uint8_t* px = wu_screen.data() + pitch + 1;
    for (const Line& l : inside) {
      gfx::TraceWuLine(l.x1, l.y1, l.x2, l.y2, l.colour, 3,
                       [&](int64_t x, int64_t y, uint8_t v) { px[y * pitch + x] = v; });
    }
  });
  std::printf("KitShadedLine: %.1f M pixel pairs/s; bare Wu loop %.1f M pairs/s\n",
              static_cast<double>(pairs) / shaded / 1e6,
              static_cast<double>(pairs) / bare_wu / 1e6);
  Report("KitShadedLine vs bare Wu loop", shaded, bare_wu, "none stated");
}

// ---- patterns ------------------------------------------------------------------------------

void BenchPatterns() {
  struct Case {
    const char* name;
    int mode_number;
    bool shaded;
  };
  for (const Case& c : {Case{"640 x 480 plain", 2, false}, Case{"640 x 480 shaded", 2, true},
                        Case{"1280 x 1024 plain", 5, false}, Case{"1280 x 1024 shaded", 5, true}}) {
    Pc pc(Pc::Max());
    vort::SetModeNumber(pc.v, c.mode_number);
    pc.v.ShadedLines = c.shaded;
    constexpr int kPatterns = 40;
    const double through_pc = Time(
        [&] {
          for (int i = 0; i < kPatterns; ++i) {
            vort::DrawPattern(pc.v);
          }
        },
        3);
    // The same lines straight into a buffer, without the machine.
    const gfx::Canvas screen = gfx::CanvasOf(pc.machine.Graphics());
    const gfx::Rect all = gfx::WholeCanvas(screen);
    const double direct = Time(
        [&] {
          vort::Vort& v = pc.v;
          for (int i = 0; i < kPatterns; ++i) {
            v.random.Reseed(43200.0 + i);
            vort::PickSegment(v);
            for (v.x1 = 0; v.x1 <= v.kit.KitMaxX(); v.x1 = static_cast<int16_t>(v.x1 + 3)) {
              v.y2 = static_cast<int16_t>(v.y2 - 2);
              vort::MirrorSegment(v);
              const auto col = static_cast<uint8_t>(v.col);
              const std::array<std::array<int, 4>, 4> ends = {{{v.x1, v.y1, v.x2, v.y2},
                                                               {v.mx1, v.my1, v.mx2, v.my2},
                                                               {v.x1, v.my1, v.x2, v.my2},
                                                               {v.mx1, v.y1, v.mx2, v.y2}}};
              for (const auto& e : ends) {
                if (c.shaded) {
                  gfx::DrawWuLine(screen, all, e[0], e[1], e[2], e[3], col, 3);
                } else {
                  gfx::DrawLine(screen, all, e[0], e[1], e[2], e[3], gfx::PixelOp::Set, col);
                }
              }
            }
          }
        },
        3);
    const int steps = pc.v.kit.KitMaxX() / 3 + 1;
    const double per_line_ns = (through_pc - direct) / (kPatterns * steps * 4.0) * 1e9;
    std::printf("patterns %-20s %8.1f per second; machine overhead %5.1f ns a line (%4.1f%%)\n",
                c.name, kPatterns / through_pc, per_line_ns,
                100.0 * (through_pc - direct) / through_pc);
  }
}

// ---- PCX -------------------------------------------------------------------------------------

std::vector<uint8_t> Encode(const gfx::Canvas& screen) {
  const auto header =
      svgakit::MakePcxHeader(screen.width, screen.height, screen.width, screen.height);
  std::vector<uint8_t> out(header.begin(), header.end());
  for (int y = 0; y < screen.height; ++y) {
    svgakit::EncodePcxRow(std::span<const uint8_t>(screen.pixels + y * screen.pitch, screen.width),
                          &out);
  }
  out.push_back(12);
  for (int i = 0; i < 768; ++i) {
    out.push_back(static_cast<uint8_t>((i * 5) & 0xFC));
  }
  return out;
}

void Decode(const std::vector<uint8_t>& file, std::vector<uint8_t>* screen) {
  const svgakit::PcxHeader h = svgakit::ParsePcxHeader(file);
  svgakit::PcxDecoder d(h, gfx::Canvas{screen->data(), kW, kH, kW}, gfx::Rect{0, 0, kW - 1, kH - 1},
                        0, 0);
  std::span<const uint8_t> data(file.data() + svgakit::kPcxHeaderSize,
                                file.size() - svgakit::kPcxHeaderSize);
  uint64_t shown = 0;
  while (!data.empty() && !d.Done()) {
    data = data.subspan(d.Feed(data, gfx::PixelOp::Set, &shown));
  }
}

// Pillow's seconds per decode and per encode of `path`, or negative.
std::pair<double, double> PillowTimes(const std::string& path) {
  const std::string out = path + ".times";
  const std::string cmd =
      "/usr/bin/python3 -c \"import io, time; from PIL import Image\n"
      "data = open('" +
      path +
      "', 'rb').read()\n"
      "def best(f, n=5):\n"
      "    b = 1e9\n"
      "    for i in range(n):\n"
      "        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)\n"
      "    return b\n"
      "def dec():\n"
      "    im = Image.open(io.BytesIO(data)); im.load()\n"
      "im = Image.open(io.BytesIO(data)); im.load()\n"
      "def enc():\n"
      "    im.save(io.BytesIO(), 'PCX')\n"
      "open('" +
      out + "', 'w').write('%r %r' % (best(dec), best(enc)))\" 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    return {-1, -1};
  }
  double d = -1, e = -1;
  std::ifstream in(out);
  in >> d >> e;
  return {d, e};
}

void BenchPcx() {
  // Dense line art: the screen after some shaded patterns at 1280 x 1024.
  Pc pc(Pc::Max());
  vort::SetModeNumber(pc.v, 5);
  pc.v.ShadedLines = true;
  for (int i = 0; i < 30; ++i) {
    vort::DrawPattern(pc.v);
  }
  const gfx::Canvas dense = gfx::CanvasOf(pc.machine.Graphics());
  std::vector<uint8_t> flat_pixels(static_cast<size_t>(kW) * kH, 0);
  const gfx::Canvas flat{flat_pixels.data(), kW, kH, kW};

  char dir_template[] = "/tmp/vort-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  for (const auto& [name, screen] :
       {std::pair<const char*, gfx::Canvas>{"dense", dense}, {"flat", flat}}) {
    std::vector<uint8_t> file;
    const double encode = Time([&] { file = Encode(screen); });
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH);
    const double decode = Time([&] { Decode(file, &out); });
    if (std::memcmp(out.data(), screen.pixels, out.size()) != 0) {
      std::printf("PCX %s: decoded picture differs!\n", name);
    }
    const std::string path = dir + "/" + name + ".pcx";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    std::printf("PCX %s 1280 x 1024: %zu bytes, decode %.2f ms, encode %.2f ms\n", name,
                file.size(), decode * 1e3, encode * 1e3);
    const auto [pil_decode, pil_encode] = PillowTimes(path);
    const bool is_dense = std::string(name) == "dense";
    if (pil_decode > 0) {
      Report(is_dense ? "PCX decode dense vs Pillow" : "PCX decode flat vs Pillow", decode,
             pil_decode, is_dense ? ">= 1.5" : ">= 9");
      Report(is_dense ? "PCX encode dense vs Pillow" : "PCX encode flat vs Pillow", encode,
             pil_encode, is_dense ? ">= 1" : ">= 3");
    } else {
      std::printf("Pillow not available: no Pillow figures\n");
    }
    const double sdl = Time([&] {
      SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
      SDL_Surface* s = IMG_Load_RW(rw, 0);
      SDL_RWclose(rw);
      if (s == nullptr) {
        std::printf("SDL2_image could not read the %s picture: %s\n", name, IMG_GetError());
      }
      SDL_FreeSurface(s);
    });
    Report(is_dense ? "PCX decode dense vs SDL2_image" : "PCX decode flat vs SDL2_image", decode,
           sdl, is_dense ? ">= 2.5" : "none stated");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

int main() {
  BenchLines();
  BenchPatterns();
  BenchPcx();
  return 0;
}
