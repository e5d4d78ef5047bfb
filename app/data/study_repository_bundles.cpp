// Lesson bundles with their offline copies, the lesson video cache, media
// addresses and recommended rounds.

#include "data/kivo_api.h"
#include "data/school_repository.h"
#include "data/study_records.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/temporary_files.h"
#include "domain/errors.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopedPointer>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

const QString kNotLeased = u"学习时段暂不可用。"_s;
const QString kTimeout = u"连接超时，请检查网络后重试。"_s;
const QString kNoConnection = u"无法连接曜禾学堂，请检查网络。"_s;

// A body worth keeping as a lesson video: not a page, a message or nothing.
bool isVideoContent(const QNetworkReply& reply) {
  const QString type = reply.header(QNetworkRequest::ContentTypeHeader)
                           .toString()
                           .section(u';', 0, 0)
                           .trimmed()
                           .toLower();
  return type.startsWith(u"video/") || type == u"application/octet-stream";
}

constexpr qint64 kDownloadSlice = qint64{256} * 1024;

// Writes what the reply holds so far to the file; false when the file
// takes less than that.
bool appendAll(QNetworkReply& reply, QFile& file) {
  const QByteArray arrived = reply.readAll();
  return arrived.isEmpty() || file.write(arrived) == arrived.size();
}

// The store is the repository's, which the service container keeps for as
// long as the repository and its work.
QCoro::Task<void> keepBundle(StudyStore& store,  // NOLINT(kivo-coroutine-reference-parameter)
                             QString owner, QString name, Json reply) {
  auto purging = store.purgeExpired(owner);
  co_await std::move(purging);
  auto saving = store.save(owner, name, std::move(reply));
  co_await std::move(saving);
}

}  // namespace

QCoro::Task<LessonBundle> StudyRepository::bundle(SchoolSession session, QString lessonId) {
  const std::shared_ptr<bool> alive = alive_;
  if (!canStudy(session)) {
    auto renewing = heartbeat(session, true);
    co_await std::move(renewing);
    detail::ensureAlive(alive);
    if (!canStudy(session)) {
      throw SchoolException(kNotLeased);
    }
  }

  const QString owner = session.subjectId;
  const QString name = records::lessonBundle(lessonId);
  Json reply;
  std::optional<SchoolException> unreachable;
  try {
    auto fetching =
        api_.send(u"GET"_s, u"/lessons/"_s + encodePathComponent(lessonId) + u"/bundle"_s,
                  std::nullopt, std::nullopt, session.token);
    reply = co_await std::move(fetching);
  } catch (const SchoolException& failure) {
    // A reply with a status is the service's answer: never covered by a stored copy.
    if (failure.status()) {
      throw;
    }
    unreachable = failure;
  }
  detail::ensureAlive(alive);
  StudyStore& store = store_;
  if (unreachable) {
    auto loading = store.json(owner, name);
    std::optional<Json> stored = co_await std::move(loading);
    if (!stored) {
      throw *unreachable;
    }
    reply = std::move(*stored);
  }

  LessonBundle lesson = LessonBundle::fromJson(reply);

  // Saving a stored copy again renews its stamp. A failure is named for
  // what it is: a full disk, the secret store, or the database itself.
  auto caching =
      detail::namingStoreFailures(keepBundle(store, owner, name, std::move(reply)), kCacheNotSaved);
  co_await std::move(caching);
  detail::ensureAlive(alive);

  detail::ignoreFailure(cacheVideo(owner, lesson));
  co_return lesson;
}

