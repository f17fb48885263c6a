// Printing the manual on LPT1, one byte per BIOS call, with the 80-column
// rule, a closing form feed, and a pause (space bar) or abort (Esc) between
// lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "vortread/reader.h"

namespace vortread {
namespace {

// Sends one byte and stops the program on a fault: out of paper, I/O error
// and time-out are tested in that order, and nothing is retried.
void SendByte(Reader& r, uint8_t byte) {
  const uint8_t status = r.machine.PrinterWrite(byte);
  if ((status & pc::printer_status::kOutOfPaper) != 0) {
    Fail(r, ErrorNumber::OutOfPaper, Location::PrinterByte);
  }
  if ((status & pc::printer_status::kIoError) != 0) {
    Fail(r, ErrorNumber::DeviceIoError, Location::PrinterByte);
  }
  if ((status & pc::printer_status::kTimeout) != 0) {
    Fail(r, ErrorNumber::DeviceTimeout, Location::PrinterByte);
  }
}

void SendLineEnd(Reader& r) {
  SendByte(r, kCr);
  SendByte(r, kLf);
  r.PrinterColumn = 0;
}

// Kept: at the 80th printable byte the line is ended at once, and again after its last byte: a line
// of exactly 80 leaves an empty line on paper. Control bytes go out unchanged and take no column.
void PrintLine(Reader& r, std::string_view line) {
  for (const char c : line) {
    const auto b = static_cast<uint8_t>(c);
    SendByte(r, b);
    if (b >= 0x20 && ++r.PrinterColumn == kPrinterWidth) {
      SendLineEnd(r);
    }
  }
  SendLineEnd(r);
}

void SendFormFeed(Reader& r) {
  SendByte(r, kFormFeed);
  SendLineEnd(r);
}

void PrintHeader(Reader& r) {
  ClearScreen(r);
  WriteLine(r, "Printing...");
  LineBreak(r);
  WriteLine(r, "Press space bar to pause printing, or Esc to quit.");
  LineBreak(r);
  LineBreak(r);
}

}  // namespace

void PrintManual(Reader& r) {
  OpenManual(r, Location::PrintOpen);
  PrintHeader(r);
  // No end test before the first line: an empty manual fails here.
  if (ManualAtEnd(r, Location::PrintRead)) {
    Fail(r, ErrorNumber::InputPastEnd, Location::PrintPastEnd);
  }
  for (;;) {
    ReadManualLine(r, Location::PrintRead, r.LineBuffer);
    PrintLine(r, r.LineBuffer);
    pc::Key key;
    if (r.machine.TakeKey(&key)) {
      if (key.ascii == 0x1B) {
        WriteLine(r, "Printing has been terminated.  The printer may still have data in its");
        WriteLine(r, "buffer.  If so, it will continue printing until the buffer is empty.");
        SendFormFeed(r);
        CloseManual(r);
        ForgetLines(r);
        LineBreak(r);
        LineBreak(r);
        return;
      }
      if (key.ascii == ' ') {
        WriteText(r, "Press any key to resume printing. ");
        WaitKey(r);
        if (!ManualAtEnd(r, Location::PrintRead)) {
          PrintHeader(r);
          continue;
        }
      }
    }
    if (ManualAtEnd(r, Location::PrintRead)) {
      WriteLine(r, "Finished.");
      CloseManual(r);
      SendFormFeed(r);
      ForgetLines(r);
      return;
    }
  }
}

}  // namespace vortread
