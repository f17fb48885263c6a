// The window module's entry, called by the launcher after loading it.
#include "host/window/module.h"

#include "host/window/window.h"

extern "C" __attribute__((visibility("default"))) pc::Host* VortelleWindowHost(
    const pc::Settings* settings, std::string* error) {
  return host::MakeWindowHost(*settings, error).release();
}
