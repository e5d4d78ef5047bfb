// Video playback over Qt Multimedia, built as a module of its own: Qt
// Multimedia and the audio and codec libraries it brings are loaded when the
// first video opens, not with every start of the program.

#include "kivo/engine/video_player.h"

#include "kivo/engine/platform_error.h"

#include <QAudioOutput>
#include <QFile>
#include <QLibrary>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QSize>

#include <qcoro/qcorosignal.h>

#include <utility>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#endif
namespace kivo::engine {

namespace {

// Opens once: a coroutine waits on one signal of it, so it is resumed once
// however often the underlying value changes (valueChanged comes in bursts
// while media loads).
class Gate : public QObject {
  Q_OBJECT

 public:
  void open() {
    if (opened_) return;
    opened_ = true;
    Q_EMIT opened();
  }

 Q_SIGNALS:
  void opened();

 private:
  bool opened_ = false;
};

class MediaVideoPlayer final : public VideoPlayer {
 public:
  explicit MediaVideoPlayer(QUrl source) : source_(std::move(source)) {
    player_.setAudioOutput(&audio_);
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this, &MediaVideoPlayer::statusChanged);
    connect(&player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
              error_ = text.isEmpty() ? QStringLiteral("The video cannot be played.") : text;
              publish();
            });
    connect(&player_, &QMediaPlayer::positionChanged, this, &MediaVideoPlayer::publish);
    connect(&player_, &QMediaPlayer::durationChanged, this, [this] {
      settleWhenLoaded();
      publish();
    });
    connect(&player_, &QMediaPlayer::playbackStateChanged, this, &MediaVideoPlayer::publish);
    connect(&player_, &QMediaPlayer::metaDataChanged, this, &MediaVideoPlayer::publish);
  }

  QCoro::Task<> initialize() override {
    if (!settled() && player_.source().isEmpty()) player_.setSource(source_);
    if (!settled()) {
      QPointer<MediaVideoPlayer> self(this);
      Gate gate;
      connect(this, &VideoPlayer::valueChanged, &gate, [this, &gate] {
        if (settled()) gate.open();
      });
      connect(this, &QObject::destroyed, &gate, &Gate::open);
      auto opening = qCoro(&gate, &Gate::opened);
      co_await opening;
      if (!self) throw PlatformException("the video player was released while it opened");
    }
    if (!error_.isEmpty()) throw PlatformException(error_.toStdString());
  }

  VideoValue value() const override {
    VideoValue value;
    value.initialized = initialized_;
    value.playing = player_.playbackState() == QMediaPlayer::PlayingState;
    value.completed = player_.mediaStatus() == QMediaPlayer::EndOfMedia;
    value.positionMs = player_.position();
    value.durationMs = player_.duration();
    const QSize size = player_.metaData().value(QMediaMetaData::Resolution).toSize();
    if (size.width() > 0 && size.height() > 0)
      value.aspectRatio = double(size.width()) / size.height();
    value.error = error_;
    return value;
  }

  void play() override { player_.play(); }
  void pause() override { player_.pause(); }
  void seekTo(qint64 positionMs) override { player_.setPosition(positionMs); }
  void setPlaybackSpeed(double speed) override { player_.setPlaybackRate(speed); }

  QObject* videoOutput() const override { return player_.videoOutput(); }
  void setVideoOutput(QObject* output) override {
    if (output == player_.videoOutput()) return;
    player_.setVideoOutput(output);
    Q_EMIT videoOutputChanged();
  }

 private:
  // Opened once the media is loaded and its duration known: a stream may
  // report it a moment after loading, and resuming needs it.
  void settleWhenLoaded() {
    switch (player_.mediaStatus()) {
      case QMediaPlayer::LoadedMedia:
      case QMediaPlayer::BufferingMedia:
      case QMediaPlayer::BufferedMedia:
        if (player_.duration() > 0) initialized_ = true;
        break;
      case QMediaPlayer::EndOfMedia:
        initialized_ = true;
        break;
      default:
        break;
    }
  }

  void statusChanged(QMediaPlayer::MediaStatus status) {
    switch (status) {
      case QMediaPlayer::LoadedMedia:
      case QMediaPlayer::BufferingMedia:
      case QMediaPlayer::BufferedMedia:
      case QMediaPlayer::EndOfMedia:
        settleWhenLoaded();
        break;
      case QMediaPlayer::InvalidMedia:
        if (error_.isEmpty()) error_ = QStringLiteral("The video cannot be played.");
        break;
      case QMediaPlayer::NoMedia:
      case QMediaPlayer::LoadingMedia:
      case QMediaPlayer::StalledMedia:
        break;
    }
    publish();
  }

  bool settled() const { return initialized_ || !error_.isEmpty(); }

  // Listeners hear of changes only.
  void publish() {
    VideoValue now = value();
    if (now == published_) return;
    published_ = std::move(now);
    Q_EMIT valueChanged();
  }

  QUrl source_;
  QMediaPlayer player_;
  QAudioOutput audio_;
  bool initialized_ = false;
  QString error_;
  VideoValue published_;
};

#if defined(Q_OS_LINUX)
bool gstreamerElementsPresent();
#endif

class MediaVideoPlayerPlugin final : public VideoPlayerPlugin {
 public:
  std::unique_ptr<VideoPlayer> createPlayer(const QUrl& source) override {
    if (!backendComplete()) return nullptr;
    return std::make_unique<MediaVideoPlayer>(source);
  }

