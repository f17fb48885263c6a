// The window display: the emulated screen in an SDL2 window on real time.
// The picture is scaled in software into the window's own surface and only
// the rectangles that changed are sent to the display server, at most once
// a refresh and only when something on screen changed, so a waiting
// program costs next to nothing. Keys arrive as SDL key and text events and
// go into the BIOS keyboard buffer as character and scan code; Ctrl+F12
// keeps the screen as a PNG and Ctrl+Shift+F12 starts or stops a GIF
// recording, both in the pictures folder.
#include "host/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "host/keys/sdl.h"
#include "host/real_clock.h"
#include "host/window/captures.h"
#include "host/window/foreign.h"
#include "host/window/picture.h"
#include "host/window/pictures.h"
#include "host/window/tone.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "screen/render.h"

namespace host {
namespace {

constexpr int kDefaultRefreshHz = 60;   // when the display does not say
constexpr int64_t kEventPollUs = 2000;  // how often Service looks at the event queue

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Whether the final screen holds anything to read.
bool HasText(std::string_view text) {
  return text.find_first_not_of(" \n") != std::string_view::npos;
}

class WindowHost : public RealTimeHost {
 public:
  WindowHost(const pc::Settings& settings, screen::Font font)
      : settings_(settings), picture_(settings, std::move(font)), captures_(settings) {}
  ~WindowHost() override { Close(); }

