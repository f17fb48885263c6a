// A Windows screensaver (Vortelle.scr, Vortelle Show.scr): the command line
// Windows gives a .scr turned into the program's run on the window host.
//   /s          full screen until a key, a click or a move of the mouse
//   /p HWND     drawn into the preview window HWND until it goes
//   /c[:HWND]   the settings (also with no option): the pattern and the
//               drawing speed, kept per user in the registry
// A program that ends by itself powers on again, as the X hack does.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/launch/launch.h"
#include "platform/win32_text.h"
#ifdef VORTELLE_SAVER_VORTMIX
#include "vortmix/vortmix.h"
#else
#include "vort/vort.h"
#endif

namespace {

// A row of the pattern list. Run passes options on as one argument, so a row can hold a single
// command-line word.
struct Choice {
  const wchar_t* label;
  const char* options;  // the program's command line
};

#ifdef VORTELLE_SAVER_VORTMIX
constexpr std::string_view kProgram = "vortmix";
constexpr wchar_t kKey[] = L"Software\\Vortelle\\Vortelle Show";
constexpr wchar_t kTitle[] = L"Vortelle Show";
constexpr host::ProgramEntry kEntry = vortmix::VortmixMain;
constexpr std::array<Choice, 4> kChoices = {{
    {L"The sweep, in the best mode", ""},
    {L"Bouncing lines", "/L"},
    {L"Block characters", "M"},
    {L"The sample show", "/A"},
}};
// Index into kChoices, counted from 0: the row that passes "/A".
constexpr size_t kDefaultChoice = 3;
#else
constexpr std::string_view kProgram = "vort";
constexpr wchar_t kKey[] = L"Software\\Vortelle\\Vortelle";
constexpr wchar_t kTitle[] = L"Vortelle";
constexpr host::ProgramEntry kEntry = vort::Entry;
// The registry keeps a row's index, not its text, so inserting or reordering rows changes what an
// already stored setting selects. New rows at the end leave the stored ones valid.
constexpr std::array<Choice, 13> kChoices = {{
    {L"320 x 200, plain (better symmetry)", "0"},
    {L"320 x 200, shaded (spiffier patterns)", "0A"},
    {L"640 x 400, plain (better symmetry)", "1"},
    {L"640 x 400, shaded (spiffier patterns)", "1A"},
    {L"640 x 480, plain (better symmetry)", "2"},
    {L"640 x 480, shaded (spiffier patterns)", "2A"},
    {L"800 x 600, plain (better symmetry)", "3"},
    {L"800 x 600, shaded (spiffier patterns)", "3A"},
    {L"1024 x 768, plain (better symmetry)", "4"},
    {L"1024 x 768, shaded (spiffier patterns)", "4A"},
    {L"1280 x 1024, plain (better symmetry)", "5"},
    {L"1280 x 1024, shaded (spiffier patterns)", "5A"},
    {L"Unattended: the text of advertis.txt, then patterns, in turns", "/A2"},
}};
// Index into kChoices, counted from 0: the 640 x 480 shaded row, "2A".
constexpr size_t kDefaultChoice = 5;
#endif

struct Speed {
  const wchar_t* label;
  const char* value;  // --speed's
};
// Stored by index like the patterns, so the order of these rows matters in the same way.
constexpr std::array<Speed, 5> kSpeeds = {{
    {L"Slow", "300000"},
    {L"Calm", "800000"},
    {L"Normal", "1500000"},
    {L"Fast", "6000000"},
    {L"As fast as it goes", "max"},
}};
constexpr size_t kDefaultSpeed = 2;

// The user's settings: indexes into the tables, kept as DWORDs.
struct Stored {
  size_t choice = kDefaultChoice;
  size_t speed = kDefaultSpeed;
};

// Starts from the defaults and overwrites only what the registry holds in usable form, so a first
// run without the key still gets a complete result. Both indexes returned are within their tables,
// which lets Run and Configure use them unchecked.
Stored Load() {
  Stored stored;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return stored;
  }
  // Each value is judged alone: a missing one, one of another type or one at or past limit leaves
  // its own default and does not affect the other. With 5 speeds, 4 is accepted and 5 is not.
  const auto read = [key](const wchar_t* name, size_t limit, size_t* to) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && value < limit) {
      *to = value;  // a value out of range keeps the default
    }
  };
  read(L"Pattern", kChoices.size(), &stored.choice);
  read(L"Speed", kSpeeds.size(), &stored.speed);
  RegCloseKey(key);
  return stored;
}

