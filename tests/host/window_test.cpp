// The window display under a real X server (Xvfb): the picture in its own
// window and in a foreign one, scaled as the snapshot enlarged; the first
// window size and title; the final screen kept until a click; and the
// screensaver-style run in a foreign window, ended by signals or by the
// window going away.
#include "host/window/window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/window/picture.h"
#include "pc/machine.h"
#include "screen/render.h"
#include "screen/scale.h"
#include "tests/support/support.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The sanitizer build: SDL's use of the system D-Bus library keeps an
// allocation to the end of the process, which is no leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace {

using Clock = std::chrono::steady_clock;

// An Xvfb of our own, on the display number it picks itself.
class XServer {
 public:
  explicit XServer(const char* screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
      name_ = ":" + number;
    }
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class Window : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer();
    if (!server_->name().empty()) {
      setenv("DISPLAY", server_->name().c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_->name().empty()) {
      GTEST_SKIP() << "Xvfb could not be started: install the xvfb package";
    }
    display_ = XOpenDisplay(server_->name().c_str());
    ASSERT_NE(display_, nullptr);
    // A window of a child program can go between the listing of the
    // windows and the question about one of them: that is no failure of
    // the test, so errors on this connection are not fatal.
    watched_ = display_;
    previous_handler_ = XSetErrorHandler(ToleratedError);
  }
  void TearDown() override {
    if (display_ != nullptr) {
      XSetErrorHandler(previous_handler_);
      watched_ = nullptr;
      XCloseDisplay(display_);
    }
  }

  static int ToleratedError(Display* display, XErrorEvent* event) {
    if (display == watched_ || previous_handler_ == nullptr) {
      return 0;
    }
    return previous_handler_(display, event);
  }
  static inline Display* watched_ = nullptr;
  static inline XErrorHandler previous_handler_ = nullptr;

  // A plain window of ours, mapped.
  ::Window MakeWindow(int width, int height) {
    const ::Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                           static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), 0, 0, 0x123456);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }

  screen::Frame Grab(::Window w) {
    XSync(display_, False);
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    screen::Frame f;
    XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
      return f;
    }
    f.width = a.width;
    f.height = a.height;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        f.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return f;
  }

  static pc::Settings WindowSettings(pc::ScaleFilter filter, pc::Aspect aspect) {
    pc::Settings s = support::MakeSettings();
    s.display = pc::Display::Window;
    s.scale = filter;
    s.aspect = aspect;
    return s;
  }

  static inline XServer* server_ = nullptr;
  Display* display_ = nullptr;
};

// Waits until the server sends the test's connection something, or `ms`
// pass: a test that waits for the server to show a change waits without
// spinning, and looks again at once when an event comes.
void AwaitX(Display* display, int ms) {
  XFlush(display);
  if (XPending(display) == 0) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, ms);
  }
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

// Runs `step` (a frame of an in-process display, a look at the server)
// until `done` holds or `limit` passes; whether it held.
template <typename Step, typename Done>
bool Until(Step step, Done done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) {
      return false;
    }
    step();
  }
  return true;
}

// One-pixel lines of every colour and a fine checker: anything blended
// inside a screen pixel shows.
void DrawFixture(pc::Machine& machine, uint8_t mode) {
  machine.SetVideoMode(mode);
  pc::Surface s = machine.Graphics();
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      uint8_t v = static_cast<uint8_t>((x * 7 + y * 3) % machine.Mode().colours);
      if (y % 50 == 10 || x % 64 == 5) {
        v = static_cast<uint8_t>(machine.Mode().colours - 1);
      }
      if (x < 16 && y < 16) {
        v = static_cast<uint8_t>((x + y) % 2);
      }
      s.pixels[y * s.pitch + x] = v;
    }
  }
}

uint32_t At(const screen::Frame& f, int x, int y) {
  return f.pixels[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)];
}

// How far the window's picture is from the screen enlarged by whole
// numbers: pixels that differ inside the letterbox, and pixels outside it
// that are not black.
struct Difference {
  int inside = 0;
  int bars = 0;
};
Difference Compare(const screen::Frame& window, const screen::Frame& screen, screen::Rect area,
                   int fx, int fy) {
  Difference d;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool in =
          x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
      if (!in) {
        d.bars += At(window, x, y) != 0 ? 1 : 0;
      } else if (At(window, x, y) != At(screen, (x - area.x) / fx, (y - area.y) / fy)) {
        ++d.inside;
      }
    }
  }
  return d;
}

