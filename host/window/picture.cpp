// The picture a pixel display shows: change detection on the machine's raw
// screen state, rendering, letterbox and scaling into a canvas, and the
// rectangles of the canvas that a display must upload.
#include "host/window/picture.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pc/machine.h"
#include "screen/timing.h"

namespace host {
namespace {

// Changes are found in tiles of this many pixels a side. Within a band of
// tile rows, each run of changed tiles next to each other is one rectangle,
// from its first to its last changed pixel: a pattern's lines that cross a
// band in four places make four small rectangles, not one as wide as the
// screen.
constexpr int kTile = 16;

}  // namespace

Picture::Phases Picture::PhasesAt(const pc::Machine& machine, int64_t now_us) {
  const bool blinks = screen::ScreenBlinks(machine);
  return {!blinks || screen::TextPhaseOn(now_us), !blinks || screen::CursorPhaseOn(now_us)};
}

std::vector<screen::Rect> Picture::Changes(const screen::Frame& a, const screen::Frame& b) {
  std::vector<screen::Rect> rects;
  const size_t width = static_cast<size_t>(a.width);
  const int columns = (a.width + kTile - 1) / kTile;
  // Per tile column of the band: the changed pixels' bounds, or left > right.
  struct Bounds {
    int left, right, top, bottom;
  };
  std::vector<Bounds> tiles(static_cast<size_t>(columns));
  for (int band = 0; band < a.height; band += kTile) {
    const int end = std::min(band + kTile, a.height);
    std::fill(tiles.begin(), tiles.end(), Bounds{a.width, -1, 0, 0});
    bool any = false;
    for (int y = band; y < end; ++y) {
      const uint32_t* ra = a.pixels.data() + static_cast<size_t>(y) * width;
      const uint32_t* rb = b.pixels.data() + static_cast<size_t>(y) * width;
      if (std::memcmp(ra, rb, width * sizeof(uint32_t)) == 0) {
        continue;
      }
      for (int t = 0; t < columns; ++t) {
        const int x0 = t * kTile;
        const int x1 = std::min(x0 + kTile, a.width);
        if (std::memcmp(ra + x0, rb + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t)) == 0) {
          continue;
        }
        int left = x0;
        while (ra[left] == rb[left]) {
          ++left;
        }
        int right = x1 - 1;
        while (ra[right] == rb[right]) {
          --right;
        }
        Bounds& tile = tiles[static_cast<size_t>(t)];
        if (tile.right < 0) {
          tile.top = y;
        }
        tile.left = std::min(tile.left, left);
        tile.right = std::max(tile.right, right);
        tile.bottom = y;
        any = true;
      }
    }
    if (!any) {
      continue;
    }
    for (int t = 0; t < columns;) {
      if (tiles[static_cast<size_t>(t)].right < 0) {
        ++t;
        continue;
      }
      Bounds run = tiles[static_cast<size_t>(t)];
      for (++t; t < columns && tiles[static_cast<size_t>(t)].right >= 0; ++t) {
        const Bounds& next = tiles[static_cast<size_t>(t)];
        run.right = next.right;
        run.top = std::min(run.top, next.top);
        run.bottom = std::max(run.bottom, next.bottom);
      }
      rects.push_back({run.left, run.top, run.right - run.left + 1, run.bottom - run.top + 1});
    }
  }
  return rects;
}

std::vector<screen::Rect> Picture::Update(const pc::Machine& machine, int64_t now_us,
                                          screen::Size output, bool redraw) {
  const bool resized = canvas_.width != output.width || canvas_.height != output.height;
  // Nothing was written to the screen since the last look: only a blink
  // phase can have changed it, and the screen memory need not be read.
  const uint64_t writes = machine.ScreenWrites();
  const Phases phases = PhasesAt(machine, now_us);
  if (have_state_ && writes == writes_seen_ && !redraw && !resized && phases == phases_) {
    return {};
  }
  writes_seen_ = writes;
  const bool same_screen = stamp_.Update(machine);
  const bool same = have_state_ && same_screen && phases == phases_;
  if (same && !redraw && !resized) {
    return {};
  }
  phases_ = phases;
  have_state_ = true;
  bool full = redraw || resized;
  std::vector<screen::Rect> changes;
  if (!same) {
    screen::RenderFrame(machine, font_, phases_.text_on, phases_.cursor_on, &frame_);
    if (frame_.width != shown_.width || frame_.height != shown_.height) {
      full = true;
    } else if (!full) {
      changes = Changes(frame_, shown_);
      if (changes.empty()) {
        return {};  // a change that shows nothing (a palette entry not in use)
      }
    }
    std::swap(shown_, frame_);
  }
  const screen::Size screen = ScreenSize();
  area_ = screen::Letterbox(screen, aspect_, output);
  scaler_.Configure(screen, {area_.width, area_.height}, filter_);
  uint32_t* origin = canvas_.pixels.data();
  if (full) {
    canvas_.width = std::max(0, output.width);
    canvas_.height = std::max(0, output.height);
    canvas_.pixels.assign(static_cast<size_t>(canvas_.width) * static_cast<size_t>(canvas_.height),
                          0);
    if (canvas_.pixels.empty()) {
      return {};
    }
    origin = canvas_.pixels.data() + static_cast<ptrdiff_t>(area_.y) * canvas_.width + area_.x;
    scaler_.Draw(shown_, {0, 0, area_.width, area_.height}, origin, canvas_.width);
    return {{0, 0, canvas_.width, canvas_.height}};
  }
  origin += static_cast<ptrdiff_t>(area_.y) * canvas_.width + area_.x;
  std::vector<screen::Rect> rects;
  for (const screen::Rect& change : changes) {
    const screen::Rect out = scaler_.OutputOf(change);
    if (out.width <= 0 || out.height <= 0) {
      continue;
    }
    scaler_.Draw(shown_, out, origin, canvas_.width);
    rects.push_back({out.x + area_.x, out.y + area_.y, out.width, out.height});
  }
  return rects;
}

int64_t Picture::NextBlinkUs(const pc::Machine& machine, int64_t now_us) const {
  if (!screen::ScreenBlinks(machine)) {
    return -1;
  }
  return screen::NextBlinkUs(now_us);
}

std::string ModeTitle(const pc::Machine& machine) {
  const pc::ModeInfo& mode = machine.Mode();
  if (machine.InGraphicsMode()) {
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
           std::to_string(mode.colours);
  }
  return std::to_string(machine.TextColumns()) + "x" + std::to_string(machine.TextRows()) + " text";
}

std::string WindowTitle::Text(std::string_view program, const pc::Machine& machine,
                              bool ended) const {
  std::string title = std::string(program) + " - " + ModeTitle(machine);
  if (!said_.empty()) {
    title += " - " + said_;
  }
  if (ended) {
    title += " (ended: press a key)";
  }
  return title;
}

bool WindowTitle::Say(std::string text, int64_t now_us) {
  if (text.empty()) {
    return false;
  }
  said_ = std::move(text);
  said_until_us_ = now_us + kSayUs;
  return true;
}

bool WindowTitle::Expire(int64_t now_us) {
  if (said_.empty() || now_us < said_until_us_) {
    return false;
  }
  said_.clear();
  return true;
}

int64_t WindowTitle::NextChangeUs() const {
  return said_.empty() ? std::numeric_limits<int64_t>::max() : said_until_us_;
}

}  // namespace host
