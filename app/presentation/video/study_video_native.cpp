#include "presentation/video/study_video_native.h"

#include "data/study_repository.h"
#include "data/temporary_files.h"

#include "kivo/engine/messenger.h"
#include "kivo/engine/method_codec.h"
#include "kivo/engine/video_player.h"

#include <QDir>
#include <QFile>

#include <QCoro/QCoroSignal>

#include <exception>
#include <optional>
#include <utility>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

const QString kVideoWindowChannel = u"kivo/video_window"_s;

enum class Created { notCreated, unusable, usable };

// A file created exclusively and readable by the user only, written in
// order. A name that exists in any form (a file, a link planted by someone
// else) fails at creation instead of being written through.
class ExclusiveFile {
 public:
  ExclusiveFile() = default;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;
  ~ExclusiveFile() { close(); }

  Created create(const QString& path);
  bool write(QByteArrayView bytes);
  // Whether everything written reached the file.
  bool close();

 private:
#if defined(Q_OS_UNIX)
  int fd_ = -1;
#else
  QFile file_;
#endif
};

#if defined(Q_OS_UNIX)
// open(2) with O_EXCL and O_NOFOLLOW.
Created ExclusiveFile::create(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               S_IRUSR | S_IWUSR);
  if (fd_ < 0) {
    return Created::notCreated;
  }
  return ::fchmod(fd_, S_IRUSR | S_IWUSR) == 0 ? Created::usable : Created::unusable;
}

bool ExclusiveFile::write(QByteArrayView bytes) {
  qsizetype offset = 0;
  while (offset < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + offset, size_t(bytes.size() - offset));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    offset += n;
  }
  return true;
}

bool ExclusiveFile::close() { return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0; }
#else
Created ExclusiveFile::create(const QString& path) {
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return Created::notCreated;
  }
  return file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ? Created::usable
                                                                                : Created::unusable;
}

bool ExclusiveFile::write(QByteArrayView bytes) {
  return file_.write(bytes.data(), bytes.size()) == bytes.size();
}

bool ExclusiveFile::close() {
  if (!file_.isOpen()) {
    return true;
  }
  const bool flushed = file_.flush();
  file_.close();
  return flushed && file_.error() == QFileDevice::NoError;
}
#endif

// A new temporary video written slice by slice, from any one thread at a
// time. The file is removed unless finish() hands it on, so one that failed
// to be written, or whose entry failed authentication, never stays.
class TemporaryVideoWriter {
 public:
  explicit TemporaryVideoWriter(QString folder) : folder_(std::move(folder)) {}
  TemporaryVideoWriter(const TemporaryVideoWriter&) = delete;
  TemporaryVideoWriter& operator=(const TemporaryVideoWriter&) = delete;
  ~TemporaryVideoWriter() {
    file_.close();
    if (!path_.isEmpty()) {
      QFile::remove(path_);
    }
  }

  // Creates the file at the first slice; throws StudyVideoException.
  void write(QByteArrayView slice) {
    if (path_.isEmpty()) {
      // A relative folder would be the working directory, the user's own files.
      if (folder_.isEmpty() || !QDir::isAbsolutePath(folder_)) {
        throw StudyVideoException("there is no temporary folder for the lesson video");
      }
      const QString path = QDir(folder_).filePath(newTemporaryVideoName());
      const Created created = file_.create(path);
      // Only a file this writer created is removed; a name that existed
      // before failed at creation and is left alone.
      if (created != Created::notCreated) {
        path_ = path;
      }
      if (created != Created::usable) {
        throw StudyVideoException("the lesson video could not be written to a temporary file");
      }
    }
    if (!file_.write(slice)) {
      throw StudyVideoException("the lesson video could not be written to a temporary file");
    }
  }

  // The whole file, closed; null when nothing was written.
  std::unique_ptr<TemporaryVideoFile> finish() {
    if (path_.isEmpty()) {
      return nullptr;
    }
    if (!file_.close()) {
      throw StudyVideoException("the lesson video could not be written to a temporary file");
    }
    return std::make_unique<TemporaryVideoFile>(std::exchange(path_, QString()));
  }

 private:
  QString folder_;
  QString path_;
  ExclusiveFile file_;
};

// Waits for the one result of a method call. Completes with a failure when
// the messenger goes away first, so no caller waits for ever.
class PendingWindowCall : public QObject {
  Q_OBJECT

 public:
  std::optional<engine::MethodResult> result;

  void finish(engine::MethodResult outcome) {
    // The first outcome wins. A reply and the loss of the messenger can both arrive, and only one
    // may set the result and emit finished.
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
  messenger->send(
      kVideoWindowChannel,
      codec.encodeMethodCall(engine::MethodCall{method, QCborValue(QCborValue::Null)}),
      [guard, &codec](const QByteArray& bytes) {
        if (!guard) {
          return;
        }
        std::optional<engine::MethodResult> decoded = codec.decodeResult(bytes);
        guard->finish(decoded ? *decoded : engine::MethodResult::error(u"malformed_reply"_s));
      });
  auto waiting = qCoro(pending.get(), &PendingWindowCall::finished);
  co_await std::move(waiting);
  const engine::MethodResult& result = *pending->result;
  if (!result.isSuccess()) {
    const QString why = result.kind() == engine::MethodResult::Kind::NotImplemented
                            ? u"not implemented"_s
                            : result.errorCode() + u": "_s + result.errorMessage();
    throw StudyVideoException(
        u"the video window could not %1 (%2)"_s.arg(method, why).toStdString());
  }
}

}  // namespace

TemporaryVideoFile::~TemporaryVideoFile() {
  // A failure (the file already gone, the folder unwritable) is ignored.
  QFile::remove(path_);
}

StudyVideoSource::StudyVideoSource() = default;

// Defined here, where video_player.h is included, because unique_ptr needs the complete player
// type to delete it.
StudyVideoSource::~StudyVideoSource() = default;

VideoPlayerFactory pluginVideoPlayers(std::function<engine::VideoPlayerPlugin*()> plugin) {
  return [plugin = std::move(plugin)](
             const QUrl& source,
             const QList<QSslCertificate>& trusted) -> std::unique_ptr<engine::VideoPlayer> {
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
  TemporaryVideoWriter writer(folder);
  writer.write(bytes);
  return writer.finish();
}

QCoro::Task<std::shared_ptr<StudyVideoSource>> openStudyVideo(
    std::shared_ptr<StudyRepository> study, VideoPlayerFactory players, QString temporaryFolder,
    QString owner, QString lessonId, QString videoUrl) {
  const QUrl stream = study->mediaStreamUrl(videoUrl);
  // The cached video is decrypted slice by slice straight into its file, on
  // the store's worker thread for a video of any size: it is never held in
  // memory, and the page never stops for it. The file is used only once the
  // whole entry has been authenticated; one that failed goes with the writer.
  auto writer = std::make_shared<TemporaryVideoWriter>(temporaryFolder);
  auto reading = study->streamVideo(owner, lessonId, [writer](QByteArrayView slice) {
    // An empty video is no file: the page streams instead.
    if (!slice.isEmpty()) {
      writer->write(slice);
    }
  });
  co_await std::move(reading);
  auto source = std::make_shared<StudyVideoSource>();
  source->file = writer->finish();
  QUrl address = stream;
  if (source->file) {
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

QCoro::Task<bool> toggleStudyPictureInPicture(QPointer<engine::Messenger> messenger, bool compact) {
  auto calling = callVideoWindow(std::move(messenger), compact ? u"restore"_s : u"compact"_s);
  co_await std::move(calling);
  co_return !compact;
}

}  // namespace kivo

#include "study_video_native.moc"
