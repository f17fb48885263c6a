// A small program on the launcher for the launcher's tests; its first
// argument picks what it does.
#include <cstdint>
#include <string>

#include "host/launch/launch.h"
#include "pc/machine.h"

namespace {

void Say(pc::Machine& m, std::string_view text) {
  for (char c : text) {
    m.Teletype(static_cast<uint8_t>(c));
  }
}

void Entry(pc::Machine& m) {
  const std::string tail(m.CommandTail());
  if (tail == " text") {
    Say(m, "hello  \r\n\xC9\xCD\xBB\r\n");
  } else if (tail == " hint") {
    m.Hint("set A");
    m.Hint("set A");
    m.Hint("name \x1b[2J");
    m.Hint(
        "name \x9d"
        "2;PWNED\x9c.PCX \xc2\x9b"
        "2J \xff");
    Say(m, "shown");
  } else if (tail == " exit7") {
    m.PrintDollar("bye$");
    m.Exit(7);
  } else if (tail == " wait") {
    const pc::Key key = m.ReadKey();
    Say(m, std::string("got ") + static_cast<char>(key.ascii));
  } else if (tail == " draw") {
    m.SetVideoMode(0x13);
    while (true) {
      m.Charge(320);
    }
  } else if (tail == " print") {
    for (char c : std::string_view("page\r\n\f")) {
      m.PrinterWrite(static_cast<uint8_t>(c));
    }
    Say(m, "printed");
  } else if (tail == " print2") {
    // Two printings with a pause in mid-page and a long wait between them.
    const auto print = [&](std::string_view bytes) {
      for (char c : bytes) {
        m.PrinterWrite(static_cast<uint8_t>(c));
      }
    };
    print("one\r\n\f\r\n");
    m.IdleUntil(m.Now() + 2000000);
    print("two");
    m.IdleUntil(m.Now() + 3000000);
    print("\r\n\f\r\n");
    Say(m, "printed");
  } else if (tail == " pixels") {
    // A picture that waits for a key, then the key in text.
    m.SetVideoMode(0x13);
    const pc::Surface surface = m.Graphics();
    for (int x = 0; x < surface.width; ++x) {
      surface.pixels[x + surface.pitch * (x % surface.height)] = 14;
    }
    const pc::Key key = m.ReadKey();
    m.SetVideoMode(3);
    Say(m, std::string("got ") + static_cast<char>(key.ascii));
  } else if (tail == " half") {
    // A capture and a print job half done when the run is killed.
    uint16_t handle = 0;
    if (m.CreateUnnamed("C1.PCX", &handle) == 0) {
      uint32_t done = 0;
      const uint8_t bytes[] = {10, 5, 1, 8};
      m.Write(handle, bytes, &done);
    }
    for (char c : std::string_view("half a page\r\n")) {
      m.PrinterWrite(static_cast<uint8_t>(c));
    }
    Say(m, "half done");
    m.ReadKey();
  } else if (tail == " crash") {
    // A fault, as a bug would make one: a write to an address not mapped.
    Say(m, "crashing");
    m.ReadKey();
    volatile uintptr_t address = 64;
    *reinterpret_cast<volatile int*>(address) = 1;
  } else if (tail == " graphics") {
    m.SetVideoMode(0x13);
  } else {
    Say(m, "tail [" + tail + "]");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return host::Launch(argc, argv, Entry);
}
