// The machine's files on random operations against a model: a few names in
// a folder and in a folder inside it, each written in any of the ways DOS
// takes it (any case, "\" or "/", doubled separators, a drive letter, blanks
// or a NUL after it); files created, opened to read, write or both,
// written, read, moved about in, renamed, replaced, deleted, and unnamed
// files kept under a name; on a disk with room to spare or little. Names
// that name no file (the folder itself, a missing folder, a file taken for
// a folder, nothing at all) and handles that are not open are refused with
// DOS's errors and change nothing. What is read back is what the model
// holds, the errors are the ones the model expects, and at the end the
// folders hold the model's files and no others.
//
// The printer beside them: none, one that fails after some bytes, a file,
// or a file that cannot be opened. Each byte's status and each status
// asked for is the model's, and what was accepted is what the printer's
// file holds at the end.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/headless/headless.h"
#include "pc/machine.h"
#include "pc/plain_text.h"

namespace {

namespace fs = std::filesystem;
using pc::Access;
namespace dos_error = pc::dos_error;

// Files by their place, upper case, "/" between folders.
constexpr std::array<const char*, 5> kFiles = {"A.DAT", "B.DAT", "C", "SUB/A.DAT", "SUB/D"};
constexpr const char* kFolder = "SUB";

// Names of no file, and the error any operation on them gives.
struct NoFile {
  const char* name;
  uint16_t error;
};
constexpr std::array<NoFile, 6> kNoFiles = {{
    {"NOPE/A.DAT", dos_error::kPathNotFound},  // a folder that is not there
    {"A.DAT/X", dos_error::kPathNotFound},     // a file (or nothing) taken for a folder
    {"SUB/", dos_error::kPathNotFound},        // a folder's name for a file's
    {"SUB/NOPE/D", dos_error::kPathNotFound},
    {"", dos_error::kFileNotFound},
    {"C:", dos_error::kFileNotFound},  // a drive alone
}};

// A place written as a program might: letters in any case, "\" or "/"
// (doubled at times), a drive letter in front, blanks or a NUL and more
// after the name.
std::string Written(FuzzedDataProvider& input, std::string_view place) {
  std::string name;
  if (input.ConsumeIntegralInRange<int>(0, 7) == 0 && !place.starts_with("C:")) {
    name = input.ConsumeBool() ? "C:" : "d:";
  }
  for (const char c : place) {
    if (c == '/') {
      name += input.ConsumeBool() ? '\\' : '/';
      if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
        name += '\\';
      }
    } else if (c >= 'A' && c <= 'Z' && input.ConsumeBool()) {
      name += static_cast<char>(c - 'A' + 'a');
    } else {
      name += c;
    }
  }
  switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      name += "  ";
      break;
    case 1:
      name += std::string(1, '\0') + "X.DAT";
      break;
    default:
      break;
  }
  return name;
}

struct Open {
  std::string place;  // empty: an unnamed file
  std::string unnamed;
  Access access = Access::ReadWrite;
  uint32_t position = 0;
};

// Writes past this position are not tried: the model would hold gigabytes.
constexpr uint32_t kFarthestWrite = 1 << 16;

// What the folder and the folder in it hold, by upper-case place.
std::set<std::string> OnDisk(const std::string& folder) {
  std::set<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
    std::string place = fs::relative(entry.path(), folder, error).generic_string();
    for (char& c : place) {
      c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    found.insert(place);
  }
  return found;
}

// The printer as the model has it.
struct Printer {
  pc::PrinterConfig config;
  std::string accepted;
  bool failed = false;  // a file that could not be opened
  bool written = false;

