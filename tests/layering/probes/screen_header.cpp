/*
 * Depends on the screen layer only at the include, since the function just returns 0.
 */
#include "screen/render.h"

int ProbeScreenHeader() {
  return 0;
}
