/*
 * Runs a program on a virtual clock for one fuzz input and returns its exit code, its printed
 * bytes and, if asked, its text screen. Input bytes become options, timed key commands and a file;
 * Run adds a stop command, sorts the script and starts the program under a host that also watches
 * its busy time. Files go through one scratch directory, made on first use, which nothing here
 * empties between runs, so a target must replace or remove what the next input should not see. The
 * machine and its hosts are also kept for the whole process and reset for each run, so runs cannot
 * overlap.
 */
#include "fuzz/common/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include "pc/keys.h"

namespace fuzz {
namespace {

std::string MakeDirectory() {
  std::string base;
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
    base = tmp;
  } else if (access("/dev/shm", W_OK) == 0) {
    base = "/dev/shm";
  } else {
    base = "/tmp";
  }
  std::string pattern = base + "/vortelle-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so afterwards pattern is the name of the new directory.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("vortelle fuzz: mkdtemp");
    std::abort();
  }
  return pattern;
}

// Ties the directory to the object's lifetime. The destructor takes an error code because an
// exception leaving it would end the process.
struct Scratch {
  std::string path = MakeDirectory();
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string PathOf(std::string_view name) {
  return Directory() + "/" + std::string(name);
}

// Named keys the programs act on, with their modifiers.
constexpr std::array kNamedKeys = {
    pc::KeyId::Esc,  pc::KeyId::Enter, pc::KeyId::Space, pc::KeyId::Tab,   pc::KeyId::Backspace,
    pc::KeyId::Up,   pc::KeyId::Down,  pc::KeyId::Left,  pc::KeyId::Right, pc::KeyId::PgUp,
    pc::KeyId::PgDn, pc::KeyId::Home,  pc::KeyId::End,   pc::KeyId::Ins,   pc::KeyId::Del,
    pc::KeyId::F1,   pc::KeyId::F2,    pc::KeyId::F3,    pc::KeyId::F4,    pc::KeyId::F10,
};

// A byte below 0x80 is a character; the rest pick one of 20 named keys and one of 4 modifiers.
// 0x95 gives pick 21: key 21 % 20 = 1 (Enter), modifier 21 / 20 = 1. Picks from 80 on repeat the
// first combinations.
pc::Key KeyFromByte(uint8_t byte) {
  if (byte < 0x80) {
    return pc::BiosCharKey(byte);
  }
  const size_t pick = byte & 0x7F;
  const auto id = kNamedKeys[pick % kNamedKeys.size()];
  const auto modifier = static_cast<pc::Modifier>((pick / kNamedKeys.size()) % 4);
  // A combination with no BIOS key falls back to the plain key. value_or's argument is evaluated
  // even when unused, so every entry of kNamedKeys must have a plain BIOS key.
  return pc::BiosKey(id, modifier).value_or(*pc::BiosKey(id, pc::Modifier::None));
}

// VORTELLE_FUZZ_DEBUG: a failing property shows the last screen.
bool Debugging() {
  static const bool debugging = std::getenv("VORTELLE_FUZZ_DEBUG") != nullptr;
  return debugging;
}

// The rows of the latest run, for Check to print. Run fills them only when debugging, and they are
// empty if that run did not set want_rows.
std::vector<std::string>& LastRows() {
  static std::vector<std::string> rows;
  return rows;
}

}  // namespace

const std::string& Directory() {
  static Scratch scratch;
  return scratch.path;
}

