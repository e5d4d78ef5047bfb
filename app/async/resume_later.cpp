/*
 * Packs the waiting coroutines into one callable and posts it to an object's event loop, so a
 * whole batch resumes in order within a single event.
 */
#include "async/resume_later.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace kivo {

void resumeLater(std::vector<std::coroutine_handle<>> waiters, QObject* context) {
  if (waiters.empty()) {
    return;
  }
  QObject* loop = context != nullptr ? context : QCoreApplication::instance();
  auto wake = [waiters = std::move(waiters)] {
    for (const std::coroutine_handle<> waiter : waiters) {
      waiter.resume();
    }
  };
  // Reached only with no context and no application object.
  if (loop == nullptr) {
    wake();
    return;
  }
  QMetaObject::invokeMethod(loop, std::move(wake), Qt::QueuedConnection);
}

void resumeLater(std::coroutine_handle<> waiter, QObject* context) {
  resumeLater(std::vector<std::coroutine_handle<>>{waiter}, context);
}

}  // namespace kivo
