/*
 * Copies the machine's graphics screen into an indexed frame and turns frames into terminal output
 * through the Kitty or the sixel encoder, with valid_ telling that encoder whether its last
 * picture still stands.
 */
#include "host/terminal/pixels.h"

#include "pc/machine.h"

namespace host::term {

void TakeFrame(const pc::Machine& machine, screen::IndexedFrame* frame) {
  const uint8_t* pixels = machine.Pixels();
  frame->width = pixels != nullptr ? machine.Mode().width : 0;
  frame->height = pixels != nullptr ? machine.Mode().height : 0;
  // Without pixels both sizes are 0, so the range is empty and the frame's pixels are cleared.
  frame->pixels.assign(pixels, pixels + static_cast<size_t>(frame->width) * frame->height);
  frame->palette.resize(256);
  for (int i = 0; i < 256; ++i) {
    const auto rgb = machine.ShownColour(static_cast<uint8_t>(i));
    frame->palette[i] =
        static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }
}

void PixelWriter::Update(const screen::IndexedFrame& frame, CellArea area, pc::Aspect aspect,
                         std::string* out) {
  if (area.cell_width <= 0 || area.cell_height <= 0 || area.cell_width > kMostCellWidth ||
      area.cell_height > kMostCellHeight) {
    return;  // no cells a picture can be placed in
  }
  // A new area or aspect drops valid_, so the encoder gets `known` false and sends everything.
  if (!valid_ || !(area == area_) || aspect != aspect_) {
    valid_ = false;
    area_ = area;
    aspect_ = aspect;
  }
  if (protocol_ == PixelProtocol::Kitty) {
    kitty_.Update(frame, area, aspect, valid_, out);
  } else {
    sixel_.Update(frame, area, aspect, valid_, out);
  }
  valid_ = true;
}

void PixelWriter::Clear(std::string* out) {
  kitty_.Clear(out);
  valid_ = false;
}

}  // namespace host::term
