// Benchmark of the terminal display under a pseudo-terminal, each figure
// beside `less` on the same file where one compares:
//   - the manual's first page: vortread started, F2 typed once its menu is
//     up, until the page is on the terminal, against less started on the
//     manual until its first page is; both at VORTELLE_SPEED=max and at the
//     default speed (text drawn at the drawing pace), the runs of the two
//     interleaved, medians with min and max of 15 each. The terminal's
//     screen is rebuilt from each program's output, and a ratio is printed
//     only when both showed the manual's first lines;
//   - processor time of a screen that waits for a key, both programs side
//     by side for 20 s of real time;
//   - processor time of `vort 2A` drawing at the default speed for 10 s,
//     in half blocks and in sixel (the pseudo-terminal answers no query,
//     so VORTELLE_PIXELS names sixel and the size gives 10 x 20 cells).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColumns = 100;
constexpr int kRows = 30;
// less's prompt, so that its last byte of the first screen is known.
constexpr const char* kLessPrompt = "-Psmanual-shown";

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string output;  // the tail of what the program wrote
  std::string sign;    // bytes looked for in all of it
  bool sign_seen = false;
};

Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int cell_width = 0, int cell_height = 0) {
  Child child;
  winsize size{};
  size.ws_col = kColumns;
  size.ws_row = kRows;
  size.ws_xpixel = static_cast<unsigned short>(kColumns * cell_width);
  size.ws_ypixel = static_cast<unsigned short>(kRows * cell_height);
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    if (chdir(PACKAGE_DIR) != 0) {
      _exit(127);
    }
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    setenv("LESS", "", 1);
    for (const std::string& e : env) {
      putenv(const_cast<char*>(e.c_str()));
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return child;
}

// Reads from every child until `until` (or until `marker` has reached the
// first child's output, when given). True when the marker came.
bool Drain(std::vector<Child*> children, Clock::time_point until, const std::string& marker = "") {
  char buffer[65536];
  while (Clock::now() < until) {
    if (!marker.empty() && children[0]->output.find(marker) != std::string::npos) {
      return true;
    }
    std::vector<pollfd> fds;
    for (Child* c : children) {
      fds.push_back({c->master, POLLIN, 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(left.count(), 1))) <= 0) {
      continue;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          // Keep only the tail: the markers are short.
          std::string& out = children[i]->output;
          out.append(buffer, static_cast<size_t>(n));
          Child& c = *children[i];
          c.sign_seen = c.sign_seen || (!c.sign.empty() && out.find(c.sign) != std::string::npos);
          if (out.size() > (1u << 20)) {
            out.erase(0, out.size() - 4096);
          }
        } else if (n <= 0 && children.size() == 1) {
          return !marker.empty() && children[0]->output.find(marker) != std::string::npos;
        }
      }
    }
  }
  return !marker.empty() && children[0]->output.find(marker) != std::string::npos;
}

