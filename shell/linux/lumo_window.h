#pragma once

#include "kivo/engine/start_settings.h"

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

namespace kivo::engine {
class Engine;
class MethodChannel;
class ViewController;
}  // namespace kivo::engine

namespace kivo::shell {

class CompactVideoWindow;

// The main window. On this platform the engine's view is a top-level Qt
// Quick window, so it is the main window itself rather than a child of one.
class LumoWindow : public QObject {
  Q_OBJECT

 public:
  explicit LumoWindow(engine::StartSettings settings);
  ~LumoWindow() override;

  // Creates the engine and its view at origin with size (logical pixels),
  // registers the plug-ins and the video-window channel, and shows the
  // window once the content of its first frame is complete (it is then
  // drawn once, on screen). False when the view cannot be made.
  bool open(const QString& title, QPoint origin, QSize size);
  void setQuitWhenClosed(bool quit) { quitWhenClosed_ = quit; }

  // Ends the program as closing the window does: the engine and the
  // application go (pages closed, temporary files deleted, the store
  // closed), then the event loop ends with exit code 0.
  void quit();

  // Shows the window above the others and asks for the focus.
  void bringToFront();

  // The running engine, or none before open() and after the window closed.
  engine::Engine* engine() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void makeVisible();
  void teardown();
  void closed();

  engine::StartSettings settings_;
  std::unique_ptr<engine::ViewController> controller_;
  std::unique_ptr<engine::MethodChannel> videoWindowChannel_;
  std::unique_ptr<CompactVideoWindow> videoWindow_;
  bool quitWhenClosed_ = false;
};

}  // namespace kivo::shell
