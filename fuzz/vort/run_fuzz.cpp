// vort's inputs, one target each (VORT_INPUT picks which): the command
// line, the slide show's list and the unattended mode's advertis.txt, with
// keys from the rest of the input. The scratch directory holds small
// pictures of 256 colours and one of 16, which the list and the command
// line can name.
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/common/harness.h"
#include "vort/vort.h"

namespace {

void Prepare() {
  static const bool done = [] {
    fuzz::WriteFile("A.PCX", fuzz::SmallPcx(40, 30, 8, 1));
    fuzz::WriteFile("C1.PCX", fuzz::SmallPcx(321, 7, 8, 1));
    fuzz::WriteFile("B.PCX", fuzz::SmallPcx(16, 16, 1, 4));
    fuzz::WriteFile("L.TXT", "2\r\nA.PCX\r\nB.PCX\r\nC1.PCX\r\n");
    fuzz::CopyPackageFile("advertis.txt");
    // The list target's list goes in a folder of its own, so that the
    // folder of the pictures stays as it is from input to input.
    mkdir((fuzz::Directory() + "/L").c_str(), 0755);
    fuzz::SettleDirectory();
    return true;
  }();
  (void)done;
}

#if VORT_INPUT == 0
// Options bytes from C0h on make other machines than the default svga:
// bits 0-2 the profile (7: an svga with 512K, no mouse, no extended
// memory, both joysticks), bits 3-5 the processor.
pc::MachineConfig MachineOf(uint8_t options) {
  if (options < 0xC0) {
    return pc::MachineConfig::ForProfile(pc::Profile::Svga);
  }
  constexpr std::array<pc::Profile, 8> kProfiles = {
      pc::Profile::Svga, pc::Profile::Vga,      pc::Profile::Mcga, pc::Profile::Ega,
      pc::Profile::Cga,  pc::Profile::Hercules, pc::Profile::Mono, pc::Profile::Svga};
  constexpr std::array<int, 8> kCpus = {586, 134, 186, 286, 386, 486, 686, 999};
  pc::MachineConfig machine = pc::MachineConfig::ForProfile(kProfiles[options & 7]);
  machine.cpu = kCpus[(options >> 3) & 7];
  if ((options & 7) == 7) {
    machine.vram_kb = 512;
    machine.mouse = false;
    machine.xms = false;
    machine.joystick = 3;
  }
  return machine;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) {
    return 0;
  }
  Prepare();
  fuzz::ProgramInput input = fuzz::SplitInput(data, size, 16, 200000, 400000);
  fuzz::RunOptions options;
  options.script = std::move(input.keys);
  options.stop_us = 1500000;
#if VORT_INPUT == 0
  // The command line, cut where DOS cuts it, on the machine the options
  // byte makes.
  options.args.push_back(input.file.substr(0, 130));
  options.speed = 20000;
  options.machine = MachineOf(input.options);
#elif VORT_INPUT == 1
  // A slide-show hold is 5 s. Most stops (options 0 to 239) come within
  // 0.3 s to 1.26 s, time for the first picture and two turns of a list of
  // 97 names that do not show (5 ms a mode set each); the rest from 5.1 s
  // to 6.6 s, into the second picture, with no more than 1.3 s of work: a
  // show of names that do not show turns on until the stop, with nothing
  // new after its first turns.
  fuzz::WriteFile("L/FUZZ.LST", input.file);
  options.args = {"SS", "L\\FUZZ.LST"};
  options.speed = 20000;
  if (input.options < 240) {
    options.stop_us = 300000 + int64_t{input.options} * 4000;
  } else {
    options.stop_us = 5100000 + int64_t{input.options - 240} * 100000;
    options.busy_us = 1300000;
  }
#else
  fuzz::WriteFile("advertis.txt", input.file);
  options.args = {"/A" + std::to_string(input.options % 7)};
  options.stop_us = 2000000;
#endif
  const fuzz::RunResult result = fuzz::Run(vort::Entry, std::move(options));
  // Every end is orderly (0), the stop (0) or the run-time error report's (1).
  fuzz::Check(result.exit_code == 0 || result.exit_code == 1, "vort ended with another status");
  return 0;
}