// A display sends only what changed: three pixels set far apart in one
// band of rows come back as three small rectangles, and the canvas is then
// what a full redraw gives.
TEST(Picture, SendsOnlyTheRectanglesThatChanged) {
  pc::Settings settings = support::MakeSettings();
  settings.scale = pc::ScaleFilter::Nearest;
  settings.aspect = pc::Aspect::Square;
  host::HeadlessHost host({});
  pc::Machine machine(settings, {}, host);
  machine.SetVideoMode(0x13);
  const screen::Size output{640, 400};
  host::Picture picture(settings, screen::Font{});
  ASSERT_EQ(picture.Update(machine, 0, output, false).size(), 1u);  // all of it, first
  pc::Surface s = machine.Graphics();
  const std::pair<int, int> dots[] = {{2, 3}, {160, 5}, {318, 9}};
  for (const auto& [x, y] : dots) {
    s.pixels[y * s.pitch + x] = 15;
  }
  const std::vector<screen::Rect> rects = picture.Update(machine, 0, output, false);
  ASSERT_EQ(rects.size(), 3u);
  for (size_t i = 0; i < rects.size(); ++i) {
    const auto [x, y] = dots[i];
    const screen::Rect& r = rects[i];
    EXPECT_TRUE(r.x <= 2 * x && 2 * x + 1 < r.x + r.width && r.y <= 2 * y &&
                2 * y + 1 < r.y + r.height)
        << i;
    EXPECT_LE(r.width * r.height, 4 * 4) << i;  // the dot doubled, and at most a neighbour
  }
  host::Picture fresh(settings, screen::Font{});
  fresh.Update(machine, 0, output, false);
  EXPECT_EQ(picture.canvas().pixels, fresh.canvas().pixels);
}

TEST_F(Window, ForeignWindowShowsTheSnapshotScaled) {
  struct Case {
    uint8_t mode;
    pc::Aspect aspect;
    int width, height;  // the window
    int fx, fy;         // whole-number enlargement, 0 = a fraction
  };
  const Case cases[] = {
      {0x13, pc::Aspect::Square, 320, 200, 1, 1},
      {0x13, pc::Aspect::Square, 640, 400, 2, 2},
      {0x13, pc::Aspect::Square, 700, 400, 2, 2},  // bars left and right
      {0x12, pc::Aspect::FourThree, 1280, 960, 2, 2},
      {0x12, pc::Aspect::FourThree, 1000, 750, 0, 0},  // 1.5625
      {0x13, pc::Aspect::FourThree, 800, 600, 0, 0},   // 2.5 x 3
      {0x13, pc::Aspect::FourThree, 300, 225, 0, 0},   // a screensaver preview
  };
  for (const Case& c : cases) {
    for (pc::ScaleFilter filter :
         {pc::ScaleFilter::Sharp, pc::ScaleFilter::Nearest, pc::ScaleFilter::Smooth}) {
      SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " in " << c.width << "x"
                                      << c.height << " " << pc::ScaleFilterName(filter));
      const ::Window target = MakeWindow(c.width, c.height);
      pc::Settings settings = WindowSettings(filter, c.aspect);
      settings.window_target = pc::WindowTarget::Id;
      settings.window_id = target;
      std::string error;
      auto host = host::MakeWindowHost(settings, &error);
      ASSERT_TRUE(host) << error;
      {
        pc::Machine machine(settings, {}, *host);
        DrawFixture(machine, c.mode);
        screen::Frame screen;
        screen::RenderFrame(machine, screen::Font{}, true, &screen);
        const screen::Rect area =
            screen::Letterbox({screen.width, screen.height}, c.aspect, {c.width, c.height});
        const bool whole = c.fx > 0 && filter != pc::ScaleFilter::Smooth;
        // Otherwise the software scaler is the reference: the window shows
        // exactly its picture, letterboxed.
        screen::Frame expected;
        if (!whole) {
          screen::ScaleFrame(screen, {area.width, area.height}, filter, &expected);
        }
        struct Wrong {
          Difference whole;
          int scaled = 0;
          int blurred = 0;
          bool none() const {
            return whole.inside == 0 && whole.bars == 0 && scaled == 0 && blurred == 0;
          }
        };
        const auto measure = [&](const screen::Frame& shown) {
          Wrong w;
          if (whole) {
            w.whole = Compare(shown, screen, area, c.fx, c.fy);
            return w;
          }
          for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
              w.scaled += At(shown, area.x + x, area.y + y) != At(expected, x, y) ? 1 : 0;
            }
          }
          if (filter == pc::ScaleFilter::Sharp && area.width >= 2 * screen.width &&
              area.height >= 2 * screen.height) {
            // From twice up, sharp keeps the middle of every screen pixel
            // exact at any fraction.
            for (int sy = 0; sy < screen.height; ++sy) {
              for (int sx = 0; sx < screen.width; ++sx) {
                const int x = area.x + (2 * sx + 1) * area.width / (2 * screen.width);
                const int y = area.y + (2 * sy + 1) * area.height / (2 * screen.height);
                w.blurred += At(shown, x, y) != At(screen, sx, sy) ? 1 : 0;
              }
            }
          }
          return w;
        };
        // The host draws on its own connection: the picture is up when the
        // server shows it, however long the frame took.
        screen::Frame shown;
        Wrong wrong;
        Until(
            [&] {
              host->WaitForInput(machine, 20000);
              shown = Grab(target);
              if (shown.width == c.width) {
                wrong = measure(shown);
              }
            },
            [&] { return shown.width == c.width && wrong.none(); });
        ASSERT_EQ(shown.width, c.width);
        EXPECT_EQ(wrong.whole.inside, 0);
        EXPECT_EQ(wrong.whole.bars, 0);
        EXPECT_EQ(wrong.scaled, 0);
        EXPECT_EQ(wrong.blurred, 0);
        host->Shutdown(machine);
      }
      XDestroyWindow(display_, target);
    }
  }
}

