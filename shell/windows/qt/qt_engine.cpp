// The engine operations of engine_api.h over the Qt engine (engine/): the
// engine's Qt Quick window becomes the main window's child content, and the
// channel calls map onto the engine's MethodChannel. Built only by the
// Windows build of the whole project, where Qt for Windows is installed.

#include "engine_api.h"
#include "plugin_registrant.h"

#include "kivo/engine/connectivity.h"
#include "kivo/engine/engine.h"
#include "kivo/engine/method_channel.h"
#include "kivo/engine/secret_store.h"
#include "kivo/engine/speech.h"
#include "kivo/engine/video_player.h"
#include "kivo/engine/view_controller.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <shellscalingapi.h>

#include <map>

namespace kivo::shell {

struct PluginRegistrar {
  engine::PluginRegistrar* registrar;
};

namespace {

QString FromPath(const std::wstring& path) {
  return QDir::fromNativeSeparators(QString::fromStdWString(path));
}

// Qt needs its application object before the first window. Its event
// dispatcher runs inside the shell's own message loop.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "kivo_school";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}

class QtMethodReply : public MethodReply {
 public:
  explicit QtMethodReply(engine::MethodReply reply) : reply_(std::move(reply)) {}
  void Success() override { reply_.success(); }
  void Error(const std::string& code, const std::string& message) override {
    reply_.error(QString::fromStdString(code), QString::fromStdString(message));
  }
  void NotImplemented() override { reply_.notImplemented(); }

 private:
  engine::MethodReply reply_;
};

class QtMethodChannel : public MethodChannel {
 public:
  QtMethodChannel(engine::Messenger* messenger, const std::string& name)
      : channel_(messenger, QString::fromStdString(name)) {}
  void SetMethodCallHandler(MethodCallHandler handler) override {
    channel_.setMethodCallHandler([handler = std::move(handler)](const engine::MethodCall& call,
                                                                 const engine::MethodReply& reply) {
      handler(call.method.toStdString(), std::make_unique<QtMethodReply>(reply));
    });
  }

 private:
  engine::MethodChannel channel_;
};

class QtMessenger : public Messenger {
 public:
  explicit QtMessenger(engine::Messenger* messenger) : messenger_(messenger) {}
  std::unique_ptr<MethodChannel> CreateMethodChannel(const std::string& name) override {
    return std::make_unique<QtMethodChannel>(messenger_, name);
  }

 private:
  engine::Messenger* messenger_;
};

class QtEngine : public Engine {
 public:
  explicit QtEngine(engine::Engine* engine) : engine_(engine), messenger_(engine->messenger()) {}

  Messenger* GetMessenger() override { return &messenger_; }
  PluginRegistrar* GetRegistrarForPlugin(const std::string& name) override {
    auto& registrar = registrars_[name];
    registrar.registrar = engine_->registrarForPlugin(QString::fromStdString(name));
    return &registrar;
  }
  void SetNextFrameCallback(std::function<void()> callback) override {
    engine_->setNextFrameCallback(std::move(callback));
  }
  void ReloadSystemFonts() override { engine_->reloadSystemFonts(); }

  // The plug-ins see the main window's close request as the close event of
  // their top-level window; Qt's own window gets its messages directly.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) override {
    if (message != WM_CLOSE) return std::nullopt;
    QCloseEvent close;
    if (engine_->handleTopLevelWindowEvent(&close)) return 0;
    return std::nullopt;
  }

 private:
  engine::Engine* engine_;
  QtMessenger messenger_;
  std::map<std::string, PluginRegistrar> registrars_;
};

class QtView : public EngineView {
 public:
  explicit QtView(QQuickWindow* window) : window_(window) {}
  HWND GetWindowHandle() override {
    window_->setFlag(Qt::FramelessWindowHint, true);
    return reinterpret_cast<HWND>(window_->winId());
  }

 private:
  QQuickWindow* window_;
};

class QtViewController : public ViewController {
 public:
  explicit QtViewController(std::unique_ptr<engine::ViewController> controller)
      : controller_(std::move(controller)),
        engine_(controller_->engine()),
        view_(controller_->view()) {
    // Objects released with deleteLater are deleted by an event loop of
    // Qt's; the shell runs a plain message loop, so flush them here.
    flush_.setInterval(100);
    QObject::connect(&flush_, &QTimer::timeout,
                     [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
    flush_.start();
  }

  Engine* engine() override { return &engine_; }
  EngineView* view() override { return &view_; }
  void ForceRedraw() override {
    // The shell has made the view's window a child of the main window by
    // now; Qt shows it only when asked, and draws only what is shown.
    QQuickWindow* window = controller_->engine()->view();
    if (!window->isVisible()) window->show();
    controller_->engine()->forceRedraw();
  }

 private:
  std::unique_ptr<engine::ViewController> controller_;
  QtEngine engine_;
  QtView view_;
  QTimer flush_;
};

}  // namespace

std::unique_ptr<ViewController> CreateViewController(int width, int height,
                                                     const EngineStartSettings& settings) {
  EnsureApplication();
  engine::StartSettings converted;
  converted.assetsPath = FromPath(settings.assetsPath);
  converted.icuDataPath = FromPath(settings.icuDataPath);
  converted.applicationLibraryPath = FromPath(settings.applicationLibraryPath);
  converted.entryPoint = QString::fromStdString(settings.entryPoint);
  converted.entryArguments = settings.entryArguments;
  auto controller = engine::ViewController::create(width, height, converted);
  if (!controller) return nullptr;
  return std::make_unique<QtViewController>(std::move(controller));
}

UINT EngineDpiForMonitor(HMONITOR monitor) {
  UINT dpiX = 96;
  UINT dpiY = 96;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) return 96;
  return dpiX;
}

// Qt writes through the C run-time's descriptors, which the console helper
// has already pointed at the new console.
void ResyncEngineOutputStreams() {}

void ConnectivityPluginRegisterWithRegistrar(PluginRegistrar* registrar) {
  engine::registerConnectivityPlugin(registrar->registrar);
}
void SecretStorePluginRegisterWithRegistrar(PluginRegistrar* registrar) {
  engine::registerSecretStorePlugin(registrar->registrar);
}
void SpeechPluginRegisterWithRegistrar(PluginRegistrar* registrar) {
  engine::registerSpeechPlugin(registrar->registrar);
}
void VideoPlayerPluginRegisterWithRegistrar(PluginRegistrar* registrar) {
  engine::registerVideoPlayerPlugin(registrar->registrar);
}

}  // namespace kivo::shell
