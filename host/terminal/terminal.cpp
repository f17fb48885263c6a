// The terminal display: the emulated screen in the controlling terminal on
// real time. The terminal is put in raw mode on a screen of its own and
// given back as it was on every way out: the normal end, a Halt, Ctrl+C,
// SIGTERM, SIGHUP and a crash signal (restored, then re-raised).
#include "host/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/real_clock.h"
#include "host/terminal/detect.h"
#include "host/terminal/keyboard.h"
#include "host/terminal/pixels.h"
#include "host/terminal/screen.h"
#include "host/terminal/terminfo.h"
#include "pc/machine.h"
#include "screen/stamp.h"

namespace host {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr int64_t kFrameUs = 33333;  // at most 30 redraws a second
// Pixel graphics: the bytes a second that a terminal (or a link to it) is
// given at most.
constexpr int64_t kPixelBytesPerSecond = 2000000;
constexpr int64_t kInputPollUs = 2000;
constexpr int64_t kBellUs = 250000;  // the PC's beep
// A cell's size in pixels when the terminal tells none.
constexpr int kGuessedCellWidth = 8;
constexpr int kGuessedCellHeight = 16;
// Ctrl+C ends the run as a shell reports a SIGINT: 128 + 2.
constexpr int kInterruptedStatus = 130;

// What a signal handler needs to give the terminal back: set up before raw
// mode starts, read only with async-signal-safe calls.
struct TtyState {
  termios saved{};
  std::array<char, 256> restore{};
  size_t restore_length = 0;
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t interrupted = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
};
TtyState g_tty;

void RestoreTty() {
  if (g_tty.active == 0) {
    return;
  }
  g_tty.active = 0;
  size_t done = 0;
  while (done < g_tty.restore_length) {
    const ssize_t n = write(kOut, g_tty.restore.data() + done, g_tty.restore_length - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  tcsetattr(kIn, TCSAFLUSH, &g_tty.saved);
}

constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGHUP, SIGQUIT};

// What each crash signal did before: a crash is passed on to it (the
// default ends the process with a core; a sanitizer's prints its report).
std::array<struct sigaction, kCrashSignals.size()> g_crash_before{};

void OnCrash(int signal, siginfo_t* info, void*) {
  RestoreTty();
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == signal) {
      sigaction(signal, &g_crash_before[i], nullptr);
    }
  }
  // A fault comes back when the instruction runs again, now to the handler
  // before ours, with its own address; a signal that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) {
    raise(signal);
  }
}

void OnEndSignal(int signal) {
  const int saved_errno = errno;
  RestoreTty();
  std::signal(signal, SIG_DFL);
  raise(signal);
  errno = saved_errno;
}

void OnInterrupt(int) {
  if (g_tty.interrupted != 0) {
    // A second Ctrl+C before the program reached a service point.
    RestoreTty();
    _exit(kInterruptedStatus);
  }
  g_tty.interrupted = 1;
}

void OnResize(int) {
  g_tty.resized = 1;
}

void OnStop(int) {
  const int saved_errno = errno;
  RestoreTty();
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  // Running again.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  g_tty.continued = 1;
  errno = saved_errno;
}

bool EnterRaw() {
  termios raw = g_tty.saved;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(kIn, TCSAFLUSH, &raw) == 0;
}

void WriteAll(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(kOut, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd out{kOut, POLLOUT, 0};
      poll(&out, 1, 100);
      continue;
    }
    if (n <= 0) {
      return;  // the terminal is gone
    }
    done += static_cast<size_t>(n);
  }
}

class TerminalHost : public RealTimeHost {
 public:
  TerminalHost(term::TerminalCaps caps, term::ColourMode mode, const pc::Settings& settings)
      : caps_(std::move(caps)),
        decoder_(caps_.keys),
        writer_(mode, settings.charset),
        pixel_setting_(settings.terminal_pixels),
        aspect_(settings.aspect) {}
  ~TerminalHost() override { Close(); }

