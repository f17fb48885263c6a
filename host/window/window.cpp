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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/keys/sdl.h"
#include "host/real_clock.h"
#include "host/record/recorder.h"
#include "host/window/foreign.h"
#include "host/window/picture.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "screen/render.h"
#include "screen/snapshot.h"

namespace host {
namespace {

constexpr int kDefaultRefreshHz = 60;   // when the display does not say
constexpr int64_t kEventPollUs = 2000;  // how often Service looks at the event queue
constexpr const char* kEndedTitle = " (ended: press a key)";
constexpr int kAudioRate = 44100;
constexpr int16_t kToneAmplitude = 6000;

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The pictures folder: $XDG_PICTURES_DIR, else the one the user-dirs file
// names, else ~/Pictures; our files go into Vortelle inside it.
std::string PicturesFolder() {
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env != nullptr ? home_env : "";
  if (const char* given = std::getenv("XDG_PICTURES_DIR"); given != nullptr && *given != '\0') {
    return std::string(given) + "/Vortelle";
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs = (config != nullptr && *config != '\0' ? std::string(config)
                                                                   : home + "/.config") +
                           "/user-dirs.dirs";
  if (FILE* file = std::fopen(dirs.c_str(), "re")) {
    char line[1024];
    std::string found;
    while (std::fgets(line, sizeof line, file) != nullptr) {
      std::string_view text(line);
      constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
      if (!text.starts_with(kKey)) {
        continue;
      }
      text.remove_prefix(kKey.size());
      const size_t end = text.find('"');
      if (end == std::string_view::npos) {
        continue;
      }
      text = text.substr(0, end);
      if (text.starts_with("$HOME")) {
        found = home + std::string(text.substr(5));
      } else if (text.starts_with("/")) {
        found = std::string(text);
      }
    }
    std::fclose(file);
    if (!found.empty()) {
      return found + "/Vortelle";
    }
  }
  return home + "/Pictures/Vortelle";
}

// Makes `path` and its parents; false with *error set.
bool MakeFolders(const std::string& path, std::string* error) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') {
      continue;
    }
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = path + " is not a folder";
    return false;
  }
  return true;
}

std::string ProgramName() {
  const char* name = program_invocation_short_name;
  return name != nullptr && *name != '\0' ? name : "vortelle";
}

// A name in the pictures folder: PROGRAM-YYYYMMDD-HHMMSS.EXT, with -2, -3,
// ... added when that file already exists. Empty with *error set when the
// folder cannot be made.
std::string PictureName(std::string_view extension, std::string* error) {
  const std::string folder = PicturesFolder();
  if (!MakeFolders(folder, error)) {
    return "";
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = folder + "/" + ProgramName() + "-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    std::string path = stem + (n > 1 ? "-" + std::to_string(n) : "") + std::string(extension);
    if (access(path.c_str(), F_OK) != 0) {
      return path;
    }
  }
  *error = "too many pictures named " + stem;
  return "";
}

// Whether the final screen holds anything to read.
bool HasText(std::string_view text) {
  return text.find_first_not_of(" \n") != std::string_view::npos;
}