void Stop(Child* child) {
  kill(child->pid, SIGTERM);
  waitpid(child->pid, nullptr, 0);
  close(child->master);
}

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) {
    return -1;
  }
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) {
      ticks += std::stod(field);
    }
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The screen a terminal shows after `bytes`: printable ASCII at the cursor,
// CR, LF, BS, cursor positioning (CSI H and f), erasing (CSI J and K);
// other sequences are passed over. Enough for both programs' first page.
class Screen {
 public:
  Screen() : rows_(kRows, std::string(kColumns, ' ')) {}
  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      Put(static_cast<unsigned char>(c));
    }
  }
  // Row `row` without its trailing blanks.
  std::string Row(int row) const {
    std::string text = rows_[static_cast<size_t>(row)];
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

 private:
  void Put(unsigned char c) {
    if (state_ == State::Escape) {
      state_ = c == '[' ? State::Csi : c == '(' || c == ')' ? State::Charset : State::Text;
      params_.clear();
      return;
    }
    if (state_ == State::Charset) {
      state_ = State::Text;
      return;
    }
    if (state_ == State::Csi) {
      if (c >= 0x40 && c <= 0x7E) {
        state_ = State::Text;
        Command(static_cast<char>(c));
      } else {
        params_ += static_cast<char>(c);
      }
      return;
    }
    if (c == 0x1B) {
      state_ = State::Escape;
    } else if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      row_ = std::min(row_ + 1, kRows - 1);
    } else if (c == '\b') {
      column_ = std::max(column_ - 1, 0);
    } else if (c >= 0x20 && c < 0x7F) {
      if (column_ < kColumns) {
        rows_[static_cast<size_t>(row_)][static_cast<size_t>(column_)] = static_cast<char>(c);
      }
      ++column_;
    }
  }
  int Param(size_t index, int otherwise) const {
    std::vector<int> values;
    std::stringstream in(params_);
    std::string part;
    while (std::getline(in, part, ';')) {
      values.push_back(part.empty() || !std::isdigit(static_cast<unsigned char>(part[0]))
                           ? -1
                           : std::stoi(part));
    }
    return index < values.size() && values[index] >= 0 ? values[index] : otherwise;
  }
  void Command(char final) {
    if (!params_.empty() && (params_[0] == '?' || params_[0] == '>')) {
      return;  // private modes
    }
    if (final == 'H' || final == 'f') {
      row_ = std::clamp(Param(0, 1) - 1, 0, kRows - 1);
      column_ = std::clamp(Param(1, 1) - 1, 0, kColumns - 1);
    } else if (final == 'J' && Param(0, 0) == 2) {
      for (std::string& row : rows_) {
        row.assign(kColumns, ' ');
      }
    } else if (final == 'J' && Param(0, 0) == 0) {
      rows_[static_cast<size_t>(row_)].replace(static_cast<size_t>(column_), std::string::npos,
                                               static_cast<size_t>(kColumns - column_), ' ');
      for (int r = row_ + 1; r < kRows; ++r) {
        rows_[static_cast<size_t>(r)].assign(kColumns, ' ');
      }
    } else if (final == 'K' && Param(0, 0) == 0) {
      rows_[static_cast<size_t>(row_)].replace(static_cast<size_t>(column_), std::string::npos,
                                               static_cast<size_t>(kColumns - column_), ' ');
    }
  }
  enum class State { Text, Escape, Csi, Charset };
  std::vector<std::string> rows_;
  int row_ = 0;
  int column_ = 0;
  State state_ = State::Text;
  std::string params_;
};

// The manual's first `count` lines, trailing blanks dropped.
std::vector<std::string> ManualLines(int count) {
  std::ifstream in(std::string(PACKAGE_DIR) + "/vortelle.doc", std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (static_cast<int>(lines.size()) < count && std::getline(in, line)) {
    line.erase(line.find_last_not_of(" \r") + 1);
    lines.push_back(line);
  }
  return lines;
}

// Whether the terminal shows `lines` from its top row on.
bool Shows(const std::string& output, const std::vector<std::string>& lines) {
  Screen screen;
  screen.Feed(output);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (screen.Row(static_cast<int>(i)) != lines[i]) {
      return false;
    }
  }
  return true;
}

// Reads `child` until the terminal shows `page` or `until` passes.
bool DrainUntilShown(Child* child, const std::vector<std::string>& page, Clock::time_point until) {
  char buffer[65536];
  while (Clock::now() < until) {
    pollfd fd{child->master, POLLIN, 0};
    if (poll(&fd, 1, 20) <= 0) {
      continue;
    }
    const ssize_t n = read(child->master, buffer, sizeof buffer);
    if (n <= 0) {
      return false;
    }
    child->output.append(buffer, static_cast<size_t>(n));
    if (Shows(child->output, page)) {
      return true;
    }
  }
  return false;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Spread {
  double median = 0, min = 0, max = 0;
};

Spread SpreadOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times.back()};
}

