#include "linux/lumo_window.h"

#include "common/plugin_registration.h"
#include "common/video_window_channel.h"
#include "kivo/engine/engine.h"
#include "kivo/engine/method_channel.h"
#include "kivo/engine/view_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

namespace kivo::shell {

LumoWindow::LumoWindow(engine::StartSettings settings) : settings_(std::move(settings)) {}

LumoWindow::~LumoWindow() { teardown(); }

bool LumoWindow::open(const QString& title, QPoint origin, QSize size) {
  teardown();
  const QScreen* screen = QGuiApplication::screenAt(origin);
  if (!screen) screen = QGuiApplication::primaryScreen();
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

  videoWindowChannel_ = std::make_unique<engine::MethodChannel>(
      engine->messenger(), QString::fromLatin1(videoWindowChannelName));
  // NOT BUILT YET on Linux: the compact video window ("compact" and
  // "restore") still has to be written for this platform. Until then every
  // call answers "not implemented", which the video page reports as
  // unavailable; nothing here pretends to have resized the window.
  videoWindowChannel_->setMethodCallHandler(
      [](const engine::MethodCall&, const engine::MethodReply& reply) { reply.notImplemented(); });

  engine->setNextFrameCallback([this] { makeVisible(); });
  engine->forceRedraw();
  return true;
}

void LumoWindow::makeVisible() {
  if (controller_) controller_->view()->showNormal();
}

bool LumoWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!controller_ || watched != controller_->view()) return QObject::eventFilter(watched, event);
  if (controller_->engine()->handleTopLevelWindowEvent(event)) return true;
  if (event->type() == QEvent::Close)
    QMetaObject::invokeMethod(this, &LumoWindow::closed, Qt::QueuedConnection);
  return QObject::eventFilter(watched, event);
}

void LumoWindow::closed() {
  if (!controller_ || controller_->view()->isVisible()) return;  // the close was refused after all
  teardown();
  if (quitWhenClosed_) QCoreApplication::exit(0);
}

void LumoWindow::teardown() {
  // The channel goes before the engine whose messenger carries it.
  videoWindowChannel_.reset();
  controller_.reset();
}

}  // namespace kivo::shell
