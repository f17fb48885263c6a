/*
 * Checks for a Hercules card before touching the graphics mode, then draws figures in an endless
 * loop that only a key ends.
 */
#include "vortherc/vortherc.h"

#include "vortmix/figure.h"

namespace vortherc {

namespace {

constexpr vortmix::SweepScreen kHerculesScreen{720, 348, 2, true, false};

}  // namespace

bool HerculesCheck(Vortherc& vh) {
  // 0463h, the CRT controller port, first: a colour display is never probed.
  return vortmix::MonoAdapterActive(vh.machine) && vortmix::StatusPortChanges(vh.machine);
}

void VorthercMain(pc::Machine& machine) {
  Vortherc vh(machine);
  vortmix::FlushKeys(vh);
  vh.HerculesPresent = HerculesCheck(vh);
  if (!vh.HerculesPresent) {
    vortmix::PrintLineEnd(vh);
    vortmix::PrintLine(vh,
                       "This version of Vortelle supports only Hercules 720 X 348 X 2 resolution.");
    machine.Hint(
        "this PC has no Hercules card: --machine hercules (or VORTELLE_MACHINE=hercules) gives it "
        "one");
    // Exit does not return, so hgraph below runs only when the check has passed.
    machine.Exit(0);
  }
  vh.kit.hgraph();
  for (;;) {
    vortmix::SweepFigure(vh, kHerculesScreen);
    // This loop looks for a key only after SweepFigure returns, so at least one call is made.
    if (!vortmix::ReadKeyText(vh).empty) {
      vortmix::TextMode3(vh);
      machine.Exit(0);
    }
  }
}

}  // namespace vortherc
