// Benchmark of the manual reader on a generated manual of 10000 lines
// (about 0.75 MB) whose only line with the phrase is near its end:
//   - in the process, the reader's search over the manual's lines against
//     memmem (exact) and strcasestr (ignoring case, as the reader does for
//     a phrase without capitals) over the same lines;
//   - as whole processes: vortread finding the phrase in the headless
//     display against `grep -ci` of it, and vortread finding it in the
//     terminal display on a pseudo-terminal against `less +/phrase`, at
//     VORTELLE_SPEED=max and at the default speed, the runs by turns;
//   - processor time that vortread uses while it waits at its menu for
//     10 s of real time in the terminal display.
// Each ratio (the peer's time over ours; above 1: ours is faster) is
// printed after checking that both sides found the same lines.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "vortread/reader.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPhrase = "quartz nebula";
constexpr int kPhraseLine = 9500;  // the only line that holds it

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The median wall time of `runs` calls.
double Median(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(Seconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void WriteManual(const std::filesystem::path& path) {
  static const char* const kWords[] = {"pattern", "mirror",  "colour", "segment", "screen",
                                       "palette", "capture", "show",   "picture", "sweep",
                                       "figure",  "mode",    "line",   "adapter", "Vortelle"};
  std::ofstream out(path, std::ios::binary);
  uint32_t seed = 12345;
  for (int i = 0; i < vortread::kTableSlots; ++i) {
    std::string line = "Line " + std::to_string(i) + ":";
    if (i == kPhraseLine) {
      line += std::string(" the ") + kPhrase;
    }
    while (line.size() < 72) {  // a line fits the 80 columns
      seed = seed * 1103515245u + 12345u;
      line += ' ';
      line += kWords[(seed >> 16) % 15];
    }
    out << line << "\r\n";
  }
}

// Runs `path` (looked up on PATH when `search_path`) with its output
// written to `out` (thrown away by default), optionally in directory `cwd`,
// and waits for it. Its exit status, or -1 when it could not run.
int SpawnAndWait(const char* path, bool search_path, char* const argv[], char* const env[],
                 const char* cwd, const char* out = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (cwd != nullptr) {
    posix_spawn_file_actions_addchdir_np(&actions, cwd);
  }
  pid_t pid = 0;
  const int error = search_path ? posix_spawnp(&pid, path, &actions, nullptr, argv, env)
                                : posix_spawn(&pid, path, &actions, nullptr, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// This process's environment with `extra` ("NAME=VALUE") in front and
// without VORTELLE_* variables, for execve.
struct Environment {
  std::vector<std::string> strings;
  std::vector<char*> pointers;
  explicit Environment(std::vector<std::string> extra) : strings(std::move(extra)) {
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).substr(0, 9) != "VORTELLE_") {
        strings.emplace_back(*e);
      }
    }
    for (std::string& e : strings) {
      pointers.push_back(e.data());
    }
    pointers.push_back(nullptr);
  }
  char** get() { return pointers.data(); }
};

// `grep -ci PHRASE FILE` in the C locale (ASCII case folding, as the
// reader's), its output written to `out`.
int RunGrep(const std::filesystem::path& manual, const char* out = "/dev/null") {
  static Environment env({"LC_ALL=C"});
  const std::string file = manual.string();
  const char* argv[] = {"grep", "-ci", kPhrase, file.c_str(), nullptr};
  return SpawnAndWait("grep", true, const_cast<char**>(argv), env.get(), nullptr, out);
}

// The real executable in the headless display, as a process like grep,
// its output (the final text screen) written to `out`.
int RunReaderProcess(const std::filesystem::path& dir, const std::string& script,
                     const char* out = "/dev/null") {
  Environment env({"VORTELLE_DISPLAY=headless", "VORTELLE_SPEED=max", "VORTELLE_SCRIPT=" + script});
  char arg0[] = "vortread";
  char* argv[] = {arg0, nullptr};
  return SpawnAndWait(VORTREAD_EXE, false, argv, env.get(), dir.c_str(), out);
}

// The lines of the manual's bytes, without their line ends.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      end = bytes.size();
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Counts the lines for which `match` holds.
int CountLines(const std::vector<std::string>& lines,
               const std::function<bool(const std::string&)>& match) {
  int n = 0;
  for (const std::string& line : lines) {
    n += match(line) ? 1 : 0;
  }
  return n;
}

// Processor time in seconds (user + system) of process `pid` from /proc.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) {
    return -1;
  }
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) {
      utime = std::stoull(field);
    } else if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads and discards the terminal's output until `deadline`.
void Drain(int fd, Clock::time_point deadline) {
  char buffer[65536];
  while (Clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) > 0) {
      if (read(fd, buffer, sizeof buffer) <= 0) {
        return;
      }
    }
  }
}

