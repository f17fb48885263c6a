// Pictures in the kitty graphics protocol: the mode's own pixels as one
// image, which the terminal scales into the cells that hold the display's
// shape, sent again under the same ids when the screen changed.
#pragma once

#include <string>

#include "host/terminal/cells.h"
#include "pc/settings.h"
#include "screen/indexed.h"

namespace host::term {

class KittyPicture {
 public:
  // Appends what shows `frame` (the mode's pixels and palette) in `area`
  // with `aspect`. `known`: the terminal still shows the last picture sent,
  // at the same area and aspect; otherwise it is cleared and sent whole.
  void Update(const screen::IndexedFrame& frame, CellArea area, pc::Aspect aspect, bool known,
              std::string* out);
  // Appends what deletes the image, if one is shown (it stays under the
  // text otherwise).
  void Clear(std::string* out);

 private:
  screen::IndexedFrame shown_;
  bool image_ = false;
};

}  // namespace host::term