  bool Open(std::string* error) {
    // On an X display without Wayland, do not let SDL try Wayland first (it
    // complains on standard error when the X display cannot be reached).
    if (Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    // These programs are no video player: the desktop's screensaver and
    // power saving go on as usual while a window is open.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The picture is scaled here and sent as changed rectangles (shared
    // memory on X): a GL texture behind the window surface would only add
    // a whole-window draw per frame, which without a GPU is all on the
    // processor.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      *error = std::string("SDL: ") + SDL_GetError();
      return false;
    }
    video_ = true;
    // SDL's stand-in drivers show nothing to a person: not a window.
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && (driver == "dummy" || driver == "offscreen")) {
      *error = "SDL found no display";
      return false;
    }
    // Every program starts on the 80 x 25 text screen.
    const screen::Size size = FirstSize({720, 400});
    window_ =
        SDL_CreateWindow(ProgramName().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         size.width, size.height, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      *error = std::string("SDL: ") + SDL_GetError();
      return false;
    }
    SDL_DisplayMode display{};
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &display) == 0 &&
        display.refresh_rate > 0) {
      frame_us_ = 1000000 / display.refresh_rate;
    }
    SDL_StartTextInput();
    clock_ = RealClock();
    return true;
  }

  void Service(pc::Machine& machine, int64_t now_us) override {
    (void)now_us;
    const int64_t now = RealTimeUs();
    if (now - last_poll_us_ >= kEventPollUs) {
      last_poll_us_ = now;
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) {
        Handle(machine, event);
      }
    }
    if (now - last_present_us_ >= frame_us_) {
      Present(machine, now);
    }
    Record(machine, now);
  }

  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override {
    const int64_t deadline = RealTimeUs() + std::clamp<int64_t>(timeout_us, 0, 1000000);
    // The program is blocked here, so once its last drawing has been shown
    // the picture changes only when a blink phase turns, and only if
    // something on it blinks: sleep until then (or the deadline) instead of
    // waking every frame.
    bool shown = false;
    while (true) {
      const int64_t now = RealTimeUs();
      if (!shown && now - last_present_us_ >= frame_us_) {
        Present(machine, now);
        shown = true;
      }
      if (now >= deadline) {
        return;
      }
      EndNotice(machine, now);
      int64_t wake = std::min(Record(machine, deadline), NoticeEndUs());
      if (!shown) {
        wake = std::min(wake, last_present_us_ + frame_us_);
      } else if (const int64_t blink = picture_.NextBlinkUs(machine, now); blink >= 0) {
        wake = std::min(wake, blink);
        shown = wake != blink;  // show the new phase when it comes
      }
      if (!WaitEvents(machine, wake)) {
        return;
      }
    }
  }

  void Tone(pc::Machine& machine, int hz, int64_t duration_us) override {
    (void)machine;
    tone_.Play(hz, duration_us);
  }

  void Shutdown(pc::Machine& machine) override {
    captures_.StopRecording(machine);
    // A program that ended by itself with text on the screen leaves it
    // there until a key or a click, as a DOS prompt would have; one ended
    // by a closed window or a signal, or that cleared the screen or left
    // graphics on it, closes at once.
    if (window_ != nullptr && !closed_ && !machine.InGraphicsMode() &&
        HasText(machine.FinalText())) {
      HoldFinalScreen(machine);
    }
    Close();
  }

 private:
  // Waits for a key or a click on the final screen; the cursor keeps
  // blinking and the picture follows resizing.
  void HoldFinalScreen(pc::Machine& machine) {
    ending_ = true;
    SetTitle(machine);
    Present(machine, RealTimeUs());
    while (true) {
      const int64_t now = RealTimeUs();
      const int64_t blink = picture_.NextBlinkUs(machine, now);
      const int64_t wake = std::min(blink < 0 ? now + 1000000 : blink, NoticeEndUs());
      const int wait_ms = static_cast<int>(std::clamp<int64_t>((wake - now + 999) / 1000, 0, 1000));
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, wait_ms) != 0) {
        do {
          switch (event.type) {
            case SDL_QUIT:
            case SDL_KEYDOWN:
            case SDL_MOUSEBUTTONDOWN:
              return;
            case SDL_WINDOWEVENT:
              if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                return;
              }
              redraw_ = true;
              break;
            default:
              break;
          }
        } while (SDL_PollEvent(&event) != 0);
      }
      Present(machine, RealTimeUs());
    }
  }

  // Handles events until `until`; false when one arrived (the machine then
  // looks at its keyboard at once).
  bool WaitEvents(pc::Machine& machine, int64_t until) {
    const int64_t wait_us = until - RealTimeUs();
    SDL_Event event;
    const bool got =
        wait_us > 0 && SDL_WaitEventTimeout(&event, static_cast<int>((wait_us + 999) / 1000)) != 0;
    last_poll_us_ = RealTimeUs();
    if (!got) {
      return true;
    }
    Handle(machine, event);
    while (SDL_PollEvent(&event) != 0) {
      Handle(machine, event);
    }
    if (last_poll_us_ - last_present_us_ >= frame_us_) {
      Present(machine, last_poll_us_);
    }
    return false;
  }

  void Close() {
    tone_.Close();
    if (window_ != nullptr) {
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
    if (video_) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      SDL_Quit();
      video_ = false;
    }
  }

  void Push(pc::Machine& machine, pc::Key key) { machine.PushKey(key); }

  void Handle(pc::Machine& machine, const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        machine.RequestHalt(0);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          closed_ = true;
          machine.RequestHalt(0);
        } else {
          redraw_ = true;  // resized, exposed: draw again
        }
        break;
      case SDL_KEYDOWN:
        typing_mod_ = event.key.keysym.mod;
        KeyDown(machine, event.key.keysym);
        break;
      case SDL_TEXTINPUT:
        // The text comes right after the key press that typed it; the key
        // state now may be that of a later event already taken in (Alt
        // let go), so the press's own state tells whether Alt was held.
        for (const pc::Key key : keys::SdlText(event.text.text, typing_mod_)) {
          Push(machine, key);
        }
        break;
      default:
        break;
    }
  }

  void KeyDown(pc::Machine& machine, const SDL_Keysym& keysym) {
    const keys::Held held = keys::SdlHeld(keysym.mod);
    if ((keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && (held & keys::kAlt) != 0) {
      ToggleFullScreen();
      return;
    }
    // Ctrl+F12 and Ctrl+Shift+F12 belong to the window, not the program.
    if (keysym.sym == SDLK_F12 && (held & (keys::kCtrl | keys::kAlt)) == keys::kCtrl) {
      if ((held & keys::kShift) != 0) {
        Notice(machine, captures_.ToggleRecording(machine));
      } else {
        Notice(machine, captures_.Screenshot(machine));
      }
      return;
    }
    if (const std::optional<pc::Key> key = keys::SdlKey(keysym.sym, keysym.mod)) {
      Push(machine, *key);
    }
  }

  // Feeds the recording, if one runs; the real time of its next frame, or
  // `limit` when that comes first.
  int64_t Record(pc::Machine& machine, int64_t limit) {
    const int64_t wait = captures_.Record(machine);
    Notice(machine, captures_.TakeNotice());
    return wait < 0 ? limit : std::min(limit, RealTimeUs() + wait);
  }

  void ToggleFullScreen() {
    full_screen_ = !full_screen_;
    SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    redraw_ = true;
  }

  // The first size for a screen of `screen` pixels on this desktop.
  screen::Size FirstSize(screen::Size screen) const {
    SDL_Rect usable{};
    const int index = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetDisplayUsableBounds(index < 0 ? 0 : index, &usable) != 0) {
      usable = {};
    }
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (window_ != nullptr &&
        SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
      usable.w -= left + right;
      usable.h -= top + bottom;
    }
    return screen::FirstWindowSize(screen, settings_.aspect, {usable.w, usable.h});
  }

  void SetTitle(const pc::Machine& machine) {
    SDL_SetWindowTitle(window_, title_.Text(ProgramName(), machine, ending_).c_str());
  }

  // Says in the title, for a few seconds, what a key of the window did.
  void Notice(const pc::Machine& machine, std::string text) {
    if (title_.Say(std::move(text), RealTimeUs())) {
      SetTitle(machine);
    }
  }

  void EndNotice(const pc::Machine& machine, int64_t now) {
    if (title_.Expire(now)) {
      SetTitle(machine);
    }
  }

  // When the title next changes by itself, or max.
  int64_t NoticeEndUs() const { return title_.NextChangeUs(); }

  void Present(const pc::Machine& machine, int64_t now) {
    last_present_us_ = now;
    EndNotice(machine, now);
    if (machine.ModeGeneration() != title_generation_ || title_generation_ == 0) {
      title_generation_ = machine.ModeGeneration();
      SetTitle(machine);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
      return;
    }
    // Like a monitor, the window keeps its size whatever the mode: every
    // mode is scaled into it.
    const std::vector<screen::Rect> rects =
        picture_.Update(machine, now, {surface->w, surface->h}, redraw_ || surface != surface_);
    surface_ = surface;
    redraw_ = false;
    if (rects.empty()) {
      return;
    }
    Upload(surface, rects);
  }

  void Upload(SDL_Surface* surface, const std::vector<screen::Rect>& rects) {
    const screen::Frame& canvas = picture_.canvas();
    if (canvas.width != surface->w || canvas.height != surface->h) {
      return;
    }
    std::vector<SDL_Rect> sdl_rects;
    sdl_rects.reserve(rects.size());
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      return;
    }
    for (const screen::Rect& r : rects) {
      const uint32_t* from =
          canvas.pixels.data() + static_cast<ptrdiff_t>(r.y) * canvas.width + r.x;
      uint8_t* to = static_cast<uint8_t*>(surface->pixels) +
                    static_cast<ptrdiff_t>(r.y) * surface->pitch +
                    static_cast<ptrdiff_t>(r.x) * surface->format->BytesPerPixel;
      SDL_ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_RGB888, from,
                        canvas.width * static_cast<int>(sizeof(uint32_t)), surface->format->format,
                        to, surface->pitch);
      sdl_rects.push_back({r.x, r.y, r.width, r.height});
    }
    if (SDL_MUSTLOCK(surface)) {
      SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurfaceRects(window_, sdl_rects.data(), static_cast<int>(sdl_rects.size()));
  }

  pc::Settings settings_;
  Picture picture_;
  Captures captures_;  // Ctrl+F12, Ctrl+Shift+F12
  ToneOutput tone_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  bool video_ = false;
  bool full_screen_ = false;
  bool redraw_ = true;
  bool closed_ = false;  // the window was closed or the run signalled
  bool ending_ = false;
  WindowTitle title_;
  uint64_t title_generation_ = 0;
  int64_t frame_us_ = 1000000 / kDefaultRefreshHz;
  uint16_t typing_mod_ = 0;  // the key state of the last key press
  int64_t last_poll_us_ = -kEventPollUs;
  int64_t last_present_us_ = -1000000;
};

}  // namespace

std::unique_ptr<pc::Host> MakeWindowHost(const pc::Settings& settings, std::string* error) {
  screen::Font font;
  if (!screen::Font::Load(settings.font_path, &font, error)) {
    return nullptr;
  }
  if (settings.window_target != pc::WindowTarget::Own) {
    return MakeForeignWindowHost(settings, std::move(font), error);
  }
  auto window = std::make_unique<WindowHost>(settings, std::move(font));
  if (!window->Open(error)) {
    return nullptr;
  }
  return window;
}

}  // namespace host