  bool Open(std::string* error) {
    if (tcgetattr(kIn, &g_tty.saved) != 0) {
      *error = std::string("cannot use the terminal: ") + std::strerror(errno);
      return false;
    }
    const std::string restore = "\x1b[0m\x1b[0 q\x1b[?25h" + caps_.keypad_off +
                                (caps_.alternate_off.empty() ? "\x1b[?1049l" : caps_.alternate_off);
    g_tty.restore_length = std::min(restore.size(), g_tty.restore.size());
    std::memcpy(g_tty.restore.data(), restore.data(), g_tty.restore_length);

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnEndSignal;
    for (int s : kEndSignals) {
      sigaction(s, &action, nullptr);
    }
    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_sigaction = OnCrash;
    crash.sa_flags = SA_SIGINFO | SA_RESETHAND;
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
      sigaction(kCrashSignals[i], &crash, &g_crash_before[i]);
    }
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnResize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = OnStop;
    sigaction(SIGTSTP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (!EnterRaw()) {
      *error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
      return false;
    }
    g_tty.active = 1;
    std::atexit(RestoreTty);
    WriteAll((caps_.alternate_on.empty() ? "\x1b[?1049h" : caps_.alternate_on) + caps_.keypad_on +
             "\x1b[?25l\x1b[2J");
    QuerySize();
    opened_ = true;
    return true;
  }

  void Service(pc::Machine& machine, int64_t now_us) override {
    (void)now_us;
    const int64_t now = RealTimeUs();
    if (now - last_input_us_ >= kInputPollUs) {
      ReadInput(machine, now);
    }
    if (now >= FrameDue() || key_seen_ || !shown_valid_) {
      Present(machine, now);
    }
  }

  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override {
    int64_t now = RealTimeUs();
    // A wait of the program's own: what it drew is shown now, not at the
    // next frame. The short waits that pace drawing keep to the frames.
    if (timeout_us >= kFrameUs || now >= FrameDue() || !shown_valid_) {
      Present(machine, now);
    }
    int64_t wait = timeout_us;
    if (std::optional<int64_t> deadline = decoder_.Deadline()) {
      wait = std::min(wait, *deadline - now);
    }
    if (machine.ScreenWrites() != shown_writes_) {
      wait = std::min(wait, FrameDue() - now);  // a change waits to be sent
    }
    wait = std::clamp<int64_t>(wait, 0, 1000000);
    pollfd in{kIn, POLLIN, 0};
    poll(&in, 1, static_cast<int>((wait + 999) / 1000));
    now = RealTimeUs();
    ReadInput(machine, now);
    if (now >= FrameDue() || !shown_valid_) {
      Present(machine, now);  // a resize or a return from Ctrl+Z, at once
    }
  }

  void Tone(pc::Machine& machine, int hz, int64_t duration_us) override {
    (void)machine, (void)hz;
    // The terminal's bell stands for the speaker: it rings once a beep,
    // however many tones start while that beep would still sound.
    const int64_t now = RealTimeUs();
    if (now >= bell_quiet_until_) {
      WriteAll("\a");
      bell_quiet_until_ = now + std::max(duration_us, kBellUs);
    }
  }

  void Shutdown(pc::Machine& machine) override {
    (void)machine;
    if (in_pixels_) {
      out_.clear();
      pixels_->Clear(&out_);
      WriteAll(out_);
    }
    Close();
  }