TEST_F(Window, ForeignWindowRedrawsChangesAndFollowsItsSize) {
  const ::Window target = MakeWindow(640, 480);
  pc::Settings settings = WindowSettings(pc::ScaleFilter::Nearest, pc::Aspect::FourThree);
  settings.window_target = pc::WindowTarget::Id;
  settings.window_id = target;
  std::string error;
  auto host = host::MakeWindowHost(settings, &error);
  ASSERT_TRUE(host) << error;
  pc::Machine machine(settings, {}, *host);
  DrawFixture(machine, 0x12);
  screen::Frame screen;
  screen::RenderFrame(machine, screen::Font{}, true, &screen);
  Difference d;
  const auto frame_shown = [&] {
    host->WaitForInput(machine, 20000);
    d = Compare(Grab(target), screen, {0, 0, 640, 480}, 1, 1);
  };
  Until(frame_shown, [&] { return d.inside == 0; });  // the first picture is up
  // A change in one corner and one in the middle, shown in a later frame.
  pc::Surface s = machine.Graphics();
  s.pixels[0] = 15;
  s.pixels[240 * s.pitch + 320] = 14;
  screen::RenderFrame(machine, screen::Font{}, true, &screen);
  frame_shown();
  Until(frame_shown, [&] { return d.inside == 0; });
  EXPECT_EQ(d.inside, 0);
  // Resized by its owner: the picture follows, letterboxed.
  XResizeWindow(display_, target, 1280, 1000);
  XSync(display_, False);
  screen::Frame shown;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  do {
    host->WaitForInput(machine, 20000);
    shown = Grab(target);
  } while (At(shown, 640, 500) == 0x123456 && Clock::now() < deadline);
  d = Compare(shown, screen, {0, 20, 1280, 960}, 2, 2);
  EXPECT_EQ(d.inside, 0);
  EXPECT_EQ(d.bars, 0);
  host->Shutdown(machine);
}

TEST_F(Window, NoSuchWindowIsAClearError) {
  pc::Settings settings = WindowSettings(pc::ScaleFilter::Sharp, pc::Aspect::FourThree);
  settings.window_target = pc::WindowTarget::Id;
  settings.window_id = 0x7FFFFF;
  std::string error;
  EXPECT_FALSE(host::MakeWindowHost(settings, &error));
  EXPECT_EQ(error, "there is no X window 0x7fffff");
  setenv("XSCREENSAVER_WINDOW", "0xnope", 1);
  settings.window_target = pc::WindowTarget::Root;
  EXPECT_FALSE(host::MakeWindowHost(settings, &error));
  EXPECT_EQ(error, "XSCREENSAVER_WINDOW: bad window id \"0xnope\"");
  unsetenv("XSCREENSAVER_WINDOW");
}

// Our own top-level windows and their titles.
std::vector<std::pair<::Window, std::string>> TopWindows(Display* display) {
  std::vector<std::pair<::Window, std::string>> found;
  ::Window root_return = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      found.emplace_back(children[i], name);
      XFree(name);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

::Window FindTitled(Display* display, const std::string& title) {
  for (const auto& [w, name] : TopWindows(display)) {
    if (name == title) {
      return w;
    }
  }
  return 0;
}

std::string Program() {
  return program_invocation_short_name;
}

// A monitor: the window opens at 2 x 640 x 480 on this 1280 x 1024 desktop
// and keeps that size through text and graphics modes, each scaled into it.
TEST_F(Window, OwnWindowKeepsOneSizeTitledWithTheMode) {
  pc::Settings settings = WindowSettings(pc::ScaleFilter::Sharp, pc::Aspect::FourThree);
  std::string error;
  auto host = host::MakeWindowHost(settings, &error);
  ASSERT_TRUE(host) << error;
  pc::Machine machine(settings, {}, *host);
  for (const uint8_t mode : {uint8_t{0x03}, uint8_t{0x13}, uint8_t{0x12}}) {
    if (mode != 0x03) {
      DrawFixture(machine, mode);
    }
    const std::string title = Program() + " - " + host::ModeTitle(machine);
    SCOPED_TRACE(title);
    screen::Frame screen;
    screen::RenderFrame(machine, screen::Font{}, true, &screen);
    screen::Frame expected;
    screen::ScaleFrame(screen, {1280, 960}, pc::ScaleFilter::Sharp, &expected);
    ::Window w = 0;
    screen::Frame shown;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
      host->WaitForInput(machine, 20000);
      w = FindTitled(display_, title);
      if (w != 0) {
        shown = Grab(w);
      }
    } while ((shown.width != 1280 || shown.height != 960 || shown.pixels != expected.pixels) &&
             Clock::now() < deadline);
    ASSERT_NE(w, 0u) << "no window titled " << title;
    EXPECT_EQ(shown.width, 1280);
    EXPECT_EQ(shown.height, 960);
    EXPECT_TRUE(shown.pixels == expected.pixels) << "the picture is not the screen scaled";
  }
  host->Shutdown(machine);
}

