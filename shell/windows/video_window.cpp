/*
 * Switches a window between its ordinary placement and a small always-on-top box when a channel
 * call asks for it. The entry point picks the switch by method name and turns its bool answer into
 * the single reply. The state object carries the saved placement from one call to a later one, so
 * both calls must be given the same object. System calls go through the overridable system object,
 * apart from the geometry, which is computed elsewhere.
 */
#include "video_window.h"

#include "common/video_window_channel.h"
#include "common/video_window_geometry.h"

namespace kivo::shell {

namespace {

bool Compact(HWND window, VideoWindowState& state, const WindowSystem& system) {
  // Answering early matters: reading the placement again here would save the small box as the
  // place to go back to.
  if (state.compact) return true;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!system.GetPlacement(window, &placement)) return false;
  RECT work{};
  if (!system.GetWorkArea(window, &work)) return false;
  const WindowBox box =
      compactVideoWindowBox(WorkArea{work.left, work.top, work.right, work.bottom},
                            static_cast<int>(system.GetDpi(window)));
  // Steps that can fail without side effects come first, so until here a failure leaves the window
  // as it was.
  system.Restore(window);
  if (!system.SetPosition(window, HWND_TOPMOST, box.x, box.y, box.width, box.height,
                          SWP_NOACTIVATE)) {
    // Undoes the restore above, so a maximised window does not stay restored after a failed
    // switch.
    system.SetPlacement(window, placement);
    return false;
  }
  // Read before the restore, so a maximised window comes back maximised.
  state.savedPlacement = placement;
  state.compact = true;
  return true;
}

bool Restore(HWND window, VideoWindowState& state, const WindowSystem& system) {
  if (!state.compact) return true;
  // The flags make the four zeros ignored; this call only takes the window off the topmost layer.
  if (!system.SetPosition(window, HWND_NOTOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
    return false;
  // On failure the window may already be off the top while still compact;
  // a later "restore" tries again.
  if (!system.SetPlacement(window, state.savedPlacement)) return false;
  state.compact = false;
  return true;
}

}  // namespace

bool WindowSystem::GetPlacement(HWND window, WINDOWPLACEMENT* placement) const {
  return GetWindowPlacement(window, placement) != 0;
}

bool WindowSystem::SetPlacement(HWND window, const WINDOWPLACEMENT& placement) const {
  return SetWindowPlacement(window, &placement) != 0;
}

bool WindowSystem::GetWorkArea(HWND window, RECT* area) const {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return false;
  *area = info.rcWork;
  return true;
}

UINT WindowSystem::GetDpi(HWND window) const { return GetDpiForWindow(window); }

void WindowSystem::Restore(HWND window) const { ShowWindow(window, SW_RESTORE); }

bool WindowSystem::SetPosition(HWND window, HWND insertAfter, int x, int y, int width, int height,
                               UINT flags) const {
  return SetWindowPos(window, insertAfter, x, y, width, height, flags) != 0;
}

void ServeVideoWindowCall(const std::string& method, MethodReply& reply, HWND window,
                          VideoWindowState& state, const WindowSystem& system) {
  bool done = false;
  if (method == compactMethod)
    done = Compact(window, state, system);
  else if (method == restoreMethod)
    done = Restore(window, state, system);
  else
    return reply.NotImplemented();
  if (done)
    reply.Success();
  else
    reply.Error(videoWindowErrorCode, videoWindowErrorMessage);
}

}  // namespace kivo::shell