// Creates the key when it does not exist yet. True means both values were written; if the pattern
// fails, the speed is not tried, and a failure at the speed leaves the new pattern in place.
bool Save(const Stored& stored) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const DWORD choice = static_cast<DWORD>(stored.choice);
  const DWORD speed = static_cast<DWORD>(stored.speed);
  const bool saved =
      RegSetValueExW(key, L"Pattern", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&choice),
                     sizeof choice) == ERROR_SUCCESS &&
      RegSetValueExW(key, L"Speed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&speed),
                     sizeof speed) == ERROR_SUCCESS;
  RegCloseKey(key);
  return saved;
}

// ---- the settings dialog ----------------------------------------------------

constexpr int kPatternList = 101;
constexpr int kSpeedList = 102;

// State shared by Configure and DialogProcedure. It lives on Configure's stack and the window
// holds a plain pointer to it, so Configure must not return while the window can still receive
// messages.
struct Dialog {
  HWND pattern = nullptr;
  HWND speed = nullptr;
  bool done = false;
};

// Window procedure of the settings window. It finds its Dialog through the window's user data,
// which is null until WM_NCCREATE has stored it; hence the null checks. Setting done is what ends
// Configure's message loop, as no quit message is posted here.
LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      // The last argument of CreateWindowExW arrives here as lpCreateParams. The case then breaks
      // to DefWindowProcW, whose result lets the creation go on.
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(
                            reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams));
      break;
    case WM_COMMAND:
      // Besides clicks on the buttons, Enter and Esc arrive as these ids, through IsDialogMessageW
      // in Configure's loop.
      if (dialog != nullptr && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        if (LOWORD(wparam) == IDOK) {
          Stored stored;
          const LRESULT choice = SendMessageW(dialog->pattern, CB_GETCURSEL, 0, 0);
          const LRESULT speed = SendMessageW(dialog->speed, CB_GETCURSEL, 0, 0);
          // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected; the test must come
          // before the cast, which would turn it into a huge index.
          stored.choice = choice >= 0 ? static_cast<size_t>(choice) : kDefaultChoice;
          stored.speed = speed >= 0 ? static_cast<size_t>(speed) : kDefaultSpeed;
          if (!Save(stored)) {
            MessageBoxW(window, L"The settings could not be kept.", kTitle, MB_OK | MB_ICONERROR);
          }
        }
        // Reached after OK and Cancel alike, and also when saving failed: the message box is shown
        // first, then the window closes.
        dialog->done = true;
        DestroyWindow(window);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (dialog != nullptr) {
        dialog->done = true;
      }
      DestroyWindow(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Builds the settings window by hand from plain controls, fills it from Load and pumps messages
// until DialogProcedure sets done. Saving happens there, on OK. Returns 0 however the dialog was
// closed, and 1 only when the window could not be created.
int Configure(HWND owner) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = DialogProcedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // Windows takes a system colour index plus one in place of a brush handle here.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = L"VortelleSettings";
  RegisterClassExW(&window_class);
  Dialog dialog;
  const HWND window =
      CreateWindowExW(WS_EX_DLGMODALFRAME, window_class.lpszClassName, kTitle,
                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                      380, 200, owner, nullptr, instance, &dialog);
  if (window == nullptr) {
    return 1;
  }
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // Makes one child control. The id travels in the menu parameter, as Windows expects for child
  // windows, and comes back in WM_COMMAND. The font has to be set on each control, since they do
  // not inherit one from the parent.
  const auto control = [&](const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y,
                           int w, int h, int id) {
    const HWND made =
        CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return made;
  };
  const Stored stored = Load();
  control(L"STATIC", L"Pattern:", 0, 12, 14, 90, 20, 0);
  // For a drop-down list the height, 300 here, includes the opened list and not just the closed
  // box.
  dialog.pattern = control(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 110, 10,
                           250, 300, kPatternList);
  // The list is unsorted, so a row's position equals its index in kChoices. Both the selection set
  // below and the one read back on OK depend on that.
  for (const Choice& c : kChoices) {
    SendMessageW(dialog.pattern, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.label));
  }
  SendMessageW(dialog.pattern, CB_SETCURSEL, stored.choice, 0);
  control(L"STATIC", L"Drawing speed:", 0, 12, 54, 90, 20, 0);
  dialog.speed =
      control(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, 110, 50, 250, 200, kSpeedList);
  for (const Speed& s : kSpeeds) {
    SendMessageW(dialog.speed, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.label));
  }
  SendMessageW(dialog.speed, CB_SETCURSEL, stored.speed, 0);
  control(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 180, 120, 80, 26, IDOK);
  control(L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 280, 120, 80, 26, IDCANCEL);
  MSG message{};
  // done is tested before GetMessageW, which would otherwise block once the window is gone.
  while (!dialog.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Handles Tab, Enter and Esc as in a real dialog; messages it has consumed must not be
    // dispatched again.
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return 0;
}