TEST_F(Window, KeysTypedIntoTheWindowReachTheProgramAsBiosKeys) {
  pc::Settings settings = WindowSettings(pc::ScaleFilter::Sharp, pc::Aspect::FourThree);
  std::string error;
  auto host = host::MakeWindowHost(settings, &error);
  ASSERT_TRUE(host) << error;
  pc::Machine machine(settings, {}, *host);
  const std::string title = Program() + " - 80x25 text";
  ::Window w = 0;
  XWindowAttributes attributes{};
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  do {
    host->WaitForInput(machine, 20000);
    w = FindTitled(display_, title);
  } while ((w == 0 || XGetWindowAttributes(display_, w, &attributes) == 0 ||
            attributes.map_state != IsViewable) &&
           Clock::now() < deadline);
  ASSERT_NE(w, 0u) << "no window titled " << title;
  ASSERT_EQ(attributes.map_state, IsViewable);
  // No window manager runs: the keyboard is given to the window here.
  XSetInputFocus(display_, w, RevertToParent, CurrentTime);
  XSync(display_, False);
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  ASSERT_EQ(focus, w);

  struct Typed {
    const char* keys;  // as xdotool names them
    int bios;          // scan code high, character low
  };
  // Fewer than the BIOS buffer holds, as they may all arrive at once; the
  // last marks the end: whatever came before it has arrived.
  const Typed typed[] = {
      {"a", 0x1E61},         {"shift+a", 0x1E41},   {"ctrl+c", 0x2E03}, {"alt+x", 0x2D00},
      {"shift+F2", 0x5500},  {"ctrl+Left", 0x7300}, {"Return", 0x1C0D}, {"Escape", 0x011B},
      {"BackSpace", 0x0E08}, {"shift+Tab", 0x0F00}, {"KP_Up", 0x4800},  {"ctrl+space", 0x3920},
      {"alt+F10", 0x7100},   {"z", 0x2C7A},
  };
  std::string command = "DISPLAY=" + server_->name() + " xdotool key";
  std::vector<int> expected;
  for (const Typed& t : typed) {
    command += std::string(" ") + t.keys;
    expected.push_back(t.bios);
  }
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0)
      << "xdotool is needed for this test";
  std::vector<int> received;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while ((received.empty() || received.back() != expected.back()) && Clock::now() < until) {
    host->WaitForInput(machine, 20000);
    pc::Key key;
    while (machine.TakeKey(&key)) {
      received.push_back(key.scan << 8 | key.ascii);
    }
  }
  EXPECT_EQ(received, expected);
  host->Shutdown(machine);
}

// The title of window `w` once it ends with `suffix`, waiting for the
// change as the server reports it.
bool WaitForTitleEnding(Display* display, ::Window w, const std::string& suffix) {
  XSelectInput(display, w, PropertyChangeMask);
  XSync(display, False);
  const auto titled = [&] {
    char* name = nullptr;
    bool done = false;
    if (XFetchName(display, w, &name) != 0 && name != nullptr) {
      done = std::string(name).ends_with(suffix);
      XFree(name);
    }
    return done;
  };
  // The next property change, or a while (a window gone sends none).
  return Until([&] { AwaitX(display, 100); }, titled);
}

// Waits until window `w` is mapped and shown, as a person would see it
// before clicking it.
bool WaitForViewable(Display* display, ::Window w) {
  XSelectInput(display, w, StructureNotifyMask | PropertyChangeMask);
  const auto viewable = [&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, w, &attributes) != 0 && attributes.map_state == IsViewable;
  };
  return Until([&] { AwaitX(display, 100); }, viewable);
}

// The middle of window `w` in the root window's coordinates.
std::pair<int, int> Middle(Display* display, ::Window w) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, w, &attributes);
  int x = 0;
  int y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, w, DefaultRootWindow(display), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);
  return {x, y};
}

