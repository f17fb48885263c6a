/*
 * Reaches the host layer by its include alone; the function calls nothing from it.
 */
#include "host/real_clock.h"

int ProbeHostHeader() {
  return 0;
}
