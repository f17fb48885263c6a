// The machine's inner state, shared by the files that implement pc::Machine
// (clock and keyboard, video, DOS, printer, snapshots). Not for programs.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/modes.h"
#include "platform/files.h"

namespace pc {

inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kUsPerDay = 86400LL * 1000000LL;
inline constexpr uint32_t kTicksPerDay = 1573040;
inline constexpr int64_t kModeSetUs = 5000;  // a BIOS mode set
inline constexpr int64_t kBeepUs = 250000;   // the BIOS beep of a BEL
inline constexpr int kBeepHz = 896;

// LPT1 behind INT 17h: where the bytes go and the status they get.
class Printer {
 public:
  // `keep` keeps every accepted byte in memory too (Accepted), for tests
  // that run in-process; a printer of a program from the shell keeps none.
  Printer(const PrinterConfig& config, bool keep) : config_(config), keep_(keep) {}
  ~Printer();
  uint8_t Write(uint8_t byte, int64_t now_us);
  uint8_t Status() const;
  // Ends the job: an lp job is handed to the spooler.
  void Finish();
  // Collects the lp processes that have ended.
  void Reap();
  // An lp job whose last page was fed out a second ago is complete: the
  // printing has ended, so it can go to the spooler without waiting for the
  // run to end. A pause in mid-page keeps the job open.
  bool JobDue(int64_t now_us) const {
    return fd_ >= 0 && config_.kind == PrinterConfig::Kind::Lp && at_page_end_ &&
           now_us - last_byte_us_ >= kJobIdleUs;
  }
  const std::vector<uint8_t>& Accepted() const { return accepted_; }

 private:
  uint8_t FaultStatus() const;
  // Writes the buffered bytes out; false (and the printer failed) when the
  // file refuses them.
  bool Flush();
  PrinterConfig config_;
  bool keep_ = true;
  std::vector<uint8_t> accepted_;
  uint64_t accepted_count_ = 0;
  // Bytes on their way to the file: written at a line end, a form feed, a
  // full buffer and the end of the job, so printing costs a system call a
  // line, not a byte, and the file follows the printing line by line.
  std::vector<uint8_t> pending_;
  static constexpr size_t kPendingMost = 4096;
  int fd_ = -1;               // file: or lp's job file, which has no name
  bool job_open_ = false;     // lp: a job is being spooled
  bool failed_ = false;       // the file could not be opened or written
  bool at_page_end_ = false;  // the last bytes were a form feed and line ends
  int64_t last_byte_us_ = 0;
  std::vector<pid_t> spoolers_;  // lp processes not yet collected
  static constexpr int64_t kJobIdleUs = 1000000;
};

// The open files of INT 21h, by DOS name.
class Dos {
 public:
  // `append`: folders searched for a file opened for reading that the
  // directory lacks (VORTELLE_APPEND).
  Dos(std::string directory, std::optional<uint64_t> disk_free,
      std::vector<std::string> append = {})
      : directory_(std::move(directory)), disk_free_(disk_free), append_(std::move(append)) {}
  ~Dos();
  // As a new Dos of these settings: every file closed, the read buffers
  // kept for the next files.
  void Reset(std::string directory, std::optional<uint64_t> disk_free,
             std::vector<std::string> append);
  uint16_t Open(std::string_view name, Access access, uint16_t* handle);
  uint16_t Create(std::string_view name, uint16_t* handle);
  uint16_t CreateNew(std::string_view name, uint16_t* handle);
  uint16_t Replace(std::string_view from, std::string_view to);
  // A new file with no name in the folder of `beside` (which need not
  // exist), and that file put in the place of `to` (then closed).
  uint16_t CreateUnnamed(std::string_view beside, uint16_t* handle);
  uint16_t KeepAs(uint16_t handle, std::string_view to);
  uint16_t Read(uint16_t handle, std::span<uint8_t> buffer, uint32_t* done);
  // Read of one byte when it is already read ahead, as it mostly is for a
  // program reading a byte at a time; false (nothing taken) otherwise.
  bool TakeReadAhead(uint16_t handle, uint8_t* byte) {
    File* const file = Find(handle);
    if (file == nullptr || file->taken >= file->buffered) {
      return false;
    }
    *byte = file->buffer[file->taken++];
    return true;
  }
  uint16_t Write(uint16_t handle, std::span<const uint8_t> data, uint32_t* done);
  uint16_t Close(uint16_t handle);
  uint16_t Seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position);
  uint16_t Rename(std::string_view from, std::string_view to);
  uint16_t Delete(std::string_view name);