TEST_F(Window, ScreenClearedOrInGraphicsOrClosedEndsAtOnce) {
  struct Case {
    const char* name;
    bool text;      // text left on the screen
    bool graphics;  // ended in a graphics mode
    bool closed;    // the window was closed first
  };
  for (const Case& c : {
           Case{"cleared screen", false, false, false},
           Case{"graphics", false, true, false},
           Case{"closed window", true, false, true},
       }) {
    SCOPED_TRACE(c.name);
    pc::Settings settings = WindowSettings(pc::ScaleFilter::Sharp, pc::Aspect::FourThree);
    std::string error;
    auto host = host::MakeWindowHost(settings, &error);
    ASSERT_TRUE(host) << error;
    pc::Machine machine(settings, {}, *host);
    if (c.text) {
      for (char ch : std::string("Please see the documentation.\r\n")) {
        machine.Teletype(static_cast<uint8_t>(ch));
      }
    }
    if (c.graphics) {
      DrawFixture(machine, 0x13);
    }
    const std::string title = Program() + " - " + (c.graphics ? "320x200x256" : "80x25 text");
    ::Window w = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((w = FindTitled(display_, title)) == 0 && Clock::now() < deadline) {
      host->WaitForInput(machine, 20000);
    }
    ASSERT_NE(w, 0u);
    if (c.closed) {
      // What a window manager sends when the close button is pressed.
      XEvent close{};
      close.xclient.type = ClientMessage;
      close.xclient.window = w;
      close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
      close.xclient.format = 32;
      close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
      close.xclient.data.l[1] = CurrentTime;
      XSendEvent(display_, w, False, NoEventMask, &close);
      XSync(display_, False);
      bool halted = false;
      const auto until = Clock::now() + std::chrono::seconds(10);
      while (!halted && Clock::now() < until) {
        try {
          machine.IdleUntil(machine.Now() + 20000);
        } catch (const pc::Halt&) {
          halted = true;
        }
      }
      ASSERT_TRUE(halted);
    }
    // Returns without a key (a hold here would hang the test).
    host->Shutdown(machine);
    XSync(display_, False);
    EXPECT_EQ(FindTitled(display_, title), 0u) << "the window is still open";
  }
}

// A program as a screensaver hack: drawing into a window of ours.
struct Child {
  pid_t pid = -1;
  int out = -1;  // standard output and error together
};

Child Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            const std::string& folder = VORTELLE_PACKAGE_DIR) {
  int fds[2];
  if (pipe(fds) != 0) {
    return {};
  }
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    for (const std::string& e : env) {
      putenv(const_cast<char*>(e.c_str()));
    }
    if (chdir(folder.c_str()) != 0) {
      _exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  child.out = fds[0];
  return child;
}

// Waits for the child for at most `limit`; its status, or -1 still running.
int WaitFor(const Child& child, std::chrono::milliseconds limit, std::chrono::milliseconds* took) {
  const auto start = Clock::now();
  // The child's end wakes the wait (a process file descriptor becomes
  // readable); without one, the wait looks every few milliseconds.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
  int status = 0;
  int result = -1;
  while (Clock::now() - start < limit) {
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
      *took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(limit - (Clock::now() - start));
    pollfd fd{pidfd, POLLIN, 0};
    poll(&fd, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? static_cast<int>(left.count()) + 1 : 5);
  }
  if (pidfd >= 0) {
    close(pidfd);
  }
  return result;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// Waits until the child has drawn into the middle of `w` (the window's own
// background is 0x123456 and the picture's letterbox is black or drawn).
bool Drawn(Display* display, ::Window w, int x, int y) {
  const auto drawn = [&] {
    XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    const bool shown = image != nullptr && (XGetPixel(image, 0, 0) & 0xFFFFFF) != 0x123456;
    if (image != nullptr) {
      XDestroyImage(image);
    }
    return shown;
  };
  // Another client's drawing sends this connection nothing: look again
  // every few milliseconds rather than spin.
  return Until([&] { AwaitX(display, 5); }, drawn);
}

TEST_F(Window, ProgramEndedWithTextKeepsItsWindowUntilAClick) {
  // The report ends by itself with its text on the screen.
  // (The system libraries that SDL loads keep allocations to the end: no
  // leak check in the sanitizer build for this child.)
  const Child child = Start({VORTELLE_VORTMIX, "REPORT"},
                            {"VORTELLE_DISPLAY=window", "LSAN_OPTIONS=detect_leaks=0"});
  const std::string title = "vortmix - 80x25 text";
  ::Window w = 0;
  // A new window wakes the wait; the run may already have ended when it
  // is found, its title then telling so.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  const auto found = [&] {
    for (const auto& [window, name] : TopWindows(display_)) {
      if (name.starts_with(title)) {
        w = window;
      }
    }
    return w != 0;
  };
  Until([&] { AwaitX(display_, 100); }, found);
  ASSERT_NE(w, 0u) << ReadAll(child.out);
  ASSERT_TRUE(WaitForTitleEnding(display_, w, title + " (ended: press a key)"));
  EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0) << "it did not wait";
  // The click goes to the middle of the window once it is shown, and only
  // once the pointer is there.
  WaitForViewable(display_, w);
  const auto [x, y] = Middle(display_, w);
  std::chrono::milliseconds took{};
  const std::string click = "DISPLAY=" + server_->name() + " xdotool mousemove --sync " +
                            std::to_string(x) + " " + std::to_string(y) +
                            " click 1 >/dev/null 2>&1";
  ASSERT_EQ(std::system(click.c_str()), 0) << "xdotool is needed for this test";
  EXPECT_EQ(WaitFor(child, std::chrono::seconds(5), &took), 0);
  const std::string out = ReadAll(child.out);
  EXPECT_NE(out.find("This system's CPU is"), std::string::npos) << out;
}

