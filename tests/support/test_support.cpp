/*
 * Keeps Qt events flowing for about the given time; zero or less returns at once.
 */
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kivo::test {

void spinEventLoop(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace kivo::test
