#include "presentation/video/study_video_native.h"

#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/temporary_files.h"

#include "kivo/engine/messenger.h"
#include "kivo/engine/method_codec.h"
#include "kivo/engine/video_player.h"

#include <QDir>
#include <QFile>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

const QString kVideoWindowChannel = u"kivo/video_window"_s;

enum class Written { notCreated, partly, whole };

#if defined(Q_OS_UNIX)
// open(2) with O_EXCL and O_NOFOLLOW: a name that exists in any form (a file,
// a link planted by someone else) fails instead of being written through.
Written writeExclusive(const QString& path, const QByteArray& bytes) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) {
    return Written::notCreated;
  }
  bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  qsizetype offset = 0;
  while (written && offset < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + offset, size_t(bytes.size() - offset));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      written = false;
      break;
    }
    offset += n;
  }
  if (::close(fd) != 0) {
    written = false;
  }
  return written ? Written::whole : Written::partly;
}
#else
Written writeExclusive(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return Written::notCreated;
  }
  const bool written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(bytes) == bytes.size() && file.flush();
  return written ? Written::whole : Written::partly;
}
#endif

// Waits for the one result of a method call. Completes with a failure when
// the messenger goes away first, so no caller waits for ever.
class PendingWindowCall : public QObject {
  Q_OBJECT

 public:
  std::optional<engine::MethodResult> result;

  void finish(engine::MethodResult outcome) {
    if (result) {
      return;
    }
    result = std::move(outcome);
    // From the event loop, never inside the code that delivered the reply.
    QMetaObject::invokeMethod(this, &PendingWindowCall::finished, Qt::QueuedConnection);
  }

 Q_SIGNALS:
  void finished();
};

QCoro::Task<void> callVideoWindow(QPointer<engine::Messenger> messenger, QString method) {
  if (!messenger) {
    throw StudyVideoException("the video window channel is not available");
  }
  const engine::StandardMethodCodec& codec = engine::StandardMethodCodec::instance();
  auto pending = std::make_unique<PendingWindowCall>();
  QPointer<PendingWindowCall> guard(pending.get());
  QObject::connect(messenger.data(), &QObject::destroyed, pending.get(), [guard] {
    if (guard) {
      guard->finish(engine::MethodResult::error(u"gone"_s, u"the messenger went away"_s));
    }
  });
  messenger->send(kVideoWindowChannel,
                  codec.encodeMethodCall(engine::MethodCall{method, QCborValue(QCborValue::Null)}),
                  [guard, &codec](const QByteArray& bytes) {
                    if (!guard) {
                      return;
                    }
                    std::optional<engine::MethodResult> decoded = codec.decodeResult(bytes);
                    guard->finish(decoded ? *decoded
                                          : engine::MethodResult::error(u"malformed_reply"_s));
                  });
  auto waiting = qCoro(pending.get(), &PendingWindowCall::finished);
  co_await std::move(waiting);
  const engine::MethodResult& result = *pending->result;
  if (!result.isSuccess()) {
    const QString why = result.kind() == engine::MethodResult::Kind::NotImplemented
                            ? u"not implemented"_s
                            : result.errorCode() + u": "_s + result.errorMessage();
    throw StudyVideoException(u"the video window could not %1 (%2)"_s.arg(method, why)
                                  .toStdString());
  }
}

}  // namespace

TemporaryVideoFile::~TemporaryVideoFile() {
  // A failure (the file already gone, the folder unwritable) is ignored.
  QFile::remove(path_);
}

StudyVideoSource::StudyVideoSource() = default;

StudyVideoSource::~StudyVideoSource() = default;

VideoPlayerFactory pluginVideoPlayers(std::function<engine::VideoPlayerPlugin*()> plugin) {
  return [plugin = std::move(plugin)](const QUrl& source, const QList<QSslCertificate>& trusted)
             -> std::unique_ptr<engine::VideoPlayer> {
    engine::VideoPlayerPlugin* players = plugin ? plugin() : nullptr;
    if (players == nullptr) {
      return nullptr;
    }
    if (!source.isLocalFile() && !trusted.isEmpty()) {
      QByteArray anchors;
      for (const QSslCertificate& certificate : trusted) {
        anchors += certificate.toPem();
      }
      if (!players->setTrustedCertificates(anchors)) {
        qWarning("The video player cannot check the school service's own certificate");
      }
    }
    return players->createPlayer(source);
  };
}

std::unique_ptr<TemporaryVideoFile> writeTemporaryVideo(const QString& folder,
                                                        const QByteArray& bytes) {
  // A relative folder would be the working directory, the user's own files.
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
    throw StudyVideoException("there is no temporary folder for the lesson video");
  }
  const QString path = QDir(folder).filePath(newTemporaryVideoName());
  const Written outcome = writeExclusive(path, bytes);
  if (outcome != Written::whole) {
    // Only a file this call created is removed; a name that existed before
    // failed at creation and is left alone.
    if (outcome == Written::partly) {
      QFile::remove(path);
    }
    throw StudyVideoException("the lesson video could not be written to a temporary file");
  }
  return std::make_unique<TemporaryVideoFile>(path);
}

QCoro::Task<std::shared_ptr<StudyVideoSource>> openStudyVideo(
    std::shared_ptr<StudyRepository> study, std::shared_ptr<StudyEntries> store,
    VideoPlayerFactory players, QString temporaryFolder, QString owner, QString lessonId,
    QString videoUrl) {
  const QUrl stream = study->mediaStreamUrl(videoUrl);
  auto reading = store->get(owner, u"media:"_s + lessonId);
  const std::optional<QByteArray> cached = co_await std::move(reading);
  auto source = std::make_shared<StudyVideoSource>();
  QUrl address = stream;
  if (cached && !cached->isEmpty()) {
    // Written on a pool thread: a lesson video is tens of megabytes, a
    // noticeable stop of the page when written here. The file goes with the
    // last reference, even one the pool is left holding.
    struct Written {
      std::shared_ptr<TemporaryVideoFile> file;
      std::exception_ptr failure;
    };
    QFuture<Written> writing = QtConcurrent::run([folder = temporaryFolder, bytes = *cached] {
      try {
        return Written{writeTemporaryVideo(folder, bytes), nullptr};
      } catch (...) {
        return Written{nullptr, std::current_exception()};
      }
    });
    const Written written = co_await writing;
    if (written.failure) {
      std::rethrow_exception(written.failure);
    }
    source->file = written.file;
    address = QUrl::fromLocalFile(source->file->path());
  } else if (stream.isEmpty()) {
    throw StudyVideoException("the lesson video's address is refused");
  }
  source->player = players ? players(address, study->mediaCertificates()) : nullptr;
  if (!source->player) {
    throw StudyVideoException("this machine cannot play video");
  }
  co_return source;
}

QCoro::Task<void> restoreStudyVideoWindow(QPointer<engine::Messenger> messenger) {
  return callVideoWindow(std::move(messenger), u"restore"_s);
}

QCoro::Task<bool> toggleStudyPictureInPicture(QPointer<engine::Messenger> messenger,
                                              bool compact) {
  auto calling = callVideoWindow(std::move(messenger), compact ? u"restore"_s : u"compact"_s);
  co_await std::move(calling);
  co_return !compact;
}

}  // namespace kivo

#include "study_video_native.moc"
