#include "host/window/captures.h"

#include <algorithm>
#include <string>

#include "host/window/pictures.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "screen/snapshot.h"

namespace host {

void Captures::Screenshot(pc::Machine& machine) {
  std::string error;
  const std::string path = PictureName(".png", &error);
  if (path.empty() || !screen::WriteSnapshot(machine, path, &error)) {
    pc::Warn(std::string("no screenshot: ") + error);
    return;
  }
  pc::Warn(std::string("screenshot ") + path);
}

void Captures::ToggleRecording(pc::Machine& machine) {
  std::string error;
  if (recorder_ != nullptr && recorder_->Recording()) {
    StopRecording(machine);
    return;
  }
  const std::string path = PictureName(".gif", &error);
  if (recorder_ == nullptr) {
    recorder_ = std::make_unique<Recorder>(settings_);
  }
  if (path.empty() || !recorder_->Start(path, &error, machine.Now())) {
    pc::Warn(std::string("no recording: ") + error);
    return;
  }
  pc::Warn(std::string("recording ") + path + " (Ctrl+Shift+F12 stops)");
}

void Captures::StopRecording(pc::Machine& machine) {
  if (recorder_ == nullptr || !recorder_->Recording()) {
    return;
  }
  recorder_->Flush(machine, machine.Now());
  const std::string path = recorder_->Path();
  std::string error;
  if (recorder_->Stop(&error)) {
    pc::Warn(std::string("recorded ") + path);
  } else if (!error.empty()) {
    pc::Warn(error);
  }
}

int64_t Captures::Record(pc::Machine& machine) {
  if (recorder_ == nullptr || !recorder_->Recording()) {
    return -1;
  }
  const int64_t machine_now = machine.Now();
  recorder_->Service(machine, machine_now);
  return std::max<int64_t>(0, recorder_->NextFrameTime() - machine_now);
}

}  // namespace host
