#pragma once

// Test doubles and a small rig for the study repository.

#include "data/kivo_api.h"
#include "data/platform.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/uuid_generator.h"
#include "domain/school.h"
#include "support/fakes.h"
#include "support/scripted_server.h"

#include <QNetworkAccessManager>
#include <QString>

#include <memory>
#include <optional>

namespace kivo::test {

// Version-4 shaped ids that count up: ...-000000000001, ...-000000000002, ...
class SequenceUuidGenerator final : public UuidGenerator {
 public:
  QString generate() override;
  static QString nth(int n);
  int issued() const { return issued_; }

 private:
  int issued_ = 0;
};

// Fixed folders, for a store file that outlives one process.
class FixedDirectories final : public Directories {
 public:
  explicit FixedDirectories(QString root) : root_(std::move(root)) {}
  QString applicationSupport() const override;
  QString temporary() const override;

 private:
  QString root_;
};

// A secret store kept in one JSON file, so that a later process reads the
// keys an earlier one wrote. Operations complete at once.
class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(QString path) : path_(std::move(path)) {}
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

 private:
  Json load() const;
  void keep(const Json& values) const;

  QString path_;
};

// A study repository over a scripted server, an encrypted store on a fake
// clock and counting ids. Members are declared in construction order.
struct StudyRig {
  StudyRig();

  // The owner every entry belongs to unless a test says otherwise.
  static inline const QString kStudent = QStringLiteral("s-1");

  SchoolSession session(const QString& subjectId = kStudent) const;
  // Closes the server: later calls fail without status (connection refused).
  void goOffline();

  std::optional<Json> entry(const QString& name, const QString& owner = kStudent);
  void saveEntry(const QString& name, const Json& object, const QString& owner = kStudent);
  std::optional<QByteArray> bytes(const QString& name, const QString& owner = kStudent);
  // Answers heartbeats with a lease of `ms` milliseconds and sends one.
  void grantLease(qint64 ms, const QString& subjectId = kStudent);

  std::unique_ptr<ScriptedServer> server;
  QNetworkAccessManager client;
  KivoApi api;
  MemorySecretStore secrets;
  FakeClock clock;
  TempDirectories directories;
  CountingRandomSource random;
  StudyStore store;
  SequenceUuidGenerator uuids;
  std::unique_ptr<StudyRepository> repository;
};

// A heartbeat reply; an empty text leaves the key out.
Json leaseReply(const QString& serverTime, const QString& leaseUntil,
                std::optional<qint64> reminderSeconds = std::nullopt);
// A lease of `ms` milliseconds from 2025-03-03T10:00:00+08:00.
Json leaseReplyOf(qint64 ms, std::optional<qint64> reminderSeconds = std::nullopt);

}  // namespace kivo::test
