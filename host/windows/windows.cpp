// The window display on Windows: the emulated screen in a Win32 window on
// real time. The picture is letterboxed and scaled by the shared Picture
// into a DIB section of the client area's size, and only the rectangles
// that changed are blitted, at most once a refresh. Waits sleep in
// MsgWaitForMultipleObjects, so a waiting program costs no processor time.
// Keys arrive as WM_KEYDOWN (named keys, Ctrl and Alt combinations) and
// WM_CHAR (characters typed); Alt+Enter toggles full screen, Ctrl+F12
// keeps the screen as a PNG and Ctrl+Shift+F12 starts and stops a GIF
// recording, both in the user's Pictures folder. As a
// screensaver (WindowTarget::Root, a .scr's /s) the window covers every
// monitor and a key, a click or a move of the mouse ends the run; as a
// preview (WindowTarget::Id, /p HWND) it is a child of the window given and
// the run ends when that window goes.
#include "host/windows/windows.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "host/keys/win32.h"
#include "host/real_clock.h"
#include "host/window/captures.h"
#include "host/window/picture.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "platform/files.h"
#include "platform/win32_text.h"
#include "screen/render.h"
#include "screen/snapshot.h"

namespace host {
namespace {

constexpr int64_t kFrameUs = 1000000 / 60;
constexpr wchar_t kClassName[] = L"VortelleWindow";

bool HasText(std::string_view text) {
  return text.find_first_not_of(" \n") != std::string_view::npos;
}

// How far the mouse may move before it ends a screensaver, in pixels.
constexpr int kMouseSlack = 4;

class Win32WindowHost : public RealTimeHost {
 public:
  Win32WindowHost(const pc::Settings& settings, screen::Font font)
      : settings_(settings), picture_(settings, std::move(font)), captures_(settings) {}
  ~Win32WindowHost() override {
    Close();
    if (cursor_hidden_) {
      ShowCursor(TRUE);
    }
  }

  Stop Stopped() const override { return {stopped_, 0}; }

  bool Open(std::string* error) {
    Register();
    if (settings_.window_target == pc::WindowTarget::Id) {
      return OpenPreview(error);
    }
    if (settings_.window_target == pc::WindowTarget::Root) {
      return OpenSaver(error);
    }
    return OpenOwn(error);
  }

 private:
  void Register() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &Win32WindowHost::Procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = kClassName;
    RegisterClassExW(&window_class);  // fails harmlessly when registered already
  }

  bool OpenOwn(std::string* error) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Every program starts on the 80 x 25 text screen; the window opens as
    // a monitor would, at the largest whole multiple that fits the desktop.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const screen::Size desktop{(work.right - work.left) - (frame.right - frame.left),
                               (work.bottom - work.top) - (frame.bottom - frame.top)};
    const screen::Size size = screen::FirstWindowSize({720, 400}, settings_.aspect, desktop);
    RECT outer{0, 0, size.width, size.height};
    AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    window_ = CreateWindowExW(
        0, kClassName, platform::Widen(std::string(pc::ProgramName())).c_str(), kStyle,
        static_cast<int>(work.left + std::max<LONG>(0, (work.right - work.left - width) / 2)),
        static_cast<int>(work.top + std::max<LONG>(0, (work.bottom - work.top - height) / 2)),
        width, height, nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
      *error = "cannot make a window (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    clock_ = RealClock();
    return true;
  }

  // /s: one window over every monitor, above the others, no cursor.
  bool OpenSaver(std::string* error) {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"Vortelle",
                              WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
      *error =
          "cannot make the screensaver's window (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    saver_ = true;
    ShowCursor(FALSE);
    cursor_hidden_ = true;
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    clock_ = RealClock();
    return true;
  }

