// Declares the Xlib call itself, so no X11 header is included; a null name selects the DISPLAY
// default.
extern "C" void* XOpenDisplay(const char* name);

bool ProbeX() {
  return XOpenDisplay(nullptr) != nullptr;
}
