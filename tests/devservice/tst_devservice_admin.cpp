// The test controls of kivo_devservice: injected failures, refused
// connections, the log of received requests, catalogue revisions, and the
// preview videos it serves.

#include "support/devservice_process.h"

#include <QDeadlineTimer>
#include <QTest>

using kivo::test::DevJson;
using kivo::test::DevReply;
using kivo::test::DevService;

namespace {

// Drives one service process through its public calls, made with a signed-in token, and its admin
// calls, which change how it behaves or show what it received. The process and the token are set
// up once and shared, so a test that restarts the service also relies on the session outliving the
// restart. Injected faults are cleared after each test, but other changes stay until the test
// undoes them, as the catalogue test does by going back to revision 0. The table tests send one
// bad or good value per row and look at the status.
QString text(const DevJson& value) { return QString::fromStdString(value.get<std::string>()); }

}  // namespace

class DevServiceAdminTest : public QObject {
  Q_OBJECT

 private:
  DevService service;
  QString token;

  // Returns the whole reply instead of its data, so callers can also examine injected failures and
  // refused connections. The subject goes into the query as it is, without escaping.
  DevReply catalog(const char* subject = "math") {
    return service.call(QStringLiteral("GET"), QStringLiteral("/catalog?subject=%1").arg(QLatin1String(subject)),
                        nullptr, token);
  }

 private Q_SLOTS:
  void initTestCase() {
    // A failure here makes Qt Test skip the test functions, and the message then carries the
    // process output.
    QVERIFY2(service.start(), qPrintable(service.output()));
    token = text(service.signIn(QStringLiteral("13500000001"))["token"]);
  }

  // Qt Test runs this after each test function and each data row, even a failed one, so an unused
  // fault cannot hit the next test.
  void cleanup() { service.clearFaults(); }

  void faultsAnswerTheNextRequestsOfAPath() {
    // A count of 2 covers the two calls in the loop; the third call gets the normal answer.
    service.failNext(QStringLiteral("/catalog"), 503, 2, QStringLiteral("系统维护中"));
    for (int i = 0; i < 2; ++i) {
      const DevReply reply = catalog();
      QCOMPARE(reply.status, 503);
      QCOMPARE(reply.code(), QStringLiteral("injected"));
      QCOMPARE(reply.message(), QStringLiteral("系统维护中"));
    }
    QVERIFY(catalog().ok());

    // Only the given method is hit.
    service.failNext(QStringLiteral("/mastery"), 500, 1, {}, QStringLiteral("POST"));
    // The POST fault is still armed after this GET; cleanup() removes it.
    QVERIFY(service.call(QStringLiteral("GET"), QStringLiteral("/mastery"), nullptr, token).ok());
  }

  void faultsCanSendAnyBody() {
    service.malformNext(QStringLiteral("/study/overview"));
    DevReply reply = service.call(QStringLiteral("GET"), QStringLiteral("/study/overview"), nullptr, token);
    // The status stays 200, so a client sees success and meets the problem when it parses the
    // body.
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.json.is_null());  // not JSON