// One run of each, interleaved, `runs` times: vortread from its start and
// from F2 to the first page, and less to its first page. False when a side
// did not show the page.
bool FirstPages(const std::string& speed, int runs, Spread* reader_whole, Spread* reader_f2,
                Spread* less) {
  const std::vector<std::string> page = ManualLines(22);  // vortread shows 22 lines
  std::vector<double> whole, f2, peer;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    Child r = Start({VORTREAD_EXE}, {"VORTELLE_SPEED=" + speed});
    bool shown = Drain({&r}, start + std::chrono::seconds(5), "Quit");
    const auto pressed = Clock::now();
    shown = shown && write(r.master, "\x1bOQ", 3) == 3;  // F2
    shown = shown && DrainUntilShown(&r, page, pressed + std::chrono::seconds(5));
    const auto done = Clock::now();
    Stop(&r);
    if (!shown) {
      std::fprintf(stderr, "vortread did not show the manual's first page\n");
      return false;
    }
    whole.push_back(Ms(done - start));
    f2.push_back(Ms(done - pressed));

    start = Clock::now();
    Child l = Start({"less", "vortelle.doc"}, {});
    shown = DrainUntilShown(&l, page, start + std::chrono::seconds(5));
    peer.push_back(Ms(Clock::now() - start));
    Stop(&l);
    if (!shown) {
      std::fprintf(stderr, "less did not show the manual's first page\n");
      return false;
    }
  }
  *reader_whole = SpreadOf(whole);
  *reader_f2 = SpreadOf(f2);
  *less = SpreadOf(peer);
  return true;
}

void PrintSpread(const char* what, const Spread& s, const Spread& peer) {
  std::printf("  %-40s median %7.2f ms (min %7.2f, max %7.2f): %5.2f x less\n", what, s.median,
              s.min, s.max, s.median / peer.median);
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

// Share of one core that `child` used over `seconds` of real time after
// `settle` seconds.
double CpuShare(std::vector<Child*> children, std::vector<double>* shares, int settle,
                int seconds) {
  Drain(children, Clock::now() + std::chrono::seconds(settle));
  std::vector<double> before;
  for (Child* c : children) {
    before.push_back(CpuSeconds(c->pid));
  }
  const auto start = Clock::now();
  Drain(children, start + std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  shares->clear();
  for (size_t i = 0; i < children.size(); ++i) {
    shares->push_back((CpuSeconds(children[i]->pid) - before[i]) / wall * 100);
  }
  return wall;
}

}  // namespace

int main() {
  std::printf("pseudo-terminal %d x %d, TERM=xterm-256color\n", kColumns, kRows);
  std::printf("load average %.2f\n", LoadAverage());
  for (const char* speed : {"max", "1500000"}) {
    Spread whole, f2, less;
    if (!FirstPages(speed, 15, &whole, &f2, &less)) {
      return 1;
    }
    std::printf("the manual's first page, VORTELLE_SPEED=%s (15 runs each, interleaved)\n", speed);
    std::printf("  %-40s median %7.2f ms (min %7.2f, max %7.2f)\n", "less, from its start",
                less.median, less.min, less.max);
    PrintSpread("vortread, from F2", f2, less);
    PrintSpread("vortread, from its start (menu, F2)", whole, less);
  }

  {
    Child r = Start({VORTREAD_EXE}, {});
    Child l = Start({"less", kLessPrompt, "vortelle.doc"}, {});
    std::vector<double> shares;
    const double wall = CpuShare({&r, &l}, &shares, 1, 20);
    const bool shown = r.output.find("Quit") != std::string::npos &&
                       l.output.find("manual-shown") != std::string::npos;
    std::printf("waiting screen over %.1f s: vortread %.2f %% of a core, less %.2f %%%s\n", wall,
                shares[0], shares[1], shown ? "" : " (a screen was not shown!)");
    Stop(&r);
    Stop(&l);
  }

  for (const char* pixels : {"blocks", "sixel"}) {
    const std::string setting = std::string("VORTELLE_PIXELS=") + pixels;
    Child v = Start({VORT_EXE, "2A"}, {setting}, 10, 20);
    v.sign = std::string(pixels) == "sixel" ? "\x1bP0;1;0q" : "\xe2\x96\x80";
    std::vector<double> shares;
    const double wall = CpuShare({&v}, &shares, 1, 10);
    std::printf("vort 2A drawing (%s) over %.1f s: %.2f %% of a core%s\n", pixels, wall, shares[0],
                v.sign_seen ? "" : " (no picture was sent!)");
    Stop(&v);
  }
  std::printf("load average %.2f\n", LoadAverage());
  return 0;
}
