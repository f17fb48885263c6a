/*
 * Calls POSIX open directly, with no Machine handle; failure returns -1, not a DOS error.
 */
#include <fcntl.h>

int ProbeOpen() {
  return open("probe.txt", O_RDONLY);
}
