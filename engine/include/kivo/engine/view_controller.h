#pragma once

#include "kivo/engine/export.h"
#include "kivo/engine/start_settings.h"

#include <memory>

class QLibrary;
class QQuickWindow;

namespace kivo::engine {

class Engine;

// Owns the view (a top-level Qt Quick window, hidden until the host shows
// it), the engine, and the loaded application library. Destroying the
// controller ends the engine and then the view.
class KIVO_ENGINE_EXPORT ViewController {
 public:
  // Width and height are physical pixels. Loads the application library,
  // runs its entry and answers the controller; answers none, after writing
  // "Failed to create view controller." to standard error, when the
  // library cannot be loaded, lacks the entry or the entry fails.
  static std::unique_ptr<ViewController> create(int width, int height,
                                                const StartSettings& settings);

  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  Engine* engine() const { return engine_.get(); }
  QQuickWindow* view() const { return view_.get(); }

 private:
  ViewController() = default;

  std::unique_ptr<QQuickWindow> view_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<QLibrary> library_;
};

}  // namespace kivo::engine
