// Opening a cached lesson video of 50, 100 and 500 MB as the video page does
// (openStudyVideo: the "media:" entry out of the store into the player's
// temporary file), measured as the growth of the process's peak resident
// memory (VmHWM, reset before each opening) over its resident memory just
// before, and the longest time this thread went without running its 5 ms
// timer meanwhile. Goal: peak growth within 32 MiB whatever the size, and no
// stall longer than the idle loop's own (IdleLoop, measured in the same run).
//
//   build/bench/bench_video_memory [MB ...]    (default: 50 100 500)
//
// Linux only (it reads /proc/self/status and resets the peak through
// /proc/self/clear_refs). Each size runs twice: the first opening of a run,
// whose key is looked up first, and a second with the key at hand. A second
// table measures the download's last step the same way: a video of each
// size stored from its temporary file (StudyStore::putFile).

#include "data/kivo_api.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/uuid_generator.h"
#include "presentation/video/study_video_native.h"
#include "support/fakes.h"

#include "kivo/engine/video_player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace kivo;

const QString kOwner = QStringLiteral("s-1001");

// The result is shared with the settling coroutine, which takes it by value.
template <typename T>
struct Settled {
  std::optional<T> value;
  bool done = false;
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Settled<T>> out) {
  T value = co_await std::move(task);
  out->value.emplace(std::move(value));
  out->done = true;
}

QCoro::Task<void> settle(QCoro::Task<void> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

template <typename T>
T drive(QCoro::Task<T> task) {
  const auto out = std::make_shared<Settled<T>>();
  auto waiter = settle(std::move(task), out);
  while (!out->done) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return std::move(*out->value);
}

void drive(QCoro::Task<void> task) {
  const auto done = std::make_shared<bool>(false);
  auto waiter = settle(std::move(task), done);
  while (!*done) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) {
    return -1;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) {
      return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
  }
  return -1;
}

bool resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A 5 ms timer on this thread, answering the longest gap between its ticks.
class GapMeter {
 public:
  GapMeter() {
    ticks_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks_, &QTimer::timeout, [this] { tick(); });
    since_.start();
    ticks_.start(5);
  }
  double stop() {
    tick();
    ticks_.stop();
    return longest_;
  }

 private:
  void tick() {
    longest_ = std::max(longest_, double(since_.nsecsElapsed()) / 1e6);
    since_.restart();
  }
  QElapsedTimer since_;
  QTimer ticks_;
  double longest_ = 0;
};

class NullPlayer final : public engine::VideoPlayer {
 public:
  QCoro::Task<> initialize() override { co_return; }
  engine::VideoValue value() const override { return {}; }
  void play() override {}
  void pause() override {}
  void seekTo(qint64) override {}
  void setPlaybackSpeed(double) override {}
  QObject* videoOutput() const override { return nullptr; }
  void setVideoOutput(QObject*) override {}
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QList<qint64> sizes;
  for (int i = 1; i < argc; ++i) {
    sizes << QByteArray(argv[i]).toLongLong();
  }
  if (sizes.isEmpty()) {
    sizes = {50, 100, 500};
  }
  if (!resetPeak()) {
    std::fprintf(stderr, "cannot reset the peak resident size\n");
    return 1;
  }

  {
    GapMeter gaps;
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("IdleLoop: longest stall %.1f ms\n", gaps.stop());
  }

  QNetworkAccessManager client;
  KivoApi api(&client, QStringLiteral("http://127.0.0.1:9"));
  test::MemorySecretStore secrets;
  SystemWallClock wallClock;
  SystemMonotonicClock monotonicClock;
  SecureRandomSource random;
  SystemUuidGenerator uuids;
  const VideoPlayerFactory players = [](const QUrl&, const QList<QSslCertificate>&) {
    return std::unique_ptr<engine::VideoPlayer>(std::make_unique<NullPlayer>());
  };
  std::printf("%8s %-10s %14s %16s %14s %12s\n", "MB", "key", "RSS before MiB", "peak growth MiB",
              "longest stall", "file MB");
  int failures = 0;
  for (const qint64 megabytes : sizes) {
    test::TempDirectories directories;
    {
      StudyStore writer(secrets, wallClock, directories, random);
      drive(
          writer.put(kOwner, QStringLiteral("media:L1"), QByteArray(megabytes * 1000 * 1000, 'v')));
    }
    for (const bool keyKnown : {false, true}) {
      auto store = std::make_shared<StudyStore>(secrets, wallClock, directories, random);
      auto repository = std::make_shared<StudyRepository>(api, *store, uuids, monotonicClock);
      if (keyKnown) {
        drive(store->put(kOwner, QStringLiteral("warm-up"), "x"));
      }
      resetPeak();
      const qint64 before = statusKiB("VmRSS:");
      GapMeter gaps;
      std::shared_ptr<StudyVideoSource> source =
          drive(openStudyVideo(repository, players, directories.temporary(), kOwner,
                               QStringLiteral("L1"), QStringLiteral("/video.mp4")));
      const double stall = gaps.stop();
      const qint64 peak = statusKiB("VmHWM:");
      const qint64 fileBytes = source->file ? QFile(source->file->path()).size() : -1;
      if (fileBytes != megabytes * 1000 * 1000) {
        ++failures;
      }
      std::printf("%8lld %-10s %14.1f %16.1f %11.1f ms %12.1f\n", static_cast<long long>(megabytes),
                  keyKnown ? "at hand" : "looked up", before / 1024.0, (peak - before) / 1024.0,
                  stall, fileBytes / 1e6);
      std::fflush(stdout);
    }
  }

  // The download's last step: the video from its temporary file into the
  // store (what cacheVideo does once the body has arrived).
  std::printf("\n%8s %-10s %14s %16s %14s\n", "MB", "stored", "RSS before MiB", "peak growth MiB",
              "longest stall");
  for (const qint64 megabytes : sizes) {
    test::TempDirectories directories;
    const QString path = directories.temporary() + QStringLiteral("/download.mp4");
    {
      QFile file(path);
      const QByteArray slice(1000 * 1000, 'v');
      if (!file.open(QIODevice::WriteOnly)) {
        return 1;
      }
      for (qint64 i = 0; i < megabytes; ++i) {
        file.write(slice);
      }
    }
    StudyStore store(secrets, wallClock, directories, random);
    drive(store.put(kOwner, QStringLiteral("warm-up"), "x"));
    resetPeak();
    const qint64 before = statusKiB("VmRSS:");
    GapMeter gaps;
    drive(store.putFile(kOwner, QStringLiteral("media:L1"), path));
    const double stall = gaps.stop();
    const qint64 peak = statusKiB("VmHWM:");
    std::printf("%8lld %-10s %14.1f %16.1f %11.1f ms\n", static_cast<long long>(megabytes),
                "putFile", before / 1024.0, (peak - before) / 1024.0, stall);
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 2;
}
