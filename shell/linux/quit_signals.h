#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kivo::shell {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into
// an orderly quit: `quit` runs from the event loop, once, as if the window
// had been closed. A second signal while the quit is under way ends the
// process the default way, so a quit that hangs can still be stopped.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Null when the signals cannot be caught; the process then keeps the
  // default behaviour.
  static std::unique_ptr<QuitSignals> install(std::function<void()> quit);
  ~QuitSignals() override;

 private:
  QuitSignals(int readFd, std::function<void()> quit);
  void received();

  int readFd_;
  std::function<void()> quit_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool quitting_ = false;
};

}  // namespace kivo::shell
