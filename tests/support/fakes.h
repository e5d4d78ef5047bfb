#pragma once

// Test doubles of the platform interfaces.

#include "data/platform.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace kivo::test {

// Secret store in memory. Every operation completes from the event loop, as
// the real one does, so concurrent callers really overlap.
class MemorySecretStore final : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  // While set, every operation fails with SecretStoreException(message).
  void setFailure(std::optional<QString> message) { failure_ = std::move(message); }

  QHash<QString, QString>& values() { return values_; }
  int reads(const QString& key) const { return reads_.value(key); }
  int writes(const QString& key) const { return writes_.value(key); }

 private:
  QCoro::Task<void> settle();

  QHash<QString, QString> values_;
  QHash<QString, int> reads_;
  QHash<QString, int> writes_;
  std::optional<QString> failure_;
};

// Wall and monotonic time that only move when the test moves them.
class FakeClock final : public WallClock, public MonotonicClock {
 public:
  explicit FakeClock(qint64 wallMs = 1'700'000'000'000) : wall_(wallMs) {}

  qint64 nowMs() const override { return wall_; }
  qint64 elapsedMs() const override { return elapsed_; }

  // Moves both clocks forward.
  void advance(qint64 ms) {
    wall_ += ms;
    elapsed_ += ms;
  }
  // Sets the device clock alone, as a user changing the time would.
  void setNowMs(qint64 ms) { wall_ = ms; }

 private:
  qint64 wall_;
  qint64 elapsed_ = 0;
};

// Predictable bytes that differ from draw to draw. Can be made to fail.
class CountingRandomSource final : public RandomSource {
 public:
  QByteArray bytes(qsizetype count) override;
  void setFailing(bool failing) { failing_ = failing; }

 private:
  quint64 draws_ = 0;
  bool failing_ = false;
};

// Folders under one temporary directory, removed with the object. The
// application-support folder is not created in advance.
class TempDirectories final : public Directories {
 public:
  TempDirectories();
  QString applicationSupport() const override;
  QString temporary() const override;
  QString root() const { return root_.path(); }

 private:
  QTemporaryDir root_;
};

// An awaitable that suspends its waiters until the test opens it. Copies
// share one state (QCoro copies an awaited lvalue).
class ManualGate {
 public:
  bool await_ready() const noexcept { return state_->open; }
  void await_suspend(std::coroutine_handle<> waiter) { state_->waiters.push_back(waiter); }
  void await_resume() const noexcept {}

  bool hasWaiters() const { return !state_->waiters.empty(); }
  void open();

 private:
  struct State {
    bool open = false;
    std::vector<std::coroutine_handle<>> waiters;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kivo::test
