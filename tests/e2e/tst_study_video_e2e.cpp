// The video page playing the local service's H.264 previews through the real
// media backend: from the encrypted cache by way of a private temporary file,
// and streamed over HTTPS from the service. The player finds the length the
// lesson's bundle states and the shape its unit's clip was rendered in; the
// position advances and is recorded.

#include "presentation/video/study_video.h"
#include "study_device.h"
#include "support/ui_test_support.h"

#include "kivo/engine/engine.h"
#include "kivo/engine/plugin_registrar.h"
#include "kivo/engine/video_player.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Width per height of the clip rendered for a lesson's unit, as the preview
// manifest asks for it.
double clipShape(const QString& lessonId) {
  QFile file(QStringLiteral(KIVO_PREVIEW_MANIFEST));
  if (!file.open(QIODevice::ReadOnly)) {
    return 0;
  }
  const QString unit = lessonId.left(lessonId.lastIndexOf(u"-l"_s));
  const Json manifest = Json::parse(file.readAll().toStdString());
  return manifest.at("clips").at(unit.toStdString()).at("shape") == "16:9" ? 640.0 / 360.0
                                                                           : 640.0 / 480.0;
}

}  // namespace

class StudyVideoE2eTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // Without a running service nothing else can work, and a QVERIFY that fails here makes Qt Test
    // skip the test functions.
    QVERIFY(service_.start());
    // One engine and one plugin registration serve both rows. The window is given by pointer, so
    // view_ must outlive the engine.
    engine_ = std::make_unique<engine::Engine>(engine::StartSettings{}, &view_);
    QVERIFY(engine::registerVideoPlayerPlugin(engine_->registrarForPlugin(u"video_player"_s)));
  }

  void playsFromTheCacheAndFromTheService_data() {
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("subject");
    QTest::newRow("cached, maths") << true << u"math"_s;
    QTest::newRow("streamed, Chinese") << false << u"chinese"_s;
  }
  void playsFromTheCacheAndFromTheService() {
    QFETCH(bool, cached);
    QFETCH(QString, subject);
    QTemporaryDir root;
    SequenceUuidGenerator ids;
    StudyDevice device(service_.baseUrl(), root.path(), ids);
    const SchoolSession session =
        studentSession(service_, cached ? u"13800000061"_s : u"13800000062"_s);
    const QString lessonId = firstLessonId(service_, session, subject);
    const Json bundle =
        service_.call(u"GET"_s, u"/lessons/"_s + lessonId + u"/bundle"_s, nullptr, session.token)
            .data();
    const double seconds = bundle.at("video").at("durationSeconds").get<double>();
    QVERIFY2(seconds >= 20 && seconds <= 60, qPrintable(QString::number(seconds)));
    // The bundle as the service describes it, without the background
    // download that bundle() starts, so that the streamed case stays uncached.
    LessonBundle lesson;
    lesson.lessonId = lessonId;
    lesson.title = u"预习"_s;
    lesson.videoUrl = u"/kivo/media/lessons/"_s + lessonId + u".mp4"_s;
    if (cached) {
      const std::optional<qint64> size =
          runTask(device.repository.cacheVideo(session.subjectId, lesson));
      QVERIFY(size && *size > 1000);
    }
    QVERIFY(!runTask(device.repository.heartbeat(session)).is_null());
    QVERIFY(device.repository.canStudy(session));

    auto clock = std::make_shared<ManualClock>();
    QList<QUrl> sources;
    StudyVideoPlatform platform;
    const VideoPlayerFactory players = pluginVideoPlayers([this] {
      return engine_->plugins()->plugin<engine::VideoPlayerPlugin>(u"video_player"_s);
    });
    platform.players = [&sources, players](const QUrl& source,
                                           const QList<QSslCertificate>& trusted) {
      sources << source;
      return players(source, trusted);
    };
    platform.temporaryFolder = root.path();
    platform.clock = clock;
    const std::shared_ptr<StudyRepository> study(&device.repository, [](StudyRepository*) {});
    auto state = std::make_unique<StudyVideoState>(lesson, session, study, platform, [] {});
    QTRY_COMPARE_WITH_TIMEOUT(state->phase(), u"ready"_s, 20000);
    QCOMPARE(sources.size(), 1);
    QString file;
    if (cached) {
      QVERIFY(sources.first().isLocalFile());
      file = sources.first().toLocalFile();
      QCOMPARE(QFileInfo(file).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadUser | QFileDevice::WriteUser);
    } else {
      QCOMPARE(sources.first().scheme(), u"https"_s);
    }
    QVERIFY2(qAbs(state->durationMs() - seconds * 1000) <= 200,
             qPrintable(QString::number(state->durationMs())));
    QCOMPARE(state->aspectRatio(), clipShape(lessonId));

    state->startTogglePlay();
    QTRY_VERIFY_WITH_TIMEOUT(state->positionMs() >= 1200, 20000);
    clock->advance(StudyVideoState::kTick);
    QTRY_VERIFY_WITH_TIMEOUT(
        runTask(device.store.json(session.subjectId, u"video:"_s + lessonId)).has_value(), 10000);
    const Json record = *runTask(device.store.json(session.subjectId, u"video:"_s + lessonId));
    QVERIFY(record.at("position").get<qint64>() >= 1);

    state.reset();
    if (cached) {
      QTRY_VERIFY(!QFile::exists(file));
    }
  }

  void cleanupTestCase() { engine_.reset(); }

 private:
  DevService service_;
  QQuickWindow view_;
  std::unique_ptr<engine::Engine> engine_;
};

QTEST_MAIN(StudyVideoE2eTest)
#include "tst_study_video_e2e.moc"
