// The sweep figure of vortmix and vortherc: a fan of lines swept across the
// screen between random points, each line drawn four times, mirrored about
// the vertical and the horizontal centre line.
#pragma once

#include <cstdint>

#include "vortmix/common.h"

namespace vortmix {

struct Figure {
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int16_t colour = 0;
  int16_t end_column = 0;
  int16_t start_column = 0;
  // Mirrored: width - 1 - x and height - 1 - y.
  int16_t mx1 = 0, my1 = 0, mx2 = 0, my2 = 0;
};

// The screen a figure is drawn on, and how it is drawn there.
struct SweepScreen {
  int16_t width = 0;
  int16_t height = 0;
  int16_t colours = 2;
  // Two-colour modes: colour 0 erases (setdrawmode -1), colour 1 draws.
  bool two_colour = false;
  // Whether each step sets the figure's colour with gcolor.
  bool colour_call = true;
};

// x1, y1, x2, y2, colour and end column, drawn in that order.
void PickFigure(Common& common, const SweepScreen& screen, Figure* figure);
void MirrorFigure(const SweepScreen& screen, Figure* figure);
// The four lines: original, both mirrors, vertical mirror, horizontal mirror.
void DrawFigure(Common& common, const Figure& figure);
// Colour 0: setdrawmode -1 (lines erase); any other colour: setdrawmode 1.
void ChooseDrawMode(Common& common, int16_t colour);
// Reseeds, picks a figure and sweeps it: left to right in steps of 4 with
// y2 walking up by 2 (held at 0), right to left in steps of 3 with y2
// walking down by 2 (held at the height), nothing when the start column
// equals the end column. Returns the number of steps drawn.
int SweepFigure(Common& common, const SweepScreen& screen);

}  // namespace vortmix
