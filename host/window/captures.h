// What the window's own keys keep of the screen: Ctrl+F12 a PNG
// screenshot, Ctrl+Shift+F12 a GIF recording started and stopped, both in
// the pictures folder, each told in a line on standard error.
#pragma once

#include <cstdint>
#include <memory>

#include "host/record/recorder.h"
#include "pc/settings.h"

namespace pc {
class Machine;
}

namespace host {

class Captures {
 public:
  explicit Captures(const pc::Settings& settings) : settings_(settings) {}

  void Screenshot(pc::Machine& machine);
  void ToggleRecording(pc::Machine& machine);
  // Ends a recording that runs, with the screen as it is now.
  void StopRecording(pc::Machine& machine);
  // Feeds the recording, if one runs, and tells how long after the
  // machine's now its next frame is due (0: at once); -1 when none runs.
  int64_t Record(pc::Machine& machine);

 private:
  pc::Settings settings_;
  std::unique_ptr<Recorder> recorder_;
};

}  // namespace host
