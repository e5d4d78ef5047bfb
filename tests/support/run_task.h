#pragma once

// Runs the Qt event loop until a QCoro task ends, then returns its value or
// rethrows its failure. QCoro 0.8's own waitFor hangs when the task throws,
// and QVERIFY cannot be used inside a coroutine, so tests await through this
// and assert outside.

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kivo::test {

// Fails a task that is still running after this long: a hung test should
// fail with a message rather than wait for CTest to kill it.
inline constexpr int kRunTaskLimitMs = 60000;

namespace detail {

template <typename T>
struct TaskOutcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

template <>
struct TaskOutcome<void> {
  std::exception_ptr error;
  bool done = false;
};

// The outcome is shared with the capturing coroutine, which may outlive a
// runTask call that gave up waiting.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out,
                          QPointer<QEventLoop> loop) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      T value = co_await std::move(task);
      out->value.emplace(std::move(value));
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
  if (loop) {
    loop->quit();
  }
}

}  // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, int limitMs = kRunTaskLimitMs) {
  auto outcome = std::make_shared<detail::TaskOutcome<T>>();
  QEventLoop loop;
  auto waiter = detail::capture(std::move(task), outcome, QPointer<QEventLoop>(&loop));
  if (!outcome->done) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
  }
  if (!outcome->done) {
    throw std::runtime_error("runTask: the task did not finish in time");
  }
  if (outcome->error) {
    std::rethrow_exception(outcome->error);
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*outcome->value);
  }
}

// Spins the event loop for a while (for letting detached work settle).
void spinEventLoop(int ms);

}  // namespace kivo::test
