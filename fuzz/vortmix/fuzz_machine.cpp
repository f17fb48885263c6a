/*
 * Keeps the costly parts of a vortmix fuzz run alive between inputs: each profile's machine is
 * built at its first request and reused, while the program state is rebuilt on every call.
 */
#include "fuzz/vortmix/fuzz_machine.h"

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fuzz/common/harness.h"
#include "host/headless/headless.h"

namespace vortmix_fuzz {

pc::Machine& Machine(pc::Profile profile) {
  static host::HeadlessHost host({});
  static std::map<pc::Profile, std::unique_ptr<pc::Machine>> machines;
  std::unique_ptr<pc::Machine>& machine = machines[profile];
  // Indexing the map adds a null pointer for a new profile, and the machine built here lands in
  // the map through the reference.
  if (machine == nullptr) {
    pc::Settings settings;
    settings.machine = pc::MachineConfig::ForProfile(profile);
    settings.display = pc::Display::Headless;
    settings.speed = 0;
    settings.limit_seconds = 0;  // no limit
    settings.dos_directory = fuzz::Directory();
    settings.keep_log_lines = false;
    machine = std::make_unique<pc::Machine>(settings, std::vector<std::string>{}, host);
  }
  return *machine;
}

vortmix::Vortmix& FreshState(pc::Machine& machine) {
  alignas(vortmix::Vortmix) static unsigned char storage[sizeof(vortmix::Vortmix)];
  static vortmix::Vortmix* state = nullptr;
  // The old state must be destroyed before its storage is reused.
  if (state != nullptr) {
    std::destroy_at(state);
  }
  state = new (storage) vortmix::Vortmix(machine);
  return *state;
}

void WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  fuzz::WriteFile(name, data, size);
}

}  // namespace vortmix_fuzz
