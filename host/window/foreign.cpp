// A foreign X window as the display. The picture is scaled in software and
// sent with XPutImage, only the rectangles that changed. The window may be
// resized or destroyed by its owner at any moment: a resize redraws, a
// destroyed window ends the run with a message and status 2.
#include "host/window/foreign.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/real_clock.h"
#include "host/window/picture.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "screen/timing.h"

namespace host {
namespace {

constexpr int kWindowGone = 2;  // exit status when the window vanishes
// A screensaver's frames: 30 a second, as xscreensaver's own hacks draw,
// which is half the cost of the window's 60 for the same picture.
constexpr int64_t kFrameUs = 1000000 / 30;

// Signals that end the run, and the pipe that wakes a wait for them.
volatile sig_atomic_t g_signalled = 0;
// Both ends are -1 while no pipe is open; OnSignal and Close test for that.
int g_wake_pipe[2] = {-1, -1};

void OnSignal(int signal_number) {
  g_signalled = signal_number;
  if (g_wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_wake_pipe[1], &byte, 1);
  }
}

// Xlib reports a bad window asynchronously, through this handler; the
// last error stays here until the host looks.
volatile int g_x_error = 0;
// Returning lets the run go on to a proper end; Xlib's default handler would exit the process.
int OnXError(Display*, XErrorEvent* event) {
  g_x_error = event->error_code;
  return 0;
}

// The X server went away: nothing is left to draw on.
int OnXIoError(Display*) {
  pc::Warn("the X display has gone");
  _exit(kWindowGone);
}

// The most pixels drawn into a foreign window, those of the largest screens
// made (7680 x 4320): a window beyond that (X allows 32767 a side) gets the
// picture at that size, centred, so that memory and the time a frame takes
// stay bounded whatever the window's size.
constexpr int64_t kMostPixels = int64_t{7680} * 4320;

// Where the picture goes in a window of `size`: all of it, or a centred box
// of the window's shape with at most kMostPixels.
screen::Rect DrawnBox(screen::Size size) {
  const int64_t pixels = int64_t{size.width} * size.height;
  if (pixels <= kMostPixels) {
    return {0, 0, size.width, size.height};
  }
  const double shrink = std::sqrt(static_cast<double>(kMostPixels) / static_cast<double>(pixels));
  const int width = std::max(1, static_cast<int>(size.width * shrink));
  const int height = std::max(1, static_cast<int>(size.height * shrink));
  return {(size.width - width) / 2, (size.height - height) / 2, width, height};
}

std::string Hex(uint64_t id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
  return text;
}

class ForeignWindowHost : public RealTimeHost {
 public:
  ForeignWindowHost(const pc::Settings& settings, screen::Font font)
      : picture_(settings, std::move(font)) {}

  ~ForeignWindowHost() override { Close(); }

