// Benchmark of the terminal display under a pseudo-terminal, each figure
// beside `less` on the same file where one compares:
//   - time from start to the first whole screen: vortread's menu against
//     less's first page of the manual (median of 15 runs each);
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
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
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
  std::string output;   // the tail of what the program wrote
  std::string sign;     // bytes looked for in all of it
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

// Median time from start to `marker`; 0 when a run never showed it.
double FirstScreen(const std::vector<std::string>& argv, const std::string& marker) {
  std::vector<double> times;
  for (int run = 0; run < 15; ++run) {
    const auto start = Clock::now();
    Child child = Start(argv, {});
    const bool shown = Drain({&child}, start + std::chrono::seconds(5), marker);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Stop(&child);
    if (!shown) {
      return 0;
    }
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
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
  // vortread's menu ends with its last item; less's page with its prompt.
  const double reader = FirstScreen({VORTREAD_EXE}, "Quit");
  const double less = FirstScreen({"less", kLessPrompt, "vortelle.doc"}, "manual-shown");
  if (reader == 0 || less == 0) {
    std::fprintf(stderr, "a first screen never came (vortread %.1f, less %.1f)\n", reader, less);
    return 1;
  }
  std::printf("first screen: vortread %.2f ms, less %.2f ms: %.2f x less\n", reader, less,
              reader / less);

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
    std::printf("vort 2A drawing (%s) over %.1f s: %.2f %% of a core%s\n", pixels, wall,
                shares[0], v.sign_seen ? "" : " (no picture was sent!)");
    Stop(&v);
  }
  return 0;
}