TEST_F(Window, HackEndsQuietlyOnSignalsAndWhenItsWindowGoes) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const ::Window target = MakeWindow(300, 225);
    const Child child = Start({VORTELLE_VORT, "--window-id", std::to_string(target), "2A"});
    ASSERT_TRUE(Drawn(display_, target, 150, 112));
    kill(child.pid, signal_number);
    std::chrono::milliseconds took{};
    // Killed by that very signal, as a parent expects of a program it
    // stopped.
    EXPECT_EQ(WaitFor(child, std::chrono::seconds(5), &took), 128 + signal_number);
    EXPECT_LE(took.count(), 500);
    EXPECT_EQ(ReadAll(child.out), "");
    XDestroyWindow(display_, target);
  }
  // The window destroyed under it: one line, status 2.
  const ::Window target = MakeWindow(400, 300);
  const Child child = Start({VORTELLE_VORT, "--window-id", std::to_string(target), "2A"});
  ASSERT_TRUE(Drawn(display_, target, 200, 150));
  XDestroyWindow(display_, target);
  XSync(display_, False);
  std::chrono::milliseconds took{};
  EXPECT_EQ(WaitFor(child, std::chrono::seconds(5), &took), 2);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", target);
  EXPECT_EQ(ReadAll(child.out), "vort: X window " + std::string(id) + " is gone\n");
  // And one that never was.
  const auto bad = support::RunProcess(VORTELLE_VORT, {"--window-id", "0x7ffffe", "2A"},
                                       {"DISPLAY=" + server_->name()});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, "vort: cannot open the window: there is no X window 0x7ffffe\n");
  EXPECT_EQ(bad.out, "");
}

// A hack never ends by itself: a program that ended in order shows its last
// screen a few seconds, then the PC powers on again with the same command
// line. Every power-on opens the log afresh.
TEST_F(Window, HackThatEndsStartsAgainAfterHoldingItsScreen) {
  const ::Window target = MakeWindow(320, 240);
  support::TempDir dir;
  dir.Write("hack.log", "");
  const std::string log = dir.Path("hack.log");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, log.c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);
  // The report ends at once with its text on the screen.
  const Child child = Start({VORTELLE_VORTMIX, "--window-id", std::to_string(target), "REPORT"},
                            {"VORTELLE_LOG=" + log});
  std::vector<std::pair<uint32_t, Clock::time_point>> events;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (events.size() < 3 && Clock::now() < deadline) {
    pollfd fd{watch, POLLIN, 0};
    if (poll(&fd, 1, 1000) <= 0) {
      continue;
    }
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      events.emplace_back(event->mask, Clock::now());
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  ASSERT_GE(events.size(), 3u) << "the program did not start again";
  EXPECT_EQ(events[0].first & IN_OPEN, IN_OPEN);
  EXPECT_EQ(events[1].first & IN_CLOSE_WRITE, IN_CLOSE_WRITE);  // the first run ended
  EXPECT_EQ(events[2].first & IN_OPEN, IN_OPEN);                // and the next began
  EXPECT_GE(events[2].second - events[1].second, std::chrono::seconds(3));
  kill(child.pid, SIGTERM);
  std::chrono::milliseconds took{};
  EXPECT_EQ(WaitFor(child, std::chrono::seconds(5), &took), 128 + SIGTERM);
  EXPECT_EQ(ReadAll(child.out), "");
  XDestroyWindow(display_, target);
}

// A window beyond any screen (X allows 32767 a side): the picture is drawn
// at a bounded size in its middle, black around it, in bounded memory, and
// a signal still ends the run at once.
TEST_F(Window, HugeForeignWindowGetsABoundedPictureInItsMiddle) {
  const ::Window target = MakeWindow(32767, 32767);
  // The screen shows the window's middle row from 640 pixels left of where
  // the picture's box (7680 x 4320 pixels' worth, square here: 5760 a side)
  // begins: black bar left of the screen's middle, the picture right of it.
  const int box_left = (32767 - 5760) / 2;
  XMoveWindow(display_, target, 640 - box_left, 512 - 32767 / 2);
  XSync(display_, False);
  const Child child = Start({VORTELLE_VORT, "--window-id", std::to_string(target), "2A"});
  const bool drawn = Drawn(display_, DefaultRootWindow(display_), 700, 512) &&
                     Drawn(display_, DefaultRootWindow(display_), 600, 512);
  long peak_kb = 0;
  std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      peak_kb = std::stol(line.substr(6));
    }
  }
  kill(child.pid, SIGTERM);
  std::chrono::milliseconds took{};
  EXPECT_EQ(WaitFor(child, std::chrono::seconds(5), &took), 128 + SIGTERM);
  EXPECT_LE(took.count(), 500);
  EXPECT_EQ(ReadAll(child.out), "");
  ASSERT_TRUE(drawn);
  XImage* row =
      XGetImage(display_, DefaultRootWindow(display_), 600, 512, 101, 1, AllPlanes, ZPixmap);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(XGetPixel(row, 0, 0) & 0xFFFFFF, 0u);  // the bar
  XDestroyImage(row);
  EXPECT_GT(peak_kb, 0);
  EXPECT_LT(peak_kb, 512 * 1024) << "peak memory in KB";
  XDestroyWindow(display_, target);
}

