// vortmix's inputs, one target each (VORTMIX_INPUT picks which): the
// command line, the picture of "/S", the list of "/SS", the text display
// and the running show of "/A", on a profile picked by the input, with
// keys from the rest of the input. The scratch directory holds small
// pictures of 2, 16 and 256 colours, a list, a script and the text files.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/common/harness.h"
#include "vortmix/vortmix.h"

namespace {

void Prepare() {
  static const bool done = [] {
    fuzz::WriteFile("P2.PCX", fuzz::SmallPcx(48, 20, 1, 1));
    fuzz::WriteFile("P16.PCX", fuzz::SmallPcx(40, 30, 1, 4));
    fuzz::WriteFile("P256.PCX", fuzz::SmallPcx(330, 9, 8, 1));
    fuzz::WriteFile("LIST.TXT", "P256.PCX\r\nP16.PCX\r\nP2.PCX\r\n");
    fuzz::WriteFile("lumirun.scr",
                    "DISPLAY TEXT FILE LUMIRUN.TXT,DELAY 1 SECONDS\r\n"
                    "DISPLAY PCX FILE P16.PCX,DELAY 1 SECONDS\r\nLOOP\r\n");
    fuzz::CopyPackageFile("lumirun.txt");
    fuzz::CopyPackageFile("lumirun.ans");
    // Each input's files go in a folder of their own, so that the folder of
    // the pictures stays as it is from input to input.
    mkdir((fuzz::Directory() + "/I").c_str(), 0755);
    fuzz::SettleDirectory();
    return true;
  }();
  (void)done;
}

constexpr pc::Profile kProfiles[] = {pc::Profile::Svga, pc::Profile::Vga, pc::Profile::Mcga,
                                     pc::Profile::Ega,  pc::Profile::Cga, pc::Profile::Hercules,
                                     pc::Profile::Mono};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) {
    return 0;
  }
  Prepare();
  fuzz::ProgramInput input = fuzz::SplitInput(data, size, 16, 100000, 300000);
  fuzz::RunOptions options;
  options.profile = kProfiles[input.options % std::size(kProfiles)];
  options.script = std::move(input.keys);
  options.stop_us = 1500000;
#if VORTMIX_INPUT == 0
  options.args.push_back(input.file.substr(0, 130));
  options.speed = 20000;
#elif VORTMIX_INPUT == 1
  fuzz::WriteFile("I/FUZZ.PCX", input.file);
  options.args = {"/S", "I\\FUZZ.PCX"};
  options.speed = 100000;
  options.stop_us = 2000000;
#elif VORTMIX_INPUT == 2
  fuzz::WriteFile("I/FUZZ.LST", input.file);
  options.args = {"/SS", "I\\FUZZ.LST"};
  options.speed = 100000;
#elif VORTMIX_INPUT == 3
  // A text page and an ANSI screen of the input, shown by the show.
  fuzz::WriteFile("I/FUZZ.TXT", input.file);
  fuzz::WriteFile("I/FUZZ.SCR",
                  "DISPLAY TEXT FILE I\\FUZZ.TXT,DELAY 1 SECONDS\r\n"
                  "DISPLAY ANSI FILE I\\FUZZ.TXT,DELAY 1 SECONDS\r\n");
  options.args = {"/A", "I\\FUZZ.SCR"};
#else
  // The options beyond the profile pick the stop: 2 s, or for one input in
  // seven or so 6 s, time for the later lines of a script with pauses; its
  // work (all but the pauses) still stops at 2 s.
  fuzz::WriteFile("I/FUZZ.SCR", input.file);
  options.args = {"/A", "I\\FUZZ.SCR"};
  options.stop_us = 2000000;
  if (input.options / std::size(kProfiles) >= 32) {
    options.stop_us = 6000000;
    options.busy_us = 2000000;
  }
  options.speed = 30000;
#endif
  const fuzz::RunResult result = fuzz::Run(vortmix::VortmixMain, std::move(options));
  fuzz::Check(result.exit_code == 0, "vortmix ended with a status other than 0");
  return 0;
}
