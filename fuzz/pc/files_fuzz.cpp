// The machine's files on random operations against a model: a few names in
// any case, files created, opened, written, read, moved about in, renamed,
// replaced, deleted, and unnamed files kept under a name. What is read back
// is what the model holds, and the errors are the ones the model expects.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/headless/headless.h"
#include "pc/machine.h"

namespace {

constexpr std::array<const char*, 3> kNames = {"A.DAT", "B.DAT", "C"};

std::string Cased(FuzzedDataProvider& input, std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z' && input.ConsumeBool()) {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

struct Open {
  std::string name;  // empty: an unnamed file
  std::string unnamed;
  uint32_t position = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string folder = fuzz::Directory() + "/dos";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directory(folder, ignored);
  host::HeadlessHost host(std::vector<host::ScriptCommand>{});
  pc::Settings settings;
  settings.speed = 0;
  settings.dos_directory = folder;
  pc::Machine machine(settings, {}, host);

  std::map<std::string, std::string> files;  // by upper-case name
  std::map<uint16_t, Open> open;
  const auto busy = [&](const std::string& name) {
    for (const auto& [handle, file] : open) {
      if (file.name == name) {
        return true;
      }
    }
    return false;
  };
  const auto content = [&](Open& file) -> std::string& {
    return file.name.empty() ? file.unnamed : files[file.name];
  };
  for (int step = 0; step < 24 && input.remaining_bytes() > 0; ++step) {
    const std::string name = kNames[input.ConsumeIntegralInRange<size_t>(0, kNames.size() - 1)];
    const std::string dos_name = Cased(input, name);
    const bool exists = files.count(name) != 0;
    uint16_t handle = 0;
    auto at = open.end();
    if (!open.empty()) {
      at = open.begin();
      std::advance(at, input.ConsumeIntegralInRange<size_t>(0, open.size() - 1));
    }
    switch (input.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: {  // create (emptied when it exists)
        if (busy(name)) {
          break;
        }
        const uint16_t error = machine.Create(dos_name, &handle);
        fuzz::Check(error == 0 || error == pc::dos_error::kTooManyOpenFiles, "create failed");
        if (error == 0) {
          files[name].clear();
          open[handle] = {name, {}, 0};
        }
        break;
      }
      case 1: {  // a new file only
        if (busy(name)) {
          break;
        }
        const uint16_t error = machine.CreateNew(dos_name, &handle);
        if (exists) {
          fuzz::Check(error == pc::dos_error::kFileExists, "a taken name created anew");
        } else if (error == 0) {
          files[name].clear();
          open[handle] = {name, {}, 0};
        } else {
          fuzz::Check(error == pc::dos_error::kTooManyOpenFiles, "create-new failed");
        }
        break;
      }
      case 2: {  // open
        const uint16_t error = machine.Open(dos_name, pc::Access::ReadWrite, &handle);
        if (!exists) {
          fuzz::Check(
              error == pc::dos_error::kFileNotFound || error == pc::dos_error::kTooManyOpenFiles,
              "a missing file opened");
        } else if (error == 0) {
          open[handle] = {name, {}, 0};
        } else {
          fuzz::Check(error == pc::dos_error::kTooManyOpenFiles, "open failed");
        }
        break;
      }
      case 3: {  // write
        if (at == open.end()) {
          break;
        }
        const std::string bytes = input.ConsumeRandomLengthString(64);
        uint32_t done = 0;
        fuzz::Check(
            machine.Write(at->first, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                          &done) == 0 &&
                done == bytes.size(),
            "a write failed");
        std::string& text = content(at->second);
        if (text.size() < at->second.position) {
          text.resize(at->second.position, '\0');
        }
        if (bytes.empty()) {
          text.resize(at->second.position);  // a write of nothing ends the file here
        }
        text.replace(at->second.position, bytes.size(), bytes);
        at->second.position += static_cast<uint32_t>(bytes.size());
        break;
      }
      case 4: {  // read
        if (at == open.end()) {
          break;
        }
        std::vector<uint8_t> buffer(input.ConsumeIntegralInRange<size_t>(0, 80));
        uint32_t done = 0;
        fuzz::Check(machine.Read(at->first, buffer, &done) == 0, "a read failed");
        const std::string& text = content(at->second);
        const std::string expected = at->second.position < text.size()
                                         ? text.substr(at->second.position, buffer.size())
                                         : std::string();
        fuzz::Check(std::string(buffer.begin(), buffer.begin() + done) == expected,
                    "a read gave other bytes than were written");
        at->second.position += done;
        break;
      }
      case 5: {  // seek
        if (at == open.end()) {
          break;
        }
        const uint8_t origin = input.ConsumeIntegralInRange<uint8_t>(0, 2);
        const int32_t offset = input.ConsumeIntegralInRange<int32_t>(-100, 100);
        const int64_t base = origin == 0   ? 0
                             : origin == 1 ? int64_t{at->second.position}
                                           : static_cast<int64_t>(content(at->second).size());
        uint32_t position = 0;
        const uint16_t error = machine.Seek(at->first, offset, origin, &position);
        if (base + offset < 0) {
          fuzz::Check(error == 25, "a seek before the start taken");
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
        if (at->second.name.empty()) {
          if (busy(name)) {
            break;
          }
          fuzz::Check(machine.KeepAs(at->first, dos_name) == 0, "an unnamed file not kept");
          files[name] = at->second.unnamed;
        } else {
          fuzz::Check(machine.Close(at->first) == 0, "a close failed");
        }
        open.erase(at);
        break;
      }
      case 7: {  // an unnamed file
        const uint16_t error = machine.CreateUnnamed(dos_name, &handle);
        fuzz::Check(error == 0 || error == pc::dos_error::kTooManyOpenFiles, "no unnamed file");
        if (error == 0) {
          open[handle] = {{}, {}, 0};
        }
        break;
      }
      case 8: {  // delete
        if (busy(name)) {
          break;
        }
        const uint16_t error = machine.Delete(dos_name);
        fuzz::Check(exists ? error == 0 : error == pc::dos_error::kFileNotFound,
                    "a delete that the model does not expect");
        files.erase(name);
        break;
      }
      case 9: {  // rename or replace onto another name
        const std::string to = kNames[input.ConsumeIntegralInRange<size_t>(0, kNames.size() - 1)];
        const bool replace = input.ConsumeBool();
        if (busy(name) || busy(to) || to == name || !exists) {
          break;
        }
        const bool taken = files.count(to) != 0;
        const uint16_t error = replace ? machine.Replace(dos_name, Cased(input, to))
                                       : machine.Rename(dos_name, Cased(input, to));
        if (!replace && taken) {
          fuzz::Check(error != 0, "a rename over a file");
          break;
        }
        fuzz::Check(error == 0, "a rename or replace failed");
        files[to] = files[name];
        files.erase(name);
        break;
      }
    }
  }
  for (auto& [handle, file] : open) {
    if (file.name.empty()) {
      machine.Close(handle);
    } else {
      fuzz::Check(machine.Close(handle) == 0, "a close failed");
    }
  }
  // What is on the disk is what the model holds.
  for (const char* name : kNames) {
    uint16_t handle = 0;
    const auto it = files.find(name);
    const uint16_t error = machine.Open(name, pc::Access::Read, &handle);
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
  return 0;
}