QCoro::Task<std::optional<qint64>> StudyRepository::cacheVideo(QString owner, LessonBundle bundle) {
  // Only the service's kind of web address is ever fetched (never file: and
  // the like).
  const QUrl address = bundle.videoUrl ? mediaStreamUrl(*bundle.videoUrl) : QUrl();
  if (address.isEmpty()) {
    co_return std::nullopt;
  }
  const std::shared_ptr<bool> alive = alive_;
  StudyStore& store = store_;
  const QString name = records::media(bundle.lessonId);
  // A cached video is read through (and authenticated) slice by slice,
  // never held whole.
  qint64 cachedSize = 0;
  auto reading = store.stream(owner, name,
                              [&cachedSize](QByteArrayView slice) { cachedSize += slice.size(); });
  const bool cached = co_await std::move(reading);
  if (cached) {
    co_return cachedSize;
  }
  detail::ensureAlive(alive);

  // The body goes to a temporary file readable by the user only, as it
  // arrives, so that a long video is not held by the network stack and by
  // this download at once. Named like the video page's files, so that one
  // left behind by a crash is removed with them when the app starts.
  // Removed when this download ends, however it ends.
  const QString folder = temporaryFolder_ ? *temporaryFolder_ : StandardDirectories().temporary();
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
    throw StorageException("there is no temporary folder for the lesson video");
  }
  const auto file = std::make_unique<QTemporaryFile>(
      QDir(folder).filePath(QString::fromLatin1(kVideoDownloadTemplate)));
  if (!file->open()) {
    throw StorageException("cannot create a temporary file for the lesson video");
  }

  // A plain download: no envelope, no Authorization header, and no redirects
  // (a 3xx is an answer other than 200, not something to store).
  QNetworkRequest request = api_.plainRequest(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> reply(api_.client()->get(request));
  // The network thread holds at most this much for us, so that each
  // readyRead moves one small piece to the file instead of tens of
  // megabytes at once.
  reply->setReadBufferSize(kDownloadSlice);
  auto timedOut = std::make_shared<bool>(false);
  auto* limit = new QTimer(reply.get());
  limit->setSingleShot(true);
  QObject::connect(limit, &QTimer::timeout, reply.get(), [replied = reply.get(), timedOut] {
    *timedOut = true;
    replied->abort();
  });
  limit->start(videoTimeLimit_);
  auto tooLarge = std::make_shared<bool>(false);
  const auto refuseIf = [replied = reply.get(), tooLarge, most = videoSizeLimit_](qint64 bytes) {
    if (bytes > most && !*tooLarge) {
      *tooLarge = true;
      replied->abort();
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                   [replied = reply.get(), refuseIf] {
                     const QVariant length = replied->header(QNetworkRequest::ContentLengthHeader);
                     if (length.isValid()) {
                       refuseIf(length.toLongLong());
                     }
                   });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [refuseIf](qint64 received, qint64) { refuseIf(received); });
  auto unwritten = std::make_shared<bool>(false);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, file.get(),
                   [replied = reply.get(), file = file.get(), unwritten] {
                     if (!*unwritten && !appendAll(*replied, *file)) {
                       *unwritten = true;
                       replied->abort();
                     }
                   });

  QNetworkReply* const downloading = reply.get();
  co_await downloading;
  limit->stop();

  if (*timedOut) {
    throw SchoolException(kTimeout);
  }
  if (*unwritten) {
    throw StorageException("cannot write the lesson video to its temporary file");
  }
  if (*tooLarge) {
    co_return std::nullopt;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    throw SchoolException(kNoConnection);
  }
  if (status.toInt() != 200 || !isVideoContent(*reply)) {
    co_return std::nullopt;
  }
  // A 200 whose body broke off is not a video to keep.
  if (reply->error() != QNetworkReply::NoError) {
    throw SchoolException(kNoConnection);
  }
  if (!appendAll(*reply, *file) || !file->flush()) {
    throw StorageException("cannot write the lesson video to its temporary file");
  }
  if (file->size() == 0) {
    co_return std::nullopt;
  }
  // Read back and sealed slice by slice on the store's worker thread: the
  // video is never held in memory, and this thread never waits for it.
  detail::ensureAlive(alive);
  const qint64 size = file->size();
  auto storing = store.putFile(owner, name, file->fileName());
  co_await std::move(storing);
  co_return size;
}

QUrl StudyRepository::mediaUri(const QString& address) const { return api_.mediaUri(address); }

QUrl StudyRepository::mediaStreamUrl(const QString& address) const {
  QUrl url = mediaUri(address);
  const QString scheme = url.scheme().toLower();
  const QString serviceScheme = mediaUri(u"/"_s).scheme().toLower();
  const bool allowed = scheme == u"https"_s || (scheme == u"http"_s && serviceScheme == u"http"_s);
  if (!allowed || !url.isValid() || url.host().isEmpty()) {
    return {};
  }
  return url;
}

QList<QSslCertificate> StudyRepository::mediaCertificates() const {
  return api_.trustedCertificates();
}

QCoro::Task<Json> StudyRepository::recommendations(SchoolSession session) {
  const std::shared_ptr<bool> alive = alive_;
  if (!canStudy(session)) {
    // Unlike a bundle, a round is asked for whatever lease this grants.
    auto renewing = heartbeat(session, true);
    co_await std::move(renewing);
    detail::ensureAlive(alive);
  }
  auto syncing = sync(session);
  co_await std::move(syncing);
  detail::ensureAlive(alive);
  auto asking =
      api_.send(u"POST"_s, u"/recommendations"_s, std::nullopt, Json::object(), session.token);
  co_return co_await std::move(asking);
}

}  // namespace kivo
