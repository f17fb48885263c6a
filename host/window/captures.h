// What the window's own keys keep of the screen: Ctrl+F12 a PNG
// screenshot, Ctrl+Shift+F12 a GIF recording started and stopped, both in
// the pictures folder, each told in a line on standard error and, in a few
// words, for the window's title.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/record/recorder.h"
#include "pc/settings.h"

namespace pc {
class Machine;
}

namespace host {

class Captures {
 public:
  explicit Captures(const pc::Settings& settings) : settings_(settings) {}

  // Each returns what the title says of it ("saved vort-20270104-132833.png",
  // "recording...", "recording saved vort-....gif (5.4 s)"; empty: nothing).
  std::string Screenshot(pc::Machine& machine);
  std::string ToggleRecording(pc::Machine& machine);
  // Ends a recording that runs, with the screen as it is now.
  std::string StopRecording(pc::Machine& machine);
  // Feeds the recording, if one runs, and tells how long after the
  // machine's now its next frame is due (0: at once); -1 when none runs.
  int64_t Record(pc::Machine& machine);
  // What the title says of a recording that stopped by itself (a full
  // disk), once; empty otherwise.
  std::string TakeNotice();

 private:
  pc::Settings settings_;
  std::unique_ptr<Recorder> recorder_;
  bool recording_ = false;  // started here and not stopped here
};

}  // namespace host
