#pragma once

// Small interfaces over the platform services the logic uses, each with its
// real implementation here; tests inject doubles (tests/support/fakes.h).

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

namespace kivo {

// The per-user protected store was unreachable or refused an operation.
class SecretStoreException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The secure random source could not deliver bytes.
class RandomSourceException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text values by key in the operating system's per-user protected store.
// A missing entry reads as none; every other failure is a SecretStoreException.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Removing an entry that does not exist succeeds.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// The device clock: milliseconds since the Unix epoch. It may jump.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual qint64 nowMs() const = 0;
};

// A clock that never goes back: milliseconds since an arbitrary start.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual qint64 elapsedMs() const = 0;
};

// Cryptographically secure random bytes; a failure throws RandomSourceException.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual QByteArray bytes(qsizetype count) = 0;
};

// Per-user folders. The paths need not exist yet, except the temporary one,
// which is an absolute path to a folder the user can write (or empty, which
// every writer refuses, when there is none at all).
class Directories {
 public:
  virtual ~Directories() = default;
  virtual QString applicationSupport() const = 0;
  virtual QString temporary() const = 0;
};

class SystemWallClock final : public WallClock {
 public:
  qint64 nowMs() const override;
};

class SystemMonotonicClock final : public MonotonicClock {
 public:
  SystemMonotonicClock();
  qint64 elapsedMs() const override;

 private:
  QElapsedTimer timer_;
};

class SecureRandomSource final : public RandomSource {
 public:
  QByteArray bytes(qsizetype count) override;
};

class StandardDirectories final : public Directories {
 public:
  QString applicationSupport() const override;
  QString temporary() const override;
};

}  // namespace kivo
