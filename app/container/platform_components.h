#pragma once

// The platform components the logic reaches directly. The service container
// holds them: the program registers the real ones when it starts, tests put
// doubles there. Service accessors take them from the container when they
// create their services.

#include "data/platform.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include <memory>
#include <optional>

namespace kivo {

namespace engine {
class Messenger;
class VideoPlayer;
}  // namespace engine

// Makes a video player for a local file or a network address (created, not
// yet initialised); a stream's server is checked against `trusted` (empty: the
// system's CAs). Answers null when the machine cannot play video.
using VideoPlayerFactory = std::function<std::unique_ptr<engine::VideoPlayer>(
    const QUrl& source, const QList<QSslCertificate>& trusted)>;

// Where the service client connects when it is not the address fixed into
// the build: tools and end-to-end tests point the app at a local service.
struct ServiceEndpoint {
  QString baseUrl;
  QList<QSslCertificate> extraCa;
};

// Notifications of the machine's connection kinds ("wifi", "ethernet", …, or
// only "none") from the window shell's connectivity monitor.
class ConnectivityFeed {
 public:
  virtual ~ConnectivityFeed() = default;
  // Calls `onChange` with every new list until the returned object is
  // destroyed. Null when no monitor is available (yet).
  virtual std::unique_ptr<QObject> subscribe(std::function<void(const QStringList&)> onChange) = 0;
};

// Reading text aloud through the window shell's speech plug-in. One reader
// per screen; failures are the reader's own business and are not reported.
class SpeechReader {
 public:
  virtual ~SpeechReader() = default;
  // Completes with whether the language (a code such as "zh-CN") was taken.
  virtual QCoro::Task<bool> setLanguage(QString code) = 0;
  // Reads `text` from its beginning, replacing whatever is being read.
  virtual void speak(const QString& text) = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
};

struct PlatformComponents {
  std::shared_ptr<SecretStore> secretStore;
  std::shared_ptr<Directories> directories;
  std::shared_ptr<WallClock> wallClock = std::make_shared<SystemWallClock>();
  std::shared_ptr<MonotonicClock> monotonicClock = std::make_shared<SystemMonotonicClock>();
  std::shared_ptr<RandomSource> random = std::make_shared<SecureRandomSource>();
  std::shared_ptr<ConnectivityFeed> connectivity;
  std::optional<ServiceEndpoint> endpoint;
  // Makes a speech reader; null when the machine has no speech, and then the
  // reading buttons do nothing.
  std::function<std::unique_ptr<SpeechReader>()> speech;
  // The lesson videos' players; empty when the machine has no video player.
  VideoPlayerFactory videoPlayer;
  // The messenger of the shell's native channels (the compact video window);
  // empty or answering null when there is no shell.
  std::function<engine::Messenger*()> messenger;
};

// Registers the real secret store, directory lookup and video player (made by
// `videoPlayers`, the shell's player plug-in) into `components`, in that
// order, each guarded on its own: a failure is written to the debug output and
// the next one still runs.
void registerPlatformComponents(PlatformComponents& components,
                                VideoPlayerFactory videoPlayers = {});

}  // namespace kivo
