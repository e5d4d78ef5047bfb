#pragma once

#include "async/shared_task.h"
#include "data/platform.h"
#include "domain/json.h"
#include "domain/learning.h"
#include "domain/school.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kivo {

class KivoApi;
class StudyStore;
class UuidGenerator;

namespace detail {

// Time since a start, read on a monotonic clock; stopped, it keeps its reading.
class Stopwatch {
 public:
  explicit Stopwatch(MonotonicClock& clock) : clock_(clock) {}

  void restart();
  void stop();
  bool isRunning() const { return running_; }
  qint64 elapsedMs() const;

 private:
  MonotonicClock& clock_;
  bool running_ = false;
  qint64 startMs_ = 0;
  qint64 stoppedAtMs_ = 0;
};

// Throws once the repository that started a piece of work has gone.
void ensureAlive(const std::shared_ptr<bool>& alive);

// Runs `task` and answers a failure of the study store or of the secret
// store as the SchoolException the student sees: a full disk, an unreadable
// secret store, or `otherwise` for any other storage failure. Other failures
// (the service's, program faults) pass on unchanged.
template <typename T>
QCoro::Task<T> namingStoreFailures(QCoro::Task<T> task, QString otherwise);
[[noreturn]] void rethrowNamed(std::exception_ptr failure, const QString& otherwise);

template <typename T>
QCoro::Task<T> namingStoreFailures(QCoro::Task<T> task, QString otherwise) {
  std::exception_ptr failure;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      co_return;
    } else {
      co_return co_await std::move(task);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowNamed(failure, otherwise);
}

}  // namespace detail

// The study service: the screen-time lease, the study event outbox and its
// synchronisation with the school service, lesson bundles with their offline
// copies and the lesson video cache. Every operation runs on the thread that
// made the repository; study-store entries belong to the session's subjectId.
//
// Work started in the background (synchronisation after an event, the video
// download after a bundle) stops touching the repository once it is gone.
class StudyRepository {
 public:
  static constexpr int kSyncBatch = 40;
  // What the student is shown when the device's storage fails.
  static inline const QString kCacheFull = QStringLiteral("缓存空间不足，请清理设备空间后重试。");
  static inline const QString kSecretsUnavailable =
      QStringLiteral("无法读取本机的安全存储，请重启应用后重试。");
  static inline const QString kRecordNotSaved =
      QStringLiteral("本地学习记录暂时无法保存，请稍后重试。");
  static inline const QString kCacheNotSaved =
      QStringLiteral("课程内容暂时无法保存到本机，请稍后重试。");
  static constexpr std::chrono::milliseconds kVideoTimeLimit{18000};
  // The largest video kept; a longer answer is refused by its Content-Length
  // or as soon as that much has arrived. It is what one stored value can
  // hold (SQLite's length limit, 1,000,000,000 bytes, less the entry's nonce
  // and tag): a larger video would be downloaded in full, fail to be stored
  // and be downloaded again on every load of its lesson.
  static constexpr qint64 kVideoSizeLimit = 1'000'000'000 - 28;

  StudyRepository(KivoApi& api, StudyStore& store, UuidGenerator& uuids,
                  MonotonicClock& leaseClock);
  ~StudyRepository();
  StudyRepository(const StudyRepository&) = delete;
  StudyRepository& operator=(const StudyRepository&) = delete;

  // --- Screen-time lease ---

  // Asks the service for a lease and answers its reply. An inactive
  // heartbeat ends the lease before anything is sent. When the service cannot
  // be reached while an active heartbeat still holds a valid lease, answers
  // {"allowed": true} and leaves the lease counting down.
  QCoro::Task<Json> heartbeat(SchoolSession session, bool active = true);
  bool canStudy(const SchoolSession& session) const;
  bool reminderDue(const SchoolSession& session) const;

  // --- Events and synchronisation ---

  // Queues the event and saves its record in one store transaction, then
  // synchronises in the background (ignoring that failure). A storage
  // failure is a SchoolException naming it (kCacheFull, kSecretsUnavailable,
  // kRecordNotSaved).
  QCoro::Task<void> event(SchoolSession session, QString kind, Json payload, QString recordName,
                          Json record);
  // Runs a synchronisation of the session's student or joins the running one.
  QCoro::Task<void> sync(SchoolSession session);

  // --- Study records ---

  // The session student's study record or cache entry `name` (a records::
  // name) as the object the store holds; none when there is none or it has
  // expired. Failures pass on unchanged (StorageException, CipherException,
  // DecodingException or FormatError for a stored value of another shape):
  // each screen decides what an unreadable record means to it.
  QCoro::Task<std::optional<Json>> record(const SchoolSession& session, QString name);
  // Saves an entry that stays on this device and is never sent (the video
  // guidance flag); progress goes through event(). Failures pass on.
  QCoro::Task<void> keepLocally(const SchoolSession& session, QString name, Json object);
  // The cached video of a lesson ("media:"), handed to `sink` slice by slice
  // as StudyEntries::stream does: never held whole, authenticated only when
  // the task ends well; false when it is not cached.
  QCoro::Task<bool> streamVideo(QString owner, const QString& lessonId,
                                std::function<void(QByteArrayView slice)> sink);

  // --- Lesson content ---

  QCoro::Task<LessonBundle> bundle(SchoolSession session, QString lessonId);
  // The lesson video's size in bytes once it is cached: already in the
  // store, or downloaded and cached when the answer is status 200 with a
  // video/* or application/octet-stream body that is not empty and not
  // longer than the size limit; none when the bundle has no video or the
  // download answered otherwise. The video goes from the network to a
  // temporary file and from there into the store slice by slice: it is never
  // held in memory whole.
  QCoro::Task<std::optional<qint64>> cacheVideo(QString owner, LessonBundle bundle);
  QUrl mediaUri(const QString& address) const;
  // mediaUri when it is https (or http while the service itself is reached
  // over http); an empty URL for any other scheme, which is never fetched.
  QUrl mediaStreamUrl(const QString& address) const;
  // What a stream from the service is checked against; empty: the system's CAs.
  QList<QSslCertificate> mediaCertificates() const;
  QCoro::Task<Json> recommendations(SchoolSession session);

  // The limit of one whole video download.
  void setVideoTimeLimit(std::chrono::milliseconds limit) { videoTimeLimit_ = limit; }
  void setVideoSizeLimit(qint64 bytes) { videoSizeLimit_ = bytes; }
  // Where a video download in progress is kept (Directories::temporary());
  // until it is set, the system's temporary folder or the app's own.
  void setTemporaryFolder(QString folder) { temporaryFolder_ = std::move(folder); }

 private:
  QCoro::Task<void> drain(SchoolSession session);

  KivoApi& api_;
  StudyStore& store_;
  UuidGenerator& uuids_;
  detail::Stopwatch leaseClock_;
  qint64 leaseMillis_ = 0;
  std::optional<qint64> reminderMillis_;
  std::optional<QString> leaseOwner_;
  QHash<QString, std::shared_ptr<detail::SharedTask>> syncs_;
  std::chrono::milliseconds videoTimeLimit_ = kVideoTimeLimit;
  qint64 videoSizeLimit_ = kVideoSizeLimit;
  std::optional<QString> temporaryFolder_;
  // Cleared when the repository goes; background work checks it after every wait.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