// A desktop as a person has one: a 1280 x 1024 Xvfb with openbox managing
// the windows (title bars, borders, focus), and the programs started as a
// user starts them.
class Desktop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer("1280x1024x24");
    if (server_->name().empty()) {
      return;
    }
    setenv("DISPLAY", server_->name().c_str(), 1);  // for the programs started
    unsetenv("WAYLAND_DISPLAY");
    // openbox runs its start-up command once it manages windows: until
    // then a window mapped is nobody's, and SDL waits for it for ever.
    folder_ = new support::TempDir();
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, folder_->path().c_str(), IN_CLOSE_WRITE);
    const std::string startup = "touch " + folder_->Path("ready");
    wm_ = fork();
    if (wm_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    pollfd fd{watch, POLLIN, 0};
    ready_ = poll(&fd, 1, 10000) == 1;
    close(watch);
  }
  static void TearDownTestSuite() {
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
      wm_ = -1;
    }
    delete server_;
    server_ = nullptr;
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    if (server_->name().empty()) {
      GTEST_SKIP() << "Xvfb could not be started: install the xvfb package";
    }
    ASSERT_TRUE(ready_) << "openbox is needed for this test";
    display_ = XOpenDisplay(server_->name().c_str());
    ASSERT_NE(display_, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go
  }
  void TearDown() override {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }

  // Waits (on the X connection, never by the clock) for the next event,
  // for at most until `deadline`; false when none came.
  bool NextEvent(Clock::time_point deadline, XEvent* event) {
    while (XPending(display_) == 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return false;
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    }
    XNextEvent(display_, event);
    return true;
  }

  // The client window (inside the manager's frame) whose title starts with
  // `prefix`, and its title; waits for it to be mapped and titled. The
  // window is watched from when it is first seen (its title and its map
  // are its own events, not the root's).
  ::Window FindClient(const std::string& prefix, std::string* title) {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    const std::string program = prefix.substr(0, prefix.find(' '));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (true) {
      if (const ::Window w = Search(DefaultRootWindow(display_), program, title); w != 0) {
        XSelectInput(display_, w, PropertyChangeMask | StructureNotifyMask);
        XWindowAttributes a{};
        *title = Title(display_, w);
        if (title->starts_with(prefix) && XGetWindowAttributes(display_, w, &a) != 0 &&
            a.map_state == IsViewable) {
          return w;
        }
      }
      XEvent event;
      if (!NextEvent(std::min(deadline, Clock::now() + std::chrono::milliseconds(100)), &event) &&
          Clock::now() >= deadline) {
        return 0;
      }
    }
  }

  ::Window Search(::Window under, const std::string& prefix, std::string* title) {
    char* name = nullptr;
    if (XFetchName(display_, under, &name) != 0 && name != nullptr) {
      const std::string text = name;
      XFree(name);
      if (text.starts_with(prefix)) {
        *title = text;
        return under;
      }
    }
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display_, under, &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        found = Search(children[i], prefix, title);
      }
      if (children != nullptr) {
        XFree(children);
      }
    }
    return found;
  }

  static std::string Title(Display* display, ::Window w) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, w, &name) != 0 && name != nullptr) {
      text = name;
      XFree(name);
    }
    return text;
  }

  // Waits for a title of `w` that `wanted` accepts; empty when none came.
  template <typename Wanted>
  std::string WaitForTitle(::Window w, Wanted wanted, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
      const std::string title = Title(display_, w);
      if (wanted(title)) {
        return title;
      }
      XEvent event;
      if (!NextEvent(deadline, &event)) {
        return "";
      }
    }
  }

  screen::Size SizeOf(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    return {a.width, a.height};
  }

  void Key(::Window w, const char* keys) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
    const std::string command =
        "DISPLAY=" + server_->name() + " xdotool key " + keys + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "xdotool is needed for this test";
  }

  // Ends the program; what it wrote.
  static std::string End(const Child& child) {
    kill(child.pid, SIGTERM);
    std::chrono::milliseconds took{};
    if (WaitFor(child, std::chrono::seconds(5), &took) < 0) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, nullptr, 0);
    }
    return ReadAll(child.out);
  }

  static inline XServer* server_ = nullptr;
  static inline support::TempDir* folder_ = nullptr;
  static inline bool ready_ = false;
  static inline pid_t wm_ = -1;
  Display* display_ = nullptr;
};

