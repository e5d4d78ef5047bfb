#include "lumo_window.h"

#include "common/video_window_channel.h"
#include "plugin_registrant.h"
#include "single_instance.h"

namespace kivo::shell {

LumoWindow::LumoWindow(EngineStartSettings settings) : settings_(std::move(settings)) {}

// The base destructor can no longer reach this override, so the channel and the engine are
// released here.
LumoWindow::~LumoWindow() { OnTeardown(); }

bool LumoWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;

  const RECT frame = GetClientArea();
  viewController_ =
      CreateViewController(frame.right - frame.left, frame.bottom - frame.top, settings_);
  if (!viewController_ || !viewController_->engine() || !viewController_->view()) return false;
  Engine& engine = *viewController_->engine();

  RegisterPlugins(engine);
  AttachContent(viewController_->view()->GetWindowHandle());

  videoWindowChannel_ = engine.GetMessenger()->CreateMethodChannel(videoWindowChannelName);
  videoWindowChannel_->SetMethodCallHandler(
      [this](const std::string& method, std::unique_ptr<MethodReply> reply) {
        ServeVideoWindowCall(method, *reply, GetHandle(), videoWindow_, windowSystem_);
      });

  // Set before the redraw is forced, so the frame it produces finds the callback.
  engine.SetNextFrameCallback([this] { MakeVisible(); });
  viewController_->ForceRedraw();
  return true;
}

LRESULT LumoWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Another start of the program asks for this window.
  if (message == SingleInstance::ActivationMessage()) {
    SingleInstance::BringToFront(window);
    return 0;
  }
  if (viewController_) {
    if (const auto answer =
            viewController_->engine()->HandleTopLevelWindowProc(window, message, wparam, lparam))
      return *answer;
    if (message == WM_FONTCHANGE) viewController_->engine()->ReloadSystemFonts();
  }
  return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

void LumoWindow::OnTeardown() {
  // The channel goes before the engine whose messenger carries it.
  videoWindowChannel_.reset();
  viewController_.reset();
}

}  // namespace kivo::shell
