// The screen-time lease, lesson bundles with their offline copies, the video
// cache and recommended rounds.

#include "data/study_repository.h"
#include "data/study_store_native.h"
#include "domain/errors.h"
#include "support/run_task.h"
#include "support/study_fakes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Drives a StudyRepository against a scripted server, a store and a clock that moves only when
// told to. A test builds its own StudyRig, grants a lease where the call needs one and scripts the
// replies before starting the coroutine. It then runs the task to its end and checks three places:
// the value or exception that came back, the requests the server received, and the entries left in
// the store. Because the clock stands still between calls to advance(), lease and expiry limits
// can be checked to the millisecond.
constexpr qint64 kDayMs = 86'400'000;
// Service paths are scripted without their "/kivo/api/v1" prefix, while media paths such as
// "/kivo/media/lessons/L1.mp4" are given whole.
const QString kHeartbeat = u"/screen-time/heartbeat"_s;
const QString kTimeoutText = u"连接超时，请检查网络后重试。"_s;
const QString kNoConnectionText = u"无法连接曜禾学堂，请检查网络。"_s;

// A null `video` leaves the key out of the reply altogether instead of sending "video": null, so a
// lesson without a video is one whose reply lacks the key.
Json bundleReply(const char* lessonId, const Json& video) {
  Json reply = {{"lessonId", lessonId},
                {"title", "10以内的加法"},
                {"knowledge", Json::array()},
                {"warmup", Json::array()},
                {"practice", Json::array()}};
  if (!video.is_null()) {
    reply["video"] = video;
  }
  return reply;
}

Json videoOf(const char* url) { return {{"url", url}, {"durationSeconds", 95}}; }

// Runs `task` expecting a SchoolException and answers it.
template <typename T>
SchoolException schoolFailure(QCoro::Task<T> task) {
  // Only a SchoolException is taken as the expected outcome. Any other exception passes through to
  // the test, so a failure of the wrong kind cannot satisfy the caller's checks.
  try {
    runTask(std::move(task));
  } catch (const SchoolException& failure) {
    return failure;
  }
  // Reached when the task finished normally. The throw stands outside the try block, so the
  // handler above cannot catch it and a success is not mistaken for the failure asked for.
  throw std::runtime_error("expected a SchoolException");
}

}  // namespace