  bool setTrustedCertificates(const QByteArray& anchorsPem) override {
    if (anchorsPem.isEmpty() || !backendComplete()) return false;
    if (anchorsPem == trustedPem_) return true;
    if (!gstreamerStreamsOverGio()) return false;
    // GStreamer's HTTP source checks servers against GIO's default TLS
    // database, which reads its anchors from a file: here a file in memory
    // only, which no crash can leave behind, kept open for as long as the
    // database may read it.
    AnchorsInMemory anchors(anchorsPem);
    if (!anchors.valid()) return false;
    if (!installDefaultTlsDatabase(QFile::encodeName(anchors.path()))) return false;
    anchors_ = std::move(anchors);
    trustedPem_ = anchorsPem;
    return true;
  }

 private:
  // PEM text in an anonymous file of the kernel's, named by the process's
  // own descriptor path. Where there is no such file, there are no anchors:
  // nothing is written to disk.
  class AnchorsInMemory {
   public:
    AnchorsInMemory() = default;
    explicit AnchorsInMemory(const QByteArray& pem) {
#if defined(Q_OS_LINUX)
      fd_ = ::memfd_create("kivo-anchors", MFD_CLOEXEC);
      if (fd_ < 0) return;
      qsizetype offset = 0;
      while (offset < pem.size()) {
        const ssize_t n = ::write(fd_, pem.constData() + offset, size_t(pem.size() - offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          reset();
          return;
        }
        offset += n;
      }
#else
      Q_UNUSED(pem);
#endif
    }
    AnchorsInMemory(AnchorsInMemory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    AnchorsInMemory& operator=(AnchorsInMemory&& other) noexcept {
      if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
      }
      return *this;
    }
    AnchorsInMemory(const AnchorsInMemory&) = delete;
    AnchorsInMemory& operator=(const AnchorsInMemory&) = delete;
    ~AnchorsInMemory() { reset(); }

    bool valid() const { return fd_ >= 0; }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

   private:
    void reset() {
#if defined(Q_OS_LINUX)
      if (fd_ >= 0) ::close(fd_);
#endif
      fd_ = -1;
    }

    int fd_ = -1;
  };

  // Asked on first use, not at registration: loading GStreamer and its
  // registry takes tens of milliseconds, and seconds when the registry is
  // rebuilt (after an update), and nothing needs it before a video opens.
  bool backendComplete() {
#if defined(Q_OS_LINUX)
    if (!backendChecked_) {
      backendComplete_ = gstreamerElementsPresent();
      backendChecked_ = true;
    }
#endif
    return backendComplete_;
  }

  static bool gstreamerStreamsOverGio() {
    const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
    return chosen.isEmpty() || chosen == "gstreamer";
  }

  // g_tls_backend_set_default_database with a GTlsFileDatabase of `anchors`.
  static bool installDefaultTlsDatabase(const QByteArray& anchors) {
    QLibrary gio(QStringLiteral("gio-2.0"), 0);
    if (!gio.load()) return false;
    using GetBackend = void* (*)();
    using NewFileDatabase = void* (*)(const char*, void**);
    using SetDefault = void (*)(void*, void*);
    using Unref = void (*)(void*);
    using FreeError = void (*)(void*);
    const auto getBackend = reinterpret_cast<GetBackend>(gio.resolve("g_tls_backend_get_default"));
    const auto newDatabase =
        reinterpret_cast<NewFileDatabase>(gio.resolve("g_tls_file_database_new"));
    const auto setDefault =
        reinterpret_cast<SetDefault>(gio.resolve("g_tls_backend_set_default_database"));
    const auto unref = reinterpret_cast<Unref>(gio.resolve("g_object_unref"));
    const auto freeError = reinterpret_cast<FreeError>(gio.resolve("g_error_free"));
    if (!getBackend || !newDatabase || !setDefault || !unref || !freeError) return false;
    void* backend = getBackend();
    if (!backend) return false;
    void* error = nullptr;
    void* database = newDatabase(anchors.constData(), &error);
    if (!database) {
      if (error) freeError(error);
      return false;
    }
    setDefault(backend, database);
    unref(database);
    return true;
  }

  bool backendChecked_ = false;
  bool backendComplete_ = true;
  QByteArray trustedPem_;
  AnchorsInMemory anchors_;
};

#if defined(Q_OS_LINUX)
// Qt 6.4 plays through GStreamer here, and builds its pipeline from these
// elements without checking for them; a missing one crashes the player.
bool gstreamerElementsPresent() {
  const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
  if (!chosen.isEmpty() && chosen != "gstreamer") return true;
  QLibrary library(QStringLiteral("gstreamer-1.0"), 0);
  if (!library.load()) return false;
  using InitCheck = int (*)(int*, char***, void**);
  using FindFactory = void* (*)(const char*);
  using Unref = void (*)(void*);
  const auto initCheck = reinterpret_cast<InitCheck>(library.resolve("gst_init_check"));
  const auto findFactory =
      reinterpret_cast<FindFactory>(library.resolve("gst_element_factory_find"));
  const auto unref = reinterpret_cast<Unref>(library.resolve("gst_object_unref"));
  if (!initCheck || !findFactory || !unref || !initCheck(nullptr, nullptr, nullptr)) return false;
  for (const char* element : {"uridecodebin", "videoconvert", "videoscale", "audioconvert",
                              "audioresample", "volume", "autoaudiosink"}) {
    void* factory = findFactory(element);
    if (!factory) return false;
    unref(factory);
  }
  return true;
}
#endif

}  // namespace

}  // namespace kivo::engine

// The module's one entry: the engine loads this library when the first
// video opens and takes the plug-in over (see video_player_loader.cpp).
extern "C" Q_DECL_EXPORT kivo::engine::VideoPlayerPlugin* kivo_engine_video_plugin() {
  return new kivo::engine::MediaVideoPlayerPlugin;
}

#include "video_player_plugin.moc"
