// The picture a pixel display shows: change detection on the machine's raw
// screen state, rendering, letterbox and scaling into a canvas, and the
// rectangles of the canvas that a display must upload.
#include "host/window/picture.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "screen/timing.h"

namespace host {
namespace {

// Changed rows are gathered in bands of this many rows, each band one
// rectangle from its leftmost to its rightmost change.
constexpr int kBandRows = 16;

}  // namespace

Picture::Phases Picture::PhasesAt(const pc::Machine& machine, int64_t now_us) {
  const bool blinks = screen::ScreenBlinks(machine);
  return {!blinks || screen::TextPhaseOn(now_us), !blinks || screen::CursorPhaseOn(now_us)};
}

std::vector<screen::Rect> Picture::Changes(const screen::Frame& a, const screen::Frame& b) {
  std::vector<screen::Rect> rects;
  const size_t width = static_cast<size_t>(a.width);
  for (int band = 0; band < a.height; band += kBandRows) {
    const int end = std::min(band + kBandRows, a.height);
    int left = a.width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = band; y < end; ++y) {
      const uint32_t* ra = a.pixels.data() + static_cast<size_t>(y) * width;
      const uint32_t* rb = b.pixels.data() + static_cast<size_t>(y) * width;
      if (std::memcmp(ra, rb, width * sizeof(uint32_t)) == 0) {
        continue;
      }
      int x0 = 0;
      while (ra[x0] == rb[x0]) {
        ++x0;
      }
      int x1 = a.width - 1;
      while (ra[x1] == rb[x1]) {
        --x1;
      }
      left = std::min(left, x0);
      right = std::max(right, x1);
      top = top < 0 ? y : top;
      bottom = y;
    }
    if (right >= 0) {
      rects.push_back({left, top, right - left + 1, bottom - top + 1});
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
  return std::to_string(machine.TextColumns()) + "x" + std::to_string(machine.TextRows()) +
         " text";
}

}  // namespace host