class TestStudyRepository : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // --- Lease ---

  void leaseLastsTheSpanBetweenTheServiceTimes_data() {
    QTest::addColumn<QString>("serverTime");
    QTest::addColumn<QString>("leaseUntil");
    QTest::addColumn<qint64>("leaseMs");
    QTest::newRow("local times, 90 s")
        << u"2025-03-03T10:00:00"_s << u"2025-03-03T10:01:30"_s << qint64{90'000};
    // 10:00:00+08:00 is 02:00:00Z, so the lease runs 90 s. Comparing the digits without their
    // zones would give a span of almost minus eight hours.
    QTest::newRow("zones on both, 90 s")
        << u"2025-03-03T10:00:00+08:00"_s << u"2025-03-03T02:01:30Z"_s << qint64{90'000};
    // The true span is 1.5 ms and the lease is 1 ms, so the fraction is cut off and not rounded to
    // 2.
    QTest::newRow("sub-millisecond digits truncate")
        << u"2025-03-03T10:00:00.0004Z"_s << u"2025-03-03T10:00:00.0019Z"_s << qint64{1};
    // The true span is 0.8 ms, which truncates to 0. Cutting each time to milliseconds first would
    // give 999 and 1000 and so a lease of 1 ms: the difference has to be taken before the digits
    // are dropped.
    QTest::newRow("under a millisecond across a second")
        << u"2025-03-03T10:00:00.9996Z"_s << u"2025-03-03T10:00:01.0004Z"_s << qint64{0};
    // The test uses only the sign of this value: a span of zero or less means that no lease is
    // held at all.
    QTest::newRow("lease ends before the service time")
        << u"2025-03-03T10:00:05"_s << u"2025-03-03T10:00:00"_s << qint64{-5000};
    QTest::newRow("no leaseUntil") << u"2025-03-03T10:00:00"_s << QString() << qint64{0};
    QTest::newRow("no serverTime") << QString() << u"2025-03-03T10:01:30"_s << qint64{0};
    QTest::newRow("unparsable time") << u"yesterday"_s << u"2025-03-03T10:01:30"_s << qint64{0};
  }

  void leaseLastsTheSpanBetweenTheServiceTimes() {
    QFETCH(QString, serverTime);
    QFETCH(QString, leaseUntil);
    QFETCH(qint64, leaseMs);
    StudyRig rig;
    const Json reply = leaseReply(serverTime, leaseUntil, 600);
    rig.server->enqueue("POST", kHeartbeat, ScriptedReply::ok(reply));
    // The device clock must not take part.
    rig.clock.setNowMs(0);

    const Json answered = runTask(rig.repository->heartbeat(rig.session()));

    QVERIFY2(answered == reply, answered.dump().c_str());
    const auto& request = rig.server->requests().constFirst();
    // heartbeat() called without its second argument reports the student as active.
    QCOMPARE(request.body, QByteArray(R"({"active":true})"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-s-1"));
    if (leaseMs <= 0) {
      QVERIFY(!rig.repository->canStudy(rig.session()));
      return;
    }
    // The end of the lease is exclusive. With 90 000 ms the student can study at 89 999 and no
    // longer at 90 000; with the 1 ms lease the first step is 0 and the second one ends it.
    rig.clock.advance(leaseMs - 1);
    QVERIFY(rig.repository->canStudy(rig.session()));
    rig.clock.advance(1);
    QVERIFY(!rig.repository->canStudy(rig.session()));
  }

  void leaseBelongsToItsStudent() {
    StudyRig rig;
    rig.grantLease(60'000, u"s-A"_s);
    QVERIFY(!rig.repository->canStudy(rig.session(u"s-B"_s)));

    // One lease is held at a time. Granting this one replaces the lease of s-A, which is refused
    // below although the clock has not been advanced past its 60 seconds.
    rig.grantLease(60'000, u"s-B"_s);
    QVERIFY(rig.repository->canStudy(rig.session(u"s-B"_s)));
    QVERIFY(!rig.repository->canStudy(rig.session(u"s-A"_s)));
  }

  void inactiveHeartbeatEndsTheLeaseBeforeItsReply_data() {
    QTest::addColumn<QString>("outcome");
    QTest::newRow("service error") << u"500"_s;
    QTest::newRow("service unreachable") << u"offline"_s;
    QTest::newRow("reply without a lease") << u"ok"_s;
  }

  // Ending a session must not depend on the network. Whether the service fails, cannot be reached
  // or answers, the lease is gone from the moment the call is made and does not come back with the
  // outcome.
  void inactiveHeartbeatEndsTheLeaseBeforeItsReply() {
    QFETCH(QString, outcome);
    StudyRig rig;
    rig.grantLease(600'000);
    if (outcome == u"500") {
      rig.server->enqueue("POST", kHeartbeat, ScriptedReply::failure(500, u"internal"_s, u"x"_s));
    } else if (outcome == u"ok") {
      rig.server->enqueue("POST", kHeartbeat, ScriptedReply::ok({{"allowed", false}}));
    } else {
      rig.goOffline();
    }

    // A QCoro task starts running at once and goes on to its first suspension. Holding it here,
    // without running the event loop, lets the next line look at the lease while the reply is
    // still outstanding.
    auto ending = rig.repository->heartbeat(rig.session(), false);
    QVERIFY(!rig.repository->canStudy(rig.session()));

    if (outcome == u"ok") {
      runTask(std::move(ending));
    } else {
      QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(std::move(ending)));
    }
    QVERIFY(!rig.repository->canStudy(rig.session()));
  }

  void unreachableServiceKeepsAValidLease() {
    StudyRig rig;
    rig.grantLease(60'000);
    rig.clock.advance(20'000);
    rig.goOffline();

    // With the service out of reach the answer is made up on the device: a lease that still runs
    // turns the connection failure into {"allowed": true}. 40 000 ms of the 60 000 are left at
    // this point, and the steps below use up exactly those, so the local answer grants no extra
    // time.
    const Json answered = runTask(rig.repository->heartbeat(rig.session()));

    QVERIFY2(answered == Json({{"allowed", true}}), answered.dump().c_str());
    // The lease end did not move.
    rig.clock.advance(39'999);
    QVERIFY(rig.repository->canStudy(rig.session()));
    rig.clock.advance(1);
    QVERIFY(!rig.repository->canStudy(rig.session()));
  }

  void unreachableServiceWithoutALeaseFails_data() {
    QTest::addColumn<QString>("lease");
    QTest::newRow("never leased") << u"none"_s;
    QTest::newRow("lease ran out") << u"expired"_s;
    QTest::newRow("lease of another student") << u"other"_s;
  }

  // Only a running lease of the same student may stand in for the service. In these three cases
  // the connection failure reaches the caller, without a status because no HTTP answer was
  // received.
  void unreachableServiceWithoutALeaseFails() {
    QFETCH(QString, lease);
    StudyRig rig;
    if (lease == u"expired") {
      rig.grantLease(1000);
      // Advancing by exactly the length of the lease is enough to end it.
      rig.clock.advance(1000);
    } else if (lease == u"other") {
      rig.grantLease(60'000, u"s-other"_s);
    }
    rig.goOffline();

    const SchoolException failure = schoolFailure(rig.repository->heartbeat(rig.session()));

    QVERIFY(!failure.status());
    // Either text is accepted, since this test does not settle whether the connection is refused
    // or times out.
    QVERIFY2(failure.message() == kNoConnectionText || failure.message() == kTimeoutText,
             qPrintable(failure.message()));
  }

  void reminder_data() {
    QTest::addColumn<std::optional<qint64>>("reminderSeconds");
    QTest::addColumn<qint64>("dueAfterMs");  // -1: never during the lease
    QTest::newRow("zero: due at once") << std::optional<qint64>(0) << qint64{0};
    QTest::newRow("sixty seconds") << std::optional<qint64>(60) << qint64{60'000};
    QTest::newRow("missing: never") << std::optional<qint64>() << qint64{-1};
    QTest::newRow("after the lease: never") << std::optional<qint64>(200) << qint64{-1};
  }

  void reminder() {
    QFETCH(std::optional<qint64>, reminderSeconds);
    QFETCH(qint64, dueAfterMs);
    StudyRig rig;
    // The lease lasts 120 s in each row, so a reminder at 60 s falls inside it and one at 200 s
    // falls after its end.
    rig.server->enqueue("POST", kHeartbeat,
                        ScriptedReply::ok(leaseReplyOf(120'000, reminderSeconds)));
    runTask(rig.repository->heartbeat(rig.session()));

    if (dueAfterMs < 0) {
      // The steps add up to 0, 119 999 and 219 999 ms: the start, the last millisecond of the
      // lease, and a point past both its end and the 200 s mark. The last check shows that a
      // reminder does not come due once its lease is over.
      for (const qint64 step : {qint64{0}, qint64{119'999}, qint64{100'000}}) {
        rig.clock.advance(step);
        QVERIFY(!rig.repository->reminderDue(rig.session()));
      }
      return;
    }
    if (dueAfterMs > 0) {
      rig.clock.advance(dueAfterMs - 1);
      QVERIFY(!rig.repository->reminderDue(rig.session()));
      rig.clock.advance(1);
    }
    QVERIFY(rig.repository->reminderDue(rig.session()));
    // A reminder belongs to the student of the lease, as the right to study does.
    QVERIFY(!rig.repository->reminderDue(rig.session(u"s-other"_s)));
  }

  // --- Bundles and video ---

  void bundleIsKeptAndItsVideoDownloadedOnce() {
    StudyRig rig;
    rig.grantLease(600'000);
    const Json reply = bundleReply("L1", videoOf("/kivo/media/lessons/L1.mp4"));
    rig.server->setDefault("GET", u"/lessons/L1/bundle"_s, ScriptedReply::ok(reply));
    rig.server->setDefault("GET", u"/kivo/media/lessons/L1.mp4"_s,
                           ScriptedReply::raw(200, "mp4 bytes", "video/mp4"));

    // bundle() returns once the lesson itself is stored and leaves the video to a download in the
    // background, which is why the video's bytes are waited for below while the bundle entry is
    // checked at once.
    const LessonBundle lesson = runTask(rig.repository->bundle(rig.session(), u"L1"_s));

    QCOMPARE(lesson.lessonId, u"L1"_s);
    QCOMPARE(lesson.videoUrl, std::optional(u"/kivo/media/lessons/L1.mp4"_s));
    const std::optional<Json> kept = rig.entry(u"bundle:L1"_s);
    QVERIFY(kept && *kept == reply);
    QTRY_VERIFY(rig.bytes(u"media:L1"_s) == std::optional(QByteArray("mp4 bytes")));
    const auto downloads = rig.server->requests("GET", u"/kivo/media/lessons/L1.mp4"_s);
    QCOMPARE(downloads.size(), 1);
    // The bearer token stays out of media requests; a media address may point to another host.
    QVERIFY(!downloads.first().hasHeader("Authorization"));

    runTask(rig.repository->bundle(rig.session(), u"L1"_s));
    // Gives a second background download time to show itself; without the wait the count at the
    // end could be taken too early to notice it.
    spinEventLoop(100);
    // For a video already in the cache, cacheVideo() answers the stored size, here 9 bytes,
    // without a request. The bundle is fetched anew on each call while the service answers, hence
    // two bundle requests against one for the video.
    QCOMPARE(runTask(rig.repository->cacheVideo(rig.session().subjectId, lesson)),
             std::optional<qint64>(QByteArray("mp4 bytes").size()));
    QCOMPARE(rig.server->requests("GET", u"/lessons/L1/bundle"_s).size(), 2);
    QCOMPARE(rig.server->requests("GET", u"/kivo/media/lessons/L1.mp4"_s).size(), 1);
  }

  void bundleFromTheStoreWhileUnreachable_data() {
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("served");
    QTest::newRow("29 days old") << 29 * kDayMs << true;
    QTest::newRow("30 days and 1 ms old") << 30 * kDayMs + 1 << false;
  }

  void bundleFromTheStoreWhileUnreachable() {
    QFETCH(qint64, ageMs);
    QFETCH(bool, served);
    StudyRig rig;
    // The lease has to outlast the test, which moves the clock by up to 58 days. Otherwise
    // bundle() would be refused for want of a lease and the age of the copy would not be tested.
    rig.grantLease(90 * kDayMs);
    const Json reply = bundleReply("L1", nullptr);
    rig.server->enqueue("GET", u"/lessons/L1/bundle"_s, ScriptedReply::ok(reply));
    runTask(rig.repository->bundle(rig.session(), u"L1"_s));
    rig.goOffline();
    rig.clock.advance(ageMs);

    if (!served) {
      // An expired copy counts as none, so the caller gets the plain connection failure, and the
      // entry can no longer be read from the store.
      const SchoolException failure = schoolFailure(rig.repository->bundle(rig.session(), u"L1"_s));
      QVERIFY(!failure.status());
      QCOMPARE(failure.message(), kNoConnectionText);
      QVERIFY(!rig.entry(u"bundle:L1"_s));
      return;
    }
    QCOMPARE(runTask(rig.repository->bundle(rig.session(), u"L1"_s)).lessonId, u"L1"_s);
    // Served from the store, the copy was saved again: 29 days later it is still there.
    rig.clock.advance(29 * kDayMs);
    QCOMPARE(runTask(rig.repository->bundle(rig.session(), u"L1"_s)).lessonId, u"L1"_s);
  }

  void bundleErrorWithStatusIsNotCoveredByTheStore_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("401") << 401;
    QTest::newRow("503") << 503;
  }

  // The stored copy stands in only when no answer arrives. Any of these statuses is an answer from
  // the service, even a 503, and has to reach the caller: a lesson withdrawn or an account signed
  // out must not be hidden by an old copy.
  void bundleErrorWithStatusIsNotCoveredByTheStore() {
    QFETCH(int, status);
    StudyRig rig;
    rig.grantLease(600'000);
    // A usable copy is put in place first, so that the failure below cannot be explained by an
    // empty store.
    rig.saveEntry(u"bundle:L1"_s, bundleReply("L1", nullptr));
    rig.server->enqueue("GET", u"/lessons/L1/bundle"_s,
                        ScriptedReply::failure(status, u"not_found"_s, u"课程不存在。"_s));

    const SchoolException failure = schoolFailure(rig.repository->bundle(rig.session(), u"L1"_s));

    QCOMPARE(failure.status(), std::optional(status));
  }

  // The id must stay one path segment: an unencoded slash in "math/1" would change the route.
  // Encoding works on the UTF-8 bytes, so 语 becomes the three bytes E8 AF AD, while the marks in
  // the third row go out unchanged.
  void bundlePathCarriesTheEncodedId_data() {
    QTest::addColumn<QString>("lessonId");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("slash") << u"math/1"_s << QByteArray("/kivo/api/v1/lessons/math%2F1/bundle");
    QTest::newRow("space") << u"math 1"_s << QByteArray("/kivo/api/v1/lessons/math%201/bundle");
    QTest::newRow("marks kept") << u"a-b_c.d!e~f*g'h(i)"_s
                                << QByteArray("/kivo/api/v1/lessons/a-b_c.d!e~f*g'h(i)/bundle");
    QTest::newRow("Chinese") << u"语"_s << QByteArray("/kivo/api/v1/lessons/%E8%AF%AD/bundle");
  }

  void bundlePathCarriesTheEncodedId() {
    QFETCH(QString, lessonId);
    QFETCH(QByteArray, target);
    StudyRig rig;
    rig.grantLease(600'000);
    // Cuts off "/kivo/api/v1", which is 12 characters long, because replies are scripted by the
    // path after it.
    rig.server->enqueue("GET", QString::fromLatin1(target.mid(12)),
                        ScriptedReply::ok(bundleReply("L1", nullptr)));

    runTask(rig.repository->bundle(rig.session(), lessonId));

    QCOMPARE(rig.server->requests().last().target, target);
    // The entry is named after the id that was asked for, in its plain form: neither the encoded
    // id nor the "L1" inside the reply is used.
    QVERIFY(rig.entry(u"bundle:"_s + lessonId));
  }

  void bundleNeedsALease_data() {
    QTest::addColumn<int>("heartbeatStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::optional<int>>("failureStatus");
    QTest::newRow("lease refused") << 200 << u"学习时段暂不可用。"_s << std::optional<int>();
    QTest::newRow("heartbeat fails")
        << 403 << u"当前账号无法执行此操作。"_s << std::optional<int>(403);
  }

  // Without a lease, bundle() sends a heartbeat first and goes on only if that grants one. A
  // refusal arrives in a 200 reply and so carries no status, whereas a failed heartbeat passes its
  // own status on.
  void bundleNeedsALease() {
    QFETCH(int, heartbeatStatus);
    QFETCH(QString, message);
    QFETCH(std::optional<int>, failureStatus);
    StudyRig rig;
    rig.server->enqueue("POST", kHeartbeat,
                        heartbeatStatus == 200
                            ? ScriptedReply::ok({{"allowed", false}, {"reason", "daily_limit"}})
                            : ScriptedReply::failure(heartbeatStatus, u"forbidden"_s, u"x"_s));
    // The bundle would be served if it were asked for, so the count of zero at the end shows that
    // the request was not made.
    rig.server->setDefault("GET", u"/lessons/L1/bundle"_s,
                           ScriptedReply::ok(bundleReply("L1", nullptr)));

    const SchoolException failure = schoolFailure(rig.repository->bundle(rig.session(), u"L1"_s));

    QCOMPARE(failure.message(), message);
    QCOMPARE(failure.status(), failureStatus);
    QCOMPARE(rig.server->requests("GET", u"/lessons/L1/bundle"_s).size(), 0);
  }

  // Each failure is named for what it is; only a full disk is "cache full"
  // (that case runs on a failing disk in tst_study_store_faults).
  void bundleThatCannotBeKeptFails_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("database closed: purge fails") << u"closed"_s << StudyRepository::kCacheNotSaved;
    QTest::newRow("secret store fails: save fails")
        << u"key"_s << StudyRepository::kSecretsUnavailable;
  }

  // The lesson arrives, but a lesson that cannot be stored is reported as a failure instead of
  // being returned. The fault is set after the lease is granted so that it strikes the storing and
  // not the preparation.
  void bundleThatCannotBeKeptFails() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    StudyRig rig;
    rig.grantLease(600'000);
    rig.server->enqueue("GET", u"/lessons/L1/bundle"_s,
                        ScriptedReply::ok(bundleReply("L1", videoOf("/v.mp4"))));
    if (fault == u"closed") {
      rig.store.close();
    } else {
      rig.secrets.setFailure(u"locked"_s);
    }

    const SchoolException failure = schoolFailure(rig.repository->bundle(rig.session(), u"L1"_s));

    QCOMPARE(failure.message(), message);
    QVERIFY(!failure.status());
    // Status and code describe answers from the service; a failure on the device has neither.
    QVERIFY(!failure.code());
    // Waits long enough for a background download to show up: when the bundle is not kept, its
    // video must not be fetched either.
    spinEventLoop(50);
    QCOMPARE(rig.server->requests("GET", u"/v.mp4"_s).size(), 0);
  }

  // Only a 200 with a video (or binary) body, neither empty nor over the
  // size limit, is kept; anything else (a captive portal's page, a partial
  // answer, a redirect) leaves the cache as it was.
  void videoAnswerKeptOrNot_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("kept");
    const QByteArray mp4 = "video/mp4";
    QTest::newRow("206 partial") << 206 << mp4 << QByteArray("part") << false;
    QTest::newRow("302 redirect") << 302 << mp4 << QByteArray("part") << false;
    QTest::newRow("404") << 404 << mp4 << QByteArray("part") << false;
    QTest::newRow("200 HTML page") << 200 << QByteArray("text/html; charset=utf-8")
                                   << QByteArray("<html>sign in</html>") << false;
    QTest::newRow("200 JSON") << 200 << QByteArray("application/json") << QByteArray("{}") << false;
    QTest::newRow("200 without a type") << 200 << QByteArray() << QByteArray("mp4 bytes") << false;
    QTest::newRow("200 empty video") << 200 << mp4 << QByteArray() << false;
    // The test sets the limit to 16 bytes: 17 are refused, while 16 in the next row are kept, so
    // the limit itself is allowed.
    QTest::newRow("200 one byte over the size limit") << 200 << mp4 << QByteArray(17, 'v') << false;
    QTest::newRow("200 at the size limit") << 200 << mp4 << QByteArray(16, 'v') << true;
    QTest::newRow("200 binary") << 200 << QByteArray("application/octet-stream")
                                << QByteArray("mp4 bytes") << true;
    // The type is compared without regard to case, and parameters after the semicolon are ignored.
    QTest::newRow("200 video with parameters")
        << 200 << QByteArray("Video/MP4; codecs=avc1") << QByteArray("mp4 bytes") << true;
  }

  void videoAnswerKeptOrNot() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, kept);
    StudyRig rig;
    rig.repository->setVideoSizeLimit(16);
    ScriptedReply answer = ScriptedReply::raw(status, body, contentType);
    if (contentType.isEmpty()) {
      // Takes the content type away entirely. This must come before the two headers below are
      // appended, or they would be removed with it.
      answer.headers.clear();
    }
    // Points to an address that would serve a valid video. If the redirect were followed, "other"
    // would be cached and the request count at the end would not be zero.
    answer.headers.append(std::pair<QByteArray, QByteArray>("Location", "/elsewhere.mp4"));
    answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Range", "bytes 0-3/100"));
    rig.server->setDefault("GET", u"/v.mp4"_s, answer);
    rig.server->setDefault("GET", u"/elsewhere.mp4"_s,
                           ScriptedReply::raw(200, "other", "video/mp4"));
    const LessonBundle lesson = LessonBundle::fromJson(bundleReply("L1", videoOf("/v.mp4")));

    // A refused answer is reported as an empty optional and not as an exception. No lease is
    // granted here: cacheVideo() works without one.
    QCOMPARE(runTask(rig.repository->cacheVideo(StudyRig::kStudent, lesson)),
             kept ? std::optional<qint64>(body.size()) : std::optional<qint64>());

    QCOMPARE(rig.bytes(u"media:L1"_s), kept ? std::optional(body) : std::optional<QByteArray>());
    QCOMPARE(rig.server->requests("GET", u"/elsewhere.mp4"_s).size(), 0);
  }

  void largeVideoIsCachedThroughATemporaryFile() {
    StudyRig rig;
    QByteArray video(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    // The first term alone repeats every 256 bytes, which would hide blocks that were lost or
    // swapped. The second adds one every 1021 bytes: byte 0 is 0, but byte 1024 is 1. The loop
    // also fills the whole array, which was created uninitialised.
    for (qsizetype i = 0; i < video.size(); ++i) {
      video[i] = static_cast<char>((i * 13 + i / 1021) & 0xff);
    }
    rig.server->setDefault("GET", u"/v.mp4"_s, ScriptedReply::raw(200, video, "video/mp4"));
    const LessonBundle lesson = LessonBundle::fromJson(bundleReply("L1", videoOf("/v.mp4")));
    // A folder of its own, so that the listing at the end shows what the download left behind and
    // nothing else.
    QTemporaryDir temporary;
    rig.repository->setTemporaryFolder(temporary.path());

    QCOMPARE(runTask(rig.repository->cacheVideo(StudyRig::kStudent, lesson)),
             std::optional<qint64>(video.size()));

    QCOMPARE(rig.bytes(u"media:L1"_s), std::optional(video));
    // The download's temporary file went with it.
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
  }

  // No temporary folder, or a relative one, is never taken for the working
  // directory: the download fails before anything is fetched or written.
  void videoDownloadNeedsAnAbsoluteTemporaryFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("none") << QString();
    QTest::newRow("relative") << u"."_s;
  }
  void videoDownloadNeedsAnAbsoluteTemporaryFolder() {
    QFETCH(QString, folder);
    StudyRig rig;
    rig.server->setDefault("GET", u"/v.mp4"_s, ScriptedReply::raw(200, "video", "video/mp4"));
    const LessonBundle lesson = LessonBundle::fromJson(bundleReply("L1", videoOf("/v.mp4")));
    rig.repository->setTemporaryFolder(folder);
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The working directory becomes an empty folder, where a file written through an empty or
    // relative path would be visible afterwards.
    QVERIFY(QDir::setCurrent(work.path()));
    bool refused = false;
    try {
      runTask(rig.repository->cacheVideo(StudyRig::kStudent, lesson));
    } catch (const StorageException&) {
      refused = true;
    }
    // The directory is restored before the outcome is checked. QVERIFY returns from the function
    // when it fails, and the tests that follow would otherwise run inside a folder that has been
    // deleted.
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(refused);
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(rig.server->requests("GET", u"/v.mp4"_s).size(), 0);
  }

  void largestVideoFitsOneStoredValue() {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    // A negative value asks SQLite for the current limit without changing it.
    const qint64 longest = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    sqlite3_close(db);
    // A video is stored as one value together with its overhead, and SQLite rejects a value longer
    // than this limit. Raising kVideoSizeLimit beyond it would let a download finish that could
    // then not be saved.
    QVERIFY(StudyRepository::kVideoSizeLimit + kEntryOverhead <= longest);
  }

  void videoDownloadThatTakesTooLongIsNotKept() {
    StudyRig rig;
    rig.server->setDefault("GET", u"/v.mp4"_s, ScriptedReply::never());
    // The rig's clock is not advanced in this test, so the limit has to run on real time; it is
    // kept short for that reason.
    rig.repository->setVideoTimeLimit(std::chrono::milliseconds(200));
    const LessonBundle lesson = LessonBundle::fromJson(bundleReply("L1", videoOf("/v.mp4")));

    const SchoolException failure =
        schoolFailure(rig.repository->cacheVideo(StudyRig::kStudent, lesson));

    QCOMPARE(failure.message(), kTimeoutText);
    QVERIFY(!rig.bytes(u"media:L1"_s));
  }

  void bundleWithoutVideoAddressCachesNothing_data() {
    QTest::addColumn<QByteArray>("video");
    QTest::newRow("no video") << QByteArray("null");
    QTest::newRow("video without url") << QByteArray(R"({"durationSeconds": 30})");
    // Addresses that are not the service's kind are never opened.
    QTest::newRow("file address") << QByteArray("{\"url\": \"file:///etc/hostname\"}");
    QTest::newRow("data address") << QByteArray(R"({"url": "data:video/mp4;base64,AAAA"})");
  }

  // A lesson with nothing to download is an ordinary case: the call answers an empty optional,
  // throws nothing and sends no request.
  void bundleWithoutVideoAddressCachesNothing() {
    QFETCH(QByteArray, video);
    StudyRig rig;
    const LessonBundle lesson =
        LessonBundle::fromJson(bundleReply("L1", Json::parse(video.toStdString())));

    QCOMPARE(runTask(rig.repository->cacheVideo(StudyRig::kStudent, lesson)),
             std::optional<qint64>());

    QVERIFY(!rig.bytes(u"media:L1"_s));
    QVERIFY(rig.server->requests().isEmpty());
  }

  void mediaAddressesResolveAgainstTheService() {
    StudyRig rig;
    const QString origin = rig.server->origin();
    QCOMPARE(rig.repository->mediaUri(u"/kivo/media/a.mp4"_s).toString(),
             origin + u"/kivo/media/a.mp4"_s);
    // A relative address replaces the last segment of the service address, as URL resolution
    // prescribes: "media/a.mp4" against "/kivo/api/v1" gives "/kivo/api/media/a.mp4". An address
    // starting with a slash keeps only the origin.
    QCOMPARE(rig.repository->mediaUri(u"media/a.mp4"_s).toString(),
             origin + u"/kivo/api/media/a.mp4"_s);
    QCOMPARE(rig.repository->mediaUri(u"https://cdn.example/a.mp4"_s).toString(),
             u"https://cdn.example/a.mp4"_s);
  }

  // --- Recommendations ---

  void recommendationsSynchroniseFirst() {
    StudyRig rig;
    // The heartbeat grants nothing; the round is asked for all the same.
    rig.server->enqueue("POST", kHeartbeat, ScriptedReply::ok({{"allowed", false}}));
    // A reply holding nothing but a cursor is enough for a round; results and changes may be left
    // out.
    rig.server->enqueue("POST", u"/sync"_s, ScriptedReply::ok({{"cursor", 1}}));
    const Json round = {{"attemptId", "a1"}, {"questions", Json::array()}};
    rig.server->enqueue("POST", u"/recommendations"_s, ScriptedReply::ok(round));

    const Json answered = runTask(rig.repository->recommendations(rig.session()));

    QVERIFY2(answered == round, answered.dump().c_str());
    QStringList order;
    for (const ReceivedRequest& request : rig.server->requests()) {
      order << request.path;
    }
    // The order matters: queued events have to reach the service before it is asked for a round.
    QCOMPARE(order, QStringList({kHeartbeat, u"/sync"_s, u"/recommendations"_s}));
    QCOMPARE(rig.server->requests().last().body, QByteArray("{}"));
  }

  void recommendationsFailWithTheSynchronisation() {
    StudyRig rig;
    rig.grantLease(600'000);
    // A page with status 200 that is not JSON, as a network's sign-in page would be, counts as a
    // failed synchronisation and carries no status.
    rig.server->enqueue("POST", u"/sync"_s, ScriptedReply::raw(200, "<html>offline</html>"));
    rig.server->setDefault("POST", u"/recommendations"_s, ScriptedReply::ok());

    const SchoolException failure = schoolFailure(rig.repository->recommendations(rig.session()));

    QVERIFY(!failure.status());
    QCOMPARE(rig.server->requests("POST", u"/recommendations"_s).size(), 0);
  }
};

// The coroutines and the scripted server need an event loop but no window, so the test runs
// without a GUI application.
QTEST_GUILESS_MAIN(TestStudyRepository)
#include "tst_study_repository.moc"
