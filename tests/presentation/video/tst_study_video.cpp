// The video page over a player double, a fake clock and the real method
// channel: opening and resuming, recording positions, retries, the compact
// window, leaving for the warm-up, the time limit, and the page itself.

#include "data/study_file.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/temporary_files.h"
#include "presentation/video/study_video.h"
#include "presentation/video/study_video_native.h"
#include "support/run_task.h"
#include "support/study_fakes.h"
#include "support/ui_test_support.h"

#include "kivo/engine/messenger.h"
#include "kivo/engine/method_channel.h"
#include "kivo/engine/platform_error.h"
#include "kivo/engine/video_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// What the players of one test did, in order: "create <url>", "initialize",
// "play", "pause", "seek 12000", "speed 1.25", "release".
struct PlayerLog {
  // Shared by the page and each player it makes, so it outlives them: "release" comes from a
  // player's destructor and can still be read once the state is gone. Players made by retries
  // write to the same list, which is how the order between an old player's release and a new one's
  // creation can be compared.
  QStringList calls;
  QList<QUrl> sources;
  // Held initialisations wait for this gate.
  Gate gate;
  // How the next initialisations end: true fails them.
  bool failInitialize = false;
  // Copied by FakePlayer's constructor together with the aspect ratio, so a test has to set them
  // before it opens the page. The default of 205 s reads as 03:25 on the page.
  qint64 durationMs = 205'000;
  double aspectRatio = 16.0 / 9.0;
};

class FakePlayer final : public engine::VideoPlayer {
 public:
  explicit FakePlayer(std::shared_ptr<PlayerLog> log) : log_(std::move(log)) {
    now.durationMs = log_->durationMs;
    now.aspectRatio = log_->aspectRatio;
  }
  // Logged on destruction, so "release" in the log means that the owner has really let go of the
  // player, not just paused it.
  ~FakePlayer() override { log_->calls << u"release"_s; }

  // Logs first and then waits at the gate, so a test can see that the initialisation has begun
  // while it is still held. Whoever awaits it must keep the player alive until it ends, since a
  // success writes to the player after the wait.
  QCoro::Task<> initialize() override {
    log_->calls << u"initialize"_s;
    // The coroutine's own reference keeps the log alive across the wait. The failure flag is read
    // after the gate, so its value at that moment decides how the initialisation ends.
    const std::shared_ptr<PlayerLog> log = log_;
    auto passing = log->gate.pass();
    co_await std::move(passing);
    if (log->failInitialize) {
      throw engine::PlatformException("cannot play");
    }
    now.initialized = true;
  }
  engine::VideoValue value() const override { return now; }
  void play() override {
    log_->calls << u"play"_s;
    now.playing = true;
    Q_EMIT valueChanged();
  }
  void pause() override {
    log_->calls << u"pause"_s;
    now.playing = false;
    Q_EMIT valueChanged();
  }
  // Unlike play, pause and moveTo, this emits no signal: listeners are not told of the new
  // position, and value() has to be read to see it.
  void seekTo(qint64 positionMs) override {
    log_->calls << u"seek %1"_s.arg(positionMs);
    now.positionMs = positionMs;
  }
  void setPlaybackSpeed(double speed) override { log_->calls << u"speed %1"_s.arg(speed); }
  QObject* videoOutput() const override { return output_; }
  void setVideoOutput(QObject* output) override { output_ = output; }

  // Moves the playback and tells the listeners.
  void moveTo(qint64 positionMs, bool completed = false) {
    // Both fields are set before the signal, because listeners connected directly read value()
    // while it is being emitted. Without the second argument a move also clears an earlier
    // completion.
    now.positionMs = positionMs;
    now.completed = completed;
    Q_EMIT valueChanged();
  }

  engine::VideoValue now;

 private:
  std::shared_ptr<PlayerLog> log_;
  QObject* output_ = nullptr;
};

// The shell's side of the video window channel: records each call and
// answers at once with success, or later when `hold` is set.
struct WindowChannel {
  // The handler captures this, so the object must stay where it was built;
  // windowFailureKeepsTheState therefore emplaces it in its optional.
  explicit WindowChannel(engine::Messenger* messenger)
      : channel(messenger, u"kivo/video_window"_s) {
    channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, const engine::MethodReply& reply) {
          // Recorded before the outcome is chosen, so held and failed calls count as well. When
          // both flags are set, hold wins over fail.
          calls << call.method;
          if (hold) {
            held.push_back(reply);
          } else if (fail) {
            reply.error(u"video_window"_s, u"Could not resize the video window."_s);
          } else {
            reply.success();
          }
        });
  }
  engine::MethodChannel channel;
  QStringList calls;
  bool hold = false;
  bool fail = false;
  // Replies kept here are answered by the test. Destroying the channel with one still inside
  // leaves the caller's request without an answer, as the "gone" case needs.
  std::vector<engine::MethodReply> held;
};

// The default address is a bare path with neither scheme nor host; tests that care about the
// address pass their own, and nullopt gives a lesson without a video. The three warm-up questions
// carry a prompt and nothing else.
LessonBundle lesson(std::optional<QString> videoUrl = u"/kivo/media/lessons/L1.mp4"_s) {
  LessonBundle bundle;
  bundle.lessonId = u"L1"_s;
  bundle.title = u"认识钟表"_s;
  bundle.videoUrl = std::move(videoUrl);
  for (const QString& prompt : {u"几点了？"_s, u"分针指向几？"_s, u"时针指向几？"_s}) {
    LearningQuestion question;
    question.prompt = prompt;
    bundle.warmup.push_back(question);
  }
  return bundle;
}

// One video page over a study rig; the rig's store may be filled before the
// page opens.
struct Page {
  // The log and the clock are made here and not in open(), so a test can set the duration, close
  // the gate or ask for a failure before the page exists.
  Page() {
    log = std::make_shared<PlayerLog>();
    clock = std::make_shared<ManualClock>();
    QVERIFY(temporary.isValid());
  }

