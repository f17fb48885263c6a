/*
 * Sweeps one mirrored figure per call of SweepFigure, which reseeds, picks random points and then
 * repeats a step: move y2, draw, move x1. The Figure is what carries the sweep from step to step;
 * its mirrored fields are derived and must be refreshed by MirrorFigure before DrawFigure reads
 * them.
 */
#include "vortmix/figure.h"

namespace vortmix {

// The order of the calls fixes which number of the random sequence each field gets, so reordering
// changes the figure a given seed produces.
void PickFigure(Common& common, const SweepScreen& screen, Figure* figure) {
  figure->x1 = RandomBelow(common, screen.width);
  figure->y1 = RandomBelow(common, screen.height);
  figure->x2 = RandomBelow(common, screen.width);
  figure->y2 = RandomBelow(common, screen.height);
  figure->colour = RandomBelow(common, screen.colours);
  figure->end_column = RandomBelow(common, screen.width);
}

void MirrorFigure(const SweepScreen& screen, Figure* figure) {
  // The extra 1 maps the first pixel to the last: with width 720, 0 becomes 719 and 100 becomes
  // 619.
  const auto mirror = [](int16_t size, int16_t v) { return static_cast<int16_t>(size - 1 - v); };
  figure->mx1 = mirror(screen.width, figure->x1);
  figure->my1 = mirror(screen.height, figure->y1);
  figure->mx2 = mirror(screen.width, figure->x2);
  figure->my2 = mirror(screen.height, figure->y2);
}

void DrawFigure(Common& common, const Figure& f) {
  asmkit::Kit& kit = common.kit;
  kit.drawline(f.x1, f.y1, f.x2, f.y2);
  kit.drawline(f.mx1, f.my1, f.mx2, f.my2);
  kit.drawline(f.x1, f.my1, f.x2, f.my2);
  kit.drawline(f.mx1, f.y1, f.mx2, f.y2);
}

void ChooseDrawMode(Common& common, int16_t colour) {
  common.kit.setdrawmode(colour == 0 ? int16_t{-1} : int16_t{1});
}

namespace {

void DrawStep(Common& common, const SweepScreen& screen, Figure* figure) {
  if (screen.two_colour) {
    ChooseDrawMode(common, figure->colour);
  }
  MirrorFigure(screen, figure);
  if (screen.colour_call) {
    common.kit.gcolor(figure->colour);
  }
  DrawFigure(common, *figure);
}

}  // namespace

int SweepFigure(Common& common, const SweepScreen& screen) {
  Reseed(common);
  Figure figure;
  PickFigure(common, screen, &figure);
  figure.start_column = figure.x1;
  int steps = 0;
  if (figure.start_column < figure.end_column) {
    do {
      figure.y2 = static_cast<int16_t>(figure.y2 - 2);
      if (figure.y2 < 0) {
        figure.y2 = 0;
      }
      DrawStep(common, screen, &figure);
      ++steps;
      figure.x1 = static_cast<int16_t>(figure.x1 + 4);
    } while (figure.x1 <= figure.end_column);
  } else if (figure.start_column > figure.end_column) {
    // Unlike the rightward sweep, this one leaves out the end column: from 20 down to 11 it draws
    // at 20, 17 and 14, three steps.
    while (figure.x1 > figure.end_column) {
      figure.y2 = static_cast<int16_t>(figure.y2 + 2);
      if (figure.y2 > screen.height) {
        figure.y2 = screen.height;
      }
      DrawStep(common, screen, &figure);
      ++steps;
      figure.x1 = static_cast<int16_t>(figure.x1 - 3);
    }
  }
  return steps;
}

}  // namespace vortmix