// Starts `argv` under a pseudo-terminal of 30 x 100 in `dir` with TERM
// set (and VORTELLE_SPEED=`speed` when given); its pid, and the terminal in
// *master.
pid_t StartOnPty(const std::filesystem::path& dir, const char* path, char* const argv[],
                 int* master, const char* speed = nullptr) {
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const pid_t pid = forkpty(master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    setenv("VORTELLE_DISPLAY", "terminal", 1);
    if (speed != nullptr) {
      setenv("VORTELLE_SPEED", speed, 1);
    }
    setenv("TERM", "xterm-256color", 1);
    setenv("LESS", "", 1);
    execvp(path, argv);
    _exit(127);
  }
  return pid;
}

// Reads the terminal's output until it holds `text` or `deadline` passes;
// whether it came.
bool WaitFor(int fd, const std::string& text, Clock::time_point deadline) {
  std::string seen;
  char buffer[65536];
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        return false;
      }
      seen.append(buffer, static_cast<size_t>(n));
      if (seen.find(text) != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

void Stop(pid_t pid, int master, char quit) {
  (void)!write(master, &quit, 1);
  Drain(master, Clock::now() + std::chrono::milliseconds(300));
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  close(master);
}

// Seconds from the start of `less +/PHRASE` until it shows the phrase's
// line; negative when it does not within 10 s.
double LessFinds(const std::filesystem::path& dir) {
  const std::string search = std::string("+/") + kPhrase;
  const char* argv[] = {"less", search.c_str(), "vortelle.doc", nullptr};
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = StartOnPty(dir, "less", const_cast<char**>(argv), &master);
  if (pid < 0) {
    return -1;
  }
  const bool found =
      WaitFor(master, std::to_string(kPhraseLine) + ":", start + std::chrono::seconds(10));
  const double seconds = Seconds(Clock::now() - start);
  Stop(pid, master, 'q');
  return found ? seconds : -1;
}

// Seconds from the start of vortread in the terminal display until it
// shows the phrase's line: its menu, F2, F, the phrase and Enter typed as
// soon as the menu is there; negative when it does not within 10 s.
double ReaderFinds(const std::filesystem::path& dir, const char* speed) {
  char arg0[] = "vortread";
  char* argv[] = {arg0, nullptr};
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = StartOnPty(dir, VORTREAD_EXE, argv, &master, speed);
  if (pid < 0) {
    return -1;
  }
  // The terminal display moves the cursor over blanks, so only words are
  // looked for: the menu's last, the first page's first line number, the
  // phrase's line number.
  bool found = WaitFor(master, "Quit", start + std::chrono::seconds(10));
  const std::string keys = std::string("\x1bOQ") + "F" + kPhrase + "\r";
  if (found) {
    // The first page must be up before F is pressed.
    (void)!write(master, keys.data(), 3);
    found = WaitFor(master, "1:", start + std::chrono::seconds(10));
  }
  if (found) {
    (void)!write(master, keys.data() + 3, keys.size() - 3);
    found = WaitFor(master, std::to_string(kPhraseLine) + ":", start + std::chrono::seconds(10));
  }
  const double seconds = Seconds(Clock::now() - start);
  Stop(pid, master, '\x1b');
  return found ? seconds : -1;
}

// Starts vortread in the terminal display under a pseudo-terminal, lets it
// settle at the menu, then measures its processor time over 10 s.
bool MenuWaitCpu(const std::filesystem::path& dir, double* fraction) {
  char arg0[] = "vortread";
  char* argv[] = {arg0, nullptr};
  int master = -1;
  const pid_t pid = StartOnPty(dir, VORTREAD_EXE, argv, &master);
  if (pid < 0) {
    return false;
  }
  Drain(master, Clock::now() + std::chrono::seconds(1));
  const double before = CpuSeconds(pid);
  const auto start = Clock::now();
  Drain(master, start + std::chrono::seconds(10));
  const double after = CpuSeconds(pid);
  const double wall = Seconds(Clock::now() - start);
  // Esc at the menu ends the program.
  Stop(pid, master, '\x1b');
  if (before < 0 || after < 0) {
    return false;
  }
  *fraction = (after - before) / wall;
  return true;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vortread-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = pattern;
  const std::filesystem::path manual = dir / "vortelle.doc";
  WriteManual(manual);
  std::printf("manual: %d lines, %ju bytes\n", vortread::kTableSlots,
              static_cast<uintmax_t>(std::filesystem::file_size(manual)));

  constexpr int kRuns = 9;
  std::printf("ratios are the peer's time over ours (above 1: ours is faster)\n");

  // In the process: the reader's line search against memmem and
  // strcasestr over the same lines.
  std::ifstream in(manual, std::ios::binary);
  const std::vector<std::string> lines = Lines(std::string(std::istreambuf_iterator<char>(in), {}));
  const std::string phrase = kPhrase;
  const bool ignore_case = vortread::IgnoresCase(phrase);
  int ours_found = 0, memmem_found = 0, fold_found = 0;
  const double ours = Median(kRuns, [&] {
    ours_found = CountLines(lines, [&](const std::string& line) {
      return vortread::LineMatches(line, phrase, ignore_case);
    });
  });
  const double exact = Median(kRuns, [&] {
    memmem_found = CountLines(lines, [&](const std::string& line) {
      return memmem(line.data(), line.size(), phrase.data(), phrase.size()) != nullptr;
    });
  });
  const double folding = Median(kRuns, [&] {
    fold_found = CountLines(lines, [&](const std::string& line) {
      return strcasestr(line.c_str(), phrase.c_str()) != nullptr;
    });
  });
  std::printf("in the process, the phrase over all %zu lines (found in %d; ignoring case: %s)\n",
              lines.size(), ours_found, ignore_case ? "yes" : "no");
  std::printf("  %-46s %8.3f ms\n", "vortread's LineMatches", ours * 1e3);
  const auto in_process = [&](const char* peer, double time, int found) {
    if (found == ours_found) {
      std::printf("  %-46s %8.3f ms   ratio %.2f\n", peer, time * 1e3, time / ours);
    } else {
      std::printf("  %-46s found %d lines, not %d: no ratio\n", peer, found, ours_found);
    }
  };
  in_process("memmem (exact, no case folding)", exact, memmem_found);
  in_process("strcasestr (ignoring case)", folding, fold_found);

  // Whole processes, headless: vortread finds the phrase; grep -ci counts
  // it. Both must see the one line.
  const std::string search =
      std::string("1 key F2; 2 key F; 3 type ") + kPhrase + "; 4 key Enter; 5 off";
  const std::string grep_out = (dir / "grep.out").string();
  const std::string reader_out = (dir / "reader.out").string();
  RunGrep(manual, grep_out.c_str());
  RunReaderProcess(dir, search, reader_out.c_str());
  const auto read_text = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string line_mark = "Line " + std::to_string(kPhraseLine) + ":";
  const bool grep_same = read_text(grep_out) == "1\n";
  const bool reader_same =
      read_text(reader_out).find(line_mark + " the " + kPhrase) != std::string::npos;
  const double grep = Median(kRuns, [&] { RunGrep(manual); });
  const double process_search = Median(kRuns, [&] { RunReaderProcess(dir, search); });
  const double process_page = Median(kRuns, [&] { RunReaderProcess(dir, "1 key F2; 2 off"); });
  std::printf("whole processes\n");
  std::printf("  %-46s %8.3f ms\n", "vortread headless: first page", process_page * 1e3);
  std::printf("  %-46s %8.3f ms\n", "vortread headless: first page and the search",
              process_search * 1e3);
  if (grep_same && reader_same) {
    std::printf("  %-46s %8.3f ms   ratio %.2f\n", "grep -ci (C locale)", grep * 1e3,
                grep / process_search);
  } else {
    std::printf("  grep -ci or vortread did not find the one line (%s, %s): no ratio\n",
                grep_same ? "grep did" : "grep did not",
                reader_same ? "vortread did" : "vortread did not");
  }
  // On a pseudo-terminal: vortread in the terminal display against less,
  // runs taken by turns, at the speeds a person runs it.
  for (const char* speed : {"max", "1500000"}) {
    std::vector<double> reader_times, less_times;
    for (int i = 0; i < kRuns; ++i) {
      reader_times.push_back(ReaderFinds(dir, speed));
      less_times.push_back(LessFinds(dir));
    }
    std::sort(reader_times.begin(), reader_times.end());
    std::sort(less_times.begin(), less_times.end());
    const double reader_pty = reader_times[kRuns / 2];
    const double less_pty = less_times[kRuns / 2];
    if (reader_times.front() > 0 && less_times.front() > 0) {
      std::printf("  vortread terminal, VORTELLE_SPEED=%s: menu, F2, F, phrase, Enter", speed);
      std::printf(" %8.3f ms (%.3f to %.3f)\n", reader_pty * 1e3, reader_times.front() * 1e3,
                  reader_times.back() * 1e3);
      std::printf("  %-46s %8.3f ms   ratio %.2f\n", "less +/phrase, to the same line",
                  less_pty * 1e3, less_pty / reader_pty);
    } else {
      std::printf("  on a pseudo-terminal, vortread or less did not show the line: no ratio\n");
    }
  }

  double fraction = 0;
  if (MenuWaitCpu(dir, &fraction)) {
    std::printf("processor time waiting at the menu (terminal, 10 s): %.3f %% of one core\n",
                fraction * 100);
  } else {
    std::printf("processor time waiting at the menu: could not be measured\n");
  }
  if (FILE* load = std::fopen("/proc/loadavg", "r")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, load) != nullptr) {
      std::printf("load average %s", text);
    }
    std::fclose(load);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
