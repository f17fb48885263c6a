// vort's drawing and PCX figures as ratios against their peers, measured in
// one run: KitLine against a plain Bresenham loop that draws the same
// pixels, on-screen and half off-screen lines apart, timed by turns
// (medians, with the fastest and slowest runs), and against libgd and
// SDL2's software renderer; KitShadedLine against the bare Wu loop over
// on-screen lines; whole patterns per second; PCX decode and encode on
// every path of the processor, against memcpy, Pillow (its codec called
// directly and through Image) and SDL2_image.
#include <SDL.h>
#include <SDL_image.h>
#include <gd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/peers/pillow_pcx.h"
#include "gfx/line.h"
#include "host/headless/headless.h"
#include "pc/machine.h"
#include "vort/svgakit/pcx.h"
#include "vort/svgakit/svgakit.h"
#include "vort/vort.h"

namespace {

// The size of the mode the line and PCX parts run in. The peers' buffers, the bounds test of
// PlainLine and the row comparisons are all built on it, so it must agree with KitMode1280x1024.
constexpr int kW = 1280;
constexpr int kH = 1024;
constexpr int kLines = 200000;

using Clock = std::chrono::steady_clock;

// Seconds of the runs of `a` and `b`, taken by turns, `repeats` each: the
// median, the fastest and the slowest of each.
struct Spread {
  double median = 0, min = 0, max = 0;
};

// Alternating a and b run by run spreads a slow spell of the machine over both sides, where timing
// all of a and then all of b could charge it to one. `repeats` must be at least 1, or the spread
// would read from an empty vector.
std::pair<Spread, Spread> TimeByTurns(const std::function<void()>& a,
                                      const std::function<void()>& b, int repeats) {
  std::vector<double> ta, tb;
  for (int i = 0; i < repeats; ++i) {
    for (auto [fn, times] : {std::pair{&a, &ta}, std::pair{&b, &tb}}) {
      const auto t0 = Clock::now();
      (*fn)();
      times->push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
  }
  // Sorting puts the fastest run first and the slowest last. With 15 runs the median is t[7], the
  // eighth; an even count takes the upper of the two middle runs.
  const auto spread = [](std::vector<double>& t) {
    std::sort(t.begin(), t.end());
    return Spread{t[t.size() / 2], t.front(), t.back()};
  };
  return {spread(ta), spread(tb)};
}

// The first number of /proc/loadavg, the average over the last minute, or -1 when it cannot be
// opened or read.
double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) {
      load = -1;
    }
    std::fclose(f);
  }
  return load;
}

