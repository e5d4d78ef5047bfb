/*
 * Imitates a user-interface engine with a plain Win32 child window, so the shell can run and its
 * actions can be inspected. CreateViewController stores the settings, prints the entry arguments
 * and makes the view; frames and method calls then reach ViewProc as private window messages,
 * which it hands to DrawFrame and Deliver. State, the handler table and the single next-frame
 * callback are process-wide, so Reset has to run between cases. Results leave as entries and
 * counters in State and as lines on standard output.
 */
#include "test_engine.h"

#include "plugin_registrant.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace kivo::shell {

struct PluginRegistrar {
  std::string name;
};

namespace test_engine {

namespace {

constexpr UINT drawFrameMessage = WM_APP + 1;
// The lparam carries a heap-allocated PendingCall that is freed on delivery, so a pointer may be
// posted only once.
constexpr UINT deliverCallMessage = WM_APP + 2;
constexpr const wchar_t* viewClassName = L"KIVO_TEST_ENGINE_VIEW";

struct PendingCall {
  std::string channel;
  std::string method;
  std::function<void(const Result&)> onResult;
};

// Keyed by channel name, so two channels with one name share an entry and destroying either
// removes it.
std::map<std::string, MethodCallHandler>& Handlers() {
  static std::map<std::string, MethodCallHandler> handlers;
  return handlers;
}

std::function<void()>& NextFrameCallback() {
  static std::function<void()> callback;
  return callback;
}

// Output to a file is buffered; without the flush a line would be lost if the process were
// terminated.
void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call measures and the second fills. The length is passed explicitly, so no
  // terminator is counted.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

bool HasArgument(const char* flag) {
  const auto& arguments = GetState().settings.entryArguments;
  return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

// The first Send passes its result on; later ones only raise extraReplies. A handler may keep the
// reply and answer after it has returned.
class TestMethodReply : public MethodReply {
 public:
  explicit TestMethodReply(std::function<void(const Result&)> onResult)
      : onResult_(std::move(onResult)) {}
  // A reply destroyed unanswered still completes the call, as NotImplemented (Result's default
  // kind), so the caller is not left waiting.
  ~TestMethodReply() override {
    if (sent_) return;
    ++GetState().droppedReplies;
    Send({});
  }
  void Success() override { Send({Result::Kind::Success, {}, {}}); }
  void Error(const std::string& code, const std::string& message) override {
    Send({Result::Kind::Error, code, message});
  }
  void NotImplemented() override { Send({}); }

 private:
  void Send(const Result& result) {
    if (sent_) {
      ++GetState().extraReplies;
      return;
    }
    sent_ = true;
    if (onResult_) onResult_(result);
  }

  std::function<void(const Result&)> onResult_;
  bool sent_ = false;
};

class TestMethodChannel : public MethodChannel {
 public:
  explicit TestMethodChannel(std::string name) : name_(std::move(name)) {
    GetState().log.push_back("channel " + name_);
  }
  // Once the entry is gone, Deliver answers calls still queued for this channel with
  // NotImplemented.
  ~TestMethodChannel() override {
    Handlers().erase(name_);
    GetState().log.push_back("channel released " + name_);
  }
  void SetMethodCallHandler(MethodCallHandler handler) override {
    Handlers()[name_] = std::move(handler);
  }

 private:
  std::string name_;
};

class TestMessenger : public Messenger {
 public:
  std::unique_ptr<MethodChannel> CreateMethodChannel(const std::string& name) override {
    return std::make_unique<TestMethodChannel>(name);
  }
};

std::string WindowLine(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const bool topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  return "at=" + std::to_string(frame.left) + "," + std::to_string(frame.top) +
         " size=" + std::to_string(frame.right - frame.left) + "x" +
         std::to_string(frame.bottom - frame.top) + " topmost=" + (topmost ? "1" : "0");
}

// What the built-in application does once its window is on screen.
void Shown(HWND top) {
  wchar_t title[64] = {};
  GetWindowTextW(top, title, 64);
  std::string plugins;
  // rfind at position 0 is a prefix test, and 7 is the length of "plugin ": "plugin speech"
  // contributes "speech". Whatever Registered appends about a wrong registrar is kept and so shows
  // in the printed line.
  for (const std::string& entry : GetState().log)
    if (entry.rfind("plugin ", 0) == 0) plugins += (plugins.empty() ? "" : ",") + entry.substr(7);
  Print("shown title=" + Utf8(title) + " " + WindowLine(top) + " plugins=" + plugins);

  if (HasArgument("--probe-video-window")) {
    InvokeMethod("kivo/video_window", "compact", [top](const Result& compact) {
      Print("compact=" + KindName(compact.kind) + " " + WindowLine(top));
      // Called from compact's reply, so the first line describes the window before restore can
      // move it.
      InvokeMethod("kivo/video_window", "restore", [top](const Result& restore) {
        Print("restore=" + KindName(restore.kind) + " " + WindowLine(top));
        // Posted rather than sent, so this callback and its callers return before the window
        // starts closing.
        PostMessageW(top, WM_CLOSE, 0, 0);
      });
    });
  } else if (HasArgument("--close-when-shown")) {
    PostMessageW(top, WM_CLOSE, 0, 0);
  }
}

// Shown runs only for a frame that turns the view visible. IsWindowVisible also requires visible
// parents, so the view's own WS_VISIBLE style is not enough while its host window is hidden.
void DrawFrame(HWND view) {
  ++GetState().framesDrawn;
  const bool wasShown = IsWindowVisible(view);
  // The slot is emptied first, so a callback serves one frame and may register the next while it
  // runs.
  if (auto callback = std::exchange(NextFrameCallback(), nullptr)) callback();
  if (!wasShown && IsWindowVisible(view)) Shown(GetAncestor(view, GA_ROOT));
}

// Takes ownership of pending at once, so both paths free it. An unknown channel is answered with
// NotImplemented.
void Deliver(PendingCall* pending) {
  std::unique_ptr<PendingCall> call(pending);
  const auto handler = Handlers().find(call->channel);
  if (handler == Handlers().end()) {
    if (call->onResult) call->onResult({});
    return;
  }
  // A copy: the handler may replace itself while it runs.
  const MethodCallHandler handle = handler->second;
  handle(call->method, std::make_unique<TestMethodReply>(std::move(call->onResult)));
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case drawFrameMessage:
      DrawFrame(window);
      return 0;
    case deliverCallMessage:
      Deliver(reinterpret_cast<PendingCall*>(lparam));
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND CreateView(int width, int height) {
  // A window class can be registered once per process, so the outcome is kept for later views; a
  // failure is not retried.
  static const bool registered = [] {
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.lpfnWndProc = ViewProc;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    viewClass.lpszClassName = viewClassName;
    return RegisterClassExW(&viewClass) != 0;
  }();
  if (!registered) return nullptr;
  // Made away from any real window, as an engine makes its view before the
  // host adopts it.
  return CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                         HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

class TestEngine : public Engine {
 public:
  Messenger* GetMessenger() override { return &messenger_; }
  PluginRegistrar* GetRegistrarForPlugin(const std::string& name) override {
    // A repeated name gets the same registrar, which the engine owns.
    auto& registrar = registrars_[name];
    if (!registrar) registrar = std::make_unique<PluginRegistrar>(PluginRegistrar{name});
    return registrar.get();
  }
  void SetNextFrameCallback(std::function<void()> callback) override {
    NextFrameCallback() = std::move(callback);
  }
  void ReloadSystemFonts() override { GetState().log.push_back("fonts reloaded"); }
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) override {
    if (GetState().hook) return GetState().hook(message);
    return std::nullopt;
  }

 private:
  TestMessenger messenger_;
  std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;
};

class TestView : public EngineView {
 public:
  explicit TestView(HWND window) : window_(window) {}
  HWND GetWindowHandle() override { return window_; }

 private:
  HWND window_;
};

class TestViewController : public ViewController {
 public:
  explicit TestViewController(HWND view) : view_(view) {}
  // Dropping the callback first keeps a late frame from running what it captured. With State's
  // view cleared, later InvokeMethod calls deliver directly instead of posting to a destroyed
  // window.
  ~TestViewController() override {
    NextFrameCallback() = nullptr;
    DestroyWindow(view_.GetWindowHandle());
    GetState().view = nullptr;
    GetState().log.push_back("controller destroyed");
  }
  Engine* engine() override { return &engine_; }
  EngineView* view() override { return &view_; }
  // Posted, so the frame is drawn when the message loop dispatches it, not inside this call.
  void ForceRedraw() override { PostMessageW(view_.GetWindowHandle(), drawFrameMessage, 0, 0); }

 private:
  TestEngine engine_;
  TestView view_;
};

void PrintArguments() {
  std::string line = "arguments=[";
  const auto& arguments = GetState().settings.entryArguments;
  for (size_t i = 0; i < arguments.size(); ++i) line += (i ? ",\"" : "\"") + arguments[i] + "\"";
  Print(line + "]");
}

}  // namespace

State& GetState() {
  static State state;
  return state;
}

// Drops the stored view handle without destroying its window, so the controller should be gone by
// then.
void Reset() {
  GetState() = State{};
  Handlers().clear();
  NextFrameCallback() = nullptr;
}

// Ownership of the call passes to Deliver, normally through the queue. With no view, or if posting
// fails, the handler runs before this function returns.
void InvokeMethod(const std::string& channel, const std::string& method,
                  std::function<void(const Result&)> onResult) {
  auto* call = new PendingCall{channel, method, std::move(onResult)};
  if (!GetState().view ||
      !PostMessageW(GetState().view, deliverCallMessage, 0, reinterpret_cast<LPARAM>(call)))
    Deliver(call);
}

std::string KindName(Result::Kind kind) {
  switch (kind) {
    case Result::Kind::Success:
      return "success";
    case Result::Kind::Error:
      return "error";
    case Result::Kind::NotImplemented:
      break;
  }
  return "not_implemented";
}

}  // namespace test_engine

using test_engine::GetState;

std::unique_ptr<ViewController> CreateViewController(int width, int height,
                                                     const EngineStartSettings& settings) {
  // Stored before the --fail check, because HasArgument reads the settings from State. The
  // arguments are printed even when creation then fails.
  GetState().settings = settings;
  test_engine::PrintArguments();
  const HWND view = GetState().failCreation || test_engine::HasArgument("--fail")
                        ? nullptr
                        : test_engine::CreateView(width, height);
  if (!view) {
    std::fprintf(stderr, "Failed to create view controller.\n");
    return nullptr;
  }
  GetState().view = view;
  GetState().log.push_back("controller " + std::to_string(width) + "x" + std::to_string(height));
  return std::make_unique<test_engine::TestViewController>(view);
}

UINT EngineDpiForMonitor(HMONITOR monitor) {
  UINT dpiX = 96;
  UINT dpiY = 96;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) return 96;
  return dpiX;
}

void ResyncEngineOutputStreams() { ++GetState().streamResyncs; }

namespace {

// Logs "plugin speech" on a match but "plugin speech with registrar none" for a null registrar, so
// a wrong pairing changes the log.
void Registered(const char* plugin, PluginRegistrar* registrar) {
  std::string entry = std::string("plugin ") + plugin;
  if (!registrar || registrar->name != plugin)
    entry += " with registrar " + (registrar ? registrar->name : std::string("none"));
  GetState().log.push_back(entry);
}

}  // namespace

void ConnectivityPluginRegisterWithRegistrar(PluginRegistrar* registrar) {
  Registered("connectivity", registrar);
}
void SecretStorePluginRegisterWithRegistrar(PluginRegistrar* registrar) {
  Registered("secret_store", registrar);
}
void SpeechPluginRegisterWithRegistrar(PluginRegistrar* registrar) {
  Registered("speech", registrar);
}
void VideoPlayerPluginRegisterWithRegistrar(PluginRegistrar* registrar) {
  Registered("video_player", registrar);
}

}  // namespace kivo::shell