 private:
  void Close() {
    if (!opened_) {
      return;
    }
    opened_ = false;
    RestoreTty();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGWINCH, SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    for (int s : kEndSignals) {
      std::signal(s, SIG_DFL);
    }
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
      sigaction(kCrashSignals[i], &g_crash_before[i], nullptr);
    }
  }

  void QuerySize() {
    winsize size{};
    if (ioctl(kOut, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns_ = size.ws_col;
      rows_ = size.ws_row;
      term::CellSize(size.ws_xpixel, size.ws_ypixel, columns_, rows_, &cell_width_, &cell_height_);
    } else {
      columns_ = 80;
      rows_ = 24;
    }
    writer_.Invalidate();
    if (pixels_) {
      pixels_->Invalidate();
    }
    shown_valid_ = false;
  }

  // The first time a graphics mode is shown: which pixel graphics the
  // terminal has, asked of it unless VORTELLE_PIXELS says, and the size of
  // its cells. A terminal that does not answer in time gets half blocks.
  void ChoosePixels() {
    pixels_chosen_ = true;
    if (pixel_setting_ == pc::TerminalPixels::Blocks) {
      return;
    }
    term::ReplyParser replies;
    if (pixel_setting_ == pc::TerminalPixels::Detect || cell_width_ == 0) {
      const char* term_name = std::getenv("TERM");
      WriteAll(
          term::PixelQuery(term_name != nullptr ? term_name : "", std::getenv("TMUX") != nullptr));
      const int64_t deadline = RealTimeUs() + term::kReplyTimeoutUs;
      std::string keys;
      std::array<char, 512> buffer{};
      for (int64_t now = RealTimeUs(); !replies.done() && now < deadline; now = RealTimeUs()) {
        pollfd in{kIn, POLLIN, 0};
        if (poll(&in, 1, static_cast<int>((deadline - now + 999) / 1000)) <= 0) {
          continue;
        }
        const ssize_t n = read(kIn, buffer.data(), buffer.size());
        if (n > 0) {
          replies.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)), &keys);
        }
      }
      replies.Finish(&keys);
      decoder_.Feed(keys, RealTimeUs());  // keys typed meanwhile are kept
      if (cell_width_ == 0) {
        term::CellSize(replies.area_width(), replies.area_height(), columns_, rows_, &cell_width_,
                       &cell_height_);
      }
    }
    term::PixelProtocol protocol = term::PixelProtocol::Blocks;
    if (pixel_setting_ == pc::TerminalPixels::Sixel) {
      protocol = term::PixelProtocol::Sixel;
    } else if (pixel_setting_ == pc::TerminalPixels::Kitty) {
      protocol = term::PixelProtocol::Kitty;
    } else if (cell_width_ > 0) {
      protocol = replies.kitty()   ? term::PixelProtocol::Kitty
                 : replies.sixel() ? term::PixelProtocol::Sixel
                                   : term::PixelProtocol::Blocks;
    }
    if (protocol != term::PixelProtocol::Blocks) {
      if (cell_width_ == 0) {
        cell_width_ = kGuessedCellWidth;  // named by the setting, size unknown
        cell_height_ = kGuessedCellHeight;
      }
      pixels_.emplace(protocol);
    }
  }

  void ReadInput(pc::Machine& machine, int64_t now) {
    last_input_us_ = now;
    std::array<char, 512> buffer{};
    while (true) {
      const ssize_t n = read(kIn, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        break;
      }
      decoder_.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)), now);
      if (static_cast<size_t>(n) < buffer.size()) {
        break;
      }
    }
    while (std::optional<term::Decoded> decoded = decoder_.Next(now)) {
      if (decoded->kind == term::Decoded::Kind::Break) {
        machine.RequestHalt(kInterruptedStatus);
      } else {
        machine.PushKey(decoded->key);
      }
      key_seen_ = true;
    }
    if (g_tty.interrupted != 0) {
      g_tty.interrupted = 0;
      machine.RequestHalt(kInterruptedStatus);
    }
    if (g_tty.continued != 0) {
      g_tty.continued = 0;
      if (EnterRaw()) {
        g_tty.active = 1;
        WriteAll((caps_.alternate_on.empty() ? "\x1b[?1049h" : caps_.alternate_on) +
                 caps_.keypad_on);
      }
      writer_.Invalidate();
      shown_valid_ = false;
    }
    if (g_tty.resized != 0) {
      g_tty.resized = 0;
      QuerySize();
    }
  }

  // Sends what changed on the screen since it was last sent; an unchanged
  // screen costs a comparison of its bytes, and writes nothing.
  void Present(const pc::Machine& machine, int64_t now) {
    if (!opened_) {
      return;
    }
    key_seen_ = false;
    // Nothing written to the screen: nothing to look at. Written: the same
    // bytes as before still send nothing.
    const uint64_t writes = machine.ScreenWrites();
    if (shown_valid_ && (writes == shown_writes_ || stamp_.Update(machine))) {
      shown_writes_ = writes;
      return;
    }
    if (!shown_valid_) {
      stamp_.Update(machine);
    }
    shown_writes_ = writes;
    shown_valid_ = true;
    last_present_us_ = now;
    out_.clear();
    if (machine.InGraphicsMode() && !pixels_chosen_) {
      ChoosePixels();
    }
    if (machine.InGraphicsMode() && pixels_) {
      if (!in_pixels_) {
        in_pixels_ = true;
        pixels_->Invalidate();
        writer_.Invalidate();  // the text screen after this is drawn whole
      }
      term::TakeFrame(machine, &frame_);
      pixels_->Update(frame_, {columns_, rows_, cell_width_, cell_height_}, aspect_, &out_);
    } else {
      if (in_pixels_) {
        in_pixels_ = false;
        pixels_->Clear(&out_);
        writer_.Invalidate();
      }
      term::BuildGrid(machine, columns_, rows_, &scratch_, &grid_, aspect_);
      writer_.Update(grid_, &out_);
    }
    if (!out_.empty()) {
      WriteAll(out_);
    }
    // Pictures are sent no faster than the terminal can take them in.
    frame_interval_us_ = in_pixels_
                             ? std::max<int64_t>(kFrameUs, static_cast<int64_t>(out_.size()) *
                                                               1000000 / kPixelBytesPerSecond)
                             : kFrameUs;
  }

  int64_t FrameDue() const { return last_present_us_ + frame_interval_us_; }

  term::TerminalCaps caps_;
  term::KeyDecoder decoder_;
  term::ScreenWriter writer_;
  bool opened_ = false;
  int columns_ = 80;
  int rows_ = 24;
  int cell_width_ = 0;  // pixels, 0 while unknown
  int cell_height_ = 0;
  pc::TerminalPixels pixel_setting_;
  pc::Aspect aspect_;
  bool pixels_chosen_ = false;
  std::optional<term::PixelWriter> pixels_;  // none: half blocks
  bool in_pixels_ = false;
  screen::IndexedFrame frame_;
  int64_t last_input_us_ = -kInputPollUs;
  int64_t bell_quiet_until_ = 0;  // no second ring before the beep is over
  int64_t last_present_us_ = -kFrameUs;
  int64_t frame_interval_us_ = kFrameUs;
  bool key_seen_ = false;
  // False when the terminal must be drawn again whatever the screen holds
  // (a resize, a return from Ctrl+Z).
  bool shown_valid_ = false;
  screen::ScreenStamp stamp_;
  uint64_t shown_writes_ = 0;
  screen::Frame scratch_;
  term::Grid grid_;
  std::string out_;
};

}  // namespace

std::unique_ptr<pc::Host> MakeTerminalHost(const pc::Settings& settings, std::string* error) {
  (void)settings;
  if (isatty(kIn) == 0 || isatty(kOut) == 0) {
    *error = "standard input and output are not a terminal";
    return nullptr;
  }
  const char* term_name = std::getenv("TERM");
  const std::string_view name = term_name != nullptr ? term_name : "";
  if (name.empty() || name == "dumb") {
    *error = "the terminal cannot place the cursor (TERM is \"" + std::string(name) + "\")";
    return nullptr;
  }
  term::TerminalCaps caps = term::LoadTerminalCaps(kOut);
  const char* colorterm = std::getenv("COLORTERM");
  const term::ColourMode mode =
      term::ChooseColourMode(settings.terminal_colours, name, colorterm != nullptr ? colorterm : "",
                             caps.rgb, caps.colours, caps.found);
  auto host = std::make_unique<TerminalHost>(std::move(caps), mode, settings);
  if (!host->Open(error)) {
    return nullptr;
  }
  return host;
}

}  // namespace host