  // The host path of a DOS name: an existing entry matched in any case,
  // else the last component as given. Error 3 when a directory on the way
  // does not exist.
  uint16_t Resolve(std::string_view name, std::string* path) const;
  // How many times a folder's listing has been read.
  uint64_t folder_reads() const { return folder_reads_; }

 private:
  uint16_t Move(std::string_view from, std::string_view to, bool replace);
  uint16_t ResolveIn(const std::string& directory, std::string_view name, std::string* path) const;
  static constexpr int kFirstHandle = 5;
  static constexpr int kMaxOpen = 8;
  // Reads are served from a buffer, so a program that reads a byte at a
  // time makes one system call per buffer, not one per byte. The host's
  // file position runs ahead of the program's by the bytes not yet taken.
  static constexpr size_t kBufferBytes = 32 * 1024;
  struct File {
    platform::FileHandle fd = platform::kNoFile;
    Access access = Access::Read;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t buffered = 0;  // bytes in the buffer
    uint32_t taken = 0;     // of which the program has read
    // The host's name of a file from CreateUnnamed where it has one; it
    // goes with the file unless KeepAs gave the file its place.
    std::string work;
  };
  static void DropWork(File& file);
  // Gives the unread bytes of the buffer back to the file, so the host's
  // position is the program's again (before a write, a seek, a truncation).
  static bool DropBuffer(File& file);
  // A read of the host file itself; false on a host error.
  static bool ReadHost(File& file, uint8_t* to, size_t size, size_t* got);
  uint16_t Install(platform::FileHandle fd, Access access, uint16_t* handle);
  // Opens `path` as a DOS file: regular files only.
  uint16_t OpenRegular(const std::string& path, platform::OpenMode mode, Access access,
                       uint16_t* handle);
  File* Find(uint16_t handle) {
    const int index = handle - kFirstHandle;
    if (index < 0 || index >= kMaxOpen || files_[index].fd == platform::kNoFile) {
      return nullptr;
    }
    return &files_[index];
  }
  std::string directory_;
  std::optional<uint64_t> disk_free_;
  std::vector<std::string> append_;
  std::array<File, kMaxOpen> files_{};
  // Scratch for the host paths of a lookup, kept from call to call so that
  // finding a file allocates next to nothing.
  mutable std::string current_;
  mutable std::string probe_;
  mutable std::string root_;
  mutable std::string match_;
  std::string open_path_;
  std::string append_path_;
  // The last Resolve read the listing of the name's directory and found no
  // entry of that name: an open for reading fails without asking again.
  mutable bool missing_ = false;

  // Folder listings read lately, so that names looked up again and again
  // (a slide show asks for a missing picture at every turn) cost a look at
  // the folder's times rather than a read of the folder.
  struct Listing {
    std::string folder;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modified_ns = 0;  // the folder's times when it was read
    int64_t changed_ns = 0;
    int64_t read_ns = -1;     // the clock when it was read; -1: no listing
    bool searchable = false;  // a name was looked up in it and was not there
    uint64_t served = 0;      // the lookup it last served; the oldest gives way
    std::string names;        // each entry's name after a byte of its length
  };
  mutable std::array<Listing, 8> listings_{};
  mutable uint64_t lookups_ = 0;
  mutable uint64_t folder_reads_ = 0;
  mutable std::string listing_scratch_;  // a listing being read
  // A folder's status, `known` false when it could not be had.
  struct FolderStatus {
    bool known = false;
    platform::FileStatus status;
  };
  // The kept listing of `folder` that still holds, if any. `*stated` tells
  // whether `*st` has been asked for.
  Listing* KeptListing(const char* folder, FolderStatus* st, bool* stated) const;
  // Reads the listing of `folder`, whose status is `before`, and keeps it
  // where it may serve again.
  template <typename Found>
  bool ScanFolder(const char* folder, const FolderStatus& before, bool searchable,
                  const Found& found) const;
  bool AppendEntry(std::string* dir, std::string_view name, bool* missing) const;
  // Before a change the DOS makes to the folder of the host path `path`.
  void ForgetListingsOf(const std::string& path);
};

struct Machine::Impl {
  Impl(const Settings& settings, Host& host_ref);

  Host& host;
  Machine* self = nullptr;

