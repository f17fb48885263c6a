// The pattern generator: a segment swept across the screen, drawn four
// times mirrored at every step, and the capture dialogue after a pattern.
#include <cmath>
#include <cstring>
#include <string>

#include "vort/vort.h"

namespace vort {

namespace {

// Draws symmetric line patterns until a key ends the program, optionally saving each as a picture.
// PatternLoop calls DrawPattern, which reseeds the generator from the clock, picks a segment and
// sweeps its first end across the screen, mirroring and drawing it at every step. The segment, its
// mirrored ends and the picture number live in Vort, so the steps pass nothing else between them
// and must run in that order.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double SecondsSinceMidnight(pc::Machine& m) {
  const pc::TimeOfDay t = m.Time();
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

constexpr int16_t kShadeBits = 3;
constexpr int16_t kSweepStep = 3;
constexpr int16_t kDrift = 2;

}  // namespace

// The time is mixed into the running state instead of replacing it, so the same clock reading need
// not bring back the same pattern.
void Random::Reseed(double seconds) {
  uint64_t bits = 0;
  std::memcpy(&bits, &seconds, sizeof bits);
  state_ = Mix(state_ ^ bits);
}

// The top 53 bits fill a double's significand exactly, so the result is at least 0 and always
// below 1.
double Random::Next() {
  state_ += 0x9E3779B97F4A7C15ull;
  return static_cast<double>(Mix(state_) >> 11) * 0x1.0p-53;
}

// Since Next() stays below 1, a KitMaxY() of 479 gives y from 0 to 478, and col runs from 0 to
// 255. x1 is left to the sweep.
void PickSegment(Vort& v) {
  const double r1 = v.random.Next();
  const double r2 = v.random.Next();
  const double r3 = v.random.Next();
  const double r4 = v.random.Next();
  v.y1 = static_cast<int16_t>(std::floor(r1 * v.kit.KitMaxY()));
  v.x2 = static_cast<int16_t>(std::floor(r2 * v.kit.KitMaxX()));
  v.y2 = static_cast<int16_t>(std::floor(r3 * v.kit.KitMaxY()));
  v.col = static_cast<int16_t>(std::floor(r4 * 256));
}

void MirrorSegment(Vort& v) {
  const int16_t max_x = v.kit.KitMaxX();
  const int16_t max_y = v.kit.KitMaxY();
  v.mx1 = static_cast<int16_t>(max_x - v.x1);
  v.my1 = static_cast<int16_t>(max_y - v.y1);
  v.mx2 = static_cast<int16_t>(max_x - v.x2);
  v.my2 = static_cast<int16_t>(max_y - v.y2);
}

void DrawMirroredLines(Vort& v) {
  svgakit::SvgaKit& kit = v.kit;
  if (v.ShadedLines) {
    kit.KitShadedLine(kShadeBits, v.col, v.x1, v.y1, v.x2, v.y2);
    kit.KitShadedLine(kShadeBits, v.col, v.mx1, v.my1, v.mx2, v.my2);
    kit.KitShadedLine(kShadeBits, v.col, v.x1, v.my1, v.x2, v.my2);
    kit.KitShadedLine(kShadeBits, v.col, v.mx1, v.y1, v.mx2, v.y2);
  } else {
    kit.KitLine(svgakit::kOpSet, v.col, v.x1, v.y1, v.x2, v.y2);
    kit.KitLine(svgakit::kOpSet, v.col, v.mx1, v.my1, v.mx2, v.my2);
    kit.KitLine(svgakit::kOpSet, v.col, v.x1, v.my1, v.x2, v.my2);
    kit.KitLine(svgakit::kOpSet, v.col, v.mx1, v.y1, v.mx2, v.y2);
  }
}

void DrawPattern(Vort& v) {
  v.random.Reseed(SecondsSinceMidnight(v.m));
  PickSegment(v);
  const int16_t max_x = v.kit.KitMaxX();
  // With max_x 639 the sweep makes 214 steps, x1 = 0 to 639, and lowers y2 by 428 in all.
  for (v.x1 = 0; v.x1 <= max_x; v.x1 = static_cast<int16_t>(v.x1 + kSweepStep)) {
    // Kept: y2 drifts by 2 a step without a bound: it goes negative on most patterns, and the kit
    // clips.
    v.y2 = static_cast<int16_t>(v.y2 - kDrift);
    // Must follow the changes to both x1 and y2, or the mirrored lines would lag a step behind.
    MirrorSegment(v);
    DrawMirroredLines(v);
  }
}

std::string CaptureName(int32_t number) {
  return "C" + std::to_string(number) + ".PCX";
}

void CaptureDialogue(Vort& v) {
  // A save draws the next pattern at once and asks again; any other key
  // goes back to the loop's key test.
  for (;;) {
    const pc::Key key = WaitKey(v);
    if (key.ascii == 'C' || key.ascii == 'c' || key.ascii == '\r') {
      const int16_t result =
          v.kit.KitPcxSave(0, 0, v.kit.KitMaxX(), v.kit.KitMaxY(), CaptureName(v.ImageNumber));
      if (result != 1) {
        // The old mode comes back first, so that the message is written on the restored screen.
        v.kit.KitSetVideoMode(v.SavedVideoMode);
        WriteLn(v, "Unable to create .PCX file");
        v.m.Exit(0);
      }
      // Counted only after a save that worked, so the file names run on without gaps: C1.PCX,
      // C2.PCX.
      ++v.ImageNumber;
      DrawPattern(v);
      continue;
    }
    if (key.ascii == 27) {
      EndProgram(v);
    }
    return;
  }
}

void PatternLoop(Vort& v) {
  const bool capture = v.last == 'P';
  pc::Key key;
  for (;;) {
    DrawPattern(v);
    if (capture) {
      CaptureDialogue(v);
    }
    // Tested only between patterns: without capture, a key pressed during the drawing ends the
    // program once that pattern is complete.
    if (v.m.TakeKey(&key)) {
      EndProgram(v);
    }
  }
}

}  // namespace vort