  bool Open(const pc::Settings& settings, std::string* error) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
      *error = "cannot reach the X display";
      return false;
    }
    previous_error_handler_ = XSetErrorHandler(OnXError);
    previous_io_error_handler_ = XSetIOErrorHandler(OnXIoError);
    if (settings.window_target == pc::WindowTarget::Root) {
      window_ = DefaultRootWindow(display_);
      const char* saver = std::getenv("XSCREENSAVER_WINDOW");
      if (saver != nullptr && *saver != '\0') {
        char* end = nullptr;
        errno = 0;
        const unsigned long long id = std::strtoull(saver, &end, 0);
        if (errno != 0 || end == saver || *end != '\0' || id == 0 || id > 0xFFFFFFFFull) {
          *error = "XSCREENSAVER_WINDOW: bad window id \"" + std::string(saver) + "\"";
          return false;
        }
        window_ = static_cast<Window>(id);
      }
    } else {
      window_ = static_cast<Window>(settings.window_id);
    }
    g_x_error = 0;
    XWindowAttributes attributes{};
    const Status got = XGetWindowAttributes(display_, window_, &attributes);
    XSync(display_, False);
    if (got == 0 || g_x_error != 0) {
      *error = "there is no X window " + Hex(window_);
      return false;
    }
    if (attributes.visual == nullptr || attributes.visual->c_class != TrueColor ||
        (attributes.depth != 24 && attributes.depth != 32) ||
        attributes.visual->red_mask != 0xFF0000 || attributes.visual->green_mask != 0xFF00 ||
        attributes.visual->blue_mask != 0xFF) {
      *error = "X window " + Hex(window_) + " has colours this program cannot draw (depth " +
               std::to_string(attributes.depth) + ")";
      return false;
    }
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    size_ = {attributes.width, attributes.height};
    // Size changes, exposure and destruction only: these may be watched by
    // any number of clients, unlike key and button presses.
    XSelectInput(display_, window_, StructureNotifyMask | ExposureMask);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    shm_usable_ = XShmQueryExtension(display_) != 0;
    XSync(display_, False);
    if (g_x_error != 0) {
      *error = "cannot draw into X window " + Hex(window_);
      return false;
    }
    if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      *error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      sigaction(signal_number, &action, nullptr);
    }
    clock_ = RealClock();
    return true;
  }

  void Service(pc::Machine& machine, int64_t now_us) override {
    (void)now_us;
    if (!Check(machine)) {
      return;
    }
    const int64_t now = RealTimeUs();
    if (now - last_present_us_ >= kFrameUs) {
      Present(machine, now);
    }
  }

  // Shows the current screen once, then sleeps until the deadline, waking for blinks, X events and
  // signals. A wait lasts at most a second, even if the caller asked for longer; a timeout of 0
  // gives one Check and perhaps one frame.
  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override {
    const int64_t deadline = RealTimeUs() + std::clamp<int64_t>(timeout_us, 0, 1000000);
    bool shown = false;
    while (Check(machine)) {
      const int64_t now = RealTimeUs();
      if (!shown && now - last_present_us_ >= kFrameUs) {
        Present(machine, now);
        shown = true;
      }
      if (now >= deadline) {
        return;
      }
      int64_t wake = deadline;
      if (!shown) {
        // The frame limit held the drawing back, so wake when it ends. With the last frame at
        // 100000 and now at 105000, that is 116666, a sleep of 11666 us.
        wake = std::min(wake, last_present_us_ + kFrameUs);
      } else if (const int64_t blink = picture_.NextBlinkUs(machine, now); blink >= 0) {
        wake = std::min(wake, blink);
        // If the blink comes before the deadline, the screen counts as not shown again, and the
        // next pass may draw the new phase.
        shown = wake != blink;
      }
      Sleep(wake - now);
    }
  }

  void Shutdown(pc::Machine& machine) override {
    (void)machine;
    Close();
  }

  Stop Stopped() const override { return {ended_, stop_signal_}; }

 private:
  // Handles signals and X events; false when the run is to end.
  bool Check(pc::Machine& machine) {
    if (ended_) {
      return false;
    }
    if (g_signalled != 0) {
      ended_ = true;
      stop_signal_ = g_signalled;
      machine.RequestHalt(0);
      return false;
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case ConfigureNotify:
          if (event.xconfigure.window == window_) {
            const screen::Size size{event.xconfigure.width, event.xconfigure.height};
            redraw_ = redraw_ || size != size_;
            size_ = size;
          }
          break;
        case Expose:
          redraw_ = true;
          break;
        case DestroyNotify:
          if (event.xdestroywindow.window == window_) {
            g_x_error = BadWindow;
          }
          break;
        default:
          break;
      }
    }
    if (g_x_error != 0) {
      pc::Warn(std::string("X window ") + Hex(window_) + " is gone");
      ended_ = true;
      gone_ = true;
      machine.RequestHalt(kWindowGone);
      return false;
    }
    return true;
  }

  // Waits for `us`, an X event or a signal.
  void Sleep(int64_t us) {
    if (us <= 0) {
      return;
    }
    // Requests still in Xlib's buffer would otherwise sit there during the poll, as poll knows
    // nothing of them.
    XFlush(display_);
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    // Rounded up, so 1 us becomes 1 ms and 11666 us becomes 12. Rounding down would turn the last
    // fraction of a millisecond into a busy loop of zero waits.
    const int ms = static_cast<int>(std::min<int64_t>((us + 999) / 1000, 1000));
    if (poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN) != 0) {
      char drain[16];
      while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
  }

  void Present(const pc::Machine& machine, int64_t now) {
    last_present_us_ = now;
    const screen::Rect box = DrawnBox(size_);
    const bool redraw = redraw_;
    const std::vector<screen::Rect> rects =
        picture_.Update(machine, now, {box.width, box.height}, redraw_);
    redraw_ = false;
    if (rects.empty()) {
      return;
    }
    if (redraw && (box.width < size_.width || box.height < size_.height)) {
      // The window is larger than anything drawn: black around the box.
      XSetForeground(display_, gc_, 0);
      const XRectangle bars[] = {
          {0, 0, static_cast<unsigned short>(size_.width), static_cast<unsigned short>(box.y)},
          {0, static_cast<short>(box.y + box.height), static_cast<unsigned short>(size_.width),
           static_cast<unsigned short>(size_.height - box.y - box.height)},
          {0, static_cast<short>(box.y), static_cast<unsigned short>(box.x),
           static_cast<unsigned short>(box.height)},
          {static_cast<short>(box.x + box.width), static_cast<short>(box.y),
           static_cast<unsigned short>(size_.width - box.x - box.width),
           static_cast<unsigned short>(box.height)},
      };
      XFillRectangles(display_, window_, gc_, const_cast<XRectangle*>(bars), 4);
    }
    const screen::Frame& canvas = picture_.canvas();
    if (SharedImage(canvas.width, canvas.height)) {
      // Through shared memory: the rectangles are copied into the segment
      // that the server reads, with no copy through the connection.
      for (const screen::Rect& r : rects) {
        CopyRect(canvas, r, reinterpret_cast<uint32_t*>(shm_image_->data));
        XShmPutImage(display_, window_, gc_, shm_image_, r.x, r.y, box.x + r.x, box.y + r.y,
                     static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), False);
      }
    } else {
      const uint32_t* pixels = canvas.pixels.data();
      if (depth_ == 32) {
        opaque_.resize(canvas.pixels.size());
        for (const screen::Rect& r : rects) {
          CopyRect(canvas, r, opaque_.data());
        }
        pixels = opaque_.data();
      }
      XImage* image =
          XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                       reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)),
                       static_cast<unsigned>(canvas.width), static_cast<unsigned>(canvas.height),
                       32, canvas.width * static_cast<int>(sizeof(uint32_t)));
      if (image == nullptr) {
        return;
      }
      for (const screen::Rect& r : rects) {
        XPutImage(display_, window_, gc_, image, r.x, r.y, box.x + r.x, box.y + r.y,
                  static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
      }
      image->data = nullptr;  // the canvas is ours
      XDestroyImage(image);
    }
    // Wait until the server has drawn it: never more frames in flight than
    // it keeps up with, and the picture is there when anyone looks.
    XSync(display_, False);
  }

  // `r` of the canvas into `dest`, an image of the canvas's size; a
  // visual with alpha gets every pixel opaque.
  void CopyRect(const screen::Frame& canvas, const screen::Rect& r, uint32_t* dest) const {
    const uint32_t alpha = depth_ == 32 ? 0xFF000000u : 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(canvas.width);
      const uint32_t* from = canvas.pixels.data() + row + r.x;
      uint32_t* to = dest + row + r.x;
      for (int x = 0; x < r.width; ++x) {
        to[x] = from[x] | alpha;
      }
    }
  }

  // An image of `width` x `height` in memory shared with the X server, when
  // the server offers it (a local one) and the canvas is no larger than a
  // 4K screen; false to send the pixels through the connection instead.
  bool SharedImage(int width, int height) {
    if (!shm_usable_ || int64_t{width} * height > int64_t{3840} * 2160 || width <= 0 ||
        height <= 0) {
      return false;
    }
    if (shm_image_ != nullptr && shm_image_->width == width && shm_image_->height == height) {
      return true;
    }
    FreeSharedImage();
    shm_image_ =
        XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                        &shm_info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (shm_image_ == nullptr || shm_image_->bytes_per_line != width * 4) {
      FreeSharedImage();
      shm_usable_ = false;
      return false;
    }
    const size_t bytes = static_cast<size_t>(shm_image_->bytes_per_line) * height;
    shm_info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = shm_info_.shmid >= 0 ? shmat(shm_info_.shmid, nullptr, 0) : nullptr;
    if (memory == nullptr || memory == reinterpret_cast<void*>(-1)) {
      if (shm_info_.shmid >= 0) {
        shmctl(shm_info_.shmid, IPC_RMID, nullptr);
      }
      shm_info_.shmid = -1;
      FreeSharedImage();
      shm_usable_ = false;
      return false;
    }
    shm_info_.shmaddr = shm_image_->data = static_cast<char*>(memory);
    shm_info_.readOnly = False;
    g_x_error = 0;
    const bool attached = XShmAttach(display_, &shm_info_) != 0;
    XSync(display_, False);
    // Gone from the system as soon as both sides let go of it, however the
    // run ends.
    shmctl(shm_info_.shmid, IPC_RMID, nullptr);
    if (!attached || g_x_error != 0) {
      g_x_error = 0;  // a server that cannot attach it (a remote one) is no fault
      shm_attached_ = false;
      FreeSharedImage();
      shm_usable_ = false;
      return false;
    }
    shm_attached_ = true;
    // Every pixel is copied in before it is shown.
    return true;
  }

  void FreeSharedImage() {
    if (shm_image_ == nullptr) {
      return;
    }
    if (shm_attached_) {
      XShmDetach(display_, &shm_info_);
      XSync(display_, False);
      shm_attached_ = false;
    }
    if (shm_info_.shmaddr != nullptr) {
      shmdt(shm_info_.shmaddr);
      shm_info_.shmaddr = nullptr;
    }
    shm_image_->data = nullptr;
    XDestroyImage(shm_image_);
    shm_image_ = nullptr;
  }

  void Close() {
    if (display_ == nullptr) {
      return;
    }
    FreeSharedImage();
    if (gc_ != nullptr) {
      XFreeGC(display_, gc_);
      gc_ = nullptr;
    }
    if (!gone_) {
      XSelectInput(display_, window_, NoEventMask);
    }
    XSync(display_, False);
    XCloseDisplay(display_);
    display_ = nullptr;
    XSetErrorHandler(previous_error_handler_);
    XSetIOErrorHandler(previous_io_error_handler_);
    for (int& fd : g_wake_pipe) {
      if (fd >= 0) {
        close(fd);
        fd = -1;
      }
    }
  }

  Picture picture_;
  Display* display_ = nullptr;
  XErrorHandler previous_error_handler_ = nullptr;
  XIOErrorHandler previous_io_error_handler_ = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  GC gc_ = nullptr;
  screen::Size size_;
  bool redraw_ = true;
  bool ended_ = false;
  bool gone_ = false;
  int stop_signal_ = 0;
  std::vector<uint32_t> opaque_;
  bool shm_usable_ = false;  // the server offers shared memory
  bool shm_attached_ = false;
  XShmSegmentInfo shm_info_{};
  XImage* shm_image_ = nullptr;
  // Far enough in the past that the first frame is due at time 0.
  int64_t last_present_us_ = -1000000;
};

}  // namespace

std::unique_ptr<pc::Host> MakeForeignWindowHost(const pc::Settings& settings, screen::Font font,
                                                std::string* error) {
  auto host = std::make_unique<ForeignWindowHost>(settings, std::move(font));
  if (!host->Open(settings, error)) {
    return nullptr;
  }
  return host;
}

}  // namespace host
