#include "host/launch/launch.h"
#include "vortherc/vortherc.h"

int main(int argc, char** argv) { return host::Launch(argc, argv, vortherc::VorthercMain); }