// The largest 4:3 that fits once the title bar is counted, not 640 x 480.
TEST_F(Desktop, VortOpensLargeOnA1280x1024Screen) {
  const Child child =
      Start({VORTELLE_VORT, "2A"}, {"VORTELLE_DISPLAY=window", "LSAN_OPTIONS=detect_leaks=0"});
  std::string title;
  const ::Window w = FindClient("vort - ", &title);
  ASSERT_NE(w, 0u) << "no window of vort: " << End(child);
  EXPECT_NE(WaitForTitle(
                w, [](const std::string& t) { return t == "vort - 640x480x256"; },
                std::chrono::seconds(10)),
            "");
  const screen::Size size = SizeOf(w);
  EXPECT_GE(size.height, 900);
  EXPECT_LE(std::abs(size.width * 3 - size.height * 4), 4) << size.width << "x" << size.height;
  End(child);
}

// A show through a text page, a picture and the pattern in one window size.
TEST_F(Desktop, AShowKeepsOneWindowSizeThroughEveryMode) {
  support::TempDir dir;
  dir.Write("QUICK.SCR",
            "DISPLAY TEXT FILE LUMIRUN.TXT,DELAY 1 SECONDS\r\n"
            "DISPLAY PCX FILE LUMI256.PCX,DELAY 1 SECONDS\r\n"
            "SHOW SCREEN DISPLAY\r\n");
  const Child child = Start({VORTELLE_VORTMIX, "/A", "QUICK.SCR"},
                            {"VORTELLE_DISPLAY=window", "LSAN_OPTIONS=detect_leaks=0",
                             std::string("VORTELLE_APPEND=") + VORTELLE_PACKAGE_DIR},
                            dir.path());
  std::string title;
  const ::Window w = FindClient("vortmix - ", &title);
  ASSERT_NE(w, 0u) << "no window of vortmix: " << End(child);
  // (The show looks at every mode of the adapter first.)
  std::vector<std::pair<std::string, screen::Size>> seen;
  bool picture = false;
  const auto note = [&](const std::string& t) {
    if (seen.empty() || seen.back().first != t) {
      seen.emplace_back(t, SizeOf(w));
    }
    picture = picture || t == "vortmix - 320x200x256";
    return picture && t == "vortmix - 640x480x16";  // the pattern after the picture
  };
  const bool pattern = WaitForTitle(w, note, std::chrono::seconds(20)) != "";
  const std::string out = End(child);
  EXPECT_TRUE(pattern) << out;
  std::vector<std::string> titles;
  for (const auto& [t, size] : seen) {
    titles.push_back(t);
    EXPECT_EQ(size, seen.front().second) << t << ": " << size.width << "x" << size.height;
  }
  for (const char* mode : {"vortmix - 80x25 text", "vortmix - 320x200x256"}) {
    EXPECT_NE(std::find(titles.begin(), titles.end(), mode), titles.end()) << mode;
  }
}

// Ctrl+F12 and Ctrl+Shift+F12 say in the title what they did, for about
// three seconds, and the files are where they say.
TEST_F(Desktop, TheTitleSaysWhatTheCaptureKeysDid) {
  support::TempDir dir;
  const Child child = Start(
      {VORTELLE_VORT, "2A"},
      {"VORTELLE_DISPLAY=window", "LSAN_OPTIONS=detect_leaks=0", "XDG_PICTURES_DIR=" + dir.path()});
  std::string title;
  const ::Window w = FindClient("vort - ", &title);
  ASSERT_NE(w, 0u) << "no window of vort: " << End(child);
  const auto plain = [](const std::string& t) { return t == "vort - 640x480x256"; };
  ASSERT_NE(WaitForTitle(w, plain, std::chrono::seconds(10)), "");

  const auto has = [](const char* part) {
    return [part](const std::string& t) { return t.find(part) != std::string::npos; };
  };
  Key(w, "ctrl+F12");
  const std::string saved = WaitForTitle(w, has(" - saved vort-"), std::chrono::seconds(10));
  const auto shown = Clock::now();
  ASSERT_TRUE(saved.ends_with(".png")) << saved;
  const std::string name = saved.substr(saved.find("vort-", 4));
  EXPECT_EQ(name.size(), std::string("vort-20270104-132833.png").size()) << name;
  EXPECT_TRUE(dir.Read("Vortelle/" + name).has_value()) << "no " << name;
  ASSERT_NE(WaitForTitle(w, plain, std::chrono::seconds(10)), "");
  const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shown);
  EXPECT_GE(held.count(), 2500);
  EXPECT_LE(held.count(), 4500);

  Key(w, "ctrl+shift+F12");
  EXPECT_EQ(WaitForTitle(w, has(" - recording..."), std::chrono::seconds(10)),
            "vort - 640x480x256 - recording...");
  Key(w, "ctrl+shift+F12");
  const std::string recorded =
      WaitForTitle(w, has(" - recording saved "), std::chrono::seconds(10));
  End(child);
  ASSERT_NE(recorded, "");
  const size_t at = recorded.find("vort-", 4);
  const size_t gif = recorded.find(".gif (");
  ASSERT_NE(gif, std::string::npos) << recorded;
  EXPECT_TRUE(recorded.ends_with(" s)")) << recorded;
  EXPECT_GT(dir.Read("Vortelle/" + recorded.substr(at, gif + 4 - at)).value_or("").size(), 100u)
      << recorded;
}

}  // namespace
