// The one interface through which the emulated PC reaches the outside:
// a window, a terminal, or the headless script runner of a test.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

class Machine;

class Host {
 public:
  virtual ~Host() = default;

  // Headless hosts run a virtual clock that advances only by the machine's
  // costs; window and terminal hosts run on real time.
  virtual bool UsesVirtualTime() const = 0;
  // Real-time hosts: a monotonic clock in microseconds, and the local time
  // of day at power-on in hundredths since midnight.
  virtual int64_t RealTimeUs() { return 0; }
  virtual uint32_t LocalHundredthsSinceMidnight() { return 12u * 360000u; }

  // Called at every service point with the time now (microseconds since
  // power-on): deliver input that is due into the machine (PushKey), run
  // script commands that are due, present the screen when a frame is due.
  // May call Machine::RequestHalt.
  virtual void Service(Machine& machine, int64_t now_us) = 0;
  // Real-time hosts: block until input arrives or `timeout_us` passes,
  // without spinning the processor.
  virtual void WaitForInput(Machine& machine, int64_t timeout_us) = 0;
  // Virtual-time hosts: the time of the next scripted event, so waits can
  // jump straight to it.
  virtual int64_t NextEventTime() const { return std::numeric_limits<int64_t>::max(); }

  // A tone of `hz` for `duration_us`.
  virtual void Tone(Machine& machine, int hz, int64_t duration_us) {
    (void)machine, (void)hz, (void)duration_us;
  }
  // The run is over: give the screen and terminal back. Called before the
  // final text screen is written to standard output.
  virtual void Shutdown(Machine& machine) { (void)machine; }

  // Whether the host itself ended the run (a signal, its window gone),
  // rather than the program; `signal` is the signal that ended it, or 0.
  // A screensaver's run that the program ended starts again; one the host
  // ended does not.
  struct Stop {
    bool stopped = false;
    int signal = 0;
  };
  virtual Stop Stopped() const { return {}; }
};

}  // namespace pc
