// The browser display. The page gives this module an object `vortelle`
// (web/display.js lists what it offers) that draws into the canvas, queues
// the page's key events, plays tones and hands control back to the
// browser. Everything about the PC (rendering, the font, BIOS key codes,
// the fit of the screen to the canvas) is the same code as the other
// displays use; only the page side is here.
#include "host/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "host/keys/dom.h"
#include "host/real_clock.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "screen/render.h"
#include "screen/scale.h"
#include "screen/snapshot.h"
#include "screen/timing.h"

// clang-format off
// Output size the page offers (the canvas's size in device pixels), or the
// fixed zoom the page asks for (0: fit the screen to the canvas).
EM_JS(int, vortelle_output_width, (), { return Module.vortelle.outputWidth(); });
EM_JS(int, vortelle_output_height, (), { return Module.vortelle.outputHeight(); });
EM_JS(int, vortelle_zoom, (), { return Module.vortelle.zoom(); });
// The filter by its setting's name (sharp, nearest, smooth).
EM_JS(void, vortelle_present, (const uint8_t* rgba, int width, int height, int x, int y, int w,
                               int h, int sharp_x, int sharp_y, const char* filter), {
  Module.vortelle.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                          x, y, w, h, sharp_x, sharp_y, UTF8ToString(filter));
});
// The next key event: its DOM `key` value into `buffer`, the modifiers held
// as the result (the bits given for Shift, Ctrl and Alt), or -1 when none is
// queued. The page says which modifiers count ({key, shift, ctrl, alt}:
// AltGr is none of them).
EM_JS(int, vortelle_next_key, (char* buffer, int size, int shift, int ctrl, int alt), {
  const event = Module.vortelle.nextKey();
  if (!event) return -1;
  stringToUTF8(event.key, buffer, size);
  return (event.shift ? shift : 0) | (event.ctrl ? ctrl : 0) | (event.alt ? alt : 0);
});
EM_JS(int, vortelle_stop_requested, (), { return Module.vortelle.stopRequested() ? 1 : 0; });
// A screen snapshot the page asks for (a file name whose extension picks
// the format, as VORTELLE_SNAPSHOT): its length, or 0 when none is asked.
EM_JS(int, vortelle_snapshot_request, (char* buffer, int size), {
  const name = Module.vortelle.snapshotRequest();
  if (!name) return 0;
  stringToUTF8(name, buffer, size);
  return lengthBytesUTF8(name);
});
EM_JS(void, vortelle_clock, (double seconds), { Module.vortelle.clock(seconds); });
EM_JS(void, vortelle_tone, (int hz, double seconds), { Module.vortelle.tone(hz, seconds); });
// Back to the browser for up to `ms` milliseconds (0: just let it run its
// events and draw); a key or a stop request ends the wait early.
EM_JS(void, vortelle_wait, (int ms), {
  Asyncify.handleSleep(function(wakeUp) { Module.vortelle.wait(ms, wakeUp); });
});
// clang-format on

namespace host {
namespace {

// At most a frame each screen::kFrameUs, blinking as every display does.
using screen::kFrameUs;
class WebHost : public pc::Host {
 public:
  WebHost(const pc::Settings& settings, screen::Font font, std::optional<HeadlessHost> script)
      : settings_(settings), font_(std::move(font)), script_(std::move(script)) {}

  bool UsesVirtualTime() const override { return script_.has_value(); }
  int64_t RealTimeUs() override { return clock_.ElapsedUs(); }
  uint32_t LocalHundredthsSinceMidnight() override {
    return RealClock::LocalHundredthsSinceMidnight();
  }

  void Service(pc::Machine& machine, int64_t now_us) override {
    if (script_) {
      script_->Service(machine, now_us);
      if (now_us >= next_frame_us_) {
        next_frame_us_ = now_us + kFrameUs;
        Present(machine, now_us);
        // The virtual clock never runs ahead of the browser's, so a run
        // looks as it would in real time and waits for keys last as long;
        // what it shows depends on the virtual clock alone.
        const int64_t ahead = now_us - RealTimeUs();
        Yield(machine, now_us, static_cast<int>(std::clamp<int64_t>(ahead, 0, kFrameUs) / 1000));
      }
      return;
    }
    // Back to the browser after half a frame of work, so that no task of
    // the page runs long (the page answers a tap at once); a picture at
    // most each frame.
    const int64_t now = RealTimeUs();
    if (now - last_yield_us_ >= kFrameUs / 2) {
      if (now - last_present_us_ >= kFrameUs) {
        last_present_us_ = now;
        Present(machine, now);
      }
      Yield(machine, now_us, 0);
    }
  }

  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override {
    if (script_) {
      return;  // virtual time: waits jump instead
    }
    const int64_t now = RealTimeUs();
    Present(machine, now);
    int64_t until = now + std::clamp<int64_t>(timeout_us, 0, 1000000);
    if (screen::ScreenBlinks(machine)) {
      until = std::min(until, screen::NextBlinkUs(now));
    }
    Yield(machine, now, static_cast<int>(std::max<int64_t>(until - now, 0) / 1000));
  }

