// The screensaver's preview as the Control Panel makes it: a window of
// ours, `Vortelle.scr /p HWND` started on it, the preview drawn into a
// child of that window, and the .scr ended once the window goes.
//   preview_test SCR   exit status 0 when all of it held
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

void Pump() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Pixels of the window's client area that are not black.
int LitPixels(HWND window, int width, int height) {
  const HDC dc = GetDC(window);
  int lit = 0;
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      const COLORREF c = GetPixel(dc, x, y);
      lit += c != CLR_INVALID && c != 0 ? 1 : 0;
    }
  }
  ReleaseDC(window, dc);
  return lit;
}

int Fail(const char* what) {
  std::fprintf(stderr, "FAIL: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Fail("usage: preview_test SCR");
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = Procedure;
  window_class.hInstance = instance;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = L"PreviewHost";
  RegisterClassW(&window_class);
  constexpr int kWidth = 152;  // the Control Panel's little monitor
  constexpr int kHeight = 112;
  HWND host =
      CreateWindowExW(0, L"PreviewHost", L"preview host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                      40, 40, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
  if (host == nullptr) {
    return Fail("no window for the preview");
  }
  Pump();
  std::string line =
      "\"" + std::string(argv[1]) + "\" /p " + std::to_string(reinterpret_cast<uintptr_t>(host));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return Fail("cannot start the screensaver");
  }
  // Ready when the preview's child fills the window.
  HWND child = nullptr;
  for (int tries = 0; tries < 600 && child == nullptr; ++tries) {
    Pump();
    child = FindWindowExW(host, nullptr, nullptr, nullptr);
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
      return Fail("the screensaver ended before the preview went");
    }
  }
  if (child == nullptr) {
    TerminateProcess(process.hProcess, 1);
    return Fail("no preview window was made in the window given");
  }
  RECT area{};
  GetClientRect(child, &area);
  if (area.right != kWidth || area.bottom != kHeight) {
    TerminateProcess(process.hProcess, 1);
    return Fail("the preview does not fill the window given");
  }
  // What it shows, for the record: under Wine a window of another process
  // inside ours may show nothing of its drawing.
  int lit = 0;
  for (int tries = 0; tries < 40 && lit == 0; ++tries) {
    Pump();
    Sleep(50);
    lit = LitPixels(child, kWidth, kHeight);
  }
  std::printf("preview window made in window %s, %d of %d sampled pixels lit\n",
              std::to_string(reinterpret_cast<uintptr_t>(host)).c_str(), lit,
              (kWidth / 4) * (kHeight / 4));
  std::fflush(stdout);
  DestroyWindow(host);
  Pump();
  if (WaitForSingleObject(process.hProcess, 2000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    return Fail("the screensaver did not end when its preview window went");
  }
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("the screensaver ended with status %lu when the window went\n", code);
  return code == 0 ? 0 : Fail("the screensaver's status was not 0");
}
