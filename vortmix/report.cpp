// The capability report: the modes detection found, the modes an EGA or
// VGA probably has, and the processor.
#include <array>

#include "vortmix/vortmix.h"

namespace vortmix {
namespace {

// The pointer to member lets one table name flags that are read from the Vortmix object at run
// time.
struct ReportLine {
  bool Vortmix::*flag;
  std::string_view text;
};

// capability flag, the line printed when it is set; in report order
constexpr std::array<ReportLine, 10> kModeLines{{
    {&Vortmix::HasCga4, "320 X 200 X 4 (CGA)"},
    {&Vortmix::HasCga2, "640 X 200 X 2 (CGA)"},
    {&Vortmix::HasHercules, "720 X 348 X 2 (Hercules or compatible/HGC)"},
    {&Vortmix::HasEga320, "320 X 200 X 16 (EGA)"},
    {&Vortmix::HasEga640x200, "640 X 200 X 16 (EGA)"},
    {&Vortmix::HasEga640x350, "640 X 350 X 16 (EGA)"},
    {&Vortmix::HasEgaMono, "640 X 350 X 4 (EGA with a monochrome monitor)"},
    {&Vortmix::HasVga2, "640 X 480 X 2 (MCGA or VGA)"},
    {&Vortmix::HasVga16, "640 X 480 X 16 (VGA)"},
    {&Vortmix::HasMcga256, "320 X 200 X 256 (MCGA or VGA)"},
}};

// getcpu's codes 0 to 4.
constexpr std::array<std::string_view, 5> kCpuNames{
    "8086 or 8088", "80186 or 80188", "80286", "80386", "80486 or better",
};

}  // namespace

// Reads flags that DetectCapabilities must have set before.
void CapabilityReport(Vortmix& vm) {
  TextMode3(vm);
  // Set only for an active mono adapter whose status port did not show a Hercules card.
  if (vm.NoGraphics) {
    PrintLine(vm, "No graphics card detected.");
    vm.machine.Exit(0);
  }
  PrintLine(vm, "The following graphics capabilities were detected:");
  PrintLineEnd(vm);
  for (const ReportLine& line : kModeLines) {
    if (vm.*line.flag) {
      PrintLine(vm, line.text);
    }
  }
  // These modes are not probed: the lines rest only on the adapter having reported memory.
  if (vm.EgaVgaMemory > 0) {
    PrintLineEnd(vm);
    PrintLine(vm, "It is also likely that these modes are available:");
    PrintLineEnd(vm);
    // Kept: the three unchained modes are listed on an EGA or VGA answer alone, never tested.
    PrintLine(vm, "320 X 240 X 256");
    PrintLine(vm, "320 X 400 X 256");
    PrintLine(vm, "360 X 480 X 256");
    PrintLineEnd(vm);
  }
  vm.kit.getcpu(&vm.CpuType);
  // The block above already ends with a blank line; this one stands in for it when that block was
  // left out, so the processor line is set apart either way.
  if (vm.EgaVgaMemory == 0) {
    PrintLineEnd(vm);
  }
  Print(vm, "This system's CPU is an ");
  // A code outside 0 to 4 takes the last name: 5 or -1 gives index 4, "80486 or better", and the
  // table is not read past its end.
  const size_t cpu = vm.CpuType >= 0 && vm.CpuType < 5 ? static_cast<size_t>(vm.CpuType) : 4;
  PrintLine(vm, kCpuNames[cpu]);
  vm.machine.Exit(0);
}

}  // namespace vortmix
