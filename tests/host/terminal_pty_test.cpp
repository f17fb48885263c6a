// The terminal display on a real pseudo-terminal: the probe program runs
// on the slave side, the test reads what reaches the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/detect.h"
#include "host/terminal/screen.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The locale the programs in the terminal run in.
const char* g_locale = "C.UTF-8";

class Pty {
 public:
  Pty(const char* tail, int columns, int rows, int cell_width = 0, int cell_height = 0)
      : Pty(VORTELLE_PROBE, tail, "", columns, rows, cell_width, cell_height) {}
  // `program` with one argument (none when empty), started in `directory`
  // (this one when empty).
  Pty(const char* program, const char* tail, const std::string& directory, int columns, int rows,
      int cell_width = 0, int cell_height = 0) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(columns * cell_width);
    size.ws_ypixel = static_cast<unsigned short>(rows * cell_height);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", g_locale, 1);
      unsetenv("COLORTERM");
      unsetenv("TMUX");
      setenv("VORTELLE_DISPLAY", "terminal", 1);
      if (!directory.empty() && chdir(directory.c_str()) != 0) {
        _exit(126);
      }
      execl(program, program, *tail != '\0' ? tail : static_cast<char*>(nullptr),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Pty() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
      close(master_);
    }
  }
  bool started() const { return pid_ > 0; }
  // Ends the program with `signal` and waits for it.
  void Kill(int signal) {
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    exited_ = true;
  }

  // Reads until `text` has arrived (true) or `timeout_ms` passed or the
  // program closed the terminal (false). Everything read is in output().
  bool ReadUntil(std::string_view text, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find(text, searched_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
        return false;
      }
    }
    searched_ = output_.find(text, searched_) + text.size();
    return true;
  }
  // The bytes that arrived after the last text ReadUntil found.
  std::string Rest() const { return output_.substr(searched_); }
  const std::string& output() const { return output_; }
  void Mark() { searched_ = output_.size(); }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Waits for the program to end; its exit status, or -1 (and *signal the
  // signal that ended it, if one did).
  int Wait(int timeout_ms, int* signal = nullptr) {
    while (ReadSome(timeout_ms)) {
    }
    int status = 0;
    for (int i = 0; i < timeout_ms; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        if (signal != nullptr) {
          *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      poll(nullptr, 0, 1);
    }
    return -1;
  }
  // User and system time of the program so far, in clock ticks.
  long CpuTicks() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) {
        ticks += std::stol(field);
      }
    }
    return ticks;
  }

 private:
  bool ReadSome(int timeout_ms) {
    pollfd in{master_, POLLIN, 0};
    if (poll(&in, 1, timeout_ms) <= 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      return false;  // EIO: the program closed the terminal
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
  size_t searched_ = 0;
};

constexpr int kPatienceMs = 5000;  // only a fault waits this long

TEST(TerminalPty, CtrlCEndsTheRunWithStatus130AndGivesTheTerminalBack) {
  Pty pty("wait", 80, 25);
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.ReadUntil("\x1b[25;1H", kPatienceMs)) << "the first screen";
  pty.Type("\x03");
  EXPECT_EQ(pty.Wait(kPatienceMs), 130);
  EXPECT_NE(pty.Rest().find("\x1b[?25h"), std::string::npos) << "cursor shown again";
  EXPECT_NE(pty.Rest().find("\x1b[?1049l"), std::string::npos) << "normal screen again";
}

TEST(TerminalPty, ALocaleWithoutUtf8GetsNoUtf8) {
  // LANG unset: the C locale's ASCII, on the screen and in the final text.
  g_locale = "C";
  Pty pty("text", 80, 25);
  g_locale = "C.UTF-8";
  ASSERT_TRUE(pty.started());
  EXPECT_EQ(pty.Wait(kPatienceMs), 0);
  pty.ReadUntil("never", 200);  // the rest of what it wrote
  const std::string& out = pty.output();
  EXPECT_NE(out.find("+=+"), std::string::npos) << out;
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](char c) { return (c & 0x80) != 0; }), 0)
      << out;
}

TEST(TerminalPty, ATextScreenTooLargeSaysSoUntilTheTerminalGrows) {
  Pty pty("wait", 60, 20);
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.ReadUntil(host::term::SizeNoticeText(80, 25, 60, 20).substr(0, 60), kPatienceMs));
  pty.Resize(80, 24);  // one row short
  ASSERT_TRUE(pty.ReadUntil(host::term::SizeNoticeText(80, 25, 80, 24), kPatienceMs));
  pty.Resize(100, 30);
  // Drawn again at once, with no key pressed: all 25 rows, no notice.
  ASSERT_TRUE(pty.ReadUntil("\x1b[2J", kPatienceMs));
  ASSERT_TRUE(pty.ReadUntil("\x1b[25;1H", kPatienceMs));
  pty.Type("k");
  ASSERT_TRUE(pty.ReadUntil("got k", kPatienceMs));
  EXPECT_EQ(pty.Wait(kPatienceMs), 0);
}

