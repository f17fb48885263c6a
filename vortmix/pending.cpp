// Stand-ins for the picture display, the capability report, the show and
// the ANSI renderer until their own files define them: each ends the
// program quietly. Delete each one as its real definition lands.
#include "vortmix/vortmix.h"

namespace vortmix {

void DisplayPcx(Vortmix& vm) { vm.machine.Exit(0); }
void RunSlideShow(Vortmix& vm) { vm.machine.Exit(0); }
void CapabilityReport(Vortmix& vm) { vm.machine.Exit(0); }
void RunShow(Vortmix& vm) { vm.machine.Exit(0); }
void AnsiDisplay(Vortmix& vm) { (void)vm; }
void RenderToken(Vortmix& vm, std::string_view token) { (void)vm, (void)token; }

}  // namespace vortmix