  // Makes a new state over the same rig, log and clock. After state.reset() it can be called
  // again, which stands for a second visit that finds what the first one stored.
  void open(LessonBundle bundle = lesson()) {
    StudyVideoPlatform platform;
    // The state owns the player returned here; the page keeps a plain pointer to the newest one,
    // for driving it with moveTo. That pointer is good only while the state still holds the
    // player.
    platform.players = [this](
                           const QUrl& source,
                           const QList<QSslCertificate>&) -> std::unique_ptr<engine::VideoPlayer> {
      log->calls << u"create"_s;
      log->sources << source;
      auto made = std::make_unique<FakePlayer>(log);
      player = made.get();
      return made;
    };
    // Turns null when the messenger is destroyed, so the state then gets a null messenger from the
    // callback and not a dangling one.
    QPointer<engine::Messenger> shell(messenger.get());
    platform.messenger = [shell]() -> engine::Messenger* { return shell.data(); };
    platform.temporaryFolder = temporary.path();
    platform.clock = clock;
    // The rig owns the repository. The empty deleter lends it out as a shared_ptr without a second
    // owner that would delete it again.
    const std::shared_ptr<StudyRepository> study(rig.repository.get(), [](StudyRepository*) {});
    state = std::make_unique<StudyVideoState>(std::move(bundle), rig.session(), study, platform,
                                              [this] {
                                                // Counted before the test's callback runs, since
                                                // that callback may take the state away, as in
                                                // endingWhileCompactLeadsOnAndRestores.
                                                ++completions;
                                                if (onCompleted) {
                                                  onCompleted();
                                                }
                                              });
  }
  void openReady(LessonBundle bundle = lesson()) {
    open(std::move(bundle));
    QTRY_COMPARE(state->phase(), u"ready"_s);
  }
  // The queued "video" events' payloads, as JSON text.
  QStringList videoEvents() {
    // Without an outbox entry the list is empty, which is also what a page that recorded nothing
    // gives. Payloads are compared as dumped text, so the order of their keys counts too.
    QStringList events;
    const std::optional<Json> outbox = rig.entry(u"outbox"_s);
    if (outbox) {
      for (const Json& event : outbox->at("events")) {
        if (event.at("kind") == "video") {
          events << toQString(event.at("payload").dump());
        }
      }
    }
    return events;
  }

  // Members are destroyed from the bottom up: the state goes before the temporary folder, the
  // clock, the log, the messenger and this rig, all of which it uses.
  StudyRig rig;
  std::unique_ptr<engine::Messenger> messenger = std::make_unique<engine::Messenger>();
  std::shared_ptr<PlayerLog> log;
  std::shared_ptr<ManualClock> clock;
  QTemporaryDir temporary;
  FakePlayer* player = nullptr;
  std::unique_ptr<StudyVideoState> state;
  int completions = 0;
  // Runs after counting a completion.
  std::function<void()> onCompleted;
};

}  // namespace