// Seconds per run of `fn`, the best of several timed repetitions (the
// Pillow peer reports its best too).
double Time(const std::function<void()>& fn, int repeats = 5) {
  // Starts above any real run time, so the first run always replaces it.
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// Sixteen bits hold the widest coordinates made here: with a margin of 640, x runs from -640 to
// 1919 and y from -640 to 1663.
struct Line {
  int16_t x1, y1, x2, y2;
  uint8_t colour;
};

// Ends are drawn evenly from the screen widened by `margin` on all four sides; a margin of 0 keeps
// both ends, and so the whole line, on the screen.
std::vector<Line> RandomLines(int margin) {
  // The fixed seed gives the same lines on each call with the same margin, so the competitors and
  // repeated runs of the program draw the same work. The braces below evaluate left to right,
  // which keeps the order of the draws fixed as well.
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

// A whole headless machine with vort on it. The order of the members matters: machine is built on
// host and v on machine, and members are built in the order declared and destroyed in reverse.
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

// Prints the peer's time over ours, so above 1 means ours is faster: 2 ms against 5 ms prints
// 2.50x. The target is only text beside the figure; nothing is checked against it and the exit
// code does not depend on it.
void Report(const char* what, double ours, double theirs, const char* target) {
  std::printf("%-58s %7.2fx  (target %s)\n", what, theirs / ours, target);
}

// ---- lines --------------------------------------------------------------------------------

// How many of the `size` pixels of `a` and `b` differ.
size_t Differing(const uint8_t* a, const uint8_t* b, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < size; ++i) {
    n += a[i] != b[i];
  }
  return n;
}

// A ratio when the peer drew the same pixels as KitLine, else its time
// and how many pixels differ.
void ReportSame(const char* what, double ours, double theirs, size_t differing,
                const char* target) {
  // Both times are in seconds; the peer's is shown in milliseconds when there is no ratio, so that
  // its run can still be judged.
  if (differing == 0) {
    Report(what, ours, theirs, target);
  } else {
    std::printf("%-58s  no ratio: %zu pixels differ (%.1f ms)\n", what, differing, theirs * 1e3);
  }
}

// The textbook Bresenham line with a bounds test at every pixel, the
// peer that draws exactly the pixels of KitLine: the same ends, the same
// decision rule (step the minor axis when the error is above zero).
void PlainLine(uint8_t* px, int x1, int y1, int x2, int y2, uint8_t colour) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool x_major = dx >= dy;
  const int major = x_major ? dx : dy, minor = x_major ? dy : dx;
  int x = x1, y = y1;
  // For (0,0) to (4,2), major is 4 and minor 2, so d starts at 0. It is 0, 4, 0, 4, 0 at the five
  // steps, and y moves after the second and fourth, giving (0,0), (1,0), (2,1), (3,1), (4,2). At d
  // = 0 the minor axis stays put; testing for >= 0 would draw other pixels.
  int d = 2 * minor - major;
  // Running to major inclusive draws both ends, and a line whose ends are the same point still
  // gets its one pixel.
  for (int k = 0; k <= major; ++k) {
    // The test guards the write alone. The walk goes on outside the screen, so a line that comes
    // in from beyond an edge has the right error term when it arrives.
    if (x >= 0 && x < kW && y >= 0 && y < kH) {
      px[y * kW + x] = colour;
    }
    if (d > 0) {
      (x_major ? y : x) += x_major ? sy : sx;
      d -= 2 * major;
    }
    d += 2 * minor;
    (x_major ? x : y) += x_major ? sx : sy;
  }
}

// KitLine against the plain loop that draws the same pixels, on lines
// wholly on the screen and on lines that reach half a screen past its
// edges, timed by turns: medians, with the fastest and slowest runs.
void BenchLineSets() {
  std::printf(
      "KitLine against the plain Bresenham loop, %d random lines a run, 15 runs each by "
      "turns\n(ratio of medians, printed only when the final screens are the same)\n",
      kLines);
  for (const auto& [name, margin] :
       {std::pair<const char*, int>{"on-screen", 0}, {"half off-screen", kW / 2}}) {
    const std::vector<Line> lines = RandomLines(margin);
    // A new machine and a new zeroed buffer for each set keep the lines of the first set out of
    // the comparison of the second.
    Pc pc(Pc::Max());
    pc.v.kit.KitMode1280x1024();
    std::vector<uint8_t> plain_screen(static_cast<size_t>(kW) * kH);
    // Both sides draw the lines in the same order, which matters because where lines cross the
    // later colour stays. Repeating the set leaves the plain screen as one pass would, so the
    // screens can be compared once, after all the runs.
    const auto [kit, plain] = TimeByTurns(
        [&] {
          for (const Line& l : lines) {
            pc.v.kit.KitLine(svgakit::kOpSet, l.colour, l.x1, l.y1, l.x2, l.y2);
          }
        },
        [&] {
          for (const Line& l : lines) {
            PlainLine(plain_screen.data(), l.x1, l.y1, l.x2, l.y2, l.colour);
          }
        },
        15);
    const gfx::Canvas screen = gfx::CanvasOf(pc.machine.Graphics());
    size_t differing = 0;
    // Compared row by row because the machine's rows are screen.pitch bytes apart, while the plain
    // buffer has them kW apart.
    for (int y = 0; y < kH; ++y) {
      differing += Differing(screen.pixels + y * screen.pitch, plain_screen.data() + y * kW, kW);
    }
    std::printf("  %-16s KitLine %6.2f ms (%6.2f to %6.2f), plain %6.2f ms (%6.2f to %6.2f): ",
                name, kit.median * 1e3, kit.min * 1e3, kit.max * 1e3, plain.median * 1e3,
                plain.min * 1e3, plain.max * 1e3);
    if (differing == 0) {
      // Only the on-screen set, the one with margin 0, has a target to print.
      std::printf("%.2fx%s\n", plain.median / kit.median, margin == 0 ? " (target >= 2.5)" : "");
    } else {
      std::printf("no ratio, %zu pixels differ\n", differing);
    }
  }
}

