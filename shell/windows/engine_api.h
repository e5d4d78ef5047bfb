#pragma once

// The operations of the user-interface engine that the Windows shell relies
// on, and nothing more. The program links one implementation: the Qt engine
// (qt/qt_engine.cpp) in the shipped program, a plain Win32 stand-in in the
// shell's tests.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo::shell {

// What the engine is told at start. The paths are relative as built; the
// engine resolves them.
struct EngineStartSettings {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring applicationLibraryPath;
  std::string entryPoint;                   // empty: the default entry point
  std::vector<std::string> entryArguments;  // UTF-8, in order
};

// <folder>\lumo_assets, <folder>\icudtl.dat and <folder>\app.so.
EngineStartSettings StartSettingsFromDataFolder(const std::wstring& folder,
                                                std::vector<std::string> arguments);

// The answer to one method call. Exactly one of the three is sent, once.
class MethodReply {
 public:
  virtual ~MethodReply() = default;
  virtual void Success() = 0;
  virtual void Error(const std::string& code, const std::string& message) = 0;
  virtual void NotImplemented() = 0;
};

using MethodCallHandler =
    std::function<void(const std::string& method, std::unique_ptr<MethodReply> reply)>;

// A named channel on the engine's messenger with the standard method codec.
// Destroying it removes its handler.
class MethodChannel {
 public:
  virtual ~MethodChannel() = default;
  virtual void SetMethodCallHandler(MethodCallHandler handler) = 0;
};

class Messenger {
 public:
  virtual ~Messenger() = default;
  virtual std::unique_ptr<MethodChannel> CreateMethodChannel(const std::string& name) = 0;
};

// The engine's own record of one plug-in; the shell only passes it on.
struct PluginRegistrar;

class Engine {
 public:
  virtual ~Engine() = default;
  virtual Messenger* GetMessenger() = 0;
  virtual PluginRegistrar* GetRegistrarForPlugin(const std::string& name) = 0;
  // Runs once, after the next frame has been drawn, and is then dropped.
  virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
  virtual void ReloadSystemFonts() = 0;
  // Sees every message of the top-level window first; an answer consumes it.
  virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                          LPARAM lparam) = 0;
};

class EngineView {
 public:
  virtual ~EngineView() = default;
  virtual HWND GetWindowHandle() = 0;
};

// Owns the engine and its view; destroying it destroys the view and ends
// the engine.
class ViewController {
 public:
  virtual ~ViewController() = default;
  virtual Engine* engine() = 0;
  virtual EngineView* view() = 0;
  virtual void ForceRedraw() = 0;
};

// Starts the engine with a view of width × height physical pixels. None
// when the view cannot be made (the engine says why on standard error).
std::unique_ptr<ViewController> CreateViewController(int width, int height,
                                                     const EngineStartSettings& settings);

// The DPI of a monitor as the engine scales for it.
UINT EngineDpiForMonitor(HMONITOR monitor);

// Makes the engine's own output follow standard streams that were reopened.
void ResyncEngineOutputStreams();

}  // namespace kivo::shell