class WindowHost : public RealTimeHost {
 public:
  WindowHost(const pc::Settings& settings, screen::Font font)
      : settings_(settings), picture_(settings, std::move(font)) {}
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
    window_ = SDL_CreateWindow(ProgramName().c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      *error = std::string("SDL: ") + SDL_GetError();
      return false;
    }
    asked_size_ = size;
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
      int64_t wake = Record(machine, deadline);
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
    StopRecording(machine);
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
      const int wait_ms = blink < 0 ? 1000 : static_cast<int>((blink - now + 999) / 1000);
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
    if (audio_ != 0) {
      SDL_CloseAudioDevice(audio_);
      audio_ = 0;
    }
    if (audio_init_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      audio_init_ = false;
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
        closed_ = true;
        machine.RequestHalt(0);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          closed_ = true;
          machine.RequestHalt(0);
        } else {
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
              screen::Size{event.window.data1, event.window.data2} != asked_size_ && !full_screen_) {
            user_sized_ = true;  // from now on the window keeps the size given to it
          }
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
        ToggleRecording(machine);
      } else {
        Screenshot(machine);
      }
      return;
    }
    if (const std::optional<pc::Key> key = keys::SdlKey(keysym.sym, keysym.mod)) {
      Push(machine, *key);
    }
  }

  void Screenshot(pc::Machine& machine) {
    std::string error;
    const std::string path = PictureName(".png", &error);
    if (path.empty() || !screen::WriteSnapshot(machine, path, &error)) {
      pc::Warn(std::string("no screenshot: ") + error);
      return;
    }
    pc::Warn(std::string("screenshot ") + path);
  }

  void ToggleRecording(pc::Machine& machine) {
    std::string error;
    if (recorder_ != nullptr && recorder_->Recording()) {
      StopRecording(machine);
      return;
    }
    const std::string path = PictureName(".gif", &error);
    if (recorder_ == nullptr) {
      recorder_ = std::make_unique<Recorder>(settings_);
    }
    if (path.empty() || !recorder_->Start(path, &error, machine.Now())) {
      pc::Warn(std::string("no recording: ") + error);
      return;
    }
    pc::Warn(std::string("recording ") + path + " (Ctrl+Shift+F12 stops)");
  }

  void StopRecording(pc::Machine& machine) {
    if (recorder_ == nullptr || !recorder_->Recording()) {
      return;
    }
    recorder_->Flush(machine, machine.Now());
    const std::string path = recorder_->Path();
    std::string error;
    if (recorder_->Stop(&error)) {
      pc::Warn(std::string("recorded ") + path);
    } else if (!error.empty()) {
      pc::Warn(error);
    }
  }

  // Feeds the recording, if one runs; the real time of its next frame, or
  // `limit` when that comes first.
  int64_t Record(pc::Machine& machine, int64_t limit) {
    if (recorder_ == nullptr || !recorder_->Recording()) {
      return limit;
    }
    const int64_t machine_now = machine.Now();
    recorder_->Service(machine, machine_now);
    return std::min(limit, RealTimeUs() + std::max<int64_t>(0, recorder_->NextFrameTime() -
                                                                   machine_now));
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
    if (window_ != nullptr && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
      usable.w -= left + right;
      usable.h -= top + bottom;
    }
    return screen::FirstWindowSize(screen, settings_.aspect, {usable.w, usable.h});
  }

  void SetTitle(const pc::Machine& machine) {
    std::string title = ProgramName() + " - " + ModeTitle(machine);
    if (ending_) {
      title += kEndedTitle;
    }
    SDL_SetWindowTitle(window_, title.c_str());
  }

  void Present(const pc::Machine& machine, int64_t now) {
    last_present_us_ = now;
    if (machine.ModeGeneration() != title_generation_ || title_generation_ == 0) {
      title_generation_ = machine.ModeGeneration();
      SetTitle(machine);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
      return;
    }
    const screen::Size before = picture_.ScreenSize();
    const std::vector<screen::Rect> rects =
        picture_.Update(machine, now, {surface->w, surface->h}, redraw_ || surface != surface_);
    surface_ = surface;
    redraw_ = false;
    if (picture_.ScreenSize() != before && !user_sized_ && !full_screen_) {
      // A new mode: the window follows it until the user sizes the window.
      const screen::Size size = FirstSize(picture_.ScreenSize());
      if (size != screen::Size{surface->w, surface->h} && size.width > 0) {
        asked_size_ = size;
        SDL_SetWindowSize(window_, size.width, size.height);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        redraw_ = true;
        return;  // drawn once the window has its new surface
      }
    }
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
  std::unique_ptr<Recorder> recorder_;  // Ctrl+Shift+F12
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool video_ = false;
  bool audio_init_ = false;
  bool audio_failed_ = false;
  bool full_screen_ = false;
  bool redraw_ = true;
  bool user_sized_ = false;
  bool closed_ = false;  // the window was closed or the run signalled
  bool ending_ = false;
  screen::Size asked_size_;
  uint64_t title_generation_ = 0;
  int64_t frame_us_ = 1000000 / kDefaultRefreshHz;
  double tone_phase_ = 0;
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
