// Graphics modes at the terminal's own pixels: sixel images or the kitty
// graphics protocol, whichever the terminal has, fitted to its cells with
// the display shape of the mode. Nothing here touches the tty.
#pragma once

#include <string>

#include "host/terminal/cells.h"
#include "host/terminal/detect.h"
#include "host/terminal/kitty.h"
#include "host/terminal/sixel.h"
#include "pc/settings.h"
#include "screen/indexed.h"

namespace pc {
class Machine;
}

namespace host::term {

// The machine's graphics screen: its pixel values and what each of the 256
// shows as.
void TakeFrame(const pc::Machine& machine, screen::IndexedFrame* frame);

class PixelWriter {
 public:
  explicit PixelWriter(PixelProtocol protocol) : protocol_(protocol) {}
  PixelProtocol protocol() const { return protocol_; }
  // The next Update sends the whole picture.
  void Invalidate() { valid_ = false; }
  // Appends what brings the terminal to `frame` (the mode's pixels at one
  // byte each, and its palette) shown in `area` with `aspect`.
  void Update(const screen::IndexedFrame& frame, CellArea area, pc::Aspect aspect,
              std::string* out);
  // Appends what takes the pictures off the terminal (kitty's images stay
  // under the text otherwise).
  void Clear(std::string* out);

 private:
  PixelProtocol protocol_;
  bool valid_ = false;
  CellArea area_;
  pc::Aspect aspect_ = pc::Aspect::FourThree;
  SixelPicture sixel_;
  KittyPicture kitty_;
};

}  // namespace host::term
