#include "linux/lumo_window.h"

#include "common/plugin_registration.h"
#include "common/video_window_channel.h"
#include "kivo/engine/engine.h"
#include "kivo/engine/method_channel.h"
#include "kivo/engine/view_controller.h"
#include "linux/video_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

namespace kivo::shell {

LumoWindow::LumoWindow(engine::StartSettings settings) : settings_(std::move(settings)) {}

// Left to the default order, videoWindow_ would be destroyed before the channel whose handler uses
// it; teardown() drops the channel first.
LumoWindow::~LumoWindow() { teardown(); }

bool LumoWindow::open(const QString& title, QPoint origin, QSize size) {
  teardown();
  const QScreen* screen = QGuiApplication::screenAt(origin);
  if (!screen) screen = QGuiApplication::primaryScreen();
  // The size arrives in logical pixels and the controller is given scaled ones: 1280 × 720 at a
  // ratio of 1.5 becomes 1920 × 1080.
  const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
  controller_ = engine::ViewController::create(int(size.width() * scale),
                                               int(size.height() * scale), settings_);
  if (!controller_ || !controller_->engine() || !controller_->view()) return false;

  engine::Engine* engine = controller_->engine();
  QQuickWindow* view = controller_->view();
  view->setTitle(title);
  view->setPosition(origin);
  view->installEventFilter(this);

  registerPlugins(engine);

  videoWindow_ = std::make_unique<CompactVideoWindow>(view);
  videoWindowChannel_ = std::make_unique<engine::MethodChannel>(
      engine->messenger(), QString::fromLatin1(videoWindowChannelName));
  videoWindowChannel_->setMethodCallHandler(
      [this](const engine::MethodCall& call, const engine::MethodReply& reply) {
        bool done = false;
        if (call.method == QLatin1StringView(compactMethod))
          done = videoWindow_->compact();
        else if (call.method == QLatin1StringView(restoreMethod))
          done = videoWindow_->restore();
        else
          return reply.notImplemented();
        if (done)
          reply.success();
        else
          reply.error(QString::fromLatin1(videoWindowErrorCode),
                      QString::fromLatin1(videoWindowErrorMessage));
      });

  // Set before the redraw is forced, so that the frame it produces finds the callback in place.
  engine->setNextFrameCallback([this] { makeVisible(); });
  engine->forceRedraw();
  return true;
}

engine::Engine* LumoWindow::engine() const { return controller_ ? controller_->engine() : nullptr; }

void LumoWindow::bringToFront() {
  if (!controller_ || !controller_->view()->isVisible()) return;  // not shown yet, or closing
  QQuickWindow* view = controller_->view();
  // Only for a minimised window, because showNormal() would also undo a maximised or full-screen
  // one.
  if (view->windowState() & Qt::WindowMinimized) view->showNormal();
  view->raise();
  view->requestActivate();
}

void LumoWindow::makeVisible() {
  if (controller_) controller_->view()->showNormal();
}

bool LumoWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!controller_ || watched != controller_->view()) return QObject::eventFilter(watched, event);
  // The engine sees the event first; if it consumes a close event, closed() is not queued.
  if (controller_->engine()->handleTopLevelWindowEvent(event)) return true;
  // Queued because the view is still handling this event: it must not be destroyed now, and
  // whether it really closes shows only afterwards.
  if (event->type() == QEvent::Close)
    QMetaObject::invokeMethod(this, &LumoWindow::closed, Qt::QueuedConnection);
  return QObject::eventFilter(watched, event);
}

void LumoWindow::closed() {
  if (!controller_ || controller_->view()->isVisible()) return;  // the close was refused after all
  teardown();
  // main() turns off Qt's quit on the last closed window, so this call is what ends the event
  // loop.
  if (quitWhenClosed_) QCoreApplication::exit(0);
}

void LumoWindow::quit() {
  teardown();
  QCoreApplication::exit(0);
}

void LumoWindow::teardown() {
  // The channel goes before the engine whose messenger carries it, and the
  // video window before the view it resizes.
  videoWindowChannel_.reset();
  videoWindow_.reset();
  controller_.reset();
}

}  // namespace kivo::shell