  uint8_t FaultStatus() const {
    switch (config.fault) {
      case pc::PrinterConfig::Fault::Paper:
        return pc::printer_status::kOutOfPaper;
      case pc::PrinterConfig::Fault::Io:
        return pc::printer_status::kIoError;
      case pc::PrinterConfig::Fault::Timeout:
        break;
    }
    return pc::printer_status::kTimeout;
  }
  uint8_t Status() const {
    constexpr uint8_t kReady = pc::printer_status::kNotBusy | pc::printer_status::kSelected;
    switch (config.kind) {
      case pc::PrinterConfig::Kind::None:
        return pc::printer_status::kTimeout;
      case pc::PrinterConfig::Kind::Fault:
        return accepted.size() >= config.fault_after ? FaultStatus() : kReady;
      default:
        return failed ? pc::printer_status::kIoError : kReady;
    }
  }
  uint8_t Write(char byte) {
    written = true;
    const uint8_t status = Status();
    if (config.kind == pc::PrinterConfig::Kind::File && config.path != printed_path) {
      failed = true;  // the file cannot be opened
      return pc::printer_status::kIoError;
    }
    if (status == (pc::printer_status::kNotBusy | pc::printer_status::kSelected)) {
      accepted += byte;
    }
    return status;
  }
  std::string printed_path;
};