TEST(TerminalPty, AWaitingScreenWritesNothingAndCostsNoTime) {
  Pty pty("wait", 80, 25);
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.ReadUntil("\x1b[25;1H", kPatienceMs));
  pty.ReadUntil("never sent", 300);  // the rest of the first screen
  pty.Mark();
  const long before = pty.CpuTicks();
  // Longer than the one-second wake-up of a program waiting for a key.
  EXPECT_FALSE(pty.ReadUntil("\x1b", 1300));
  EXPECT_EQ(pty.Rest(), "");
  EXPECT_LE(pty.CpuTicks() - before, 1) << "ticks of CPU time while waiting";
  pty.Type("x");
  EXPECT_TRUE(pty.ReadUntil("got x", kPatienceMs));
  EXPECT_EQ(pty.Wait(kPatienceMs), 0);
}

// A graphics screen asks the terminal once what it can show; the answer,
// or the silence, picks the pixels. Keys typed during the wait are kept.
TEST(TerminalPty, PixelGraphicsAsTheTerminalAnswers) {
  struct Case {
    const char* name;
    std::string answer;  // empty: the terminal says nothing
    int cell_width;      // 0: TIOCGWINSZ has no pixel size
    std::string shows;
  };
  const Case cases[] = {
      {"sixel, cells from the winsize", "\x1b[?63;1;4;22c", 10, "\x1bP0;1;0q\"1;1;"},
      {"sixel, cells from CSI 14 t", "\x1b[4;480;800t\x1b[?62;4c", 0, "\x1bP0;1;0q\"1;1;"},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", 10, "\x1b_Ga=T,i=1,p=1,f=24,s=320,v=200,"},
      {"no pixels", "\x1b[?62;22c", 10, "\xe2\x96\x80"},
      {"sixel but no cell size", "\x1b[?62;4c", 0, "\xe2\x96\x80"},
      {"silent", "", 10, "\xe2\x96\x80"},
      {"hostile", "\x1b[4;" + std::string(400, '9') + "t\x1b_G" + std::string(500, 'x'), 10,
       "\xe2\x96\x80"},
      // Cells no terminal has would make a picture of gigabytes.
      {"cells of 819 x 20 from the winsize", "\x1b[?63;1;4;22c", 819, "\xe2\x96\x80"},
      {"a text area of 65535 x 65535 pixels", "\x1b[4;65535;65535t\x1b[?62;4c", 0, "\xe2\x96\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty("pixels", 80, 24, c.cell_width, 20);
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.ReadUntil(host::term::PixelQuery("xterm-256color", false), kPatienceMs));
    pty.Type("k" + c.answer);  // a key typed before the answer
    ASSERT_TRUE(pty.ReadUntil(c.shows, kPatienceMs));
    ASSERT_TRUE(pty.ReadUntil("got k", kPatienceMs)) << "the key typed during the query";
    EXPECT_EQ(pty.Wait(kPatienceMs), 0);
  }
}

// A crash gives the terminal back, then goes on as it would have without
// the display: to the sanitizer's report in a sanitizer build, else to the
// end by the signal.
TEST(TerminalPty, ACrashGivesTheTerminalBackAndTheReportFollows) {
  Pty pty("crash", 80, 25);
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.ReadUntil("rashing", kPatienceMs));
  pty.Type("x");
  ASSERT_TRUE(pty.ReadUntil("\x1b[?1049l", kPatienceMs)) << "the normal screen again";
  int signal = 0;
  const int status = pty.Wait(kPatienceMs, &signal);
  if (kAddressSanitizer) {
    EXPECT_NE(pty.Rest().find("ERROR: AddressSanitizer: SEGV"), std::string::npos) << pty.Rest();
    EXPECT_NE(status, 0);
  } else {
    EXPECT_EQ(signal, SIGSEGV);
  }
}

TEST(TerminalPty, HalfBlocksTakeTheShapeOfVortelleAspect) {
  // 320 x 200 in 80 x 24 cells, 48 half-block rows: 64 columns wide from
  // column 9 in 4:3, 77 from column 2 with square pixels.
  struct Case {
    const char* aspect;
    const char* first_cell;
  };
  for (const Case& c : {Case{"4:3", "\x1b[1;9H\x1b[0;"}, Case{"square", "\x1b[1;2H\x1b[0;"}}) {
    SCOPED_TRACE(c.aspect);
    setenv("VORTELLE_ASPECT", c.aspect, 1);
    Pty pty("pixels", 80, 24, 10, 20);
    unsetenv("VORTELLE_ASPECT");
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.ReadUntil(host::term::PixelQuery("xterm-256color", false), kPatienceMs));
    pty.Type("\x1b[?62;22c");  // a terminal without pixel graphics
    ASSERT_TRUE(pty.ReadUntil("\xe2\x96\x80", kPatienceMs));
    pty.Type("k");
    ASSERT_TRUE(pty.ReadUntil("got k", kPatienceMs));
    EXPECT_EQ(pty.Wait(kPatienceMs), 0);
    EXPECT_NE(pty.output().find(c.first_cell), std::string::npos);
  }
}