    service.answerNext(QStringLiteral("/mastery"), 502, "<html>bad gateway</html>");
    reply = service.call(QStringLiteral("GET"), QStringLiteral("/mastery"), nullptr, token);
    QCOMPARE(reply.status, 502);
    QCOMPARE(reply.body, std::string("<html>bad gateway</html>"));
    // The prepared answer served one request, and the path works normally again.
    QVERIFY(service.call(QStringLiteral("GET"), QStringLiteral("/mastery"), nullptr, token).ok());
  }

  void refusedConnectionsAndBack() {
    service.refuseConnections();
    const DevReply refused = catalog();
    // Status 0 stands for no HTTP answer at all; the reason is in the error text.
    QCOMPARE(refused.status, 0);
    QVERIFY(!refused.error.isEmpty());
    // The admin listener stays up meanwhile.
    QVERIFY(service.admin(QStringLiteral("GET"), QStringLiteral("/health")).ok());
    service.acceptConnections();
    QVERIFY(catalog().ok());

    // A refusal for a while ends by itself, on the same port.
    service.refuseConnections(200);
    QCOMPARE(catalog().status, 0);
    // The moment of return depends on the machine, so this polls every 50 ms and gives up after 20
    // seconds instead of expecting an exact time.
    const QDeadlineTimer deadline(20000);
    bool back = false;
    while (!back && !deadline.hasExpired()) {
      QTest::qWait(50);
      back = catalog().ok();
    }
    QVERIFY(back);
  }

  void receivedRequestsAreRecordedWithoutTokens() {
    // Earlier tests and the sign-in made requests too. Clearing them makes log[0] the first
    // request sent below.
    service.clearReceivedRequests();
    service.call(QStringLiteral("POST"), QStringLiteral("/screen-time/heartbeat"), {{"active", true}}, token);
    catalog("chinese");
    // The broken body cannot be written as a DevJson value, so it goes out as raw text.
    service.callRaw(QStringLiteral("POST"), QStringLiteral("/sync"), "{oops", QStringLiteral("application/json"),
                    token);
    const DevJson log = service.receivedRequests();
    QCOMPARE(log.size(), std::size_t(3));
    const DevJson& beat = log[0];
    QCOMPARE(beat["method"], "POST");
    // The full path carries the /kivo/api/v1 prefix, while apiPath is the part that callers pass
    // in.
    QCOMPARE(beat["path"], "/kivo/api/v1/screen-time/heartbeat");
    QCOMPARE(beat["apiPath"], "/screen-time/heartbeat");
    QCOMPARE(beat["body"], (DevJson{{"active", true}}));
    QCOMPARE(beat["status"], 200);
    QCOMPARE(beat["headers"]["Authorization"], service.authorizationRecord(token).toStdString());
    QCOMPARE(beat["headers"]["Accept"], "application/json");
    QCOMPARE(log[1]["query"], (DevJson{{"subject", "chinese"}}));
    // A body that does not parse is recorded as text under bodyText, not as JSON under body.
    QCOMPARE(log[2]["bodyText"], "{oops");
    QCOMPARE(log[2]["status"], 400);
    // Searches the whole log as text, so the token would be found in whichever field it appeared.
    QVERIFY(log.dump().find(token.toStdString()) == std::string::npos);

    // The number is an exclusive lower bound: passing that of the second entry leaves just the
    // third.
    const DevJson later = service.receivedRequests(log[1]["seq"].get<qint64>());
    QCOMPARE(later.size(), std::size_t(1));
    QCOMPARE(later[0]["apiPath"], "/sync");
  }

  void theCatalogueVersionFollowsItsContent() {
    const DevJson before = catalog().data();
    const std::string version = before["versionId"].get<std::string>();
    QVERIFY(!version.empty());

    // The content is the same after a restart, and so is its version.
    QVERIFY(service.restart());
    QCOMPARE(catalog().data()["versionId"], version);

    const DevJson published = service.publishCatalogRevision(1);
    const DevJson after = catalog().data();
    QVERIFY(after["versionId"] != version);
    // Publishing answers with the new version of a subject under its name, and the catalogue must
    // report the same one.
    QCOMPARE(after["versionId"], published["math"]);
    // Counts the entries two levels below the first node. Revision 1 adds one there, so n becomes
    // n + 1.
    const auto units = [](const DevJson& c) { return c["nodes"][0]["children"][0]["children"].size(); };
    QCOMPARE(units(after), units(before) + 1);

    // Going back gives the first version again, which a plain counter would not do. It also leaves
    // the original content for later tests.
    service.publishCatalogRevision(0);
    QCOMPARE(catalog().data()["versionId"], version);
  }

  // Each row is well-formed JSON, because DevJson::parse would throw on anything else before a
  // request was sent. What is wrong is the value or its type.
  void badRulesAreRefused_data() {
    QTest::addColumn<QByteArray>("rules");
    QTest::newRow("lease of zero") << QByteArray(R"({"leaseSeconds":0})");
    QTest::newRow("hour 25") << QByteArray(R"({"quietHours":"25:00-01:00"})");
    QTest::newRow("text limit") << QByteArray(R"({"dailyLimitSeconds":"60"})");
    QTest::newRow("short parent number") << QByteArray(R"({"parentPhone":"139"})");
  }
  void badRulesAreRefused() {
    QFETCH(QByteArray, rules);
    // Read before and after, so a refusal that still changed some of the rules would show.
    const DevJson before = service.admin(QStringLiteral("GET"), QStringLiteral("/rules")).data();
    const DevReply reply =
        service.admin(QStringLiteral("POST"), QStringLiteral("/rules"), DevJson::parse(rules.toStdString()));
    QCOMPARE(reply.status, 400);
    QCOMPARE(service.admin(QStringLiteral("GET"), QStringLiteral("/rules")).data(), before);
  }

  void gradingVerdicts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Null and a missing field differ: null clears the verdict and gets 200, while leaving
    // "correct" out gets 400.
    QTest::newRow("set") << QByteArray(R"({"questionId":"q-1","correct":false})") << 200;
    QTest::newRow("cleared") << QByteArray(R"({"questionId":"q-1","correct":null})") << 200;
    QTest::newRow("no question") << QByteArray(R"({"correct":true})") << 400;
    QTest::newRow("empty question") << QByteArray(R"({"questionId":"","correct":true})") << 400;
    QTest::newRow("verdict as text") << QByteArray(R"({"questionId":"q-1","correct":"true"})") << 400;
    QTest::newRow("no verdict") << QByteArray(R"({"questionId":"q-1"})") << 400;
  }
  void gradingVerdicts() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const DevReply reply = service.admin(QStringLiteral("POST"), QStringLiteral("/grading"),
                                         DevJson::parse(body.toStdString()));
    QCOMPARE(reply.status, status);
    // Runs for each row, so a stored verdict does not reach the next one. It must answer 200 even
    // when the row was refused.
    QCOMPARE(service.admin(QStringLiteral("DELETE"), QStringLiteral("/grading")).status, 200);
  }

  void lessonsHaveAPlayablePreviewVideo() {
    const DevJson bundle = service.call(QStringLiteral("GET"), QStringLiteral("/lessons/chinese-g2t1-u1-l1/bundle"),
                                        nullptr, token).data();
    const QString url = text(bundle["video"]["url"]);
    // The address comes from the bundle, and the fetch is given no token.
    const DevReply video = service.fetch(url);
    QCOMPARE(video.status, 200);
    QCOMPARE(video.contentType, std::string("video/mp4"));
    // Also makes sure the substr calls below have enough bytes to work on.
    QVERIFY(video.body.size() > 1000);
    // An MP4 file starts with a four-byte box size, so the type of the first box is in bytes 4 to
    // 7.
    QCOMPARE(video.body.substr(4, 4), std::string("ftyp"));  // an MP4 file

    // Both ends of a byte range are included, so 0-99 means 100 bytes, and a partial answer has
    // status 206 instead of 200.
    const DevReply part = service.fetch(url, QStringLiteral("bytes=0-99"));
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, video.body.substr(0, 100));

    QCOMPARE(service.fetch(QStringLiteral("/kivo/media/lessons/no-such-lesson.mp4")).status, 404);
  }
};

// Supplies a main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(DevServiceAdminTest)
#include "tst_devservice_admin.moc"
