#include "host/launch/launch.h"
#include "vortread/reader.h"

int main(int argc, char** argv) {
  return host::Launch(argc, argv, vortread::Entry);
}
