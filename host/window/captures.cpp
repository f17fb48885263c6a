/*
 * Takes screenshots and GIF recordings of the machine and reports each outcome twice: the full
 * path or error through pc::Warn, a short notice as the return value. One recorder, made when
 * first needed, serves later recordings too. recording_ stays set from a successful start until a
 * stop is reported, which tells a recording that ended by itself from one stopped here.
 */
#include "host/window/captures.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/window/pictures.h"
#include "pc/machine.h"
#include "pc/plain_text.h"
#include "screen/snapshot.h"

namespace host {

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string Captures::Screenshot(pc::Machine& machine) {
  std::string error;
  const std::string path = PictureName(".png", &error);
  // An empty path skips the write, so the warning carries the error from naming the file.
  if (path.empty() || !screen::WriteSnapshot(machine, path, &error)) {
    pc::Warn(std::string("no screenshot: ") + error);
    return "no screenshot (see the terminal)";
  }
  pc::Warn(std::string("screenshot ") + path);
  return "saved " + BaseName(path);
}

std::string Captures::ToggleRecording(pc::Machine& machine) {
  std::string error;
  if (recorder_ != nullptr && recorder_->Recording()) {
    return StopRecording(machine);
  }
  const std::string path = PictureName(".gif", &error);
  if (recorder_ == nullptr) {
    recorder_ = std::make_unique<Recorder>(settings_);
  }
  if (path.empty() || !recorder_->Start(path, &error, machine.Now())) {
    pc::Warn(std::string("no recording: ") + error);
    return "no recording (see the terminal)";
  }
  pc::Warn(std::string("recording ") + path + " (Ctrl+Shift+F12 stops)");
  recording_ = true;
  return "recording...";
}

std::string Captures::StopRecording(pc::Machine& machine) {
  if (recorder_ == nullptr || !recorder_->Recording()) {
    return "";
  }
  recorder_->Flush(machine, machine.Now());
  // Cleared even if Stop fails below, so TakeNotice does not report this ending again.
  recording_ = false;
  const std::string path = recorder_->Path();
  // Read before Stop ends the recording; 2500000 becomes " (2.5 s)".
  const double seconds = static_cast<double>(recorder_->ElapsedUs()) / 1e6;
  std::string error;
  if (!recorder_->Stop(&error)) {
    if (!error.empty()) {
      pc::Warn(error);
    }
    return "recording failed (see the terminal)";
  }
  pc::Warn(std::string("recorded ") + path);
  char length[32];
  std::snprintf(length, sizeof length, " (%.1f s)", seconds);
  return "recording saved " + BaseName(path) + length;
}

std::string Captures::TakeNotice() {
  // Still set with no recorder running: the recording ended outside StopRecording. Clearing it
  // gives the notice once.
  if (!recording_ || (recorder_ != nullptr && recorder_->Recording())) {
    return "";
  }
  recording_ = false;
  return "recording stopped (see the terminal)";
}

int64_t Captures::Record(pc::Machine& machine) {
  if (recorder_ == nullptr || !recorder_->Recording()) {
    return -1;
  }
  const int64_t machine_now = machine.Now();
  recorder_->Service(machine, machine_now);
  // Time left on the machine's clock: 0 when a frame is overdue, while -1 above means no
  // recording.
  return std::max<int64_t>(0, recorder_->NextFrameTime() - machine_now);
}

}  // namespace host
