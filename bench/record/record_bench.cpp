// The cost of recording: `vortmix /A` run headless for an hour of virtual
// time (or --seconds N) without a recording, then recorded to GIF and to
// WebP (or only one of them), each in a child process, measured by the
// processor time and the peak memory the child used. Every recorded run
// must end on the same screen and log the same events (frames aside) as
// the bare one before its ratio is printed.
//
//   record_bench [--seconds N] [--gif | --webp]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one child run cost and left behind. A status of -1 stays when the child could not be
// started or waited for, and the other fields are then zero or empty.
struct Run {
  double cpu_s = 0;
  long peak_kb = 0;
  int status = -1;
  std::string snapshot;
  std::string events;  // the log without its frame lines
  long long frames = 0;
  long long bytes = 0;
};

// A file that cannot be opened reads as an empty string, which main counts on when it tests for an
// empty snapshot.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Run Once(const std::string& dir, double seconds, const std::string& record) {
  const std::string snapshot = dir + "/end.json";
  const std::string log = dir + "/events.log";
  const pid_t pid = fork();
  if (pid == 0) {
    // The directory changes in the child alone. `dir` lies under /tmp as an absolute path, so the
    // snapshot and log paths still hold after it. Failures leave by _exit, which does not flush
    // the stdio buffers copied from the parent.
    if (chdir(PACKAGE_DIR) != 0) {
      _exit(127);
    }
    setenv("VORTELLE_DISPLAY", "headless", 1);
    setenv("VORTELLE_LIMIT", std::to_string(seconds).c_str(), 1);
    setenv("VORTELLE_SNAPSHOT", snapshot.c_str(), 1);
    setenv("VORTELLE_LOG", log.c_str(), 1);
    setenv("VORTELLE_PRINTER", "none", 1);
    // Set after the fork, so the recording asked for in one run is not carried into the next.
    if (!record.empty()) {
      setenv("VORTELLE_RECORD", record.c_str(), 1);
    }
    if (freopen("/dev/null", "w", stdout) == nullptr ||
        freopen("/dev/null", "w", stderr) == nullptr) {
      _exit(127);
    }
    execl(VORTMIX_EXE, "vortmix", "/A", static_cast<char*>(nullptr));
    _exit(127);
  }
  Run run;
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child; getrusage with RUSAGE_CHILDREN would add up the processor
  // time of the runs before it.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
    return run;
  }
  auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpu_s = secs(usage.ru_utime) + secs(usage.ru_stime);
  run.peak_kb = usage.ru_maxrss;
  // A child ended by a signal gets 128 plus its number, as in a shell: signal 9 gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.snapshot = ReadAll(snapshot);
  std::istringstream lines(ReadAll(log));
  for (std::string line; std::getline(lines, line);) {
    // Frame lines are counted, not kept, since they would make a recorded log differ from the bare
    // one.
    if (line.find(" frame ") != std::string::npos) {
      ++run.frames;
    } else {
      run.events += line + "\n";
    }
  }
  if (!record.empty()) {
    run.bytes = static_cast<long long>(ReadAll(record).size());
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3600;
  std::vector<std::string> formats = {"gif", "webp"};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--gif") == 0 || std::strcmp(argv[i], "--webp") == 0) {
      // Skipping the two dashes turns "--gif" into "gif", used below as the file's extension. When
      // both options are given the last one wins.
      formats = {argv[i] + 2};
    } else {
      std::fprintf(stderr, "usage: record_bench [--seconds N] [--gif | --webp]\n");
      return 2;
    }
  }
  char dir_template[] = "/tmp/record-bench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr || seconds <= 0) {
    std::fprintf(stderr, "record_bench: cannot make a temporary folder\n");
    return 1;
  }
  const Run plain = Once(dir, seconds, "");
  std::vector<Run> recorded;
  for (const std::string& ext : formats) {
    const std::string file = std::string(dir) + "/x." + ext;
    recorded.push_back(Once(dir, seconds, file));
    // Once has already measured the file, so it can go before the next format is recorded.
    std::remove(file.c_str());
  }
  // rmdir removes only an empty folder, so the two files go first.
  std::remove((std::string(dir) + "/end.json").c_str());
  std::remove((std::string(dir) + "/events.log").c_str());
  rmdir(dir);

  std::printf("vortmix /A, %g virtual seconds headless (status %d)\n", seconds, plain.status);
  std::printf("  %-22s %8s %7s %9s %8s %9s\n", "", "cpu s", "ratio", "peak MB", "frames",
              "file MB");
  std::printf("  %-22s %8.2f %7s %9.1f\n", "without a recording", plain.cpu_s, "1.0",
              static_cast<double>(plain.peak_kb) / 1024);
  int failed = 0;
  for (size_t i = 0; i < formats.size(); ++i) {
    const Run& r = recorded[i];
    const std::string name = "VORTELLE_RECORD=x." + formats[i];
    // Without the test for an empty snapshot, two runs that both left no screen would pass as
    // equal.
    if (r.status != plain.status || plain.snapshot.empty() || r.snapshot != plain.snapshot ||
        r.events != plain.events) {
      std::printf("  %-22s the recorded run went otherwise (status %d)\n", name.c_str(), r.status);
      ++failed;
      continue;
    }
    if (r.frames == 0 || r.bytes == 0) {
      std::printf("  %-22s the recording holds nothing\n", name.c_str());
      ++failed;
      continue;
    }
    // 12 s of processor time against 8 s bare prints 1.5. Peak memory is divided from kilobytes by
    // 1024, the file size by a million.
    std::printf("  %-22s %8.2f %7.1f %9.1f %8lld %9.1f\n", name.c_str(), r.cpu_s,
                plain.cpu_s > 0 ? r.cpu_s / plain.cpu_s : 0.0,
                static_cast<double>(r.peak_kb) / 1024, r.frames,
                static_cast<double>(r.bytes) / 1e6);
  }
  return failed == 0 ? 0 : 1;
}