// The size of the terminal is the terminal's to say, and it may say any.
TEST(TerminalPty, AHugeTerminalShowsTheScreen) {
  for (const int side : {46341, 40000}) {
    SCOPED_TRACE(side);
    {
      Pty pty(VORTELLE_VORTREAD, "", "", side, side);
      ASSERT_TRUE(pty.started());
      ASSERT_TRUE(pty.ReadUntil("manual", kPatienceMs)) << "the menu";
      pty.Type("\x1b");
      EXPECT_EQ(pty.Wait(kPatienceMs), 0);
    }
    {
      Pty pty("pixels", side, side);
      ASSERT_TRUE(pty.started());
      ASSERT_TRUE(pty.ReadUntil(host::term::PixelQuery("xterm-256color", false), kPatienceMs));
      pty.Type("k\x1b[?62;4c");
      ASSERT_TRUE(pty.ReadUntil("\xe2\x96\x80", kPatienceMs));
      ASSERT_TRUE(pty.ReadUntil("got k", kPatienceMs));
      EXPECT_EQ(pty.Wait(kPatienceMs), 0);
    }
  }
}

// Printing to a named pipe that nothing reads does not hang the reader:
// the printer is off line at once (the reader's own device error ends it),
// and the terminal comes back.
TEST(TerminalPty, PrintingToAPipeNothingReadsFailsAtOnce) {
  char pattern[] = "/tmp/vortelle-pty-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string fifo = dir + "/printer";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  setenv("VORTELLE_PRINTER", ("file:" + fifo).c_str(), 1);
  {
    Pty pty(VORTELLE_VORTREAD, "", "", 80, 25);
    unsetenv("VORTELLE_PRINTER");
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.ReadUntil("Quit", kPatienceMs)) << "the menu";
    pty.Type("\x1bOR");  // F3
    EXPECT_TRUE(pty.ReadUntil("\x1b[?1049l", kPatienceMs)) << "normal screen again";
    EXPECT_TRUE(pty.ReadUntil("Error 57 at pgm-ctr:", kPatienceMs));
    EXPECT_EQ(pty.Wait(kPatienceMs), 1);
  }
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

// A run killed in the middle of a capture and of a print job leaves no
// file of either behind.
TEST(TerminalPty, AKilledRunLeavesNoFileBehind) {
  char pattern[] = "/tmp/vortelle-pty-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string lp = dir + "/lp";
  {
    std::ofstream script(lp);
    script << "#!/bin/sh\ncat > /dev/null\n";
  }
  chmod(lp.c_str(), 0755);
  const std::string path = dir + ":" + std::getenv("PATH");
  const std::string old_path = std::getenv("PATH");
  setenv("VORTELLE_PRINTER", "lp", 1);
  setenv("TMPDIR", dir.c_str(), 1);
  setenv("PATH", path.c_str(), 1);
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  };
  {
    Pty pty(VORTELLE_PROBE, "half", dir, 80, 25);
    unsetenv("VORTELLE_PRINTER");
    unsetenv("TMPDIR");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.ReadUntil("done", kPatienceMs));
    pty.Kill(SIGKILL);
    EXPECT_EQ(listing(), std::vector<std::string>{"lp"});
  }
  std::filesystem::remove_all(dir);
}

// While a manual of 4 GB (sparse, so it costs no disk) loads, the screen
// shows "Loading...." and Ctrl+C ends the run at once: a long read is done
// in slices with the terminal served between them.
TEST(TerminalPty, ALongReadStillDrawsAndTakesCtrlC) {
  char pattern[] = "/tmp/vortelle-pty-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string manual = dir + "/vortelle.doc";
  struct Gone {
    const std::string& dir;
    const std::string& manual;
    ~Gone() {
      unlink(manual.c_str());
      rmdir(dir.c_str());
    }
  } gone{dir, manual};
  {
    std::ofstream out(manual, std::ios::binary);
    out.seekp(std::streamoff{4} << 30);
    out << "last\r\n";
  }
  {
    Pty pty(VORTELLE_VORTREAD, "", dir, 80, 25);
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.ReadUntil("manual", kPatienceMs)) << "the menu";
    pty.Type("\x1bOQ");  // F2
    ASSERT_TRUE(pty.ReadUntil("Loading....", kPatienceMs)) << "the screen while it loads";
    const auto start = std::chrono::steady_clock::now();
    pty.Type("\x03");
    EXPECT_EQ(pty.Wait(kPatienceMs), 130);
    // Half a second is the promise; the rest is room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  }
}

}  // namespace