  // ---- clock ----
  bool virtual_time = true;
  uint64_t speed = 0;   // pixels per second, 0 = no cost (max on a real-time host)
  int64_t now_us = 0;   // virtual time
  int64_t idle_us = 0;  // of which passed waiting
  uint64_t pending_pixels = 0;
  uint64_t pixel_frac = 0;  // remainder of the pixel-to-time conversion
  uint64_t pixel_threshold = 0;
  int64_t service_due_us = 0;  // virtual time: when the host wants the next service
  uint32_t charges_left = 1;
  int64_t real_start = 0;
  int64_t busy_until = 0;  // real time: drawing done up to here
  int64_t next_service = 0;
  // Real time: when a service cost (Spend) next needs a service point, to
  // keep the pacing.
  int64_t pace_check_us = 0;
  int64_t limit_us = kNever;
  uint32_t start_hundredths = 0;
  bool halt_requested = false;
  int halt_code = 0;

  void FlushPixels();
  void AddTime(int64_t us);
  void ArmServicePoint();
  // A service's cost in time: the clock moves on, and the machine comes to
  // a service point when the time reaches the next event, the limit or the
  // pacing slack.
  void Spend(int64_t us);
  // The cost of a service a person does not watch (a DOS call, a printer
  // byte): the virtual clock moves as by Spend, but a real-time run does not
  // wait for it; it still comes to service points, so the host keeps being
  // served and a halt is honoured.
  void SpendUnwatched(int64_t us);
  // A DOS read or write of `size` bytes in slices, each moved by `move`
  // (offset, length, bytes moved) and charged as it is done, so the host
  // keeps drawing and reading keys (and the limit holds) during a long one.
  // The call's own cost is spent before.
  // A template rather than a std::function: a program that reads a byte at
  // a time makes a call per byte, and a function object per call costs more
  // than the read.
  template <typename Move>
  uint16_t Sliced(size_t size, uint32_t* done, const Move& move);
  uint16_t ReadInSlices(uint16_t handle, std::span<uint8_t> buffer, uint32_t* done);
  // Lets `us` pass as a wait does (a tone, a beep): keys that arrive meanwhile
  // stay in the buffer.
  void Pass(int64_t us);

  // ---- file faults (tests) ----
  uint64_t file_operations = 0;
  bool files_dead = false;  // stopped by the fault: nothing reaches a file
  // Counts a file operation; nonzero (the DOS error to return) when it is
  // the faulty one or the run has stopped.
  uint16_t FileOperation(uint16_t error);
  int64_t Now();
  // A service point: pacing, host service when due, halt and limit.
  void ServicePoint();
  [[noreturn]] void LimitReached();

  // ---- keyboard ----
  static constexpr int kKeySlots = 15;
  std::array<Key, kKeySlots> keys{};
  int key_head = 0;
  int key_count = 0;
  uint64_t keys_arrived = 0;

  // ---- video ----
  const video::ModeRow* row = nullptr;
  ModeInfo mode;
  uint64_t generation = 0;
  uint64_t screen_writes = 0;  // see Machine::ScreenWrites
  std::array<uint8_t, 256> bda{};
  std::array<uint8_t, 0x8000> text{};  // B800h (B000h in mode 7), page 0 first
  // The graphics frame buffer, kept from mode to mode at the size of the
  // largest so far; the mode's pixels are its start. Only its first
  // `frame_dirty` bytes can be other than 0 (drawing could reach them since
  // they were last cleared), so a mode set clears those and no more.
  std::vector<uint8_t> frame;
  size_t frame_dirty = 0;
  size_t FrameSize() const {
    return mode.kind == ModeKind::Graphics
               ? static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height)
               : 0;
  }
  std::array<uint8_t, 16> palette{};
  std::array<Rgb6, 256> dac{};
  uint32_t status_reads = 0;
  uint32_t retrace_reads = 0;

  void ApplyMode(const video::ModeRow& mode_row, bool log);
  void LoadPalette(video::Palette kind);
  void Scroll(int lines, uint8_t attr, int top, int left, int bottom, int right);
  uint16_t TextSegment() const { return mode.bios_mode == 7 ? 0xB000 : 0xB800; }
  int Columns() const;
  int Rows() const;

  // ---- DOS, printer, log ----
  std::string command_tail;
  std::vector<std::string> hints;
  std::unique_ptr<Dos> dos;
  std::unique_ptr<Printer> printer;
  std::vector<std::string> log_lines;
  std::FILE* log_file = nullptr;
  // Whether a log line would go anywhere (so it need not be made).
  bool Logging() const;
  bool finished = false;
};

}  // namespace pc
