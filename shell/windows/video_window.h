#pragma once

#include "engine_api.h"

#include <windows.h>

#include <string>

namespace kivo::shell {

// The main window's state for the compact video window.
struct VideoWindowState {
  bool compact = false;
  // The placement before the window became compact; meaningful only while
  // compact.
  WINDOWPLACEMENT savedPlacement{};
};

// The system calls the switch makes. Each answers whether it succeeded.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual bool GetPlacement(HWND window, WINDOWPLACEMENT* placement) const;
  virtual bool SetPlacement(HWND window, const WINDOWPLACEMENT& placement) const;
  // The work area of the monitor nearest the window.
  virtual bool GetWorkArea(HWND window, RECT* area) const;
  virtual UINT GetDpi(HWND window) const;
  // Out of the maximised or minimised state.
  virtual void Restore(HWND window) const;
  virtual bool SetPosition(HWND window, HWND insertAfter, int x, int y, int width, int height,
                           UINT flags) const;
};

// Answers one call on the video-window channel: "compact" and "restore"
// switch window between its placement and the compact video window,
// anything else is not implemented. Exactly one reply is sent.
void ServeVideoWindowCall(const std::string& method, MethodReply& reply, HWND window,
                          VideoWindowState& state, const WindowSystem& system);

}  // namespace kivo::shell
