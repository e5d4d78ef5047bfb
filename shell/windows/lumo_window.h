#pragma once

#include "engine_api.h"
#include "video_window.h"
#include "win32_window.h"

#include <memory>

namespace kivo::shell {

// The main window: hosts the engine's view as its content, registers the
// plug-ins, serves the video-window channel, and shows itself once the
// engine has drawn its first frame.
class LumoWindow : public Win32Window {
 public:
  explicit LumoWindow(EngineStartSettings settings);
  ~LumoWindow() override;

 protected:
  LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnCreate() override;
  void OnTeardown() override;

 private:
  EngineStartSettings settings_;
  std::unique_ptr<ViewController> viewController_;
  std::unique_ptr<MethodChannel> videoWindowChannel_;
  VideoWindowState videoWindow_;
  WindowSystem windowSystem_;
};

}  // namespace kivo::shell
