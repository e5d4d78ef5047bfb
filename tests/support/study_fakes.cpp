/*
 * Supplies the fakes and the rig that study repository tests run on. StudyRig joins a repository,
 * its API client and its store to a scripted server; its helpers run coroutines to their end with
 * runTask, so tests call them as plain functions. FileSecretStore rereads its JSON file for each
 * operation and rewrites it whole for each change, so nothing is cached between calls.
 */
#include "support/study_fakes.h"

#include "support/run_task.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace kivo::test {

QString SequenceUuidGenerator::nth(int n) {
  return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Counts up first, so the first id is nth(1) and issued() is the number of the latest one.
QString SequenceUuidGenerator::generate() { return nth(++issued_); }

QString FixedDirectories::applicationSupport() const {
  return QDir(root_).filePath(QStringLiteral("support"));
}

QString FixedDirectories::temporary() const { return QDir(root_).filePath(QStringLiteral("tmp")); }

Json FileSecretStore::load() const {
  QFile file(path_);
  if (!file.exists()) {
    // No file yet means an empty store. One that cannot be opened or parsed throws instead, so a
    // later write does not take it for empty and replace it.
    return Json::object();
  }
  if (!file.open(QIODevice::ReadOnly)) {
    throw SecretStoreException("cannot read the secret file");
  }
  const QByteArray text = file.readAll();
  Json values = Json::parse(text.cbegin(), text.cend(), nullptr, false);
  // Parsing without exceptions yields a discarded value for bad text, which fails this check just
  // as an array would.
  if (!values.is_object()) {
    throw SecretStoreException("the secret file is not a JSON object");
  }
  return values;
}

void FileSecretStore::keep(const Json& values) const {
  // QSaveFile replaces the old file only at commit(), so a failed write leaves the earlier keys in
  // place.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QByteArray::fromStdString(values.dump())) < 0 || !file.commit()) {
    throw SecretStoreException("cannot write the secret file");
  }
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key) {
  const Json values = load();
  const auto found = values.find(toStdString(key));
  if (found == values.end() || !found->is_string()) {
    co_return std::nullopt;
  }
  co_return toQString(found->get<std::string>());
}

QCoro::Task<void> FileSecretStore::write(QString key, QString value) {
  Json values = load();
  values[toStdString(key)] = toStdString(value);
  keep(values);
  co_return;
}

QCoro::Task<void> FileSecretStore::remove(QString key) {
  Json values = load();
  values.erase(toStdString(key));
  keep(values);
  co_return;
}

// Members initialise in declaration order: the server must exist before api takes its URL, and
// api, store and uuids before the repository.
StudyRig::StudyRig()
    : server(std::make_unique<ScriptedServer>()),
      api(&client, server->baseUrl()),
      store(secrets, clock, directories, random),
      repository(std::make_unique<StudyRepository>(api, store, uuids, clock)) {}

SchoolSession StudyRig::session(const QString& subjectId) const {
  return SchoolSession{QStringLiteral("tok-") + subjectId, SchoolRole::student, subjectId,
                       std::nullopt};
}

// Leaves server null, so grantLease cannot be called afterwards.
void StudyRig::goOffline() { server.reset(); }

std::optional<Json> StudyRig::entry(const QString& name, const QString& owner) {
  return runTask(store.json(owner, name));
}

void StudyRig::saveEntry(const QString& name, const Json& object, const QString& owner) {
  runTask(store.save(owner, name, object));
}

std::optional<QByteArray> StudyRig::bytes(const QString& name, const QString& owner) {
  return runTask(store.get(owner, name));
}

void StudyRig::grantLease(qint64 ms, const QString& subjectId) {
  // Queued before the heartbeat is sent, since a request without a script gets a 404.
  server->enqueue("POST", QStringLiteral("/screen-time/heartbeat"),
                  ScriptedReply::ok(leaseReplyOf(ms)));
  runTask(repository->heartbeat(session(subjectId)));
  if (!repository->canStudy(session(subjectId))) {
    throw std::runtime_error("StudyRig: the lease was not granted");
  }
}

Json leaseReply(const QString& serverTime, const QString& leaseUntil,
                std::optional<qint64> reminderSeconds) {
  Json reply = Json::object();
  reply["allowed"] = true;
  if (!serverTime.isEmpty()) {
    reply["serverTime"] = toStdString(serverTime);
  }
  if (!leaseUntil.isEmpty()) {
    reply["leaseUntil"] = toStdString(leaseUntil);
  }
  if (reminderSeconds) {
    reply["reminderAfterSeconds"] = *reminderSeconds;
  }
  return reply;
}

Json leaseReplyOf(qint64 ms, std::optional<qint64> reminderSeconds) {
  // A fixed start, independent of the rig's clock: 60000 ms gives a leaseUntil of
  // 10:01:00.000+08:00.
  const QDateTime start =
      QDateTime::fromString(QStringLiteral("2025-03-03T10:00:00.000+08:00"), Qt::ISODateWithMs);
  return leaseReply(start.toString(Qt::ISODateWithMs),
                    start.addMSecs(ms).toString(Qt::ISODateWithMs), reminderSeconds);
}

}  // namespace kivo::test
