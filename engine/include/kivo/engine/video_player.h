#pragma once

#include "kivo/engine/export.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kivo::engine {

class PluginRegistrar;

inline constexpr const char* videoPlayerPluginName = "video_player";

struct KIVO_ENGINE_EXPORT VideoValue {
  bool initialized = false;
  bool playing = false;
  bool completed = false;
  qint64 positionMs = 0;
  qint64 durationMs = 0;
  double aspectRatio = 1.0;  // width / height; 1 while the size is unknown
  QString error;             // empty unless playback failed

  friend bool operator==(const VideoValue&, const VideoValue&) = default;
};

// One video from a local file or a network address.
class KIVO_ENGINE_EXPORT VideoPlayer : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)

 public:
  using QObject::QObject;

  // Opens the source; throws PlatformException when it cannot be played.
  virtual QCoro::Task<> initialize() = 0;
  virtual VideoValue value() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seekTo(qint64 positionMs) = 0;
  virtual void setPlaybackSpeed(double speed) = 0;

  // The picture: a QML VideoOutput (or a QVideoSink) to draw into.
  virtual QObject* videoOutput() const = 0;
  virtual void setVideoOutput(QObject* output) = 0;

 Q_SIGNALS:
  void valueChanged();
  void videoOutputChanged();
};

class KIVO_ENGINE_EXPORT VideoPlayerPlugin : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Created but not initialised; none when this machine cannot play video.
  virtual std::unique_ptr<VideoPlayer> createPlayer(const QUrl& source) = 0;

  // Checks the servers of later network players against `anchorsPem` (PEM
  // certificates, in place of the system's list), for a school service with
  // its own certificate authority. False when the backend cannot take them;
  // the system's list stays then.
  virtual bool setTrustedCertificates(const QByteArray& anchorsPem) {
    Q_UNUSED(anchorsPem);
    return false;
  }
};

// Registers a VideoPlayerPlugin over Qt Multimedia. Qt Multimedia comes
// in a module beside the engine library (kivo_engine_video), loaded when the
// first player is asked for, not here; the media backend is checked then
// too. A missing module, or a backend that lacks the parts a player needs (a
// player made without them would crash), gives no players.
KIVO_ENGINE_EXPORT bool registerVideoPlayerPlugin(PluginRegistrar* registrar);

}  // namespace kivo::engine
