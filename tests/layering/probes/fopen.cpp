/*
 * Opens a host file through C stdio, bypassing Machine::Open; a missing file gives 0.
 */
#include <cstdio>

int ProbeFopen() {
  return std::fopen("probe.txt", "r") != nullptr;
}