// Qt Test runs each private slot as a test of its own, once per row where a slot of the same name
// ending in _data supplies rows. A test that needs a page builds its own, so stored entries,
// clocks and players do not carry over from one to the next.
class StudyVideoTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // --- Opening ---

  void resumesFromTheStoredPosition_data() {
    // An empty record means that nothing is stored at all, which is not the same as a stored
    // position of 0.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<qint64>("resumeMs");  // 0: no seek, from the start
    QTest::addColumn<qint64>("revision");
    const qint64 lesson = 205'000;
    QTest::newRow("none") << QByteArray() << lesson << qint64(0) << qint64(0);
    QTest::newRow("0") << QByteArray(R"({"position":0,"revision":3})") << lesson << qint64(0)
                       << qint64(3);
    QTest::newRow("negative") << QByteArray(R"({"position":-5})") << lesson << qint64(0)
                              << qint64(0);
    // Positions are stored in seconds and only whole ones count: 12.7 becomes 12 and the seek goes
    // to 12000 ms.
    QTest::newRow("12.7") << QByteArray(R"({"position":12.7,"revision":4})") << lesson
                          << qint64(12'000) << qint64(4);
    QTest::newRow("at the duration")
        << QByteArray(R"({"position":205})") << lesson << qint64(0) << qint64(0);
    QTest::newRow("past the duration")
        << QByteArray(R"({"position":900})") << lesson << qint64(0) << qint64(0);
    QTest::newRow("null") << QByteArray(R"({"position":null,"revision":null})") << lesson
                          << qint64(0) << qint64(0);
    // A number written as text is not converted; it counts as no position, although 40 s would lie
    // well inside the video.
    QTest::newRow("text") << QByteArray(R"({"position":"40"})") << lesson << qint64(0) << qint64(0);
    QTest::newRow("huge") << QByteArray(R"({"position":1e300})") << lesson << qint64(0)
                          << qint64(0);
    // The largest 64-bit integer. As seconds it does not fit into 64 bits once multiplied by 1000,
    // so it has to be turned down before the conversion to milliseconds.
    QTest::newRow("huge integer") << QByteArray(R"({"position":9223372036854775807})") << lesson
                                  << qint64(0) << qint64(0);
    // The last stretch is 2 % of 205 s (4.1 s): a video left there has been
    // watched and starts again.
    QTest::newRow("before the last stretch")
        << QByteArray(R"({"position":200})") << lesson << qint64(200'000) << qint64(0);
    // 205 less 4.1 is 200.9, so 200 in the row above still resumes and 201 no longer does.
    QTest::newRow("in the last stretch")
        << QByteArray(R"({"position":201})") << lesson << qint64(0) << qint64(0);
    QTest::newRow("the last second")
        << QByteArray(R"({"position":204.9})") << lesson << qint64(0) << qint64(0);
    // A short video: the last 3 s, more than 2 %.
    QTest::newRow("30 s video, 26 s")
        << QByteArray(R"({"position":26})") << qint64(30'000) << qint64(26'000) << qint64(0);
    // 30 less 3 is 27, and the limit itself already belongs to the last stretch, so the video
    // starts again.
    QTest::newRow("30 s video, 27 s")
        << QByteArray(R"({"position":27})") << qint64(30'000) << qint64(0) << qint64(0);
    // With a length of 3 s the last 3 s are the whole video, so no position in it resumes.
    QTest::newRow("3 s video, 1 s")
        << QByteArray(R"({"position":1})") << qint64(3'000) << qint64(0) << qint64(0);
    // Ten minutes: 12 s.
    QTest::newRow("600 s video, 587 s")
        << QByteArray(R"({"position":587})") << qint64(600'000) << qint64(587'000) << qint64(0);
    // 2 % of 600 s is 12 s and 600 less 12 is 588: exactly at the limit the video starts again,
    // while one second earlier it resumes.
    QTest::newRow("600 s video, 588 s")
        << QByteArray(R"({"position":588})") << qint64(600'000) << qint64(0) << qint64(0);
  }
  void resumesFromTheStoredPosition() {
    QFETCH(QByteArray, record);
    QFETCH(qint64, durationMs);
    QFETCH(qint64, resumeMs);
    QFETCH(qint64, revision);
    Page page;
    page.log->durationMs = durationMs;
    if (!record.isEmpty()) {
      // Saved before the page opens, because the position is read during the opening.
      page.rig.saveEntry(u"video:L1"_s, Json::parse(record.toStdString()));
    }
    page.openReady();
    const QStringList seeks = page.log->calls.filter(u"seek"_s);
    // Starting from the beginning means no seek call at all, not a "seek 0". The filter leaves out
    // the other calls, so only seeks are compared.
    QCOMPARE(seeks, resumeMs == 0 ? QStringList() : QStringList{u"seek %1"_s.arg(resumeMs)});
    QCOMPARE(page.state->revision(), revision);
    // The text has to show the resumed position before anything plays: for the 12.7 row it reads
    // "00:12 / 03:25".
    QCOMPARE(page.state->clockText(), videoClock(resumeMs) + u" / "_s + videoClock(durationMs));
  }

  // A missing video, or an address that is not the service's kind of web
  // address, fails without making a player.
  void refusedVideoFails_data() {
    QTest::addColumn<std::optional<QString>>("videoUrl");
    QTest::newRow("none") << std::optional<QString>();
    QTest::newRow("file") << std::optional<QString>(u"file:///etc/passwd"_s);
    QTest::newRow("data") << std::optional<QString>(u"data:video/mp4;base64,AAAA"_s);
    QTest::newRow("ftp") << std::optional<QString>(u"ftp://example.com/a.mp4"_s);
  }
  void refusedVideoFails() {
    QFETCH(std::optional<QString>, videoUrl);
    Page page;
    page.open(lesson(videoUrl));
    QTRY_COMPARE(page.state->phase(), u"failed"_s);
    // The factory logs "create" before it makes anything, so an empty log shows that the address
    // was turned down before a player was asked for.
    QVERIFY(page.log->calls.isEmpty());
    QCOMPARE(page.state->failureText(), u"加载失败，可以再试一次。"_s);
  }

  void streamsWhenNotCachedAndPlaysTheCacheOtherwise() {
    Page page;
    page.openReady(lesson(u"https://media.example.com/L1.mp4"_s));
    QCOMPARE(page.log->sources.value(0), QUrl(u"https://media.example.com/L1.mp4"_s));

    // Cached: a private temporary file with the bytes, gone after the page.
    Page cached;
    // Stored under the lesson's media name before the opening; with this entry present the player
    // is given a local file and not the web address.
    runTask(cached.rig.store.put(StudyRig::kStudent, u"media:L1"_s, QByteArray("video bytes")));
    cached.openReady();
    const QUrl source = cached.log->sources.value(0);
    QVERIFY(source.isLocalFile());
    const QFileInfo file(source.toLocalFile());
    QCOMPARE(file.absolutePath(), QFileInfo(cached.temporary.path()).absoluteFilePath());
    QVERIFY(file.fileName().startsWith(u"kivo-"_s));
    QVERIFY(file.fileName().endsWith(u".mp4"_s));
    // Masks out the owner's bits and expects nothing to be left: neither the group nor others may
    // read or write the file.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(file.permissions() & QFileDevice::ReadOwner);
    QFile bytes(file.filePath());
    QVERIFY(bytes.open(QIODevice::ReadOnly));
    QCOMPARE(bytes.readAll(), QByteArray("video bytes"));
    // The file belongs to the opened page, so ending the state has to remove it. The release must
    // also be the last call, with nothing asked of the player after that.
    cached.state.reset();
    QTRY_VERIFY(!QFile::exists(file.filePath()));
    QCOMPARE(cached.log->calls.last(), u"release"_s);
  }

  // The cached video is decrypted into its file slice by slice, away from
  // this thread, and the player is made only once all of it has been
  // authenticated: an entry that fails leaves no file behind (also when
  // slices of it were already written) and the page shows its failure.
  void cachedVideoIsAuthenticatedBeforeThePlayerHasIt_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("tampered");
    QTest::newRow("small") << qsizetype(4096) << false;
    QTest::newRow("small, tampered") << qsizetype(4096) << true;
    // Seven bytes more than three times kLargeEntry, so the length is no exact multiple and the
    // uneven end has to come through as well.
    QTest::newRow("large") << StudyStore::kLargeEntry * 3 + 7 << false;
    QTest::newRow("large, tampered") << StudyStore::kLargeEntry * 3 + 7 << true;
  }
  void cachedVideoIsAuthenticatedBeforeThePlayerHasIt() {
    QFETCH(qsizetype, size);
    QFETCH(bool, tampered);
    Page page;
    QByteArray video(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
      // The first term alone repeats every 256 bytes, so slices swapped or written twice could go
      // unnoticed. The second adds one more every 4099 bytes: the byte at 0 is 0, while the one at
      // 8192 is 1.
      video[i] = char((i * 13 + i / 4099) & 0xff);
    }
    runTask(page.rig.store.put(StudyRig::kStudent, u"media:L1"_s, video));
    if (tampered) {
      // A byte past the middle: the first slices of a large one decrypt and
      // reach the file before the tag fails.
      test::StudyFile file(
          QDir(page.rig.directories.applicationSupport()).filePath(u"study.sqlite"_s));
      // Changed in the database file itself, because a put through the store would seal the
      // altered bytes afresh and they would pass. One flipped bit is enough for the check to fail.
      QByteArray sealed = file.data(StudyRig::kStudent, u"media:L1"_s).value();
      sealed[sealed.size() * 3 / 4] ^= 0x01;
      file.query("UPDATE cache SET data=? WHERE owner=? AND name=?",
                 {sealed, StudyRig::kStudent, u"media:L1"_s});
    }
    page.open();
    if (tampered) {
      QTRY_COMPARE(page.state->phase(), u"failed"_s);
      QVERIFY(page.log->calls.isEmpty());
      // Waits, since the file may be removed a little after the page has shown its failure.
      QTRY_COMPARE(QDir(page.temporary.path()).entryList(QDir::Files), QStringList());
      return;
    }
    QTRY_COMPARE(page.state->phase(), u"ready"_s);
    QFile played(page.log->sources.value(0).toLocalFile());
    QVERIFY(played.open(QIODevice::ReadOnly));
    QVERIFY(played.readAll() == video);
  }

  // The cached bytes are written out for the player away from this thread;
  // a write that fails there fails the opening here, with no player made.
  void cacheThatCannotBeWrittenOutFails() {
    Page page;
    runTask(page.rig.store.put(StudyRig::kStudent, u"media:L1"_s, QByteArray("video bytes")));
    // The entry is in the store and intact; taking the folder away makes the writing fail and
    // nothing else.
    QVERIFY(QDir(page.temporary.path()).removeRecursively());
    page.open();
    QTRY_COMPARE(page.state->phase(), u"failed"_s);
    QVERIFY(page.log->calls.isEmpty());
    QCOMPARE(page.state->failureText(), u"加载失败，可以再试一次。"_s);
  }

  // The program ends while the video is compact: the engine's teardown
  // closes the page and then takes the channel and the messenger, with no
  // event loop to answer the restore. The decrypted video goes with the
  // page all the same, and the window is still asked to restore.
  void pageEndingWhileCompactDeletesTheVideoAtOnce() {
    Page page;
    runTask(page.rig.store.put(StudyRig::kStudent, u"media:L1"_s, QByteArray("video bytes")));
    auto shell = std::make_unique<WindowChannel>(page.messenger.get());
    page.openReady();
    const QString path = page.log->sources.value(0).toLocalFile();
    runTask(page.state->changeWindow());
    QVERIFY(page.state->compact());
    // A reference of the test's own, so the log can be read however the page is taken down.
    const std::shared_ptr<PlayerLog> log = page.log;

    page.state.reset();
    // Checked at once, without turning the event loop: the file has to be gone when reset()
    // returns, as the loop may not run again when the program ends. The restore request is only
    // waited for further down.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(log->calls.last(), u"release"_s);
    QTRY_COMPARE(shell->calls, (QStringList{u"compact"_s, u"restore"_s}));
  }

  void guidanceOnlyOnTheVeryFirstOpening() {
    Page page;
    // The first opening fails on purpose: the guidance is shown and noted as shown even though no
    // video ever got ready.
    page.log->failInitialize = true;
    page.open();
    QTRY_COMPARE(page.state->phase(), u"failed"_s);
    QVERIFY(page.state->guidanceShown());
    QCOMPARE(toQString(page.rig.entry(u"video-guidance"_s)->dump()), uR"({"shown":true})"_s);

    // The retry runs in the same state and already finds the stored note, so it shows no guidance.
    // The new state made after the reset reads the same store and shows none either.
    page.log->failInitialize = false;
    page.state->startRetry();
    QTRY_COMPARE(page.state->phase(), u"ready"_s);
    QVERIFY(!page.state->guidanceShown());

    page.state.reset();
    page.openReady();
    QVERIFY(!page.state->guidanceShown());
  }

  // Two failed retries lead on to the warm-up; each retry releases the
  // previous player first.
  void retriesThenTheWayOn() {
    Page page;
    page.log->failInitialize = true;
    page.open();
    QTRY_COMPARE(page.state->phase(), u"failed"_s);
    QCOMPARE(page.state->failureText(), u"加载失败，可以再试一次。"_s);
    QVERIFY(page.state->canRetry());

    page.state->startRetry();
    QTRY_COMPARE(page.state->phase(), u"failed"_s);
    QCOMPARE(page.state->retries(), 1);
    QCOMPARE(page.state->failureText(), u"加载失败，可以再试一次。"_s);
    QVERIFY(page.state->canRetry());

    page.state->startRetry();
    QTRY_COMPARE(page.state->phase(), u"failed"_s);
    QCOMPARE(page.state->retries(), 2);
    QCOMPARE(page.state->failureText(), u"稍后再试。"_s);
    QVERIFY(!page.state->canRetry());
    // The list ends with "initialize": a failed player is released when the next retry begins, so
    // the third one is still held while the page shows its failure.
    QCOMPARE(page.log->calls,
             (QStringList{u"create"_s, u"initialize"_s, u"release"_s, u"create"_s, u"initialize"_s,
                          u"release"_s, u"create"_s, u"initialize"_s}));

    // No third retry; "进入热身题" leads on.
    page.state->startRetry();
    QCOMPARE(page.state->retries(), 2);
    page.state->startAdvance();
    QCOMPARE(page.completions, 1);
  }

  void initialiseHasTenSeconds() {
    Page page;
    page.log->gate.closed = true;
    page.open();
    // Waits until the initialisation has begun; advancing the clock any earlier could move it
    // before the time limit is running.
    QTRY_COMPARE(page.log->calls.count(u"initialize"_s), 1);
    // One millisecond short of ten seconds the page must still be opening; the next step of 1 ms
    // reaches 10000 and ends it.
    page.clock->advance(std::chrono::milliseconds(9999));
    QCoreApplication::processEvents();
    QCOMPARE(page.state->phase(), u"opening"_s);
    page.clock->advance(std::chrono::milliseconds(1));
    QTRY_COMPARE(page.state->phase(), u"failed"_s);

    // The late player ends its initialise and is released with nothing
    // holding it any more.
    page.state->startRetry();
    // The retry's player waits at the same closed gate, so opening it lets both through. The
    // single release is that of the timed-out first player, as the page holds the second.
    page.log->gate.open();
    QTRY_COMPARE(page.state->phase(), u"ready"_s);
    QCOMPARE(page.log->calls.count(u"release"_s), 1);
  }

  // The page goes while its player initialises: the opening releases the
  // player and deletes the file itself once the initialise ends.
  void pageClosedWhileOpening() {
    Page page;
    runTask(page.rig.store.put(StudyRig::kStudent, u"media:L1"_s, QByteArray("bytes")));
    page.log->gate.closed = true;
    page.open();
    QTRY_COMPARE(page.log->calls.count(u"initialize"_s), 1);
    const QString file = page.log->sources.value(0).toLocalFile();
    QVERIFY(QFile::exists(file));
    page.state.reset();
    // The opening is still waiting inside the player's initialisation, so neither the player nor
    // its file may go yet, although the page has. Only opening the gate lets it clean up.
    QVERIFY(QFile::exists(file));
    QVERIFY(!page.log->calls.contains(u"release"_s));
    page.log->gate.open();
    QTRY_VERIFY(page.log->calls.contains(u"release"_s));
    QTRY_VERIFY(!QFile::exists(file));
    QVERIFY(page.videoEvents().isEmpty());
  }

  // --- Positions ---

  void recordsNewWholeSecondsOnly() {
    Page page;
    // The stored revision 7 is what each recorded event must name as its baseRevision.
    page.rig.saveEntry(u"video:L1"_s, Json{{"position", 0}, {"revision", 7}});
    page.openReady();
    page.clock->advance(StudyVideoState::kTick);  // at 0: nothing
    // Nothing is played here: the ticks record by position alone. 12300 ms gives second 12, 12900
    // ms is still 12 and adds nothing, and 14000 ms gives 14, so four ticks make two events.
    page.player->moveTo(12'300);
    page.clock->advance(StudyVideoState::kTick);
    page.player->moveTo(12'900);  // the same second
    page.clock->advance(StudyVideoState::kTick);
    page.player->moveTo(14'000);
    page.clock->advance(StudyVideoState::kTick);
    QTRY_COMPARE(page.videoEvents(),
                 (QStringList{uR"({"lessonId":"L1","position":12,"baseRevision":7})"_s,
                              uR"({"lessonId":"L1","position":14,"baseRevision":7})"_s}));
    QTRY_COMPARE(toQString(page.rig.entry(u"video:L1"_s)->dump()),
                 uR"({"lessonId":"L1","position":14,"baseRevision":7,"revision":7})"_s);
  }

  void tickPausesWhenTheLeaseEnds() {
    Page page;
    // The lease runs on the rig's clock and the ticks on the page's. Keeping them apart lets the
    // test end the lease without causing a tick.
    page.rig.grantLease(3000);
    page.openReady();
    page.state->startTogglePlay();
    QVERIFY(page.state->playing());
    page.clock->advance(StudyVideoState::kTick);
    QVERIFY(page.state->playing());
    // One past the 3000 granted. Playback is stopped by the tick that follows, which is where the
    // page looks at the lease again.
    page.rig.clock.advance(3001);
    page.clock->advance(StudyVideoState::kTick);
    QVERIFY(!page.state->playing());

    // The play button does nothing while study is not allowed.
    page.state->startTogglePlay();
    QVERIFY(!page.state->playing());
  }

  // --- Leaving for the warm-up ---

  void advancesOnce() {
    Page page;
    page.openReady();
    page.player->moveTo(30'000);
    // The end of the video leads on by itself and startAdvance asks for the same again, so two
    // causes compete for a single completion.
    page.player->moveTo(205'000, true);
    page.state->startAdvance();
    QTRY_COMPARE(page.completions, 1);
    // Gives a second completion still waiting in the event queue the chance to show itself before
    // the count is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(page.completions, 1);
    QVERIFY(page.log->calls.contains(u"pause"_s));
    // No tick has passed, so the move to 30 s left no event of its own; the one event comes from
    // leaving the page.
    QTRY_COMPARE(page.videoEvents().size(), 1);
  }

  // --- The compact window ---

  void compactButtonFollowsTheWidth_data() {
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("visible");
    QTest::newRow("649") << 649.0 << false << false;
    QTest::newRow("650") << 650.0 << false << true;
    // The compact window is itself narrower than the limit of 650, yet the button must stay, as it
    // is the way back to the full window.
    QTest::newRow("649 while compact") << 649.0 << true << true;
  }
  void compactButtonFollowsTheWidth() {
    QFETCH(qreal, width);
    QFETCH(bool, compact);
    QFETCH(bool, visible);
    Page page;
    WindowChannel shell(page.messenger.get());
    page.open();
    page.state->setViewWidth(width);
    QVERIFY(!page.state->compactButtonVisible());  // nothing to show yet
    QTRY_COMPARE(page.state->phase(), u"ready"_s);
    if (compact) {
      // Run to its end, so the shell has answered and the state has changed before the button is
      // looked at.
      runTask(page.state->changeWindow());
      QVERIFY(page.state->compact());
      QVERIFY(page.state->enlarged());
    }
    QCOMPARE(page.state->compactButtonVisible(), visible);
  }

  void twoQuickPressesMakeOneCall() {
    Page page;
    WindowChannel shell(page.messenger.get());
    // With the answer held back, the first change is still under way when the second press comes.
    // The state is busy then and drops the press, so one call reaches the shell.
    shell.hold = true;
    page.openReady();
    page.state->startChangeWindow();
    page.state->startChangeWindow();
    QTRY_COMPARE(shell.held.size(), size_t(1));
    QVERIFY(page.state->windowBusy());
    shell.held.front().success();
    QTRY_VERIFY(!page.state->windowBusy());
    QVERIFY(page.state->compact());
    QCOMPARE(shell.calls, QStringList{u"compact"_s});
  }

  void windowFailureKeepsTheState_data() {
    QTest::addColumn<QString>("shell");
    QTest::newRow("error reply") << u"error"_s;
    QTest::newRow("no handler") << u"none"_s;
    QTest::newRow("messenger gone") << u"gone"_s;
  }
  void windowFailureKeepsTheState() {
    QFETCH(QString, shell);
    Page page;
    // Left empty for "none", so the messenger has no handler for the channel at all.
    std::optional<WindowChannel> channel;
    if (shell != u"none"_s) {
      channel.emplace(page.messenger.get());
      channel->fail = shell == u"error"_s;
      channel->hold = shell == u"gone"_s;
    }
    page.openReady();
    QSignalSpy messages(page.state.get(), &StudyVideoState::messageShown);
    page.state->startChangeWindow();
    if (shell == u"gone"_s) {
      // The call must have reached the shell before the channel and the messenger are destroyed;
      // otherwise this would test a call that was never sent. The held reply goes with the
      // channel, unanswered.
      QTRY_COMPARE(channel->held.size(), size_t(1));
      channel.reset();
      page.messenger.reset();
    }
    QTRY_VERIFY(!page.state->windowBusy());
    // Each of the three failures gives exactly one message, and the button is free again
    // afterwards.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), u"当前无法打开画中画。"_s);
    QVERIFY(!page.state->compact());
  }

  void leavingWhileCompactRestores() {
    Page page;
    WindowChannel shell(page.messenger.get());
    page.openReady();
    runTask(page.state->changeWindow());
    QVERIFY(page.state->compact());
    // Nothing asked for the window back, so the second call in the list comes from the state's own
    // ending.
    page.state.reset();
    QTRY_COMPARE(shell.calls, (QStringList{u"compact"_s, u"restore"_s}));
    QTRY_VERIFY(page.log->calls.contains(u"release"_s));
  }

  // The video ends while compact: the warm-up takes the page's place (the
  // completion ends the page, as the navigator's replace does) and the
  // window is restored.
  void endingWhileCompactLeadsOnAndRestores() {
    Page page;
    WindowChannel shell(page.messenger.get());
    // The callback is called from within the state, so deleting it right there would pull it from
    // under its caller. release() empties page.state at once, and deleteLater destroys the object
    // when the event loop next gets to it.
    page.onCompleted = [&page] { page.state.release()->deleteLater(); };
    page.openReady();
    runTask(page.state->changeWindow());
    QVERIFY(page.state->compact());
    page.player->moveTo(205'000, true);
    QTRY_VERIFY(!page.state);
    QCOMPARE(page.completions, 1);
    QTRY_COMPARE(shell.calls, (QStringList{u"compact"_s, u"restore"_s}));
    QTRY_VERIFY(page.log->calls.contains(u"release"_s));
  }

  // --- Text and files ---

  void clockReadsMinutesAndSeconds_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << u"00:00"_s;
    QTest::newRow("205 s") << qint64(205'000) << u"03:25"_s;
    // Minutes run on past 59 without an hours field, and the odd 999 ms are dropped, not rounded
    // up: 4503999 ms is 4503 s, which is 75 minutes and 3 seconds.
    QTest::newRow("75:03") << qint64((75 * 60 + 3) * 1000 + 999) << u"75:03"_s;
    QTest::newRow("negative") << qint64(-5000) << u"00:00"_s;
  }
  void clockReadsMinutesAndSeconds() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(videoClock(ms), text);
  }

  void temporaryFilesAreNewAndPrivate() {
    QTemporaryDir dir;
    const std::unique_ptr<TemporaryVideoFile> file = writeTemporaryVideo(dir.path(), "abc");
    // Every permission bit that is not the owner's, the executable ones included.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(file->path()).permissions() & others, QFileDevice::Permissions());
    QVERIFY(QFileInfo(file->path()).permissions() & QFileDevice::ReadOwner);
    // A folder that cannot be written: a clear failure, no file.
    QVERIFY_THROWS_EXCEPTION(StudyVideoException,
                             writeTemporaryVideo(dir.filePath(u"missing"_s), "abc"));

    // Ties the two together: a name given by the writer must be one that isAppTemporaryFileName
    // recognises, so a change to one needs the other.
    QVERIFY(isAppTemporaryFileName(QFileInfo(file->path()).fileName()));
  }

  // No folder, or a relative one, is never taken for the working directory.
  void temporaryFilesNeedAnAbsoluteFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("none") << QString();
    QTest::newRow("relative") << u"."_s;
  }
  void temporaryFilesNeedAnAbsoluteFolder() {
    QFETCH(QString, folder);
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The test works from an empty folder, so that a file written to the working directory by
    // mistake would be found at the end.
    QVERIFY(QDir::setCurrent(work.path()));
    // Kept in a flag and checked later, because a failing check returns from the test at once and
    // would leave the whole program in the wrong working directory.
    bool refused = false;
    try {
      writeTemporaryVideo(folder, "abc");
    } catch (const StudyVideoException&) {
      refused = true;
    }
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(refused);
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  // --- The page ---

  void pageShowsTheOpenedVideo() {
    // Collects the warnings logged from here on, such as QML binding errors. They are checked at
    // the very end, so that those from building, changing and drawing the page are all included.
    WarningLog warnings;
    Page page;
    WindowChannel shell(page.messenger.get());
    page.openReady();
    // Declared after the page and so destroyed before it: the QML bindings are gone by the time
    // the state they read is.
    auto view = makeView({1000, 800});
    view->setInitialProperties({{u"pageState"_s, QVariant::fromValue<QObject*>(page.state.get())}});
    view->setSource(moduleUrl("StudyVideo.qml"));
    QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
    view->show();
    QQuickItem* root = view->rootObject();
    // Finds items by their objectName, so these names are part of what the QML file has to keep.
    const auto item = [root](const QString& name) { return root->findChild<QQuickItem*>(name); };
    QCOMPARE(item(u"videoTitleBar"_s)->property("title").toString(), u"认识钟表 · 预习"_s);
    QVERIFY(item(u"stepChip"_s)->isVisible());
    QVERIFY(item(u"compactButton"_s)->isVisible());
    QCOMPARE(item(u"compactButton"_s)->property("tip").toString(), u"画中画"_s);
    QCOMPARE(item(u"fullScreenButton"_s)->property("tip").toString(), u"全屏"_s);
    QVERIFY(item(u"guidanceNotice"_s)->isVisible());
    QVERIFY(item(u"warmupCard"_s)->isVisible());
    QCOMPARE(item(u"clockText"_s)->property("text").toString(), u"00:00 / 03:25"_s);
    QCOMPARE(item(u"playButton"_s)->property("text").toString(), u"播放"_s);
    // Only the QML page can have set this: the double starts without an output and merely keeps
    // what it is given.
    QVERIFY(page.player->videoOutput() != nullptr);

    // Compact: the enlarged layout without chip, full-screen button or cards.
    runTask(page.state->changeWindow());
    QVERIFY(!item(u"stepChip"_s)->isVisible());
    QVERIFY(!item(u"fullScreenButton"_s)->isVisible());
    QVERIFY(!item(u"warmupCard"_s)->isVisible());
    QVERIFY(!item(u"guidanceNotice"_s)->isVisible());
    QCOMPARE(item(u"compactButton"_s)->property("tip").toString(), u"还原窗口"_s);
    // Draws the page once, so that warnings raised while drawing arrive before the list is
    // checked.
    view->grabWindow();
    QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join(u'\n')));
  }

  // --- Fitting the picture ---

  // The rule alone, with the page's measures given: the picture keeps its
  // shape, no wider than the column (880 unless enlarged) and no taller than
  // the view less what else must stay in view.
  void frameFitsTheRoom_data() {
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<bool>("enlarged");
    QTest::addColumn<qreal>("aspect");
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<qreal>("column");
    QTest::addColumn<qreal>("block");
    // Chrome 344 in the page, 168 enlarged; controls 330 wide.
    QTest::newRow("1280x720 4:3") << QSizeF(1280, 720) << false << 4.0 / 3 << QSizeF(501.3, 376)
                                  << 880.0 << 501.3;
    // The height left is 720 less 344, 376; at 16:9 that makes 668.4 wide, inside the column's
    // 880. The picture is wider than the 330 of the controls, so the block takes its width.
    QTest::newRow("1280x720 16:9")
        << QSizeF(1280, 720) << false << 16.0 / 9 << QSizeF(668.4, 376) << 880.0 << 668.4;
    // 376 high makes only 211.5 wide, less than the controls need, so the block is 330 wide, more
    // than the picture.
    QTest::newRow("1280x720 portrait")
        << QSizeF(1280, 720) << false << 9.0 / 16 << QSizeF(211.5, 376) << 880.0 << 330.0;
    // Here the width decides: 856 would be free in height, but the column stops at 880, and 880 at
    // 16:9 is 495 high.
    QTest::newRow("1920x1200 16:9 at the column's width")
        << QSizeF(1920, 1200) << false << 16.0 / 9 << QSizeF(880, 495) << 880.0 << 880.0;
    QTest::newRow("compact 4:3") << QSizeF(438, 400) << true << 4.0 / 3 << QSizeF(309.3, 232)
                                 << 398.0 << 330.0;
    // The column is the view less 40, so 398. The 232 left in height would allow 412 in width, so
    // the column limits the picture, and its height becomes 223.9.
    QTest::newRow("compact 16:9") << QSizeF(438, 400) << true << 16.0 / 9 << QSizeF(398, 223.9)
                                  << 398.0 << 398.0;
    QTest::newRow("compact portrait")
        << QSizeF(438, 400) << true << 9.0 / 16 << QSizeF(130.5, 232) << 398.0 << 330.0;
    QTest::newRow("full screen 4:3")
        << QSizeF(1280, 720) << true << 4.0 / 3 << QSizeF(736, 552) << 1240.0 << 736.0;
    // Too low a view: the picture keeps its least height and the page scrolls.
    QTest::newRow("low view") << QSizeF(600, 300) << false << 4.0 / 3 << QSizeF(133.3, 100) << 560.0
                              << 330.0;
    // The column of 160 is narrower than the controls' 330, and the block stays within the column.
    QTest::newRow("narrow view") << QSizeF(200, 720) << false << 4.0 / 3 << QSizeF(160, 120)
                                 << 160.0 << 160.0;
    // Ratios that cannot be: the usual shape for none, the bounds otherwise.
    QTest::newRow("no ratio") << QSizeF(1280, 720) << false << 0.0 << QSizeF(668.4, 376) << 880.0
                              << 668.4;
    // Comparisons with a value that is not a number are all false, so it needs a case of its own;
    // it gets 16:9, the same as no ratio.
    QTest::newRow("not a number") << QSizeF(1280, 720) << false << qQNaN() << QSizeF(668.4, 376)
                                  << 880.0 << 668.4;
    // Held at 4:1: the column's 1240 gives a height of 310.
    QTest::newRow("absurdly wide")
        << QSizeF(1280, 720) << true << 1000.0 << QSizeF(1240, 310) << 1240.0 << 1240.0;
    // Held at 1:4: the full height of 552 gives a width of 138.
    QTest::newRow("absurdly tall")
        << QSizeF(1280, 720) << true << 0.001 << QSizeF(138, 552) << 1240.0 << 330.0;
  }
  void frameFitsTheRoom() {
    QFETCH(QSizeF, view);
    QFETCH(bool, enlarged);
    QFETCH(qreal, aspect);
    QFETCH(QSizeF, picture);
    QFETCH(qreal, column);
    QFETCH(qreal, block);
    const VideoFrame frame =
        fitVideoFrame(view.width(), view.height(), enlarged ? 168 : 344, 330, aspect, enlarged);
    // Compares to a tenth of a pixel: 501.333 and the table's 501.3 both become 5013.
    const auto tenths = [](qreal value) { return qRound(value * 10); };
    QCOMPARE(tenths(frame.pictureWidth), tenths(picture.width()));
    QCOMPARE(tenths(frame.pictureHeight), tenths(picture.height()));
    QCOMPARE(tenths(frame.columnWidth), tenths(column));
    QCOMPARE(tenths(frame.blockWidth), tenths(block));
  }

  // The real page in a window of each common size, for each shape of
  // video: the picture keeps the video's shape, and the step progress, the
  // seek bar, "播放", the speed and the time are all inside the window
  // without scrolling; the picture takes the room there is.
  void pageFitsThePictureInTheWindow_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("aspect");
    struct Shape {
      const char* name;
      double ratio;
    };
    const Shape shapes[] = {{"4:3", 4.0 / 3}, {"16:9", 16.0 / 9}, {"portrait", 9.0 / 16}};
    struct Window {
      const char* name;
      QSize size;
      const char* mode;
    };
    const Window windows[] = {{"1280x720", {1280, 720}, "page"},
                              {"1366x768", {1366, 768}, "page"},
                              {"800x1000", {800, 1000}, "page"},
                              {"compact 438x400", {438, 400}, "compact"},
                              {"full screen 1280x720", {1280, 720}, "full screen"},
                              {"full screen 1920x1080", {1920, 1080}, "full screen"}};
    // Six windows by three shapes make 18 rows, each named after both, such as "1280x720
    // portrait".
    for (const Window& window : windows) {
      for (const Shape& shape : shapes) {
        QTest::addRow("%s %s", window.name, shape.name)
            << window.size << QString::fromLatin1(window.mode) << shape.ratio;
      }
    }
  }
  void pageFitsThePictureInTheWindow() {
    QFETCH(QSize, window);
    QFETCH(QString, mode);
    QFETCH(double, aspect);
    WarningLog warnings;
    Page page;
    WindowChannel shell(page.messenger.get());
    // Set before the opening, as the player copies the ratio when it is made.
    page.log->aspectRatio = aspect;
    page.openReady();
    QVERIFY(page.state->guidanceShown());  // the fullest page
    // The mode changes only the state here, since the shell double resizes nothing; the size the
    // window would have comes from the table and is given to the view below.
    if (mode == u"compact"_s) {
      runTask(page.state->changeWindow());
      QVERIFY(page.state->compact());
    } else if (mode == u"full screen"_s) {
      page.state->toggleFullScreen();
    }
    auto view = makeView(window);
    view->setInitialProperties({{u"pageState"_s, QVariant::fromValue<QObject*>(page.state.get())}});
    view->setSource(moduleUrl("StudyVideo.qml"));
    QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
    view->show();
    view->grabWindow();
    QQuickItem* root = view->rootObject();
    const auto item = [root](const QString& name) { return root->findChild<QQuickItem*>(name); };
    const QRectF inside(QPointF(0, 0), QSizeF(window));
    // Scene coordinates are those of the window, so a control that is scrolled or laid out beyond
    // an edge falls outside the rectangle above.
    const auto rectOf = [](QQuickItem* shown) {
      return QRectF(shown->mapToScene(QPointF(0, 0)), QSizeF(shown->width(), shown->height()));
    };
    QQuickItem* picture = item(u"videoPicture"_s);
    const QRectF box = rectOf(picture);
    // Allows 1 % of the ratio, as sizes rounded to pixels do not hit it exactly.
    QVERIFY2(qAbs(box.width() / box.height() - aspect) < aspect * 0.01,
             qPrintable(u"%1 x %2"_s.arg(box.width()).arg(box.height())));
    QVERIFY(inside.contains(box));
    if (mode == u"page"_s) {
      QVERIFY(box.width() <= 880.5);
      QVERIFY(item(u"videoProgress"_s)->isVisible());
      QVERIFY(inside.contains(rectOf(item(u"videoProgress"_s))));
      QVERIFY(inside.contains(rectOf(item(u"guidanceNotice"_s))));
    }
    for (const QString& name : {u"seekBar"_s, u"playButton"_s, u"speedMenu"_s, u"clockText"_s}) {
      QQuickItem* control = item(name);
      QVERIFY2(control->isVisible() && inside.contains(rectOf(control)),
               qPrintable(name + u" at %1, %2 .. %3, %4"_s.arg(rectOf(control).left())
                                     .arg(rectOf(control).top())
                                     .arg(rectOf(control).right())
                                     .arg(rectOf(control).bottom())));
    }
    // The picture takes the room: it is as wide as the column allows, or
    // the controls end near the bottom of the window.
    const qreal controlsBottom = rectOf(item(u"videoControls"_s)).bottom();
    // The column is the seek bar's grandparent, so putting another item between them in the QML
    // changes what is measured here.
    const qreal column = item(u"seekBar"_s)->parentItem()->parentItem()->width();
    QVERIFY2(box.width() >= column - 0.5 || controlsBottom >= window.height() - 40,
             qPrintable(u"picture %1 wide in %2, controls end at %3"_s.arg(box.width())
                            .arg(column)
                            .arg(controlsBottom)));
    // The body has not been scrolled, so the controls found inside the window are there from the
    // start.
    QCOMPARE(item(u"videoBody"_s)->property("contentY").toReal(), 0.0);
    QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join(u'\n')));
  }

  // Until playback first starts the picture shows the lesson's title; once
  // it has played, the video's own frame stays, paused or not.
  void posterUntilPlaybackStarts() {
    Page page;
    // Playing needs a lease: without one the play button does nothing and the poster would stay.
    page.rig.grantLease(90'000);
    page.openReady();
    auto view = makeView({1000, 800});
    view->setInitialProperties({{u"pageState"_s, QVariant::fromValue<QObject*>(page.state.get())}});
    view->setSource(moduleUrl("StudyVideo.qml"));
    view->show();
    QQuickItem* root = view->rootObject();
    QQuickItem* poster = root->findChild<QQuickItem*>(u"videoPoster"_s);
    QVERIFY(poster->isVisible());
    QCOMPARE(root->findChild<QQuickItem*>(u"posterTitle"_s)->property("text").toString(),
             u"认识钟表"_s);
    runTask(page.state->togglePlay());
    QVERIFY(page.state->playing());
    QVERIFY(!poster->isVisible());
    // The second toggle pauses. The poster must stay away, so it depends on playback having
    // started once, not on whether the video is playing now.
    runTask(page.state->togglePlay());
    QVERIFY(!page.state->playing());
    QVERIFY(!poster->isVisible());
  }

  void pageShowsTheFailure() {
    WarningLog warnings;
    Page page;
    // Without an address the opening fails before a player is made, so the page also has to draw
    // itself with no player, and without a warning.
    page.open(lesson(std::nullopt));
    QTRY_COMPARE(page.state->phase(), u"failed"_s);
    auto view = makeView({600, 700});
    view->setInitialProperties({{u"pageState"_s, QVariant::fromValue<QObject*>(page.state.get())}});
    view->setSource(moduleUrl("StudyVideo.qml"));
    QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
    view->show();
    QQuickItem* root = view->rootObject();
    QVERIFY(root->findChild<QQuickItem*>(u"videoFailure"_s)->isVisible());
    QVERIFY(!root->findChild<QQuickItem*>(u"videoBody"_s)->isVisible());
    QVERIFY(!root->findChild<QQuickItem*>(u"compactButton"_s)->isVisible());
    QCOMPARE(root->findChild<QQuickItem*>(u"failureNotice"_s)->property("message").toString(),
             u"加载失败，可以再试一次。"_s);
    QCOMPARE(root->findChild<QQuickItem*>(u"retryButton"_s)->property("text").toString(),
             u"重试"_s);
    view->grabWindow();
    QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join(u'\n')));
  }
};

QTEST_MAIN(StudyVideoTest)
#include "tst_study_video.moc"
