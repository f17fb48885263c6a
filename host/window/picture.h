// What a pixel display shows of the emulated screen, kept apart from how it
// reaches the screen: the rendered frame, the letterboxed and scaled
// picture in an output-sized canvas, and which parts of the canvas changed
// since the last time it was shown. The window and a foreign X window both
// draw through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/settings.h"
#include "screen/render.h"
#include "screen/scale.h"
#include "screen/stamp.h"

namespace pc {
class Machine;
}

namespace host {

class Picture {
 public:
  Picture(const pc::Settings& settings, screen::Font font)
      : filter_(settings.scale), aspect_(settings.aspect), font_(std::move(font)) {}

  // Brings the canvas up to the screen at `now_us` for an output of
  // `output` pixels and returns the canvas rectangles that changed (empty
  // when nothing did). Cheap when nothing on screen changed: nothing is
  // read while the machine's count of screen writes stands still, and the
  // screen memory and palette are compared before anything is rendered.
  // `redraw` draws everything again (the output was exposed or resized).
  std::vector<screen::Rect> Update(const pc::Machine& machine, int64_t now_us, screen::Size output,
                                   bool redraw);

  // The canvas: output-sized, 0x00RRGGBB.
  const screen::Frame& canvas() const { return canvas_; }
  // The last rendered screen, one pixel per screen pixel.
  const screen::Frame& screen() const { return shown_; }
  screen::Size ScreenSize() const { return {shown_.width, shown_.height}; }
  // When the picture can next change by itself (a blink phase), or -1.
  int64_t NextBlinkUs(const pc::Machine& machine, int64_t now_us) const;

 private:
  // The blink phases a frame is rendered in; the rest of what it is
  // rendered from is in the stamp.
  struct Phases {
    bool text_on = true;
    bool cursor_on = true;
    friend bool operator==(const Phases&, const Phases&) = default;
  };
  static Phases PhasesAt(const pc::Machine& machine, int64_t now_us);
  // Source rectangles where `a` and `b` (same size) differ: within each
  // band of tiles, one for each run of changed tiles side by side.
  static std::vector<screen::Rect> Changes(const screen::Frame& a, const screen::Frame& b);

  pc::ScaleFilter filter_;
  pc::Aspect aspect_;
  screen::Font font_;
  screen::Scaler scaler_;
  screen::Rect area_;
  screen::ScreenStamp stamp_;
  Phases phases_;
  bool have_state_ = false;
  uint64_t writes_seen_ = 0;  // Machine::ScreenWrites at the last capture
  screen::Frame frame_;
  screen::Frame shown_;
  screen::Frame canvas_;
};

// "640x480x256", "80x25 text": the mode as a window title names it.
std::string ModeTitle(const pc::Machine& machine);

// A window's title: the program, the mode, for a few seconds what a key of
// the window did ("saved ...", "recording ..."), and whether the program
// has ended.
class WindowTitle {
 public:
  std::string Text(std::string_view program, const pc::Machine& machine, bool ended) const;
  // Says `text` for a few seconds from `now_us`; false, and nothing
  // changes, when it is empty.
  bool Say(std::string text, int64_t now_us);
  // Drops what was said once its time is up; true when the title changed.
  bool Expire(int64_t now_us);
  // When the title next changes by itself, or the largest time.
  int64_t NextChangeUs() const;

 private:
  static constexpr int64_t kSayUs = 3000000;
  std::string said_;
  int64_t said_until_us_ = 0;
};

}  // namespace host