// Runs the paired comparison first, then times KitLine on lines that reach past the edges against
// libgd and SDL2 by the best of five runs, and last the shaded line. Each peer's screen is copied
// to a buffer of kW x kH bytes before the peer is torn down, so the pixels can be compared at the
// end.
void BenchLines() {
  BenchLineSets();
  const std::vector<Line> lines = RandomLines(kW / 2);
  Pc pc(Pc::Max());
  pc.v.kit.KitMode1280x1024();
  const double kit = Time([&] {
    for (const Line& l : lines) {
      pc.v.kit.KitLine(svgakit::kOpSet, l.colour, l.x1, l.y1, l.x2, l.y2);
    }
  });
  const gfx::Canvas kit_screen = gfx::CanvasOf(pc.machine.Graphics());
  std::vector<uint8_t> ours(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    // kit_screen is a view of the machine's own memory, which the shaded lines below draw over.
    // The copy keeps the plain lines, with the gaps between rows dropped.
    std::memcpy(ours.data() + y * kW, kit_screen.pixels + y * kit_screen.pitch, kW);
  }
  uint64_t pixels = 0;
  {
    // The pixels are counted in a pass of their own into a scratch buffer, so that the counting
    // neither slows the timed runs nor touches the screens compared.
    std::vector<uint8_t> scratch(static_cast<size_t>(kW) * kH);
    const gfx::Canvas c{scratch.data(), kW, kH, kW};
    for (const Line& l : lines) {
      pixels += gfx::DrawLine(c, gfx::WholeCanvas(c), l.x1, l.y1, l.x2, l.y2, gfx::PixelOp::Set,
                              l.colour);
    }
  }

  gdImagePtr gd = gdImageCreate(kW, kH);
  for (int i = 0; i < 256; ++i) {
    // A palette image hands out its indices in order from 0, so entry i gets index i and l.colour
    // can be passed to gdImageLine as it is.
    gdImageColorAllocate(gd, i, 255 - i, (i * 7) & 255);
  }
  const double gd_time = Time([&] {
    for (const Line& l : lines) {
      gdImageLine(gd, l.x1, l.y1, l.x2, l.y2, l.colour);
    }
  });
  std::vector<uint8_t> gd_screen(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    // In a palette image gd->pixels is an array of row pointers, one byte a pixel, and the rows
    // are not promised to be adjacent.
    std::memcpy(gd_screen.data() + y * kW, gd->pixels[y], kW);
  }
  gdImageDestroy(gd);

  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) {
    // The renderer takes RGB, not an index, and the 8-bit surface turns it back into the matching
    // palette entry. Red is i itself, so no two entries are equal and each colour comes back as
    // its own index: 10 is (10, 245, 70) and nothing else is.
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
    // SDL2 may queue drawing commands. Flushing inside the timed function makes the drawing itself
    // part of the time and has the lines on the surface before it is read.
    SDL_RenderFlush(renderer);
  });
  std::vector<uint8_t> sdl_screen(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    // The software renderer draws straight into the surface, so its pixels are read there, and
    // before the surface is freed.
    std::memcpy(sdl_screen.data() + y * kW,
                static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, kW);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);

  const size_t all = ours.size();
  std::printf(
      "KitLine: %d random lines, many partly off the %d x %d screen, %.1f M pixels, "
      "%.1f ms (best of 5)\n",
      kLines, kW, kH, static_cast<double>(pixels) / 1e6, kit * 1e3);
  std::printf(
      "(ratios are the peer's time over KitLine's, printed only when the final screens "
      "are the same)\n");
  ReportSame("KitLine vs libgd gdImageLine (palette image)", kit, gd_time,
             Differing(ours.data(), gd_screen.data(), all), ">= 5");
  ReportSame("KitLine vs SDL2 software renderer (8-bit surface)", kit, sdl,
             Differing(ours.data(), sdl_screen.data(), all), ">= 1.8");

  // Shaded: the kit's clipped Wu line against the plain loop that defines
  // it (gfx::TraceWuLine: no clipping, no bounds tests), on on-screen lines.
  const std::vector<Line> inside = RandomLines(0);
  // The mode is set anew to start the shaded lines on a fresh screen. wu_screen starts at zero, so
  // plain lines left over from above would count as differences.
  pc.v.kit.KitMode1280x1024();
  uint64_t pairs = 0;
  {
    std::vector<uint8_t> scratch(static_cast<size_t>(kW) * kH);
    const gfx::Canvas c{scratch.data(), kW, kH, kW};
    for (const Line& l : inside) {
      // A Wu line sets two neighbouring pixels a step, so the count DrawWuLine returns is halved
      // to get pairs. This too is an untimed pass.
      pairs += gfx::DrawWuLine(c, gfx::WholeCanvas(c), l.x1, l.y1, l.x2, l.y2, l.colour, 3) / 2;
    }
  }
  const double shaded = Time([&] {
    for (const Line& l : inside) {
      pc.v.kit.KitShadedLine(3, l.colour, l.x1, l.y1, l.x2, l.y2);
    }
  });
  // The plain loop needs a margin: neighbours may fall one pixel past the edge.
  const int pitch = kW + 2;
  // One spare pixel on every side. With a pitch of 1282, px points at byte 1283, so (-1,-1) lands
  // on byte 0 and (1280,1024) on 1315331, the last byte of the buffer. The bare loop tests no
  // bounds, so the margin is what keeps its writes inside; it is enough only for lines with both
  // ends on the screen.
  std::vector<uint8_t> wu_screen(static_cast<size_t>(pitch) * (kH + 2));
  const double bare_wu = Time([&] {
    uint8_t* px = wu_screen.data() + pitch + 1;
    for (const Line& l : inside) {
      gfx::TraceWuLine(l.x1, l.y1, l.x2, l.y2, l.colour, 3,
                       [&](int64_t x, int64_t y, uint8_t v) { px[y * pitch + x] = v; });
    }
  });
  size_t wu_differing = 0;
  for (int y = 0; y < kH; ++y) {
    // Skips the spare row on top and the spare column on the left, so that only the kW x kH pixels
    // of the real screen are compared.
    wu_differing += Differing(kit_screen.pixels + y * kit_screen.pitch,
                              wu_screen.data() + (y + 1) * pitch + 1, kW);
  }
  // The same count of pairs serves both rates, since both sides draw the same lines.
  std::printf("KitShadedLine: %.1f M pixel pairs/s; plain Wu loop %.1f M pairs/s\n",
              static_cast<double>(pairs) / shaded / 1e6,
              static_cast<double>(pairs) / bare_wu / 1e6);
  ReportSame("KitShadedLine vs plain unclipped Wu loop (on-screen lines)", shaded, bare_wu,
             wu_differing, "none stated");
}

