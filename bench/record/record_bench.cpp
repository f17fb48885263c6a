// The cost of recording: `vortmix /A` run headless for an hour of virtual
// time (or --seconds N) without a recording and with VORTELLE_RECORD, each
// in a child process, timed by the processor time the child used. Both
// runs must end on the same screen and log the same events (frames aside)
// before a ratio is printed.
//
//   record_bench [--seconds N] [--webp]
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

// What one child run left behind, read back before the next run reuses the same paths. Main
// compares status, snapshot and events between two of these.
struct Run {
  double cpu_s = 0;
  int status = -1;
  std::string snapshot;
  std::string events;  // the log without its frame lines
  long long frames = 0;
  long long bytes = 0;
};

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened yields an empty string, which main catches as an empty snapshot
  // or a recording of zero bytes.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Run Once(const std::string& dir, double seconds, const std::string& record) {
  const std::string snapshot = dir + "/end.json";
  const std::string log = dir + "/events.log";
  rusage before{};
  // RUSAGE_CHILDREN adds up the children already waited for, so this reading is subtracted from
  // the later one to leave this child's time alone.
  getrusage(RUSAGE_CHILDREN, &before);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(PACKAGE_DIR) != 0) {
      // _exit leaves the stdio buffers inherited from the parent unflushed, so nothing pending
      // there is printed twice.
      _exit(127);
    }
    setenv("VORTELLE_DISPLAY", "headless", 1);
    setenv("VORTELLE_LIMIT", std::to_string(seconds).c_str(), 1);
    setenv("VORTELLE_SNAPSHOT", snapshot.c_str(), 1);
    setenv("VORTELLE_LOG", log.c_str(), 1);
    setenv("VORTELLE_PRINTER", "none", 1);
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
  waitpid(pid, &status, 0);
  rusage after{};
  // Has to follow waitpid: a child's time joins the total once it has been waited for.
  getrusage(RUSAGE_CHILDREN, &after);
  auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpu_s = secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) -
              secs(before.ru_stime);
  // A child ended by a signal gets 128 plus the signal's number, so SIGKILL, 9, gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.snapshot = ReadAll(snapshot);
  std::istringstream lines(ReadAll(log));
  for (std::string line; std::getline(lines, line);) {
    // Counting frame lines here keeps them out of the event text, so they cannot make the two runs
    // differ.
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
  std::string ext = "gif";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      // Text that is no number gives 0, which the check after the loop rejects along with negative
      // values.
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--webp") == 0) {
      ext = "webp";
    } else {
      std::fprintf(stderr, "usage: record_bench [--seconds N] [--webp]\n");
      return 2;
    }
  }
  // mkdtemp fills in the X's in place, so this has to be a writable array.
  char dir_template[] = "/tmp/record-bench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr || seconds <= 0) {
    std::fprintf(stderr, "record_bench: cannot make a temporary folder\n");
    return 1;
  }
  const std::string file = std::string(dir) + "/x." + ext;
  const Run plain = Once(dir, seconds, "");
  const Run recorded = Once(dir, seconds, file);
  // rmdir removes only an empty folder, so the files go first.
  std::remove(file.c_str());
  std::remove((std::string(dir) + "/end.json").c_str());
  std::remove((std::string(dir) + "/events.log").c_str());
  rmdir(dir);

  // Two missing snapshots would compare equal, hence the test for empty. The statuses need only
  // match; they need not be 0.
  if (plain.status != recorded.status || plain.snapshot.empty() ||
      plain.snapshot != recorded.snapshot || plain.events != recorded.events) {
    std::fprintf(stderr, "record_bench: the recorded run went otherwise (status %d and %d)\n",
                 plain.status, recorded.status);
    return 1;
  }
  if (recorded.frames == 0 || recorded.bytes == 0) {
    std::fprintf(stderr, "record_bench: the recording holds nothing\n");
    return 1;
  }
  std::printf("vortmix /A, %g virtual seconds headless, both runs ending alike (status %d)\n",
              seconds, plain.status);
  std::printf("  without a recording   %8.2f s of processor time\n", plain.cpu_s);
  std::printf("  VORTELLE_RECORD=x.%-4s %8.2f s, %lld frames, %.1f MB\n", ext.c_str(),
              recorded.cpu_s, recorded.frames, static_cast<double>(recorded.bytes) / 1e6);
  // A plain time of zero prints 0.0 instead of dividing by it.
  std::printf("  ratio recorded / plain %8.1f\n",
              plain.cpu_s > 0 ? recorded.cpu_s / plain.cpu_s : 0.0);
  return 0;
}