// No printer, one that fails after 0 to 20 bytes, a file, or a folder's
// name as the file.
pc::PrinterConfig TakePrinter(FuzzedDataProvider& input, const std::string& printed,
                              const std::string& folder) {
  pc::PrinterConfig config;
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      config.kind = pc::PrinterConfig::Kind::None;
      break;
    case 1:
      config.kind = pc::PrinterConfig::Kind::Fault;
      config.fault = static_cast<pc::PrinterConfig::Fault>(input.ConsumeIntegralInRange<int>(0, 2));
      config.fault_after = input.ConsumeIntegralInRange<uint64_t>(0, 20);
      break;
    case 2:
      config.kind = pc::PrinterConfig::Kind::File;
      config.path = printed;
      break;
    default:
      config.kind = pc::PrinterConfig::Kind::File;
      config.path = folder;
      break;
  }
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool debug = std::getenv("VORTELLE_FUZZ_DEBUG") != nullptr;
  const std::string folder = fuzz::Directory() + "/dos";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder + "/sub", ignored);
  host::HeadlessHost host(std::vector<host::ScriptCommand>{});
  pc::Settings settings;
  settings.speed = 0;
  settings.dos_directory = folder;
  // A disk with little room at times: writes come back short.
  std::optional<uint64_t> room;
  if (input.ConsumeIntegralInRange<int>(0, 3) == 0) {
    room = input.ConsumeIntegralInRange<uint64_t>(0, 300);
  }
  settings.machine.disk_free_bytes = room;
  const std::string printed = fuzz::Directory() + "/printed.prn";
  fs::remove(printed, ignored);
  Printer printer;
  printer.config = TakePrinter(input, printed, folder);
  printer.printed_path = printed;
  settings.printer = printer.config;
  auto owned = std::make_unique<pc::Machine>(settings, std::vector<std::string>{}, host);
  pc::Machine& machine = *owned;

  std::map<std::string, std::string> files;  // by place
  std::map<uint16_t, Open> open;
  const auto busy = [&](const std::string& place) {
    for (const auto& [handle, file] : open) {
      if (file.place == place) {
        return true;
      }
    }
    return false;
  };
  const auto content = [&](Open& file) -> std::string& {
    return file.place.empty() ? file.unnamed : files[file.place];
  };
  // A handle no file is open under.
  const auto closed_handle = [&]() {
    uint16_t handle = input.ConsumeIntegralInRange<uint16_t>(0, 40);
    while (open.count(handle) != 0) {
      ++handle;
    }
    return handle;
  };
  for (int step = 0; step < 24 && input.remaining_bytes() > 0; ++step) {
    // A file's place, the folder's or one of no file.
    const int which = input.ConsumeIntegralInRange<int>(0, 16);
    const bool is_file = which < 10;
    const bool is_folder = which == 10;
    const NoFile* no_file = which > 10 ? &kNoFiles[which - 11] : nullptr;
    const std::string place = is_file     ? kFiles[which % kFiles.size()]
                              : is_folder ? kFolder
                                          : no_file->name;
    const uint16_t no_file_error = no_file != nullptr ? no_file->error : dos_error::kNone;
    const std::string name = Written(input, place);
    const bool exists = files.count(place) != 0;
    uint16_t handle = 0;
    auto at = open.end();
    if (!open.empty()) {
      at = open.begin();
      std::advance(at, input.ConsumeIntegralInRange<size_t>(0, open.size() - 1));
    }
    // Opens and creates: the folder and names of no file are refused.
    const auto refused = [&](uint16_t error, uint16_t folder_error, const char* what) {
      if (debug) {
        std::fprintf(stderr, "  error %u\n", error);
      }
      if (is_folder) {
        fuzz::Check(error == folder_error, what);
      } else {
        fuzz::Check(error == no_file_error, what);
      }
    };
    const int operation = input.ConsumeIntegralInRange<int>(0, 12);
    if (debug) {
      std::fprintf(stderr, "operation %d on \"%s\" (%s)\n", operation, pc::PlainText(name).c_str(),
                   place.c_str());
    }
    switch (operation) {
      case 0: {  // create (emptied when it exists)
        if (busy(place)) {
          break;
        }
        const uint16_t error = machine.Create(name, &handle);
        if (!is_file) {
          refused(error, dos_error::kAccessDenied, "a create of no file's name");
          break;
        }
        fuzz::Check(error == 0 || error == dos_error::kTooManyOpenFiles, "create failed");
        if (error == 0) {
          files[place].clear();
          open[handle] = {place, {}, Access::ReadWrite, 0};
        }
        break;
      }
      case 1: {  // a new file only
        if (busy(place)) {
          break;
        }
        const uint16_t error = machine.CreateNew(name, &handle);
        if (!is_file) {
          refused(error, dos_error::kFileExists, "a new file of no file's name");
        } else if (exists) {
          fuzz::Check(error == dos_error::kFileExists, "a taken name created anew");
        } else if (error == 0) {
          files[place].clear();
          open[handle] = {place, {}, Access::ReadWrite, 0};
        } else {
          fuzz::Check(error == dos_error::kTooManyOpenFiles, "create-new failed");
        }
        break;
      }
      case 2: {  // open to read, write or both
        const auto access = static_cast<Access>(input.ConsumeIntegralInRange<int>(0, 2));
        const uint16_t error = machine.Open(name, access, &handle);
        if (is_folder && error == dos_error::kTooManyOpenFiles) {
          break;  // no handle free, folder or not
        }
        if (!is_file) {
          refused(error, dos_error::kAccessDenied, "a folder or no file's name opened");
        } else if (!exists) {
          fuzz::Check(error == dos_error::kFileNotFound || error == dos_error::kTooManyOpenFiles,
                      "a missing file opened");
        } else if (error == 0) {
          open[handle] = {place, {}, access, 0};
        } else {
          fuzz::Check(error == dos_error::kTooManyOpenFiles, "open failed");
        }
        break;
      }
      case 3: {  // write, perhaps onto a full disk
        if (at == open.end() || at->second.position > kFarthestWrite) {
          break;
        }
        const std::string bytes = input.ConsumeRandomLengthString(64);
        uint32_t done = 0;
        const uint16_t error = machine.Write(
            at->first, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &done);
        if (at->second.access == Access::Read) {
          fuzz::Check(error == dos_error::kAccessDenied && done == 0,
                      "a write to a file only read");
          break;
        }
        const size_t room_left = room ? static_cast<size_t>(*room) : bytes.size();
        const size_t expected = std::min(bytes.size(), room_left);
        fuzz::Check(error == 0 && done == expected,
                    "a write that the disk's room does not explain");
        std::string& text = content(at->second);
        if (bytes.empty()) {
          text.resize(at->second.position, '\0');  // a write of nothing ends the file here
        } else if (done > 0) {
          if (text.size() < at->second.position) {
            text.resize(at->second.position, '\0');
          }
          text.replace(at->second.position, done, bytes.substr(0, done));
        }
        at->second.position += done;
        if (room) {
          *room -= done;
        }
        break;
      }
      case 4: {  // read
        if (at == open.end()) {
          break;
        }
        std::vector<uint8_t> buffer(input.ConsumeIntegralInRange<size_t>(0, 80));
        uint32_t done = 0;
        const uint16_t error = machine.Read(at->first, buffer, &done);
        if (at->second.access == Access::Write) {
          fuzz::Check(error == dos_error::kAccessDenied && done == 0,
                      "a read of a file only written");
          break;
        }
        fuzz::Check(error == 0, "a read failed");
        const std::string& text = content(at->second);
        const std::string expected = at->second.position < text.size()
                                         ? text.substr(at->second.position, buffer.size())
                                         : std::string();
        fuzz::Check(std::string(buffer.begin(), buffer.begin() + done) == expected,
                    "a read gave other bytes than were written");
        at->second.position += done;
        break;
      }
      case 5: {  // seek, near or far, from a good origin or a bad one
        if (at == open.end()) {
          break;
        }
        const uint8_t origin = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint8_t>(0, 2)
                                                   : input.ConsumeIntegral<uint8_t>();
        const int32_t offset = input.ConsumeBool()
                                   ? input.ConsumeIntegralInRange<int32_t>(-100, 100)
                                   : input.ConsumeIntegral<int32_t>();
        const int64_t base = origin == 0   ? 0
                             : origin == 1 ? int64_t{at->second.position}
                                           : static_cast<int64_t>(content(at->second).size());
        uint32_t position = 1;
        const uint16_t error = machine.Seek(at->first, offset, origin, &position);
        if (origin > 2) {
          fuzz::Check(error == dos_error::kFunction && position == 0, "a seek from no origin");
        } else if (base + offset < 0 || base + offset > int64_t{UINT32_MAX}) {
          fuzz::Check(error == dos_error::kSeekError && position == 0,
                      "a seek before the start or past 4 GB taken");
        } else {
          fuzz::Check(error == 0 && position == base + offset, "a seek to the wrong place");
          at->second.position = position;
        }
        break;
      }
      case 6: {  // close; an unnamed file kept under a name
        if (at == open.end()) {
          break;
        }
        if (at->second.place.empty()) {
          if (busy(place)) {
            break;
          }
          const uint16_t error = machine.KeepAs(at->first, name);
          if (is_file) {
            fuzz::Check(error == 0, "an unnamed file not kept");
            files[place] = at->second.unnamed;
          } else {
            refused(error, dos_error::kAccessDenied, "an unnamed file kept as no file's name");
          }
        } else {
          fuzz::Check(machine.Close(at->first) == 0, "a close failed");
        }
        open.erase(at);
        break;
      }
      case 7: {  // an unnamed file, in the folder of a name
        const uint16_t error = machine.CreateUnnamed(name, &handle);
        if (!is_file && !is_folder) {
          fuzz::Check(error == no_file_error, "an unnamed file beside no file's name");
          break;
        }
        fuzz::Check(error == 0 || error == dos_error::kTooManyOpenFiles, "no unnamed file");
        if (error == 0) {
          open[handle] = {{}, {}, Access::ReadWrite, 0};
        }
        break;
      }
      case 8: {  // delete
        if (busy(place)) {
          break;
        }
        const uint16_t error = machine.Delete(name);
        if (!is_file) {
          refused(error, dos_error::kAccessDenied, "a delete of no file's name");
          break;
        }
        fuzz::Check(exists ? error == 0 : error == dos_error::kFileNotFound,
                    "a delete that the model does not expect");
        files.erase(place);
        break;
      }
      case 9: {  // rename or replace onto another name, perhaps in the other folder
        const int to_which = input.ConsumeIntegralInRange<int>(0, kFiles.size());
        const std::string to =
            to_which < static_cast<int>(kFiles.size()) ? kFiles[to_which] : kFolder;
        const bool replace = input.ConsumeBool();
        if (!is_file || busy(place) || busy(to) || to == place || !exists) {
          break;
        }
        const bool taken = to == kFolder || files.count(to) != 0;
        const uint16_t error = replace ? machine.Replace(name, Written(input, to))
                                       : machine.Rename(name, Written(input, to));
        if (to == kFolder) {
          fuzz::Check(error == dos_error::kAccessDenied, "a file moved onto a folder");
          break;
        }
        if (!replace && taken) {
          fuzz::Check(error == dos_error::kAccessDenied, "a rename over a file");
          break;
        }
        fuzz::Check(error == 0, "a rename or replace failed");
        files[to] = files[place];
        files.erase(place);
        break;
      }
      case 10: {  // moves of a file to the folder or to names of no file, and back
        const std::string file = kFiles[input.ConsumeIntegralInRange<size_t>(0, kFiles.size() - 1)];
        const bool replace = input.ConsumeBool();
        const bool forth = input.ConsumeBool();
        // A folder renamed is left out: the model holds no folder's move.
        if (is_file || busy(file) || (is_folder && !forth && !replace)) {
          break;
        }
        const std::string other = Written(input, file);
        const std::string& from = forth ? other : name;
        const std::string& to = forth ? name : other;
        const uint16_t error = replace ? machine.Replace(from, to) : machine.Rename(from, to);
        if (!is_folder) {
          fuzz::Check(error == no_file_error, "a move from or to no file's name");
        } else if (forth && files.count(file) == 0) {
          fuzz::Check(error == dos_error::kFileNotFound, "a missing file moved");
        } else {
          // A folder is no file to put anywhere, nor a place for one.
          fuzz::Check(error == dos_error::kAccessDenied, "a file and a folder moved");
        }
        break;
      }
      case 12: {  // bytes to the printer, or its status asked
        if (input.ConsumeBool()) {
          fuzz::Check(machine.PrinterStatus() == printer.Status(), "a printer status");
          break;
        }
        for (const char c : input.ConsumeRandomLengthString(16)) {
          fuzz::Check(machine.PrinterWrite(static_cast<uint8_t>(c)) == printer.Write(c),
                      "a printed byte's status");
        }
        break;
      }
      default: {  // a handle that is not open
        const uint16_t bad = closed_handle();
        std::vector<uint8_t> buffer(4);
        uint32_t done = 1;
        uint32_t position = 1;
        fuzz::Check(machine.Read(bad, buffer, &done) == dos_error::kInvalidHandle && done == 0,
                    "a read of a handle not open");
        done = 1;
        fuzz::Check(machine.Write(bad, buffer, &done) == dos_error::kInvalidHandle && done == 0,
                    "a write to a handle not open");
        fuzz::Check(machine.Seek(bad, 0, input.ConsumeIntegral<uint8_t>(), &position) ==
                            dos_error::kInvalidHandle &&
                        position == 0,
                    "a seek of a handle not open");
        fuzz::Check(machine.Close(bad) == dos_error::kInvalidHandle,
                    "a close of a handle not open");
        fuzz::Check(machine.KeepAs(bad, name) == dos_error::kInvalidHandle,
                    "a handle not open kept");
        break;
      }
    }
  }
  for (auto& [handle, file] : open) {
    if (file.place.empty()) {
      machine.Close(handle);
    } else {
      fuzz::Check(machine.Close(handle) == 0, "a close failed");
    }
  }
  // What is on the disk is what the model holds.
  for (const char* place : kFiles) {
    uint16_t handle = 0;
    const auto it = files.find(place);
    const uint16_t error = machine.Open(place, Access::Read, &handle);
    fuzz::Check((error == 0) == (it != files.end()), "a file there or not against the model");
    if (error == 0) {
      std::vector<uint8_t> buffer(it->second.size() + 1);
      uint32_t done = 0;
      machine.Read(handle, buffer, &done);
      fuzz::Check(std::string(buffer.begin(), buffer.begin() + done) == it->second,
                  "a file that holds other bytes than the model");
      machine.Close(handle);
    }
  }
  std::set<std::string> expected = {kFolder};
  for (const auto& [place, text] : files) {
    expected.insert(place);
  }
  fuzz::Check(OnDisk(folder) == expected, "the folders hold other files than the model");
  // What the printer took, kept in memory and, once the machine is off, in
  // its file.
  const std::span<const uint8_t> taken = machine.PrintedBytes();
  fuzz::Check(std::string(taken.begin(), taken.end()) == printer.accepted,
              "the printer took other bytes than the model");
  const bool hinted = std::any_of(
      machine.Hints().begin(), machine.Hints().end(),
      [](const std::string& hint) { return hint.find("no printer") != std::string::npos; });
  fuzz::Check(hinted == (printer.config.kind == pc::PrinterConfig::Kind::None && printer.written),
              "the hint of no printer given or not against the model");
  owned.reset();
  if (printer.config.path == printed) {
    fuzz::Check(fuzz::ReadFile("printed.prn") == printer.accepted,
                "the printer's file holds other bytes than were accepted");
  }
  return 0;
}