// ---- patterns ------------------------------------------------------------------------------

void BenchPatterns() {
  // mode_number is what vort::SetModeNumber takes, and the name is only printed, so the two must
  // be kept in step by hand.
  struct Case {
    const char* name;
    int mode_number;
    bool shaded;
  };
  for (const Case& c : {Case{"640 x 480 plain", 2, false}, Case{"640 x 480 shaded", 2, true},
                        Case{"1280 x 1024 plain", 5, false}, Case{"1280 x 1024 shaded", 5, true}}) {
    // Each case gets its own machine, so neither the mode nor the pattern state of one carries
    // over into the next.
    Pc pc(Pc::Max());
    vort::SetModeNumber(pc.v, c.mode_number);
    pc.v.ShadedLines = c.shaded;
    constexpr int kPatterns = 40;
    // One timing covers 40 patterns, and the best of three is kept. The direct loop below is timed
    // in the same way, so the two can be subtracted.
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
            // Seeding by the pattern's number makes each of the three timed runs draw the same 40
            // patterns.
            v.random.Reseed(43200.0 + i);
            vort::PickSegment(v);
            // The loop counts in v.x1 itself because MirrorSegment is given the whole of v, so the
            // segment has to be up to date there before each call. Adding to an int16_t yields an
            // int, hence the casts.
            for (v.x1 = 0; v.x1 <= v.kit.KitMaxX(); v.x1 = static_cast<int16_t>(v.x1 + 3)) {
              v.y2 = static_cast<int16_t>(v.y2 - 2);
              vort::MirrorSegment(v);
              const auto col = static_cast<uint8_t>(v.col);
              // The segment, the segment mirrored both ways, then mirrored in y alone and in x
              // alone: four lines for every step of x1.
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
    // Must match the stride of 3 in the loop above. With a KitMaxX of 1279, x1 takes 0, 3, up to
    // 1278, which is 1279 / 3 + 1 = 427 steps, or 1708 lines a pattern.
    const int steps = pc.v.kit.KitMaxX() / 3 + 1;
    // What is left after taking the bare drawing away, shared out over all the lines. At 427
    // steps, 40 patterns are 68320 lines, so a difference of 6.832 ms would be 100 ns a line.
    // Noise can make it negative when the two times are close.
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
  // In PCX the byte 12 announces the palette of 768 bytes at the end of the file. The two together
  // are the 769 bytes BenchPcx must cut off as the trailer before it compares image data.
  out.push_back(12);
  for (int i = 0; i < 768; ++i) {
    // A made-up palette: the checks in this benchmark compare pixel indices, not colours.
    out.push_back(static_cast<uint8_t>((i * 5) & 0xFC));
  }
  return out;
}

// Decodes into a buffer the caller has already sized to kW x kH; it is not resized here. The file
// must be at least as long as the header, since the span's length is found by subtracting it.
void Decode(const std::vector<uint8_t>& file, std::vector<uint8_t>* screen) {
  const svgakit::PcxHeader h = svgakit::ParsePcxHeader(file);
  svgakit::PcxDecoder d(h, gfx::Canvas{screen->data(), kW, kH, kW}, gfx::Rect{0, 0, kW - 1, kH - 1},
                        0, 0);
  std::span<const uint8_t> data(file.data() + svgakit::kPcxHeaderSize,
                                file.size() - svgakit::kPcxHeaderSize);
  uint64_t shown = 0;
  // Feed returns how many bytes it used, and the rest is offered again. The data still has the
  // palette at its end, so it is Done, not the end of the data, that stops a complete picture.
  while (!data.empty() && !d.Done()) {
    data = data.subspan(d.Feed(data, gfx::PixelOp::Set, &shown));
  }
}

// Whether the `width` x `height` 8-bit `surface` holds `pixels`.
bool SamePixels(const SDL_Surface* surface, const uint8_t* pixels, int width, int height) {
  // IMG_Load_RW returns null when it fails, and that counts as a different picture. The test for
  // one byte a pixel comes before the rows are read, because only then are they indices that can
  // be set against ours.
  if (surface == nullptr || surface->w != width || surface->h != height ||
      surface->format->BytesPerPixel != 1) {
    return false;
  }
  for (int y = 0; y < height; ++y) {
    if (std::memcmp(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch,
                    pixels + y * width, static_cast<size_t>(width)) != 0) {
      return false;
    }
  }
  return true;
}

void BenchPcx() {
  // Dense line art: the screen after some shaded patterns at 1280 x 1024.
  Pc pc(Pc::Max());
  vort::SetModeNumber(pc.v, 5);
  pc.v.ShadedLines = true;
  for (int i = 0; i < 30; ++i) {
    vort::DrawPattern(pc.v);
  }
  // A view of pc's memory and not a copy, so pc must live, and draw nothing more, until the loop
  // below is over.
  const gfx::Canvas dense = gfx::CanvasOf(pc.machine.Graphics());
  std::vector<uint8_t> flat_pixels(static_cast<size_t>(kW) * kH, 0);
  const gfx::Canvas flat{flat_pixels.data(), kW, kH, kW};

  char dir_template[] = "/tmp/vort-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  std::printf(
      "PCX: ratios are the peer's time over ours, after checking that both made the same\n"
      "pixels (decode) or the same image data (encode); Pillow 'direct' is its PCX codec\n"
      "called on the bytes, 'image' is Image.open + load or Image.save\n");
  // UsePcxPath changes a shared setting that Encode and Decode follow without being told. The path
  // in use at the start is kept so that it can be put back once all have been tried.
  const svgakit::PcxPath fastest = svgakit::CurrentPcxPath();
  for (const auto& [name, canvas] :
       {std::pair<const char*, gfx::Canvas>{"dense", dense}, {"flat", flat}}) {
    const gfx::Canvas screen = canvas;  // a lambda may not capture a structured binding
    // Copied in one piece, which takes the rows to be packed, with a pitch equal to kW. All the
    // later checks compare against this copy.
    const std::vector<uint8_t> picture(screen.pixels, screen.pixels + size_t{kW} * kH);
    // Every path this processor has, each checked against the picture and
    // the fastest path's file; the fastest is the one compared below.
    std::vector<uint8_t> file;
    double encode = 0, decode = 0;
    bool same = true;
    for (const svgakit::PcxPath path : svgakit::PcxPaths()) {
      svgakit::UsePcxPath(path);
      std::vector<uint8_t> path_file;
      const double path_encode = Time([&] { path_file = Encode(screen); }, 9);
      std::vector<uint8_t> out(picture.size());
      const double path_decode = Time([&] { Decode(path_file, &out); }, 9);
      // Each file is compared with that of the path before it, the first with none. Equal
      // neighbours all along mean that every path wrote the same bytes, and once `same` is false
      // it stays so.
      same = same && out == picture && (file.empty() || path_file == file);
      file = path_file;
      // After the loop these hold the times of the last path listed, so the ratios below speak for
      // the fastest path only as long as PcxPaths() ends with it.
      encode = path_encode;
      decode = path_decode;
      std::printf("PCX %s, %-8s path: decode %.3f ms, encode %.3f ms\n", name,
                  svgakit::PcxPathName(path), path_decode * 1e3, path_encode * 1e3);
    }
    svgakit::UsePcxPath(fastest);
    if (!same) {
      std::printf("PCX %s: a path decoded another picture or wrote other bytes!\n", name);
      // Leaves out the peers for this picture, since a ratio for wrong output would mean nothing.
      continue;
    }
    std::vector<uint8_t> copy(picture.size());
    const double memcpy_time = Time(
        [&] {
          std::memcpy(copy.data(), picture.data(), picture.size());
          // Tells the compiler that the copied bytes may be read here, so it cannot drop a memcpy
          // whose result is otherwise unused.
          asm volatile("" ::"r"(copy.data()) : "memory");
        },
        9);
    std::printf("PCX %s decode: %.1f times memcpy of the %zu pixels (%.3f ms)%s\n", name,
                decode / memcpy_time, picture.size(), memcpy_time * 1e3,
                std::string(name) == "dense" ? " (target within 15)" : "");
    const std::string path = dir + "/" + name + ".pcx";
    // Pillow runs in another process, so it is given the picture as a file.
    bench::WriteWhole(path, file.data(), file.size());
    std::printf("PCX %s 1280 x 1024: %zu bytes, decode %.3f ms, encode %.3f ms\n", name,
                file.size(), decode * 1e3, encode * 1e3);
    const bool is_dense = std::string(name) == "dense";
    const std::string what = std::string("PCX ") + name;

    bench::PillowTimes pil_decode, pil_encode;
    std::vector<uint8_t> pil_pixels, pil_data;
    // Pillow is asked for 9 rounds, as many as our own times were taken over.
    if (bench::PillowDecode(path, 9, dir + "/pillow.out", &pil_decode, &pil_pixels)) {
      if (pil_pixels == picture) {
        std::printf("  Pillow decode: direct %.3f ms, image %.3f ms\n", pil_decode.direct * 1e3,
                    pil_decode.image * 1e3);
        Report((what + " decode vs Pillow's decoder, direct").c_str(), decode, pil_decode.direct,
               is_dense ? ">= 4" : ">= 20");
        Report((what + " decode vs Pillow Image.open + load").c_str(), decode, pil_decode.image,
               is_dense ? ">= 1.5" : ">= 9");
      } else {
        std::printf("  Pillow decoded other pixels: no decode ratio\n");
      }
    }
    if (bench::PillowEncode(picture, kW, kH, 9, dir + "/pillow.out", &pil_encode, &pil_data)) {
      // PillowEncode returns the image data alone, so the header and the palette are cut from our
      // file before the two are compared.
      const std::vector<uint8_t> ours(file.begin() + svgakit::kPcxHeaderSize,
                                      file.end() - svgakit::kPcxTrailerSize);
      if (pil_data == ours) {
        std::printf("  Pillow encode: direct %.3f ms, image %.3f ms\n", pil_encode.direct * 1e3,
                    pil_encode.image * 1e3);
        Report((what + " encode vs Pillow's encoder, direct").c_str(), encode, pil_encode.direct,
               is_dense ? ">= 3" : "none stated");
        Report((what + " encode vs Pillow Image.save").c_str(), encode, pil_encode.image,
               is_dense ? ">= 1" : ">= 3");
      } else {
        std::printf("  Pillow encoded other bytes (%zu against our %zu): no encode ratio\n",
                    pil_data.size(), ours.size());
      }
    }
    bool sdl_same = true;
    const double sdl = Time(
        [&] {
          SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
          // The 0 leaves the stream open after loading, so closing it is up to the next line.
          SDL_Surface* s = IMG_Load_RW(rw, 0);
          SDL_RWclose(rw);
          // Once one round has differed, the later ones are not compared and no ratio is printed.
          sdl_same = sdl_same && SamePixels(s, picture.data(), kW, kH);
          SDL_FreeSurface(s);
        },
        9);
    if (sdl_same) {
      Report((what + " decode vs SDL2_image").c_str(), decode, sdl,
             is_dense ? ">= 2.5" : "none stated");
    } else {
      std::printf("  SDL2_image decoded other pixels: no ratio\n");
    }
  }
  // Also takes away what the Pillow helpers wrote there: pillow.out and pillow.out.pixels.
  std::filesystem::remove_all(dir);
}

}  // namespace

// vort_bench [lines | patterns | pcx]: one part, or all of them.
int main(int argc, char** argv) {
  // With no argument the part is empty and all three run. A word that is none of the three runs
  // nothing but the load and path lines, and still exits with 0.
  const std::string_view part = argc > 1 ? argv[1] : "";
  std::printf("load average %.2f; PCX paths of this processor:", LoadAverage());
  for (const svgakit::PcxPath path : svgakit::PcxPaths()) {
    std::printf(" %s", svgakit::PcxPathName(path));
  }
  std::printf("\n");
  if (part.empty() || part == "lines") {
    BenchLines();
  }
  if (part.empty() || part == "patterns") {
    BenchPatterns();
  }
  if (part.empty() || part == "pcx") {
    BenchPcx();
  }
  // Printed again at the end, so that the reader can see whether the machine was busy while the
  // figures were taken.
  std::printf("load average %.2f\n", LoadAverage());
  return 0;
}
