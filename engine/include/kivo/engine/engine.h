#pragma once

#include "kivo/engine/export.h"
#include "kivo/engine/start_settings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEvent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace kivo::engine {

class Messenger;
class PluginRegistrar;
class PluginRegistry;
using WindowEventDelegate = std::function<bool(QEvent* event)>;

// The running engine: the QML engine, the view it draws into, the messenger
// and the plug-ins. Made and owned by a ViewController.
class KIVO_ENGINE_EXPORT Engine : public QObject {
  Q_OBJECT

 public:
  Engine(StartSettings settings, QQuickWindow* view);
  ~Engine() override;

  const StartSettings& settings() const { return settings_; }
  const std::vector<std::string>& entryArguments() const { return settings_.entryArguments; }
  QQmlEngine* qmlEngine() const { return qmlEngine_.get(); }
  QQuickWindow* view() const;
  Messenger* messenger() const { return messenger_.get(); }
  PluginRegistry* plugins() const { return plugins_.get(); }

  // The registrar for one plug-in name (made on first request).
  PluginRegistrar* registrarForPlugin(const QString& name);

  // The item that fills the view. The engine takes it over (it becomes a
  // child of the view's content item) and deletes an earlier one.
  void setRootItem(QQuickItem* item);
  QQuickItem* rootItem() const;

  // Runs once, after the next frame has been drawn, and is then dropped.
  // A view that is not on screen cannot draw: for it the callback runs once
  // the scene of its first frame is complete (the items the application
  // made are there, sized as the view will be shown), so a hidden window
  // can wait for its content before it is shown, and then draws its first
  // frame once, on screen.
  void setNextFrameCallback(std::function<void()> callback);
  // Asks the view for a frame.
  void forceRedraw();
  // Hold the first frame back, and with it the next-frame callback that
  // shows a hidden window, until allowFirstFrame(): for an application whose
  // first real screen is moments away. Does nothing once the view has been
  // on screen.
  void deferFirstFrame();
  void allowFirstFrame();

  // Offers an event of the top-level window to the plug-ins' delegates;
  // true when one of them consumed it.
  bool handleTopLevelWindowEvent(QEvent* event);
  int addWindowEventDelegate(WindowEventDelegate delegate);
  void removeWindowEventDelegate(int id);

  // Lays text out again with the desktop's current general font.
  void reloadSystemFonts();
  // Follows reopened standard streams. The C and C++ streams of this
  // platform share the descriptors, so there is nothing to redo here.
  void updateOutputStreams() {}

 private:
  void hiddenFrameReady();
  void frameDrawn();
  void fitRootItem();

  StartSettings settings_;
  QPointer<QQuickWindow> view_;
  std::unique_ptr<QQmlEngine> qmlEngine_;
  std::unique_ptr<Messenger> messenger_;
  std::unique_ptr<PluginRegistry> plugins_;
  std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
  std::map<int, WindowEventDelegate> windowDelegates_;
  int nextDelegateId_ = 1;
  QPointer<QQuickItem> rootItem_;
  std::function<void()> nextFrameCallback_;
  bool hiddenFramePending_ = false;
  bool firstFrameDeferred_ = false;
  bool firstFrameHeld_ = false;  // ready while deferred
};

}  // namespace kivo::engine
