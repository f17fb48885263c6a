#include "host/launch/launch.h"
#include "vortmix/vortmix.h"

int main(int argc, char** argv) { return host::Launch(argc, argv, vortmix::VortmixMain); }