void WriteFile(std::string_view name, const uint8_t* data, size_t size) {
  const std::string path = PathOf(name);
  // A new file rather than a truncated one: truncating makes some file
  // systems write the old contents out first.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror("vortelle fuzz: open");
    std::abort();
  }
  // write may take fewer bytes than it was given, so the rest is offered again. With size 0 the
  // loop is skipped and the file is left empty.
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror("vortelle fuzz: write");
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void WriteFile(std::string_view name, std::string_view bytes) {
  WriteFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void RemoveFile(std::string_view name) {
  unlink(PathOf(name).c_str());
}

// Call this after the files are in place: creating or removing an entry sets the directory's
// modification time to the present again.
void SettleDirectory() {
  const timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  Check(utimensat(AT_FDCWD, Directory().c_str(), past, 0) == 0,
        "the scratch directory's times are not set");
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(std::string_view name) {
  std::ifstream in(PathOf(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CopyPackageFile(std::string_view name) {
  std::ifstream in(std::string(VORTELLE_PACKAGE_DIR) + "/" + std::string(name), std::ios::binary);
  Check(in.good(), "a package file is missing");
  WriteFile(name,
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

pc::Key NamedKey(std::string_view name) {
  const auto key = pc::KeyFromName(name);
  Check(key.has_value(), "a key name of the target is unknown");
  return *key;
}

host::ScriptCommand KeysAt(int64_t time_us, std::vector<pc::Key> keys) {
  host::ScriptCommand command;
  command.time_us = time_us;
  command.kind = host::ScriptCommand::Kind::Keys;
  command.keys = std::move(keys);
  return command;
}

std::vector<host::ScriptCommand> TakeKeys(FuzzedDataProvider& input, size_t max_keys,
                                          int64_t start_us, int64_t step_us) {
  std::vector<host::ScriptCommand> keys;
  int64_t time = start_us;
  // A key needs both its bytes; a single one left over stays in the input, and SplitInput makes it
  // part of the file.
  while (keys.size() < max_keys && input.remaining_bytes() >= 2) {
    const uint8_t key = input.ConsumeIntegral<uint8_t>();
    // The gap is 0 to 7 steps: a byte of 11 with step_us 1000 adds 3000. Gaps add up, so the keys
    // come out in time order.
    time += step_us * (input.ConsumeIntegral<uint8_t>() % 8);
    keys.push_back(KeysAt(time, {KeyFromByte(key)}));
  }
  return keys;
}

ProgramInput SplitInput(const uint8_t* data, size_t size, size_t max_keys, int64_t start_us,
                        int64_t step_us) {
  FuzzedDataProvider input(data, size);
  ProgramInput result;
  result.options = input.ConsumeIntegral<uint8_t>();
  // The remainder keeps the count within max_keys: with max_keys 4, a byte of 7 asks for 7 % 5 = 2
  // keys. An exhausted input gives 0.
  const size_t count = input.ConsumeIntegral<uint8_t>() % (max_keys + 1);
  result.keys = TakeKeys(input, count, start_us, step_us);
  result.file = input.ConsumeRemainingBytesAsString();
  return result;
}

namespace {

// The headless host, which also ends a run whose work (its virtual time
// less its waits) reaches the busy budget.
class BudgetHost : public pc::Host {
 public:
  explicit BudgetHost(host::HeadlessHost& inner) : inner_(inner) {}
  // Sets the budget afresh for each run, as the host outlives them. A budget of 0 puts the check
  // at kNever, which turns it off.
  void Start(int64_t busy_us) {
    busy_us_ = busy_us;
    check_us_ = busy_us != 0 ? busy_us : kNever;
  }
  bool UsesVirtualTime() const override { return true; }
  void Service(pc::Machine& machine, int64_t now_us) override {
    if (now_us >= check_us_) {
      // Work cannot have reached the budget before this much more time.
      const int64_t busy = now_us - machine.IdleUs();
      if (busy >= busy_us_) {
        machine.RequestHalt(0);
        // With the check gone, the halt is asked for once and NextEventTime stops reporting a time
        // already past.
        check_us_ = kNever;
      } else {
        // Work grows no faster than the clock. With a budget of 500000, at 500000 with 200000
        // idle, 300000 is work, so the next check is at 700000.
        check_us_ = now_us + (busy_us_ - busy);
      }
    }
    // The machine may have called for the budget check alone, so the inner host is served only
    // when its own event is due.
    if (now_us >= inner_.NextEventTime()) {
      inner_.Service(machine, now_us);
    }
  }
  void WaitForInput(pc::Machine& machine, int64_t timeout_us) override {
    inner_.WaitForInput(machine, timeout_us);
  }
  int64_t NextEventTime() const override { return std::min(inner_.NextEventTime(), check_us_); }
  void Tone(pc::Machine& machine, int hz, int64_t duration_us) override {
    inner_.Tone(machine, hz, duration_us);
  }
  void Shutdown(pc::Machine& machine) override { inner_.Shutdown(machine); }

 private:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  host::HeadlessHost& inner_;
  int64_t busy_us_ = 0;
  int64_t check_us_ = kNever;
};

}  // namespace

RunResult Run(host::ProgramEntry entry, RunOptions options) {
  pc::Settings settings;
  settings.machine = options.machine.value_or(pc::MachineConfig::ForProfile(options.profile));
  // This also overrides the value in a machine configuration the caller passed.
  settings.machine.xms_kb = 16384;
  settings.display = pc::Display::Headless;
  settings.speed = options.speed;
  settings.printer = options.printer;
  settings.dos_directory = Directory();
  settings.keep_log_lines = false;
  // The stop below ends the run; the limit is only the backstop.
  settings.limit_seconds = static_cast<double>(options.stop_us) / 1e6 + 1;
  host::ScriptCommand off;
  off.time_us = options.stop_us;
  off.kind = host::ScriptCommand::Kind::Off;
  options.script.push_back(off);
  // Stable, so commands of equal time keep their order and the stop, added last, follows keys due
  // at the same moment.
  std::stable_sort(options.script.begin(), options.script.end(),
                   [](const host::ScriptCommand& a, const host::ScriptCommand& b) {
                     return a.time_us < b.time_us;
                   });
  // One machine and host for the process, powered on again for every
  // input: a new machine per input costs more than most programs' runs.
  static host::HeadlessHost headless({});
  static BudgetHost host(headless);
  static std::unique_ptr<pc::Machine> machine_storage;
  // Both hosts still hold the previous run's script and budget, so they are set up again before
  // the program starts.
  headless.Restart(std::move(options.script));
  host.Start(options.busy_us);
  if (machine_storage) {
    machine_storage->Reset(settings, std::move(options.args));
  } else {
    machine_storage = std::make_unique<pc::Machine>(settings, std::move(options.args), host);
  }
  pc::Machine& machine = *machine_storage;
  RunResult result;
  // A program that returns leaves the exit code at 0; one that halts, by itself or through the
  // host, arrives here as an exception with its code.
  try {
    entry(machine);
  } catch (const pc::Halt& halt) {
    result.exit_code = halt.code;
  }
  const auto printed = machine.PrintedBytes();
  result.printed.assign(printed.begin(), printed.end());
  if (options.want_rows) {
    const std::span<const uint8_t> page = machine.TextPage();  // empty in graphics
    const auto columns = static_cast<size_t>(machine.TextColumns());
    // Each cell is two bytes, the character first, so 80 columns make steps of 160 bytes. The
    // second byte is skipped.
    for (size_t at = 0; at < page.size(); at += 2 * columns) {
      std::string text(columns, ' ');
      for (size_t column = 0; column < columns; ++column) {
        text[column] = static_cast<char>(page[at + 2 * column]);
      }
      // On a blank row find_last_not_of gives npos, which wraps to 0 when 1 is added, so the whole
      // text goes. The empty row is still kept, and indexes match screen rows.
      text.erase(text.find_last_not_of(' ') + 1);
      result.rows.push_back(std::move(text));
    }
  }
  if (Debugging()) {
    LastRows() = result.rows;
  }
  machine.Finish(result.exit_code);
  host.Shutdown(machine);
  return result;
}

std::string SmallPcx(int width, int height, int bits, int planes) {
  std::string file(128, '\0');
  const auto word = [&](size_t at, int value) {
    file[at] = static_cast<char>(value & 0xFF);
    file[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  };
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = static_cast<char>(bits);
  word(8, width - 1);
  word(10, height - 1);
  word(12, width);
  word(14, height);
  file[65] = static_cast<char>(planes);
  // Bytes in one plane's row, rounded up to a whole byte and then to an even count: 17 pixels of 1
  // bit need 3 bytes and get 4.
  const int line = ((width * bits + 7) / 8 + 1) / 2 * 2;
  word(66, line);
  word(68, 1);
  for (int row = 0; row < height; ++row) {
    for (int plane = 0; plane < planes; ++plane) {
      for (int x = 0; x < line; ++x) {
        const int value = (row * 7 + x * 3 + plane) & 0xFF;
        // In PCX data a byte with both top bits set is a run count, so such a value is written as
        // a run of one, 0xC1 and then the value. Smaller values stand for themselves.
        if (value >= 0xC0) {
          file += static_cast<char>(0xC1);
        }
        file += static_cast<char>(value);
      }
    }
  }
  if (bits == 8) {
    // The marker byte comes before 256 colours of 3 bytes each; the mask keeps each component
    // within 0 to 63.
    file += '\x0C';
    for (int i = 0; i < 768; ++i) {
      file += static_cast<char>((i * 5) & 0x3F);
    }
  }
  return file;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    if (Debugging()) {
      std::fprintf(stderr, "vortelle fuzz: last screen:\n");
      for (const std::string& row : LastRows()) {
        std::fprintf(stderr, "|%s|\n", row.c_str());
      }
    }
    std::fprintf(stderr, "vortelle fuzz: property failed: %s\n", what);
    std::error_code ignored;
    std::filesystem::remove_all(Directory(), ignored);  // abort skips the destructors
    std::abort();
  }
}

}  // namespace fuzz
