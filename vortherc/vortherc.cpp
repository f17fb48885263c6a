#include "vortherc/vortherc.h"

#include "vortmix/figure.h"

namespace vortherc {

namespace {

constexpr vortmix::SweepScreen kHerculesScreen{720, 348, 2, true, false};
constexpr int kStatusReadings = 30000;

}  // namespace

bool HerculesCheck(Vortherc& vh) {
  pc::Machine& m = vh.machine;
  if (m.Peek(0x40, 0x63) != 0xB4) {  // 0463h: CRT controller port, low byte
    return false;
  }
  const uint8_t first = m.In(0x3BA);
  for (int i = 0; i < kStatusReadings; ++i) {
    if (m.In(0x3BA) != first) {
      return true;
    }
  }
  return false;
}

void VorthercMain(pc::Machine& machine) {
  Vortherc vh(machine);
  vortmix::FlushKeys(vh);
  vh.HerculesPresent = HerculesCheck(vh);
  if (!vh.HerculesPresent) {
    vortmix::PrintLineEnd(vh);
    vortmix::PrintLine(vh,
                       "This version of Vortelle supports only Hercules 720 X 348 X 2 resolution.");
    machine.Exit(0);
  }
  vh.kit.hgraph();
  for (;;) {
    vortmix::SweepFigure(vh, kHerculesScreen);
    if (!vortmix::ReadKeyText(vh).empty) {
      vortmix::TextMode3(vh);
      machine.Exit(0);
    }
  }
}

}  // namespace vortherc
