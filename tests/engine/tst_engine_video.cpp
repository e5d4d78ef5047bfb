/*
 * Drives the engine's video plug-in through its public interface: when its libraries load, how a
 * clip opens and plays, how bad sources fail, and what setting certificates leaves on disk. Setup
 * renders the clip with the ffmpeg program and registers the plug-in with a real engine. The tests
 * share that clip and plug-in, but each creates the player it needs. Qt Test runs them in the
 * order of declaration, and the loading check has to come before anything else that creates a
 * player.
 */
#include "kivo/engine/engine.h"
#include "kivo/engine/platform_error.h"
#include "kivo/engine/plugin_registrar.h"
#include "kivo/engine/video_player.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using kivo::engine::PlatformException;
using kivo::engine::VideoPlayer;
using kivo::engine::VideoPlayerPlugin;
using namespace Qt::Literals::StringLiterals;

namespace {

// Searches the list of files mapped into this process. Part of a name is enough:
// "libQt6Multimedia.so" also matches a path ending in ".so.6". A list that cannot be opened counts
// as not loaded.
bool loaded(const char* library) {
  QFile maps(u"/proc/self/maps"_s);
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

// The video player plug-in over the real media backend, with a one-second
// 160 × 90 H.264 clip made for the run.
class EngineVideoTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    clip_ = dir_.filePath(u"clip.mp4"_s);
    QProcess ffmpeg;
    // The test source produces RGB, so yuv420p is asked for explicitly; libx264 could otherwise
    // pick a 4:4:4 format that many H.264 decoders refuse.
    ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"testsrc=duration=1:size=160x90:rate=10"_s, u"-c:v"_s, u"libx264"_s,
                               u"-pix_fmt"_s, u"yuv420p"_s, clip_});
    // Also false when ffmpeg cannot be started; a failed setup keeps the tests from running.
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);

    engine_ = std::make_unique<kivo::engine::Engine>(kivo::engine::StartSettings{}, &view_);
    QVERIFY(
        kivo::engine::registerVideoPlayerPlugin(engine_->registrarForPlugin(u"video_player"_s)));
    plugin_ = engine_->plugins()->plugin<VideoPlayerPlugin>(u"video_player"_s);
    QVERIFY(plugin_);
  }

  // The video module, Qt Multimedia with it, and GStreamer are loaded when
  // the first player is asked for, not while the program starts and
  // registers its plug-ins.
  void mediaBackendLoadedOnFirstUse() {
    const auto media = {"libkivo_engine_video.so", "libQt6Multimedia.so", "libgstreamer-1.0.so"};
    for (const char* library : media) QVERIFY2(!loaded(library), library);
    const auto player = plugin_->createPlayer(QUrl::fromLocalFile(clip_));
    QVERIFY(player);
    // Creating the player must be enough to load all three; initialize() is not called here.
    for (const char* library : media) QVERIFY2(loaded(library), library);
  }

  void opensAndPlaysToTheEnd() {
    const auto player = plugin_->createPlayer(QUrl::fromLocalFile(clip_));
    QVERIFY(!player->value().initialized);
    kivo::test::runTask(player->initialize());
    const auto opened = player->value();
    QVERIFY(opened.initialized);
    QVERIFY(opened.error.isEmpty());
    // Accepts 900 to 1100 ms; the margin is one frame at 10 frames a second.
    QVERIFY2(qAbs(opened.durationMs - 1000) <= 100, qPrintable(QString::number(opened.durationMs)));
    QCOMPARE(opened.aspectRatio, 160.0 / 90.0);

    // Attached after opening, so the changes counted belong to playback.
    QSignalSpy changes(player.get(), &VideoPlayer::valueChanged);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->value().completed, 20000);
    QVERIFY(!changes.isEmpty());
  }

  void unplayableSourceFails_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing file") << u"missing.mp4"_s << QByteArray();
    QTest::newRow("not a video") << u"text.mp4"_s << QByteArray("not a video at all");
  }

  void unplayableSourceFails() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = dir_.filePath(name);
    // Empty content means that no file is written, which makes the missing-file case. Otherwise
    // the file is closed at the end of this block, before the player opens it.
    if (!content.isEmpty()) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    const auto player = plugin_->createPlayer(QUrl::fromLocalFile(path));
    // The failure must show twice: as an exception from the task and as an error text in the
    // player's value.
    QVERIFY_THROWS_EXCEPTION(PlatformException, kivo::test::runTask(player->initialize()));
    QVERIFY(!player->value().initialized);
    QVERIFY(!player->value().error.isEmpty());
  }

  // The service's own CA for streams reaches GIO without a file on disk: a
  // crash or a kill cannot leave it behind in the temporary folder.
  void trustedCertificatesLeaveNoFile() {
    QFile ca(QString::fromUtf8(KIVO_DEVSERVICE_CA_FILE));
    QVERIFY(ca.open(QIODevice::ReadOnly));
    const QByteArray pem = ca.readAll();
    QTemporaryDir temporary;
    const QByteArray previous = qgetenv("TMPDIR");
    // Points temporary files at a fresh, empty folder, so that anything left there must come from
    // the call below.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const bool trusted = plugin_->setTrustedCertificates(pem);
    const QStringList left =
        QDir(temporary.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Restored before the checks, because a failing QVERIFY returns at once and would leave later
    // tests with a deleted folder.
    qputenv("TMPDIR", previous);
    QVERIFY(trusted);
    QCOMPARE(left, QStringList());
  }

  void cleanupTestCase() { engine_.reset(); }

 private:
  QTemporaryDir dir_;
  QString clip_;
  // Declared before engine_, so it outlives the engine that was given its address.
  QQuickWindow view_;
  std::unique_ptr<kivo::engine::Engine> engine_;
  VideoPlayerPlugin* plugin_ = nullptr;
};

QTEST_MAIN(EngineVideoTest)
#include "tst_engine_video.moc"
