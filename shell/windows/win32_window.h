#pragma once

#include <windows.h>

#include <string>

namespace kivo::shell {

// A DPI-aware top-level window with an optional child content window that
// fills its client area.
class Win32Window {
 public:
  struct Point {
    int x = 0;
    int y = 0;
  };
  struct Size {
    int width = 0;
    int height = 0;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the hidden system window, origin and size given in logical
  // pixels and scaled to the DPI of the monitor nearest the origin, and
  // answers what OnCreate answers. An earlier system window of this object
  // is torn down first.
  bool OpenWindow(const std::wstring& title, const Point& origin, const Size& size);

  // Post the quit message when the system window is destroyed.
  void SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }

  void MakeVisible();

  // Makes content a child that fills the client area and has the focus.
  void AttachContent(HWND content);

  HWND GetHandle() const { return window_; }

  // The system window class of every Win32Window.
  static const wchar_t* WindowClassName();
  RECT GetClientArea() const;

  // Dark title bar when the user's apps use the dark theme; unchanged when
  // the theme cannot be read.
  static void ApplyTitleBarTheme(HWND window);

 protected:
  virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Called once the system window exists.
  virtual bool OnCreate();
  // Called when the system window goes away.
  virtual void OnTeardown();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static bool RegisterWindowClass();
  static void UnregisterWindowClassIfUnused();

  void Teardown();
  void DestroySystemWindow();

  HWND window_ = nullptr;
  HWND childContent_ = nullptr;
  bool quitWhenClosed_ = false;
};

}  // namespace kivo::shell