  // /p HWND: a child filling the preview window it is given.
  bool OpenPreview(std::string* error) {
    parent_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(settings_.window_id));
    RECT area{};
    if (parent_ == nullptr || !IsWindow(parent_) || !GetClientRect(parent_, &area)) {
      *error = "no window " + std::to_string(settings_.window_id) + " to draw into";
      return false;
    }
    window_ = CreateWindowExW(0, kClassName, L"Vortelle", WS_CHILD | WS_VISIBLE, 0, 0,
                              area.right - area.left, area.bottom - area.top, parent_, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
      *error = "cannot draw into window " + std::to_string(settings_.window_id) + " (error " +
               std::to_string(GetLastError()) + ")";
      return false;
    }
    preview_ = true;
    UpdateWindow(window_);
    clock_ = RealClock();
    return true;
  }

  // A screensaver's end: the run stops, and the PC is not powered on again.
  void StopSaver() {
    stopped_ = true;
    input_ = true;
    if (machine_ != nullptr) {
      machine_->RequestHalt(0);
    }
  }

  // The preview's window went: the run ends.
  bool ParentGone() {
    if (preview_ && (parent_ == nullptr || !IsWindow(parent_))) {
      StopSaver();
      return true;
    }
    return false;
  }

 public:
  void Service(pc::Machine& machine, int64_t now_us) override {
    (void)now_us;
    machine_ = &machine;
    Pump();
    if (ParentGone() || stopped_) {
      machine.RequestHalt(0);
    }
    const int64_t now = RealTimeUs();
    if (now - last_present_us_ >= kFrameUs) {
      Present(machine, now);
    }
    Record(machine, now);
  }

  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override {
    machine_ = &machine;
    const int64_t deadline = RealTimeUs() + std::clamp<int64_t>(timeout_us, 0, 1000000);
    bool shown = false;
    while (true) {
      const int64_t now = RealTimeUs();
      if (!shown && now - last_present_us_ >= kFrameUs) {
        Present(machine, now);
        shown = true;
      }
      if (now >= deadline) {
        return;
      }
      EndNotice(machine, now);
      int64_t wake = std::min(Record(machine, deadline), NoticeEndUs());
      if (!shown) {
        wake = std::min(wake, last_present_us_ + kFrameUs);
      } else if (const int64_t blink = picture_.NextBlinkUs(machine, now); blink >= 0) {
        wake = std::min(wake, blink);
        shown = wake != blink;
      }
      if (Sleep(wake) || ParentGone() || stopped_) {
        return;  // input: the machine looks at its keyboard at once
      }
    }
  }

  void Tone(pc::Machine& machine, int hz, int64_t duration_us) override {
    (void)machine;
    // Beep blocks for the tone's length: it sounds beside the run.
    const DWORD ms = static_cast<DWORD>(std::clamp<int64_t>(duration_us / 1000, 1, 10000));
    if (hz >= 37 && hz <= 32767) {
      std::thread([hz, ms] { Beep(static_cast<DWORD>(hz), ms); }).detach();
    }
  }

  void Shutdown(pc::Machine& machine) override {
    machine_ = &machine;
    captures_.StopRecording(machine);
    // A program that ended by itself with text on the screen leaves it
    // there until a key or a click, as a DOS prompt would have.
    if (window_ != nullptr && !closed_ && !saver_ && !preview_ && !machine.InGraphicsMode() &&
        HasText(machine.FinalText())) {
      HoldFinalScreen(machine);
    }
    Close();
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32WindowHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      LRESULT result = 0;
      if (self->Handle(window, message, wparam, lparam, &result)) {
        return result;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // True when the message was handled here, with *result its answer.
  bool Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (saver_ && EndsSaver(message, lparam)) {
      StopSaver();
      return true;
    }
    if (preview_ && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR)) {
      return false;  // the preview takes no keys
    }
    switch (message) {
      case WM_DESTROY:
        if (preview_ && window == window_) {
          stopped_ = true;  // the preview's window closed with its parent
          window_ = nullptr;
        }
        return false;
      case WM_SETCURSOR:
        if (saver_) {
          SetCursor(nullptr);
          *result = TRUE;
          return true;
        }
        return false;
      case WM_CLOSE:
        closed_ = true;
        input_ = true;
        if (machine_ != nullptr && !ending_) {
          machine_->RequestHalt(0);
        }
        return true;
      case WM_SIZE:
      case WM_DISPLAYCHANGE:
        redraw_ = true;
        return false;
      case WM_ERASEBKGND:
        *result = 1;  // the picture covers every pixel
        return true;
      case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(window, &paint);
        if (bits_ != nullptr) {
          const HDC source = CreateCompatibleDC(dc);
          const HGDIOBJ old = SelectObject(source, dib_);
          BitBlt(dc, 0, 0, dib_size_.width, dib_size_.height, source, 0, 0, SRCCOPY);
          SelectObject(source, old);
          DeleteDC(source);
        }
        EndPaint(window, &paint);
        return true;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        if (ending_) {
          ended_ = true;
        }
        return false;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        input_ = true;
        if (ending_) {
          ended_ = true;
          return true;
        }
        KeyDown(static_cast<unsigned>(wparam));
        return message == WM_SYSKEYDOWN && wparam != VK_F4 ? true : false;
      case WM_CHAR:
        input_ = true;
        Char(static_cast<wchar_t>(wparam));
        return true;
      case WM_SYSCHAR:
        return true;  // Alt combinations come from WM_SYSKEYDOWN; no menu beep
      default:
        return false;
    }
  }

  // Whether `message` is input that ends a screensaver: a key, a click, or
  // the mouse moved beyond a few pixels from where it first was.
  bool EndsSaver(UINT message, LPARAM lparam) {
    switch (message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
      case WM_MOUSEWHEEL:
        return true;
      case WM_MOUSEMOVE: {
        const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        if (!mouse_seen_) {
          mouse_seen_ = true;
          mouse_first_ = at;
          return false;
        }
        return std::abs(at.x - mouse_first_.x) > kMouseSlack ||
               std::abs(at.y - mouse_first_.y) > kMouseSlack;
      }
      default:
        return false;
    }
  }

  keys::Held HeldNow() const {
    const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    const bool alt_gr = down(VK_RMENU) && down(VK_LCONTROL);
    return keys::Win32Held(down(VK_SHIFT), down(VK_CONTROL), down(VK_MENU), alt_gr);
  }

  void KeyDown(unsigned virtual_key) {
    if (machine_ == nullptr) {
      return;
    }
    const keys::Held held = HeldNow();
    if (virtual_key == VK_RETURN && (held & keys::kAlt) != 0) {
      ToggleFullScreen();
      return;
    }
    // Ctrl+F12 and Ctrl+Shift+F12 belong to the window, not the program.
    if (virtual_key == VK_F12 && (held & (keys::kCtrl | keys::kAlt)) == keys::kCtrl) {
      if ((held & keys::kShift) != 0) {
        Notice(*machine_, captures_.ToggleRecording(*machine_));
      } else {
        Notice(*machine_, captures_.Screenshot(*machine_));
      }
      return;
    }
    const char32_t character = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_CHAR) & 0x7FFF;
    if (const std::optional<pc::Key> key = keys::Win32Key(virtual_key, character, held)) {
      machine_->PushKey(*key);
    }
  }

  void Char(wchar_t unit) {
    if (machine_ == nullptr || ending_) {
      return;
    }
    char32_t ch = unit;
    if (unit >= 0xD800 && unit < 0xDC00) {
      high_surrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
      if (high_surrogate_ == 0) {
        return;
      }
      ch = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00);
    }
    high_surrogate_ = 0;
    if (const std::optional<pc::Key> key = keys::Win32Char(ch, HeldNow())) {
      machine_->PushKey(*key);
    }
  }

  // Handles the messages waiting.
  void Pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // Sleeps until `until` or a message; true when input came.
  bool Sleep(int64_t until) {
    const int64_t wait_us = until - RealTimeUs();
    if (wait_us > 0) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>((wait_us + 999) / 1000),
                                QS_ALLINPUT);
    }
    input_ = false;
    Pump();
    return input_;
  }

  void HoldFinalScreen(pc::Machine& machine) {
    ending_ = true;
    SetTitle(machine);
    Present(machine, RealTimeUs());
    while (!ended_ && !closed_) {
      const int64_t now = RealTimeUs();
      const int64_t blink = picture_.NextBlinkUs(machine, now);
      Sleep(std::min(blink < 0 ? now + 1000000 : blink, NoticeEndUs()));
      Present(machine, RealTimeUs());
    }
  }

  void Close() {
    // A screensaver's window goes with the process, a moment later: hiding
    // a full-screen window first waits for a window manager to take it
    // back, for up to two seconds under Wine where none runs.
    if (window_ != nullptr && !saver_) {
      DestroyWindow(window_);
      window_ = nullptr;
      Pump();
    }
    if (dib_ != nullptr) {
      DeleteObject(dib_);
      dib_ = nullptr;
      bits_ = nullptr;
    }
  }

  void ToggleFullScreen() {
    full_screen_ = !full_screen_;
    if (full_screen_) {
      placement_.length = sizeof placement_;
      GetWindowPlacement(window_, &placement_);
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
      SetWindowLongPtrW(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
      const RECT& r = monitor.rcMonitor;
      SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
      SetWindowLongPtrW(window_, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
      SetWindowPlacement(window_, &placement_);
      SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    }
    redraw_ = true;
  }

  // Feeds the recording, if one runs; the real time of its next frame, or
  // `limit` when that comes first.
  int64_t Record(pc::Machine& machine, int64_t limit) {
    const int64_t wait = captures_.Record(machine);
    Notice(machine, captures_.TakeNotice());
    return wait < 0 ? limit : std::min(limit, RealTimeUs() + wait);
  }

  void SetTitle(const pc::Machine& machine) {
    SetWindowTextW(window_,
                   platform::Widen(title_.Text(pc::ProgramName(), machine, ending_)).c_str());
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

  // A DIB section of the client area's size; false when there is none.
  bool FitDib() {
    RECT client{};
    GetClientRect(window_, &client);
    const screen::Size size{client.right - client.left, client.bottom - client.top};
    if (size.width <= 0 || size.height <= 0) {
      return false;
    }
    if (bits_ != nullptr && size.width == dib_size_.width && size.height == dib_size_.height) {
      return true;
    }
    if (dib_ != nullptr) {
      DeleteObject(dib_);
      dib_ = nullptr;
      bits_ = nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;  // top row first, as the canvas
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB, as the canvas
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib_ == nullptr) {
      return false;
    }
    bits_ = static_cast<uint32_t*>(bits);
    dib_size_ = size;
    redraw_ = true;
    return true;
  }

  void Present(const pc::Machine& machine, int64_t now) {
    last_present_us_ = now;
    EndNotice(machine, now);
    if (machine.ModeGeneration() != title_generation_ || title_generation_ == 0) {
      title_generation_ = machine.ModeGeneration();
      SetTitle(machine);
    }
    if (IsIconic(window_) || !FitDib()) {
      return;
    }
    const std::vector<screen::Rect> rects = picture_.Update(machine, now, dib_size_, redraw_);
    redraw_ = false;
    const screen::Frame& canvas = picture_.canvas();
    if (rects.empty() || canvas.width != dib_size_.width || canvas.height != dib_size_.height) {
      return;
    }
    GdiFlush();
    const HDC dc = GetDC(window_);
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source, dib_);
    for (const screen::Rect& r : rects) {
      for (int y = r.y; y < r.y + r.height; ++y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(canvas.width) + r.x;
        std::memcpy(bits_ + at, canvas.pixels.data() + at, sizeof(uint32_t) * r.width);
      }
      BitBlt(dc, r.x, r.y, r.width, r.height, source, r.x, r.y, SRCCOPY);
    }
    SelectObject(source, old);
    DeleteDC(source);
    ReleaseDC(window_, dc);
  }

  pc::Settings settings_;
  Picture picture_;
  Captures captures_;  // Ctrl+F12, Ctrl+Shift+F12
  HWND window_ = nullptr;
  HBITMAP dib_ = nullptr;
  uint32_t* bits_ = nullptr;
  screen::Size dib_size_{0, 0};
  pc::Machine* machine_ = nullptr;  // the machine the messages go to
  WINDOWPLACEMENT placement_{};     // of the window before full screen
  bool full_screen_ = false;
  bool redraw_ = true;
  bool input_ = false;    // a key or a close since the last look
  bool closed_ = false;   // the window was closed
  bool saver_ = false;    // /s: any input ends the run
  bool preview_ = false;  // /p: drawn into parent_'s window
  bool stopped_ = false;  // a screensaver's end
  bool cursor_hidden_ = false;
  bool mouse_seen_ = false;
  POINT mouse_first_{0, 0};
  HWND parent_ = nullptr;
  bool ending_ = false;  // holding the final screen
  bool ended_ = false;   // ... and a key or a click ended it
  wchar_t high_surrogate_ = 0;
  WindowTitle title_;
  uint64_t title_generation_ = 0;
  int64_t last_present_us_ = -1000000;
};

}  // namespace

std::unique_ptr<pc::Host> MakeWin32WindowHost(const pc::Settings& settings, std::string* error) {
  screen::Font font;
  if (!screen::Font::Load(settings.font_path, &font, error)) {
    return nullptr;
  }
  auto window = std::make_unique<Win32WindowHost>(settings, std::move(font));
  if (!window->Open(error)) {
    return nullptr;
  }
  return window;
}

}  // namespace host
