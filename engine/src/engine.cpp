#include "kivo/engine/engine.h"

#include "kivo/engine/messenger.h"
#include "kivo/engine/plugin_registrar.h"

#include <QDir>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <utility>

namespace kivo::engine {

Engine::Engine(StartSettings settings, QQuickWindow* view)
    : settings_(std::move(settings)),
      view_(view),
      qmlEngine_(std::make_unique<QQmlEngine>()),
      messenger_(std::make_unique<Messenger>()),
      plugins_(std::make_unique<PluginRegistry>()) {
  // Compiled QML modules put their files under this prefix; Qt 6.4 does
  // not search it unless told to.
  qmlEngine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  const QString assets = StartSettings::resolvePath(settings_.assetsPath);
  if (!assets.isEmpty() && QDir(assets).exists()) qmlEngine_->addImportPath(assets);
  qmlEngine_->setUiLanguage(QStringLiteral("zh-CN"));

  // The threaded render loop emits this on its render thread; the queued
  // connection brings the callback back to the GUI thread.
  connect(view_, &QQuickWindow::frameSwapped, this, &Engine::frameDrawn, Qt::QueuedConnection);
  connect(view_->contentItem(), &QQuickItem::widthChanged, this, &Engine::fitRootItem);
  connect(view_->contentItem(), &QQuickItem::heightChanged, this, &Engine::fitRootItem);
}

Engine::~Engine() {
  // Items first: they may refer to plug-ins and to the QML engine.
  delete rootItem_.data();
  registrars_.clear();
  plugins_.reset();
}

QQuickWindow* Engine::view() const { return view_; }

QQuickItem* Engine::rootItem() const { return rootItem_; }

PluginRegistrar* Engine::registrarForPlugin(const QString& name) {
  auto& registrar = registrars_[name];
  if (!registrar) registrar = std::make_unique<PluginRegistrar>(this, name);
  return registrar.get();
}

void Engine::setRootItem(QQuickItem* item) {
  if (item == rootItem_) return;
  delete rootItem_.data();
  rootItem_ = item;
  if (!item) return;
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  item->setParent(view_->contentItem());
  item->setParentItem(view_->contentItem());
  fitRootItem();
}

void Engine::fitRootItem() {
  if (rootItem_) rootItem_->setSize(view_->contentItem()->size());
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
  nextFrameCallback_ = std::move(callback);
}

void Engine::forceRedraw() {
  if (view_->isExposed()) {
    view_->update();
    return;
  }
  if (hiddenFramePending_) return;
  hiddenFramePending_ = true;
  QMetaObject::invokeMethod(this, &Engine::hiddenFrameReady, Qt::QueuedConnection);
}

void Engine::deferFirstFrame() {
  if (view_->isVisible()) return;
  firstFrameDeferred_ = true;
}

void Engine::allowFirstFrame() {
  if (!std::exchange(firstFrameDeferred_, false)) return;
  if (std::exchange(firstFrameHeld_, false)) forceRedraw();
}

void Engine::hiddenFrameReady() {
  hiddenFramePending_ = false;
  if (view_->isExposed()) {
    view_->update();
    return;
  }
  if (firstFrameDeferred_) {
    firstFrameHeld_ = true;
    return;
  }
  // A window that is not on screen gets no resize events; size the scene
  // as it will be shown. Nothing is drawn here: a hidden window has nowhere
  // to present a frame, so one drawn offscreen would be thrown away and the
  // same frame drawn again once the window is shown (with a second graphics
  // context, its shaders and glyph textures made twice).
  view_->contentItem()->setSize(view_->size());
  // The platform window is made now rather than inside show(): a window
  // that has one when it becomes visible can be closed from a handler of
  // that change (without one, Qt ignores the close).
  view_->create();
  frameDrawn();
}

void Engine::frameDrawn() {
  if (!nextFrameCallback_) return;
  const auto callback = std::exchange(nextFrameCallback_, nullptr);
  callback();
}

bool Engine::handleTopLevelWindowEvent(QEvent* event) {
  const auto delegates = windowDelegates_;  // a delegate may remove itself
  for (const auto& [id, delegate] : delegates) {
    if (delegate(event)) return true;
  }
  return false;
}

int Engine::addWindowEventDelegate(WindowEventDelegate delegate) {
  const int id = nextDelegateId_++;
  windowDelegates_.emplace(id, std::move(delegate));
  return id;
}

void Engine::removeWindowEventDelegate(int id) { windowDelegates_.erase(id); }

void Engine::reloadSystemFonts() {
  // Qt reads the installed families once per process here; what can be
  // redone is the rasterisation: drop the glyph caches and draw again.
  view_->releaseResources();
  view_->update();
}

}  // namespace kivo::engine
