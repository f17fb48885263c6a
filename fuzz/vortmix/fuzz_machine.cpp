#include "fuzz/vortmix/fuzz_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "host/headless/headless.h"

namespace vortmix_fuzz {
namespace {

std::string& Directory() {
  static std::string dir = [] {
    std::string pattern = "/tmp/vortmix-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
      std::abort();
    }
    return std::string(made);
  }();
  return dir;
}

}  // namespace

pc::Machine& Machine(pc::Profile profile) {
  static host::HeadlessHost host({});
  static std::map<pc::Profile, std::unique_ptr<pc::Machine>> machines;
  std::unique_ptr<pc::Machine>& machine = machines[profile];
  if (machine == nullptr) {
    pc::Settings settings;
    settings.machine = pc::MachineConfig::ForProfile(profile);
    settings.display = pc::Display::Headless;
    settings.speed = 0;
    settings.limit_seconds = 0;  // no limit
    settings.dos_directory = Directory();
    machine = std::make_unique<pc::Machine>(settings, std::vector<std::string>{}, host);
  }
  return *machine;
}

void WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Directory() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::abort();
  }
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    std::abort();
  }
  std::fclose(f);
}

}  // namespace vortmix_fuzz
