#pragma once

// One installation of the application for the end-to-end study tests: its
// own store file and keys under a folder, real clocks, the study repository
// over the real service client, and a session from the local service.

#include "data/kivo_api.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/uuid_generator.h"
#include "domain/school.h"
#include "support/devservice_process.h"
#include "support/run_task.h"
#include "support/study_fakes.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QSslCertificate>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kivo::test {

struct StudyDevice {
  // `network` carries the service client's requests; a test may pass one
  // that watches them.
  StudyDevice(
      const QString& baseUrl, const QString& root, UuidGenerator& ids,
      std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>())
      : client(std::move(network)),
        api(client.get(), baseUrl, QSslCertificate::fromPath(DevService::caFile())),
        secrets(QDir(root).filePath(QStringLiteral("secrets.json"))),
        directories(root),
        store(secrets, wallClock, directories, random),
        repository(api, store, ids, monotonicClock) {}

  // The ids of the events still queued, oldest first.
  QStringList queued(const SchoolSession& session) {
    QStringList ids;
    const std::optional<Json> outbox =
        runTask(store.json(session.subjectId, QStringLiteral("outbox")));
    if (outbox) {
      for (const Json& event : outbox->at("events")) {
        ids << toQString(event.at("id").get<std::string>());
      }
    }
    return ids;
  }

  std::unique_ptr<QNetworkAccessManager> client;
  KivoApi api;
  FileSecretStore secrets;
  FixedDirectories directories;
  SystemWallClock wallClock;
  SystemMonotonicClock monotonicClock;
  SecureRandomSource random;
  StudyStore store;
  StudyRepository repository;
};

inline SchoolSession studentSession(const DevService& service, const QString& phone) {
  const DevJson session = service.signIn(phone);
  return {toQString(session.at("token").get<std::string>()), SchoolRole::student,
          toQString(session.at("subjectId").get<std::string>()), std::nullopt};
}

// The id of the first lesson of the maths catalogue.
inline QString firstLessonId(const DevService& service, const SchoolSession& session,
                             const QString& subject = QStringLiteral("math")) {
  const DevReply catalog = service.call(
      QStringLiteral("GET"), QStringLiteral("/catalog?subject=") + subject, nullptr, session.token);
  std::function<std::optional<std::string>(const Json&)> find =
      [&find](const Json& value) -> std::optional<std::string> {
    if (value.is_object() && value.value("kind", "") == "lesson" && value.contains("id")) {
      return value["id"].get<std::string>();
    }
    if (value.is_structured()) {
      for (const Json& item : value) {
        if (auto found = find(item)) {
          return found;
        }
      }
    }
    return std::nullopt;
  };
  const std::optional<std::string> id = find(catalog.data());
  if (!id) {
    throw std::runtime_error("no lesson in the catalogue: " + catalog.body);
  }
  return toQString(*id);
}

inline Json videoPayload(const QString& lessonId, int position) {
  return {{"lessonId", toStdString(lessonId)}, {"position", position}, {"baseRevision", 0}};
}

}  // namespace kivo::test
