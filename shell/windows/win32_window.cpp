/*
 * Wraps one top-level system window in a C++ object and routes its messages to virtual handlers.
 * The object's address travels through CreateWindowExW into the window's user data, where the
 * static window procedure finds it for later messages. Opening, closing by the user and
 * destruction of the object meet in the same teardown code, which clears the recorded handle
 * before it can be destroyed twice. Objects share one window class, registered at the first
 * opening and dropped when no object is left.
 */
#include "win32_window.h"

#include "engine_api.h"

#include <dwmapi.h>

namespace kivo::shell {

namespace {

constexpr const wchar_t* windowClassName = L"KIVO_SCHOOL_WINDOW";
constexpr int applicationIcon = 101;
// Not in every SDK's headers; the value is fixed by the system.
constexpr DWORD useImmersiveDarkMode = 20;

// Process-wide: how many window objects live, and whether the class is
// registered.
int liveWindows = 0;
bool classRegistered = false;

// Truncates toward zero: 10 at 120 DPI (scale 1.25) gives 12, and 1280 at 144 DPI (scale 1.5)
// gives 1920.
int Scale(int value, double scale) { return static_cast<int>(value * scale); }

// Scales the title bar and borders with the DPI where the system can
// (Windows 10 1607 and later); older systems lack the function.
void EnableNonClientDpiScalingIfPresent(HWND window) {
  // Looked up at run time, because a direct link to a missing function would keep the program from
  // starting.
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (!user32) return;
  using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
  if (auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
          reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
    enable(window);
  FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() { ++liveWindows; }

Win32Window::~Win32Window() {
  // Counted down first, so the unregistering below can see zero. By now the derived part is gone,
  // and the WM_DESTROY sent from here reaches only this class's own handlers.
  --liveWindows;
  DestroySystemWindow();
  UnregisterWindowClassIfUnused();
}

bool Win32Window::RegisterWindowClass() {
  if (classRegistered) return true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(applicationIcon));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = windowClassName;
  // A failed registration leaves the flag false, so the next opening tries again.
  classRegistered = RegisterClassExW(&windowClass) != 0;
  return classRegistered;
}

void Win32Window::UnregisterWindowClassIfUnused() {
  // While a window of the class still exists the system refuses; the class
  // then stays registered until the last object goes.
  if (liveWindows == 0 && classRegistered &&
      UnregisterClassW(windowClassName, GetModuleHandleW(nullptr)))
    classRegistered = false;
}

bool Win32Window::OpenWindow(const std::wstring& title, const Point& origin, const Size& size) {
  // On a first opening there is no window yet, but OnTeardown still runs.
  Teardown();
  if (!RegisterWindowClass()) return false;

  const POINT target{origin.x, origin.y};
  const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  // 96 DPI is the system's 100 percent, so a monitor at 144 DPI gives a scale of 1.5.
  const double scale = EngineDpiForMonitor(monitor) / 96.0;
  const HWND window =
      CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                      Scale(origin.x, scale), Scale(origin.y, scale), Scale(size.width, scale),
                      Scale(size.height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  ApplyTitleBarTheme(window);
  return OnCreate();
}

const wchar_t* Win32Window::WindowClassName() { return windowClassName; }

void Win32Window::MakeVisible() { ShowWindow(window_, SW_SHOWNORMAL); }

void Win32Window::AttachContent(HWND content) {
  childContent_ = content;
  // A window made elsewhere may be a top-level one; the system makes it a
  // real child only with the child style.
  const LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
  // The two styles exclude each other, so the popup bit is cleared as the child bit is set, before
  // the parent changes.
  SetWindowLongPtrW(content, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
  SetParent(content, window_);
  const RECT frame = GetClientArea();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
             TRUE);
  SetFocus(childContent_);
}

RECT Win32Window::GetClientArea() const {
  RECT frame{};
  GetClientRect(window_, &frame);
  return frame;
}

void Win32Window::ApplyTitleBarTheme(HWND window) {
  DWORD light = 0;
  DWORD size = sizeof(light);
  // On failure the attribute is left alone rather than set from the initial zero, which would read
  // as dark.
  if (RegGetValueW(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
    return;
  const BOOL dark = light == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof(dark));
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // The last argument of CreateWindowExW comes back here. Messages that arrive before this one
    // find no user data and take the default path below.
    auto* self =
        static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableNonClientDpiScalingIfPresent(window);
    // Recorded here because CreateWindowExW sends further messages before it returns, and their
    // handlers already use the handle.
    self->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
    return self->HandleWindowMessage(window, message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // Cleared before the teardown, which would otherwise call DestroyWindow on a window already
      // being destroyed.
      window_ = nullptr;
      Teardown();
      if (quitWhenClosed_) PostQuitMessage(0);
      return 0;

    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // The system proposes a rectangle that suits the new DPI. Taking it changes the size, and
      // the WM_SIZE that follows fits the child content.
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_SIZE:
      if (childContent_) {
        const RECT frame = GetClientArea();
        MoveWindow(childContent_, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, TRUE);
      }
      return 0;

    case WM_ACTIVATE:
      if (childContent_) SetFocus(childContent_);
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;
  }
  // The window procedure's own handle: the recorded one is already gone
  // for the messages that follow WM_DESTROY.
  return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnTeardown() {}

void Win32Window::Teardown() {
  // Can run twice for one window: when OpenWindow replaces an open one, DestroyWindow below sends
  // WM_DESTROY, whose handler comes back here. Overrides must therefore tolerate a repeated call.
  OnTeardown();
  childContent_ = nullptr;
  DestroySystemWindow();
  UnregisterWindowClassIfUnused();
}

void Win32Window::DestroySystemWindow() {
  if (!window_) return;
  const HWND window = window_;
  // DestroyWindow sends WM_DESTROY before it returns, so the handle has to be cleared first to end
  // the recursion.
  window_ = nullptr;
  DestroyWindow(window);
}

}  // namespace kivo::shell
