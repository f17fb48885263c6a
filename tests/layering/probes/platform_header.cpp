/*
 * The include alone makes the dependency on the platform layer; the body uses none of it.
 */
#include "platform/files.h"

int ProbePlatformHeader() {
  return 0;
}
