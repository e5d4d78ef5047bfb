/*
 * Implements the in-memory secret store, the counting byte source, the temporary folders and the
 * gate. Store operations first await settle(), which yields to the event loop and then throws any
 * failure set, so a failed write or remove changes nothing.
 */
#include "support/fakes.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QTimer>

#include <utility>

namespace kivo::test {

QCoro::Task<void> MemorySecretStore::settle() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
  // Checked after the wait, so a failure set while an operation is pending still hits it.
  if (failure_) {
    throw SecretStoreException(failure_->toStdString());
  }
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
  // Counted before the wait, so failed reads count too.
  ++reads_[key];
  auto settling = settle();
  co_await std::move(settling);
  const auto found = values_.constFind(key);
  co_return found == values_.cend() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString value) {
  ++writes_[key];
  auto settling = settle();
  co_await std::move(settling);
  values_.insert(key, value);
}

QCoro::Task<void> MemorySecretStore::remove(QString key) {
  auto settling = settle();
  co_await std::move(settling);
  values_.remove(key);
}

QByteArray CountingRandomSource::bytes(qsizetype count) {
  if (failing_) {
    throw RandomSourceException("random source failure (test)");
  }
  // The draw number in the first eight bytes keeps draws distinct.
  const quint64 draw = ++draws_;
  QByteArray out(count, Qt::Uninitialized);
  for (qsizetype i = 0; i < count; ++i) {
    // Draw 1 with 16 bytes gives 01 and seven 00, then 00 and seven 01: the block index is mixed
    // into each byte.
    out[i] = static_cast<char>((draw >> (8 * (i % 8))) ^ static_cast<quint64>(i / 8));
  }
  return out;
}

TempDirectories::TempDirectories() { QDir(root_.path()).mkdir(QStringLiteral("tmp")); }

QString TempDirectories::applicationSupport() const {
  return root_.filePath(QStringLiteral("support"));
}

QString TempDirectories::temporary() const { return root_.filePath(QStringLiteral("tmp")); }

void ManualGate::open() {
  // Set before resuming, so a waiter that awaits the gate again passes straight through;
  // exchange() empties the list first, so nothing resumes twice.
  state_->open = true;
  for (const std::coroutine_handle<> waiter : std::exchange(state_->waiters, {})) {
    waiter.resume();
  }
}

}  // namespace kivo::test
