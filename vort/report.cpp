// The system report: processor, mouse, joystick and extended memory, then
// the graphics hardware and its 256-colour resolutions.
#include <array>
#include <string>

#include "vort/vort.h"

namespace vort {

namespace {

// Chipset number -> name, 1 to 20.
constexpr std::array<std::string_view, 21> kChipsets = {
    "",
    "Acumos AVGA2/3 SuperVGA",
    "ATI Technologies 18/28/38/68800 SuperVGA",
    "Ahead V5000 ver A SuperVGA",
    "Ahead V5000 ver B SuperVGA",
    "Chips and Technologies 82C450/1/2/3/5/6/7 SuperVGA",
    "Cirrus Logic CL-GD 5xx,6xx,28xx,54xx,62xx SuperVGA",
    "Everex Ev236/6xx Micro Enhancer SuperVGA",
    "Genoa 61/62/63/64/6600 SuperVGA",
    "NCR 77C21/22/22E/22E+ SuperVGA",
    "Oak Technologies OTI-037C/067/077/087 SuperVGA",
    "Paradise/Western Digital PVGA1A,WD90C00/1x/2x/3x SuperVGA",
    "Realtek RT3106 SuperVGA",
    "Trident 8800CS,8900B/C/CL/CX,90x0 SuperVGA",
    "Tseng Labs ET3000-AX/BX/BP SuperVGA",
    "Tseng Labs ET4000/W32/W32I SuperVGA",
    "VESA compatible SuperVGA",
    "Video 7 HT-208/16 SuperVGA",
    "Avance Logic AL2101 SuperVGA",
    "MXIC MX68000/10 SuperVGA",
    "Primus P2000 SuperVGA",
};

// Mouse type -> name, 1 to 5.
constexpr std::array<std::string_view, 6> kMouseTypes = {"",       "Bus",  "Serial",
                                                         "Inport", "PS/2", "HP"};

// Joystick answer + 1 -> text.
constexpr std::array<std::string_view, 5> kJoysticks = {
    "No joystick port detected or no joystick BIOS support present.",
    "No joystick detected.",
    "Joystick A is present and available.",
    "Joystick B is present and available.",
    "Both Joystick A and Joystick B are present and available.",
};

// The resolution lines, smallest first.
constexpr std::array<std::string_view, 6> kResolutions = {
    "320 X 200 in 256 colors", "640 X 400 in 256 colors",  "640 X 480 in 256 colors",
    "800 X 600 in 256 colors", "1024 X 768 in 256 colors", "1280 X 1024 in 256 colors",
};

std::string Plain(int value) {
  return std::to_string(value);
}
// Puts a blank where a minus sign would stand: 2 becomes " 2" and -2 stays "-2". After a label
// that already ends in a blank, a positive number therefore follows two blanks.
std::string Padded(int value) {
  return (value >= 0 ? " " : "") + std::to_string(value);
}

std::string_view ProcessorName(int16_t code) {
  switch (code) {
    case 386:
      return "80386";
    case 486:
      return "80486";
    case 586:
      return "Pentium";
    default:
      return "Unknown";
  }
}

}  // namespace

// Codes 1 to 4 have their own lists; any other value, known or not, gets the VGA list.
// SystemReport comes here only when no SVGA chipset was found.
void ReportAdapter(Vort& v, int16_t adapter) {
  switch (adapter) {
    case 1:
      for (std::string_view line :
           {"Monochrome detected.", "", "Resolutions possible:", "", "80 X 25 (text mode only)"}) {
        WriteLn(v, line);
      }
      break;
    case 2:
      for (std::string_view line :
           {"Hercules or compatible detected.", "", "Resolutions possible:", "", "720 X 348 X 2",
            "", "(This program cannot detect the Hercules InColor card.)"}) {
        WriteLn(v, line);
      }
      break;
    case 3:
      for (std::string_view line :
           {"CGA detected.", "", "Resolutions possible:", "320 X 200 X 4", "640 X 200 X 2"}) {
        WriteLn(v, line);
      }
      break;
    case 4:
      for (std::string_view line :
           {"EGA detected.", "", "Resolutions possible:", "320 X 200 X 4", "640 X 200 X 2",
            "320 X 200 X 16", "640 X 200 X 16", "640 X 350 X 4", "640 X 350 X 16"}) {
        WriteLn(v, line);
      }
      break;
    default:
      for (std::string_view line :
           {"VGA detected.", "", "Resolutions possible:", "", "320 X 200 X 4", "640 X 200 X 2",
            "320 X 200 X 16", "640 X 200 X 16", "640 X 350 X 4", "640 X 350 X 16", "640 X 480 X 2",
            "320 X 200 X 256", "640 X 480 X 16"}) {
        WriteLn(v, line);
      }
      break;
  }
}

// Fills two screens with a key wait between them: first processor, mouse, joystick and XMS, then
// graphics. Both endings call Exit(0) instead of handing control back to the caller.
void SystemReport(Vort& v) {
  svgakit::SvgaKit& kit = v.kit;
  ClearScreen(v);
  Write(v, "Central Processing Unit: ");
  WriteLn(v, ProcessorName(kit.KitCpuType()));
  WriteLn(v);
  WriteLn(v, "Mouse status:");
  WriteLn(v);
  // Only a positive button count is taken as a mouse; the driver details are asked for inside this
  // branch alone.
  const int16_t buttons = kit.KitMouseReset();
  if (buttons > 0) {
    int16_t major = 0, minor = 0, type = 0, irq = 0;
    kit.KitMouseInfo(&major, &minor, &type, &irq);
    WriteLn(v, "Software driver version: " + Plain(major) + "." + Plain(minor));
    // Slot 0 of the table is an empty filler, so type 0 must fail the range test too and read
    // "Unknown" rather than print nothing.
    const std::string_view type_name =
        type >= 1 && type <= 5 ? kMouseTypes[static_cast<size_t>(type)] : "Unknown";
    WriteLn(v, "Mouse type: " + std::string(type_name));
    WriteLn(v, "Buttons: " + Padded(buttons));
    WriteLn(v, "IRQ Number: " + Padded(irq));
  } else {
    WriteLn(v, "No Microsoft compatible mouse detected.");
  }
  WriteLn(v);
  const int16_t joystick = kit.KitJoystick();
  Write(v, "Joystick status: ");
  // The answer starts at -1, hence the shift by one: -1 picks slot 0, the missing port, and 2
  // picks slot 3, joystick B. Answers outside -1 to 3 fall back to the missing-port text, which
  // keeps the index inside the table.
  WriteLn(v, joystick >= -1 && joystick <= 3 ? kJoysticks[static_cast<size_t>(joystick + 1)]
                                             : kJoysticks[0]);
  WriteLn(v);
  WriteLn(v, "Extended Memory (XMS) status:");
  WriteLn(v);
  int16_t kb = 0;
  int16_t handles = 0;
  if (kit.KitXmsInfo(&kb, &handles) != 0) {
    WriteLn(v, "XMS memory manager found.");
    // The kit delivers the size in a signed 16-bit variable. Going through uint16_t keeps sizes
    // above 32767 positive: a stored -25536 prints as 40000.
    WriteLn(v, Plain(static_cast<uint16_t>(kb)) + "K of extended memory available.");
    WriteLn(v, Plain(handles) + " handles are available.");
  } else {
    WriteLn(v, "No XMS memory manager found.");
  }
  WriteLn(v);
  // Holds the first screen until a key arrives, since the next step clears it.
  Write(v, "Press a key... ");
  WaitKey(v);

  ClearScreen(v);
  const int16_t chip = kit.KitChipset();
  WriteLn(v, "The following graphics capabilities were detected:");
  WriteLn(v);
  if (chip == 0) {
    WriteLn(v, "No SVGA graphics detected.");
    WriteLn(v);
    ReportAdapter(v, DetectAdapter(v));
    // No else follows, so this branch relies on Exit not returning; otherwise the chipset and
    // memory lines below would be printed as well.
    v.m.Exit(0);
  }
  // The bounds must match the 20 named slots of kChipsets; a chipset added there needs the upper
  // limit raised here, or it shows as "Unknown type".
  WriteLn(v, chip >= 1 && chip <= 20 ? kChipsets[static_cast<size_t>(chip)] : "Unknown type");
  const int16_t memory = kit.KitVideoMemory();
  WriteLn(v, "Your card has " + Plain(memory) + "K of video memory installed.");
  WriteLn(v);
  WriteLn(v, "Resolutions possible:");
  WriteLn(v);
  size_t shown = 0;
  // Tested from the largest size down, so the first match gives the longest list. At one byte per
  // pixel, 1280 x 1024 needs exactly 1280K, 1024 x 768 needs 768K and 800 x 600 about 469K. A card
  // with 1024K thus gets the first five lines, one with 512K the first four.
  if (memory >= 1280) {
    shown = 6;
  } else if (memory >= 1024) {
    shown = 5;
  } else if (memory >= 512) {
    shown = 4;
  }
  // Below 512K just two modes are listed, the larger first, unlike the rising order of the loop.
  // 640 x 400 takes 250K, while 640 x 480 would take 300K.
  if (shown == 0) {
    WriteLn(v, "   " + std::string(kResolutions[1]));
    WriteLn(v, "   " + std::string(kResolutions[0]));
  } else {
    // Counts on kResolutions staying sorted by size, because shown is a length from its start and
    // not a set of chosen entries.
    for (size_t i = 0; i < shown; ++i) {
      WriteLn(v, "   " + std::string(kResolutions[i]));
    }
  }
  WriteLn(v);
  WriteLn(v, "PLEASE keep in mind that not all monitors support all resolutions.");
  v.m.Exit(0);
}

}  // namespace vort
