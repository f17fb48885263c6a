#include "host/launch/launch.h"
#include "vort/vort.h"

int main(int argc, char** argv) {
  return host::Launch(argc, argv, vort::Entry);
}
