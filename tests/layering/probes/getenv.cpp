/*
 * Reads the host environment directly; HOME set to an empty string still gives 1.
 */
#include <cstdlib>

int ProbeGetenv() {
  return std::getenv("HOME") != nullptr;
}