// ---- the run ------------------------------------------------------------------

// "/p 1234", "/p:1234", "-P 1234": the option's letter and its window.
struct SaverCommand {
  // The default opens the settings, which is what a start without options calls for.
  char mode = 'c';
  std::string window;
};

// Looks at the first argument, and at the second only for a window given apart from its option. An
// argument that does not begin with a slash or a dash leaves the default mode.
SaverCommand Parse(const std::vector<std::string>& args) {
  SaverCommand command;
  if (args.empty()) {
    return command;
  }
  const std::string& first = args[0];
  if (first.size() >= 2 && (first[0] == '/' || first[0] == '-')) {
    // Setting this bit turns an ASCII capital into its small letter: 'S' (0x53) becomes 's'
    // (0x73).
    command.mode = static_cast<char>(first[1] | 0x20);
    // "/p:1234" gives "1234". A bare "/p:" has nothing after the colon, so the next argument is
    // used if there is one.
    if (first.size() > 3 && first[2] == ':') {
      command.window = first.substr(3);
    } else if (args.size() > 1) {
      command.window = args[1];
    }
  }
  return command;
}

// Modes s and p become a command line for host::Launch; any other letter ends up in the settings.
// With the defaults of the vort build, "/s" yields: vort --root --speed 1500000 -- 2A.
int Run(const std::vector<std::string>& args) {
  const SaverCommand command = Parse(args);
  if (command.mode == 's' || command.mode == 'p') {
    const Stored stored = Load();
    std::vector<std::string> line = {std::string(kProgram)};
    if (command.mode == 's') {
      line.push_back("--root");
    } else {
      line.push_back("--window-id");
      line.push_back(command.window);
    }
    line.insert(line.end(), {"--speed", kSpeeds[stored.speed].value, "--"});
    const std::string_view options = kChoices[stored.choice].options;
    // An empty entry is left out, as it would otherwise reach the program as an argument of its
    // own.
    if (!options.empty()) {
      line.emplace_back(options);
    }
    // These pointers lead into the strings of line, so line must be complete before this loop and
    // outlive the call. The closing null follows the argv convention and is not part of the count
    // passed.
    std::vector<char*> argv;
    for (std::string& part : line) {
      argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    return host::Launch(static_cast<int>(line.size()), argv.data(), kEntry, {kProgram, ""});
  }
  // Base 0 accepts decimal and 0x-prefixed numbers. Empty or non-numeric text gives 0, a null
  // handle, and the dialog then opens without an owner, as it does for a handle that names no
  // existing window.
  const HWND owner = reinterpret_cast<HWND>(
      static_cast<uintptr_t>(std::strtoull(command.window.c_str(), nullptr, 0)));
  return Configure(owner != nullptr && IsWindow(owner) ? owner : nullptr);
}

}  // namespace

// Splits the wide command line itself and converts each argument with platform::Narrow before Run
// sees it.
int main() {
  // The command line as Windows gave it, in UTF-16.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  // Starts at 1 to skip the program's own name. If the split failed, args stays empty and Run
  // opens the settings.
  for (int i = 1; wide != nullptr && i < count; ++i) {
    args.push_back(platform::Narrow(wide[i]));
  }
  LocalFree(wide);
  return Run(args);
}
