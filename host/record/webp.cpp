#include "host/record/recorder.h"

namespace host {

std::unique_ptr<FrameWriter> OpenWebpWriter(const std::string& path, std::string* error) {
  *error = "cannot write " + path + ": this build records GIF only";
  return nullptr;
}

}  // namespace host
