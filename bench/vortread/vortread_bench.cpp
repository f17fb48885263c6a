// Benchmark of the manual reader on a generated manual of 10000 lines
// (about 1 MB):
//   - time to the first page, and time of a search that fails, each as a
//     ratio to `grep -c` of the same phrase over the same file;
//   - processor time that the real vortread executable uses while it waits
//     at its menu for 10 s of real time in the terminal display (under a
//     pseudo-terminal).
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

constexpr const char* kFailingPhrase = "quartz nebula";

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
    while (line.size() < 96) {
      seed = seed * 1103515245u + 12345u;
      line += ' ';
      line += kWords[(seed >> 16) % 15];
    }
    out << line << "\r\n";
  }
}

// Runs `path` (looked up on PATH when `search_path`) with its output thrown
// away, optionally in directory `cwd`, and waits for it. Its exit status, or
// -1 when it could not run.
int SpawnAndWait(const char* path, bool search_path, char* const argv[], char* const env[],
                 const char* cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

int RunGrep(const std::filesystem::path& manual) {
  const std::string file = manual.string();
  const char* argv[] = {"grep", "-c", kFailingPhrase, file.c_str(), nullptr};
  return SpawnAndWait("grep", true, const_cast<char**>(argv), environ, nullptr);
}

int RunReader(const std::filesystem::path& dir, const std::string& script) {
  pc::Settings settings;
  settings.display = pc::Display::Headless;
  settings.speed = 0;
  settings.dos_directory = dir.string();
  settings.script = script;
  return host::RunHeadless(vortread::Entry, {}, settings).exit_code;
}

// The real executable in the headless display, as a process like grep.
int RunReaderProcess(const std::filesystem::path& dir, const std::string& script) {
  const std::string script_var = "VORTELLE_SCRIPT=" + script;
  std::vector<std::string> env_strings = {"VORTELLE_DISPLAY=headless", "VORTELLE_SPEED=max",
                                          script_var};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).substr(0, 9) != "VORTELLE_") {
      env_strings.emplace_back(*e);
    }
  }
  std::vector<char*> env;
  for (std::string& e : env_strings) {
    env.push_back(e.data());
  }
  env.push_back(nullptr);
  char arg0[] = "vortread";
  char* argv[] = {arg0, nullptr};
  return SpawnAndWait(VORTREAD_EXE, false, argv, env.data(), dir.c_str());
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

// Starts vortread in the terminal display under a pseudo-terminal, lets it
// settle at the menu, then measures its processor time over 10 s.
bool MenuWaitCpu(const std::filesystem::path& dir, double* fraction) {
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    return false;
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    setenv("VORTELLE_DISPLAY", "terminal", 1);
    setenv("TERM", "xterm-256color", 1);
    execl(VORTREAD_EXE, "vortread", static_cast<char*>(nullptr));
    _exit(127);
  }
  Drain(master, Clock::now() + std::chrono::seconds(1));
  const double before = CpuSeconds(pid);
  const auto start = Clock::now();
  Drain(master, start + std::chrono::seconds(10));
  const double after = CpuSeconds(pid);
  const double wall = Seconds(Clock::now() - start);
  // Esc at the menu ends the program; give it a moment, then make sure.
  const char esc = '\x1b';
  (void)!write(master, &esc, 1);
  Drain(master, Clock::now() + std::chrono::seconds(1));
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  close(master);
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

  constexpr int kRuns = 7;
  if (RunGrep(manual) != 1) {  // grep -c exits 1 when nothing matches
    std::fprintf(stderr, "grep -c did not run as expected\n");
  }
  const double grep = Median(kRuns, [&] { RunGrep(manual); });
  const double menu_only = Median(kRuns, [&] { RunReader(dir, "1 off"); });
  const double first_page = Median(kRuns, [&] { RunReader(dir, "1 key F2; 2 off"); });
  const std::string search =
      std::string("1 key F2; 2 key F; 3 type ") + kFailingPhrase + "; 4 key Enter; 5 off";
  const double with_search = Median(kRuns, [&] { RunReader(dir, search); });
  const double search_only = std::max(with_search - first_page, 0.0);
  const double process_page = Median(kRuns, [&] { RunReaderProcess(dir, "1 key F2; 2 off"); });
  const double process_search = Median(kRuns, [&] { RunReaderProcess(dir, search); });

  std::printf("grep -c \"%s\": %.3f ms\n", kFailingPhrase, grep * 1e3);
  std::printf("start and menu only: %.3f ms\n", menu_only * 1e3);
  std::printf("start to first page: %.3f ms  (%.2f x grep -c)\n", first_page * 1e3,
              first_page / grep);
  std::printf("failed search over the whole manual: %.3f ms  (%.2f x grep -c)\n", search_only * 1e3,
              search_only / grep);
  std::printf(
      "as a process (headless executable): first page %.3f ms (%.2f x grep -c), "
      "first page and failed search %.3f ms (%.2f x grep -c)\n",
      process_page * 1e3, process_page / grep, process_search * 1e3, process_search / grep);

  double fraction = 0;
  if (MenuWaitCpu(dir, &fraction)) {
    std::printf("processor time waiting at the menu (terminal, 10 s): %.3f %% of one core\n",
                fraction * 100);
  } else {
    std::printf("processor time waiting at the menu: could not be measured\n");
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
