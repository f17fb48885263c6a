// The window display: the emulated screen in an SDL2 window on real time.
// The rendered frame is uploaded to a streaming texture and drawn into the
// largest 4:3 area of the window, as a PC monitor stretches every mode to
// its tube. Keys arrive as SDL key and text events and go into the BIOS
// keyboard buffer as character and scan code.
#include "host/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/real_clock.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/render.h"

namespace host {
namespace {

constexpr int64_t kFrameUs = 16667;               // at most 60 frames a second
constexpr int64_t kEventPollUs = 2000;            // how often Service looks at the event queue
constexpr int64_t kCursorBlinkUs = 8 * kFrameUs;  // 8 frames on, 8 off
constexpr int64_t kTextBlinkUs = 16 * kFrameUs;   // 16 frames on, 16 off
constexpr int kAudioRate = 44100;
constexpr int16_t kToneAmplitude = 6000;

struct NamedSdlKey {
  SDL_Keycode sym;
  pc::KeyId id;
};

// SDL keys that are named BIOS keys (the keypad's cursor keys count when
// Num Lock is off).
// clang-format off
constexpr NamedSdlKey kNamedKeys[] = {
    {SDLK_ESCAPE, pc::KeyId::Esc},     {SDLK_RETURN, pc::KeyId::Enter},
    {SDLK_KP_ENTER, pc::KeyId::Enter}, {SDLK_TAB, pc::KeyId::Tab},
    {SDLK_BACKSPACE, pc::KeyId::Backspace},
    {SDLK_UP, pc::KeyId::Up},          {SDLK_DOWN, pc::KeyId::Down},
    {SDLK_LEFT, pc::KeyId::Left},      {SDLK_RIGHT, pc::KeyId::Right},
    {SDLK_PAGEUP, pc::KeyId::PgUp},    {SDLK_PAGEDOWN, pc::KeyId::PgDn},
    {SDLK_HOME, pc::KeyId::Home},      {SDLK_END, pc::KeyId::End},
    {SDLK_INSERT, pc::KeyId::Ins},     {SDLK_DELETE, pc::KeyId::Del},
    {SDLK_F1, pc::KeyId::F1},          {SDLK_F2, pc::KeyId::F2},
    {SDLK_F3, pc::KeyId::F3},          {SDLK_F4, pc::KeyId::F4},
    {SDLK_F5, pc::KeyId::F5},          {SDLK_F6, pc::KeyId::F6},
    {SDLK_F7, pc::KeyId::F7},          {SDLK_F8, pc::KeyId::F8},
    {SDLK_F9, pc::KeyId::F9},          {SDLK_F10, pc::KeyId::F10},
    {SDLK_F11, pc::KeyId::F11},        {SDLK_F12, pc::KeyId::F12},
};
// clang-format on

// clang-format off
constexpr NamedSdlKey kKeypadKeys[] = {
    {SDLK_KP_8, pc::KeyId::Up},   {SDLK_KP_2, pc::KeyId::Down}, {SDLK_KP_4, pc::KeyId::Left},
    {SDLK_KP_6, pc::KeyId::Right}, {SDLK_KP_9, pc::KeyId::PgUp}, {SDLK_KP_3, pc::KeyId::PgDn},
    {SDLK_KP_7, pc::KeyId::Home}, {SDLK_KP_1, pc::KeyId::End},  {SDLK_KP_0, pc::KeyId::Ins},
    {SDLK_KP_PERIOD, pc::KeyId::Del},
};
// clang-format on

// AltGr (reported as Mode, or as right Alt with it) types characters and is
// not the PC's Alt.
bool AltHeld(Uint16 mod) {
  return (mod & KMOD_ALT) != 0 && (mod & KMOD_MODE) == 0;
}
bool CtrlHeld(Uint16 mod) {
  return (mod & KMOD_CTRL) != 0;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

pc::Modifier ModifierOf(Uint16 mod) {
  if (AltHeld(mod)) {
    return pc::Modifier::Alt;
  }
  if (CtrlHeld(mod)) {
    return pc::Modifier::Ctrl;
  }
  if ((mod & KMOD_SHIFT) != 0) {
    return pc::Modifier::Shift;
  }
  return pc::Modifier::None;
}

class WindowHost : public pc::Host {
 public:
  WindowHost(const pc::Settings& settings, pc::Font font)
      : settings_(settings), font_(std::move(font)) {}
  ~WindowHost() override { Close(); }

  bool Open(std::string* error) {
    // On an X display without Wayland, do not let SDL try Wayland first (it
    // complains on standard error when the X display cannot be reached).
    if (Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    window_ = SDL_CreateWindow("Vortelle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
      *error = std::string("SDL: ") + SDL_GetError();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) {
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
      *error = std::string("SDL renderer: ") + SDL_GetError();
      return false;
    }
    SDL_StartTextInput();
    clock_ = RealClock();
    return true;
  }

  bool UsesVirtualTime() const override { return false; }

  int64_t RealTimeUs() override { return clock_.ElapsedUs(); }
  uint32_t LocalHundredthsSinceMidnight() override {
    return RealClock::LocalHundredthsSinceMidnight();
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
    if (now - last_present_us_ >= kFrameUs) {
      Present(machine, now);
    }
  }

  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override {
    const int64_t deadline = RealTimeUs() + std::clamp<int64_t>(timeout_us, 0, 1000000);
    // The program is blocked here, so once its last drawing has been shown
    // the picture changes only when a blink phase turns, and only if
    // something on it blinks: sleep until then (or the deadline) instead of
    // waking every frame.
    if (!WaitEvents(machine, std::min(deadline, last_present_us_ + kFrameUs))) {
      return;
    }
    Present(machine, RealTimeUs());
    if (!pc::ScreenBlinks(machine)) {
      WaitEvents(machine, deadline);
      return;
    }
    const int64_t now = RealTimeUs();
    const int64_t next_blink = now + kCursorBlinkUs - now % kCursorBlinkUs;
    if (!WaitEvents(machine, std::min(deadline, next_blink))) {
      return;
    }
    if (RealTimeUs() >= next_blink) {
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
    if (last_poll_us_ - last_present_us_ >= kFrameUs) {
      Present(machine, last_poll_us_);
    }
    return false;
  }

  void Tone(pc::Machine& machine, int hz, int64_t duration_us) override {
    (void)machine;
    if (hz <= 0 || duration_us <= 0 || !OpenAudio()) {
      return;
    }
    const int64_t count = duration_us * kAudioRate / 1000000;
    std::vector<int16_t> samples(static_cast<size_t>(std::min<int64_t>(count, kAudioRate * 60)));
    const double half_period = kAudioRate / (2.0 * hz);
    for (size_t i = 0; i < samples.size(); ++i) {
      const bool high =
          static_cast<int64_t>(std::floor((tone_phase_ + static_cast<double>(i)) / half_period)) %
              2 ==
          0;
      samples[i] = high ? kToneAmplitude : static_cast<int16_t>(-kToneAmplitude);
    }
    tone_phase_ = std::fmod(tone_phase_ + static_cast<double>(samples.size()), 2 * half_period);
    SDL_QueueAudio(audio_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
    SDL_PauseAudioDevice(audio_, 0);
  }

  void Shutdown(pc::Machine& machine) override {
    (void)machine;
    Close();
  }

 private:
  void Close() {
    if (audio_ != 0) {
      SDL_CloseAudioDevice(audio_);
      audio_ = 0;
    }
    if (audio_init_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      audio_init_ = false;
    }
    if (texture_ != nullptr) {
      SDL_DestroyTexture(texture_);
      texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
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

  bool OpenAudio() {
    if (audio_ != 0) {
      return true;
    }
    if (audio_failed_) {
      return false;
    }
    // A machine without sound makes the audio libraries complain on
    // standard error; the tone is optional, so they are kept quiet.
    const int saved_stderr = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null >= 0) {
      dup2(null, STDERR_FILENO);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      audio_init_ = true;
      SDL_AudioSpec want{};
      want.freq = kAudioRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 1024;
      audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    if (saved_stderr >= 0) {
      dup2(saved_stderr, STDERR_FILENO);
      close(saved_stderr);
    }
    if (null >= 0) {
      close(null);
    }
    if (audio_ == 0) {
      audio_failed_ = true;
      return false;
    }
    return true;
  }

  void Push(pc::Machine& machine, pc::Key key) { machine.PushKey(key); }

  void Handle(pc::Machine& machine, const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        machine.RequestHalt(0);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          machine.RequestHalt(0);
        } else {
          dirty_ = true;  // resized, exposed: draw again
        }
        break;
      case SDL_KEYDOWN:
        KeyDown(machine, event.key.keysym);
        break;
      case SDL_TEXTINPUT: {
        const Uint16 mod = static_cast<Uint16>(SDL_GetModState());
        if (CtrlHeld(mod) || AltHeld(mod)) {
          break;  // Ctrl and Alt combinations come from the key events
        }
        const std::string_view text(event.text.text);
        size_t pos = 0;
        while (std::optional<char32_t> ch = pc::DecodeUtf8(text, &pos)) {
          if (*ch < 0x20 || *ch == 0x7F) {
            continue;
          }
          if (std::optional<uint8_t> byte = pc::UnicodeToCp437(*ch)) {
            Push(machine, pc::BiosCharKey(*byte));
          }
        }
        break;
      }
      default:
        break;
    }
  }

  void KeyDown(pc::Machine& machine, const SDL_Keysym& keysym) {
    const Uint16 mod = keysym.mod;
    const pc::Modifier modifier = ModifierOf(mod);
    if ((keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && AltHeld(mod)) {
      ToggleFullScreen();
      return;
    }
    for (const NamedSdlKey& k : kNamedKeys) {
      if (k.sym == keysym.sym) {
        if (std::optional<pc::Key> key = pc::BiosKey(k.id, modifier)) {
          Push(machine, *key);
        }
        return;
      }
    }
    if ((mod & KMOD_NUM) == 0) {
      for (const NamedSdlKey& k : kKeypadKeys) {
        if (k.sym == keysym.sym) {
          if (std::optional<pc::Key> key = pc::BiosKey(k.id, modifier)) {
            Push(machine, *key);
          }
          return;
        }
      }
    }
    // Ctrl and Alt with a character key; plain characters come as text.
    if ((modifier == pc::Modifier::Ctrl || modifier == pc::Modifier::Alt) && keysym.sym >= 0x20 &&
        keysym.sym < 0x7F) {
      const auto ch = static_cast<uint8_t>(keysym.sym);
      const pc::Key key = pc::BiosCharKey(ch, modifier);
      if (key.ascii != ch) {  // the BIOS has a code for the combination
        Push(machine, key);
      }
    }
  }

  void ToggleFullScreen() {
    full_screen_ = !full_screen_;
    SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    dirty_ = true;
  }

  void Present(const pc::Machine& machine, int64_t now) {
    last_present_us_ = now;
    const bool cursor_on = (now / kCursorBlinkUs) % 2 == 0;
    const bool text_on = (now / kTextBlinkUs) % 2 == 0;
    pc::RenderFrame(machine, font_, text_on, cursor_on, &frame_);
    if (frame_.width <= 0 || frame_.height <= 0) {
      return;
    }
    const bool changed = frame_.width != shown_.width || frame_.height != shown_.height ||
                         frame_.pixels != shown_.pixels;
    if (!changed && !dirty_) {
      return;
    }
    if (texture_ == nullptr || frame_.width != shown_.width || frame_.height != shown_.height) {
      if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
      }
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   frame_.width, frame_.height);
      if (texture_ == nullptr) {
        return;
      }
    }
    SDL_UpdateTexture(texture_, nullptr, frame_.pixels.data(),
                      frame_.width * static_cast<int>(sizeof(uint32_t)));
    std::swap(shown_, frame_);
    dirty_ = false;

    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    // The largest 4:3 area, centred.
    SDL_Rect area{0, 0, out_w, out_h};
    if (static_cast<int64_t>(out_w) * 3 > static_cast<int64_t>(out_h) * 4) {
      area.w = out_h * 4 / 3;
      area.x = (out_w - area.w) / 2;
    } else {
      area.h = out_w * 3 / 4;
      area.y = (out_h - area.h) / 2;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &area);
    SDL_RenderPresent(renderer_);
  }

  pc::Settings settings_;
  pc::Font font_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool video_ = false;
  bool audio_init_ = false;
  bool audio_failed_ = false;
  bool full_screen_ = false;
  bool dirty_ = true;
  double tone_phase_ = 0;
  RealClock clock_;
  int64_t last_poll_us_ = -kEventPollUs;
  int64_t last_present_us_ = -kFrameUs;
  pc::Frame frame_;
  pc::Frame shown_;
};

}  // namespace

std::unique_ptr<pc::Host> MakeWindowHost(const pc::Settings& settings, std::string* error) {
  pc::Font font;
  if (!pc::Font::Load(settings.font_path, &font, error)) {
    return nullptr;
  }
  auto window = std::make_unique<WindowHost>(settings, std::move(font));
  if (!window->Open(error)) {
    return nullptr;
  }
  return window;
}

}  // namespace host
