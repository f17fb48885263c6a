// INT 17h: the first parallel printer. Bytes go to the system spooler (a
// job spooled to a temporary file with no name as it is printed, and handed
// to `lp` as its standard input when the printing ends), are appended to a file, or meet no printer
// (a time-out) or a printer that fails after N bytes. No job is held in memory.
#include <fcntl.h>
#include <unistd.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/files.h"
#include "pc/machine_impl.h"
#include "pc/plain_text.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace pc {
namespace {

constexpr uint8_t kAccepted = printer_status::kNotBusy | printer_status::kSelected;

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const int64_t n = WriteSome(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Printer::~Printer() {
  Flush();
  if (fd_ >= 0) {
    close(fd_);
  }
}

uint8_t Printer::FaultStatus() const {
  switch (config_.fault) {
    case PrinterConfig::Fault::Paper:
      return printer_status::kOutOfPaper;
    case PrinterConfig::Fault::Io:
      return printer_status::kIoError;
    case PrinterConfig::Fault::Timeout:
      break;
  }
  return printer_status::kTimeout;
}

uint8_t Printer::Status() const {
  switch (config_.kind) {
    case PrinterConfig::Kind::None:
      return printer_status::kTimeout;
    case PrinterConfig::Kind::Fault:
      return accepted_count_ >= config_.fault_after ? FaultStatus() : kAccepted;
    case PrinterConfig::Kind::Lp:
    case PrinterConfig::Kind::File:
      break;
  }
  return failed_ ? printer_status::kIoError : kAccepted;
}

uint8_t Printer::Write(uint8_t byte, int64_t now_us) {
  switch (config_.kind) {
    case PrinterConfig::Kind::None:
      return printer_status::kTimeout;
    case PrinterConfig::Kind::Fault:
      if (accepted_count_ >= config_.fault_after) {
        return FaultStatus();
      }
      ++accepted_count_;
      if (keep_) {
        accepted_.push_back(byte);
      }
      return kAccepted;
    case PrinterConfig::Kind::File:
    case PrinterConfig::Kind::Lp:
      break;
  }
  if (failed_) {
    return printer_status::kIoError;
  }
  if (fd_ < 0) {
    if (config_.kind == PrinterConfig::Kind::File) {
      // A named pipe that nothing reads is a printer that is off line.
      fd_ = OpenOutput(config_.path, O_CREAT | O_APPEND);
    } else {
#ifndef _WIN32  // the settings offer no spooler on Windows
      // A job file with no name: a run killed while it prints leaves none.
      fd_ = OpenUnnamed(config_.spool_folder);
      job_open_ = fd_ >= 0;
#endif
    }
    if (fd_ < 0) {
      failed_ = true;
      return printer_status::kIoError;
    }
  }
  pending_.push_back(byte);
  if ((byte == '\n' || byte == '\f' || pending_.size() >= kPendingMost) && !Flush()) {
    return printer_status::kIoError;
  }
  ++accepted_count_;
  if (keep_) {
    accepted_.push_back(byte);
  }
  at_page_end_ = byte == '\f' || (at_page_end_ && (byte == '\r' || byte == '\n'));
  last_byte_us_ = now_us;
  return kAccepted;
}

bool Printer::Flush() {
  if (pending_.empty() || fd_ < 0) {
    return !failed_;
  }
  const bool written = WriteAll(fd_, pending_.data(), pending_.size());
  pending_.clear();
  failed_ = failed_ || !written;
  return written;
}

void Printer::Finish() {
  Reap();
  Flush();
  const int job = fd_;
  fd_ = -1;
  if (config_.kind != PrinterConfig::Kind::Lp || !job_open_) {
    if (job >= 0) {
      close(job);
    }
    return;
  }
#ifndef _WIN32
  job_open_ = false;
  lseek(job, 0, SEEK_SET);
  // The job goes to the spooler on lp's standard input, so no shell and no
  // file name ever reach a command line, and the job file can go at once.
  // lp is not waited for: a spooler that hangs must not stop the program,
  // and one still at work when the run ends goes on by itself.
  std::string program = "lp";
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, job, STDIN_FILENO);
  // lp's "request id is ..." is dropped: standard output carries the final
  // text screen, and a job handed over mid-run must not write over the
  // screen of the terminal display. lp's errors still reach standard error.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
#ifdef __EMSCRIPTEN__
  (void)argv;
  const int spawned = ENOSYS;  // a browser has no spooler to hand a job to
#else
  const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
#endif
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    spoolers_.push_back(pid);
  } else {
    Warn(std::string("cannot run lp: ") + std::strerror(spawned));
  }
  close(job);  // lp holds its own copy: the job file goes when lp is done
#endif
}

void Printer::Reap() {
#ifndef _WIN32
  // lp reports its own failures on standard error; here the ended
  // processes are only collected.
  std::erase_if(spoolers_, [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;
  });
#endif
}

}  // namespace pc