  int64_t NextEventTime() const override {
    return script_ ? std::min(script_->NextEventTime(), next_frame_us_)
                   : std::numeric_limits<int64_t>::max();
  }

  void Tone(pc::Machine& machine, int hz, int64_t duration_us) override {
    (void)machine;
    if (hz > 0 && duration_us > 0) {
      vortelle_tone(hz, static_cast<double>(duration_us) / 1e6);
    }
  }

  // The last screen stays on the canvas when the run ends.
  void Shutdown(pc::Machine& machine) override {
    shown_ = screen::Frame{};
    Present(machine, script_ ? 0 : RealTimeUs());
  }

 private:
  // Back to the browser; the keys typed meanwhile go into the BIOS buffer,
  // and a snapshot asked for is written into the current folder.
  void Yield(pc::Machine& machine, int64_t now_us, int ms) {
    vortelle_clock(static_cast<double>(now_us) / 1e6);
    vortelle_wait(ms);
    last_yield_us_ = RealTimeUs();
    std::array<char, 64> text{};
    int modifiers = 0;
    while ((modifiers = vortelle_next_key(text.data(), static_cast<int>(text.size()), keys::kShift,
                                          keys::kCtrl, keys::kAlt)) >= 0) {
      if (std::optional<pc::Key> bios =
              keys::DomKey(text.data(), static_cast<keys::Held>(modifiers))) {
        machine.PushKey(*bios);  // a full buffer loses the key, as on a PC
      }
    }
    if (const int length = vortelle_snapshot_request(text.data(), static_cast<int>(text.size()));
        length > 0 && length < static_cast<int>(text.size())) {
      std::string error;
      if (!screen::WriteSnapshot(machine, text.data(), &error)) {
        pc::Warn(std::string("snapshot: ") + error);
      }
    }
    if (vortelle_stop_requested() != 0) {
      machine.RequestHalt(0);
    }
  }

  void Present(const pc::Machine& machine, int64_t now) {
    const bool cursor_on = screen::CursorPhaseOn(now);
    const bool text_on = screen::TextPhaseOn(now);
    screen::RenderFrame(machine, font_, text_on, cursor_on, &frame_);
    if (frame_.width <= 0 || frame_.height <= 0) {
      return;
    }
    const screen::Size mode{frame_.width, frame_.height};
    screen::Size output{vortelle_output_width(), vortelle_output_height()};
    if (const int zoom = vortelle_zoom(); zoom > 0) {
      const screen::Size shape = screen::DisplayShape(mode, settings_.aspect);
      output = {shape.width * zoom, shape.height * zoom};
    }
    const bool changed = frame_.width != shown_.width || frame_.height != shown_.height ||
                         frame_.pixels != shown_.pixels || !(output == shown_output_);
    if (!changed) {
      return;
    }
    std::swap(shown_, frame_);
    shown_output_ = output;
    rgba_.resize(shown_.pixels.size() * 4);
    for (size_t i = 0; i < shown_.pixels.size(); ++i) {
      const uint32_t p = shown_.pixels[i];
      rgba_[i * 4] = static_cast<uint8_t>(p >> 16);
      rgba_[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
      rgba_[i * 4 + 2] = static_cast<uint8_t>(p);
      rgba_[i * 4 + 3] = 255;
    }
    const screen::Rect area = screen::Letterbox(mode, settings_.aspect, output);
    const screen::Size sharp = screen::SharpFactor(mode, {area.width, area.height});
    vortelle_present(rgba_.data(), shown_.width, shown_.height, area.x, area.y, area.width,
                     area.height, sharp.width, sharp.height,
                     std::string(pc::ScaleFilterName(settings_.scale)).c_str());
  }

  pc::Settings settings_;
  screen::Font font_;
  std::optional<HeadlessHost> script_;  // set in virtual time
  RealClock clock_;
  int64_t last_yield_us_ = 0;
  int64_t last_present_us_ = 0;
  int64_t next_frame_us_ = 0;
  screen::Frame frame_;
  screen::Frame shown_;
  screen::Size shown_output_;
  std::vector<uint8_t> rgba_;
};

}  // namespace

std::unique_ptr<pc::Host> MakeWebHost(const pc::Settings& settings, std::string* error) {
  screen::Font font;
  if (!screen::Font::Load(settings.font_path, &font, error)) {
    return nullptr;
  }
  std::optional<HeadlessHost> script;
  if (settings.display_given && settings.display == pc::Display::Headless) {
    std::vector<ScriptCommand> commands;
    if (!ParseScript(settings.script, &commands, error)) {
      return nullptr;
    }
    script.emplace(std::move(commands));
  }
  return std::make_unique<WebHost>(settings, std::move(font), std::move(script));
}

}  // namespace host
