// The test controls of kivo_devservice: injected failures, refused
// connections, the log of received requests, catalogue revisions, and the
// preview videos it serves.

#include "support/admin_token.h"
#include "support/devservice_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSslSocket>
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

// The status line of one admin request sent with `authorization` as the
// Authorization header (none when empty) and a body announced but not sent.
QByteArray adminStatus(quint16 port, const QByteArray& method, const QByteArray& path,
                       const QByteArray& authorization) {
  const auto socket = kivo::test::connectTls(port);
  if (!socket->waitForEncrypted(5000)) {
    return "no TLS: " + socket->errorString().toUtf8();
  }
  QByteArray head = method + " /admin" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!authorization.isEmpty()) {
    head += "Authorization: " + authorization + "\r\n";
  }
  if (method == "POST") {
    head += "Content-Type: application/json\r\nContent-Length: 100000\r\n";
  }
  socket->write(head + "\r\n");
  const QByteArray answer = kivo::test::readAnswerHead(*socket);
  return answer.left(answer.indexOf("\r\n"));
}

}  // namespace

class DevServiceAdminTest : public QObject {
  Q_OBJECT

 private:
  DevService service;
  QString token;

  DevReply catalog(const char* subject = "math") {
    return service.call(QStringLiteral("GET"),
                        QStringLiteral("/catalog?subject=%1").arg(QLatin1String(subject)), nullptr,
                        token);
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

  // Without the token of the data folder the admin API answers 401, before
  // it reads a body.
  void adminApiWantsItsToken_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("session") << QByteArray("POST") << QByteArray("/session");
    QTest::newRow("otp") << QByteArray("GET") << QByteArray("/otp?phone=13500000001");
    QTest::newRow("captcha") << QByteArray("GET") << QByteArray("/captcha?id=x");
    QTest::newRow("requests") << QByteArray("GET") << QByteArray("/requests");
    QTest::newRow("rules") << QByteArray("POST") << QByteArray("/rules");
    QTest::newRow("health") << QByteArray("GET") << QByteArray("/health");
  }

  void adminApiWantsItsToken() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    const QByteArray real = service.adminToken().toLatin1();
    QCOMPARE(real.size(), 64);
    QByteArray wrong = real;
    wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
    const QList<QByteArray> refused = {QByteArray(),
                                       "Bearer " + wrong,
                                       "Bearer " + real.left(63),
                                       "Bearer " + real + "0",
                                       "Basic " + real,
                                       real,
                                       "Bearer " + token.toLatin1()};
    for (const QByteArray& authorization : refused) {
      QCOMPARE(adminStatus(service.adminPort(), method, path, authorization),
               QByteArray("HTTP/1.1 401 Unauthorized"));
    }
    if (method == "GET") {
      QVERIFY(adminStatus(service.adminPort(), method, path, "Bearer " + real) !=
              QByteArray("HTTP/1.1 401 Unauthorized"));
    }
  }

  // Each start writes a new token, the owner's alone; the last one is void.
  void adminTokenIsTheOwnersAndNewAtEachStart() {
    const QString file =
        QDir(service.dataDir()).filePath(QString::fromLatin1(kivo::test::kAdminTokenFile));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(file).permissions() & (others | QFileDevice::ExeOwner),
             QFileDevice::Permissions());
    QCOMPARE(kivo::test::readAdminToken(service.dataDir()), service.adminToken());
    const QByteArray before = service.adminToken().toLatin1();
    QVERIFY2(service.restart(), qPrintable(service.output()));
    QVERIFY(service.adminToken().toLatin1() != before);
    QCOMPARE(adminStatus(service.adminPort(), "GET", "/health", "Bearer " + before),
             QByteArray("HTTP/1.1 401 Unauthorized"));
    QCOMPARE(service.admin(QStringLiteral("GET"), QStringLiteral("/health")).status, 200);
    token = text(service.signIn(QStringLiteral("13500000001"))["token"]);
  }

  // The log shows the number, the captcha's answer and the SMS code masked,
  // in JSON bodies and in others.
  void requestLogMasksNumbersAndCodes() {
    service.clearReceivedRequests();
    const std::string phone = "13500000077";
    const DevReply captcha = service.call(
        QStringLiteral("POST"), QStringLiteral("/auth/otp/captcha"), {{"purpose", "login"}});
    QVERIFY(captcha.ok());
    const QString captchaId = text(captcha.data()["id"]);
    const std::string answer = service.captchaCode(captchaId).toStdString();
    const DevReply otp =
        service.call(QStringLiteral("POST"), QStringLiteral("/auth/otp/request"),
                     {{"purpose", "login"},
                      {"phone", phone},
                      {"captcha", {{"id", captchaId.toStdString()}, {"code", answer}}}});
    QVERIFY(otp.ok());
    const std::string code = otp.data()["developmentCode"].get<std::string>();
    QVERIFY(service
                .call(QStringLiteral("POST"), QStringLiteral("/auth/student/verify"),
                      {{"challengeId", otp.data()["challengeId"]}, {"code", code}})
                .ok());
    service.callRaw(QStringLiteral("POST"), QStringLiteral("/auth/student/verify"),
                    "phone=" + phone + "&code=" + code + "&n=123", QStringLiteral("text/plain"));

    const DevJson log = service.receivedRequests();
    QCOMPARE(log.size(), std::size_t(4));
    QCOMPARE(log[1]["body"]["phone"], "135****0077");
    QCOMPARE(log[1]["body"]["captcha"],
             (DevJson{{"id", captchaId.toStdString()}, {"code", "******"}}));
    QCOMPARE(log[1]["body"]["purpose"], "login");
    QCOMPARE(log[2]["body"]["code"], "******");
    QCOMPARE(log[2]["body"]["challengeId"], otp.data()["challengeId"]);
    QCOMPARE(log[3]["bodyText"], "phone=***********&code=******&n=123");
    const std::string dump = log.dump();
    QVERIFY(dump.find(phone) == std::string::npos);
    QVERIFY(dump.find(code) == std::string::npos);
  }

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
    DevReply reply =
        service.call(QStringLiteral("GET"), QStringLiteral("/study/overview"), nullptr, token);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.json.is_null());  // not JSON

    service.answerNext(QStringLiteral("/mastery"), 502, "<html>bad gateway</html>");
    reply = service.call(QStringLiteral("GET"), QStringLiteral("/mastery"), nullptr, token);
    QCOMPARE(reply.status, 502);
    QCOMPARE(reply.body, std::string("<html>bad gateway</html>"));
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
    service.clearReceivedRequests();
    service.call(QStringLiteral("POST"), QStringLiteral("/screen-time/heartbeat"),
                 {{"active", true}}, token);
    catalog("chinese");
    service.callRaw(QStringLiteral("POST"), QStringLiteral("/sync"), "{oops",
                    QStringLiteral("application/json"), token);
    const DevJson log = service.receivedRequests();
    QCOMPARE(log.size(), std::size_t(3));
    const DevJson& beat = log[0];
    QCOMPARE(beat["method"], "POST");
    QCOMPARE(beat["path"], "/kivo/api/v1/screen-time/heartbeat");
    QCOMPARE(beat["apiPath"], "/screen-time/heartbeat");
    QCOMPARE(beat["body"], (DevJson{{"active", true}}));
    QCOMPARE(beat["status"], 200);
    QCOMPARE(beat["headers"]["Authorization"], service.authorizationRecord(token).toStdString());
    QCOMPARE(beat["headers"]["Accept"], "application/json");
    QCOMPARE(log[1]["query"], (DevJson{{"subject", "chinese"}}));
    QCOMPARE(log[2]["bodyText"], "{oops");
    QCOMPARE(log[2]["status"], 400);
    QVERIFY(log.dump().find(token.toStdString()) == std::string::npos);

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
    QCOMPARE(after["versionId"], published["math"]);
    const auto units = [](const DevJson& c) {
      return c["nodes"][0]["children"][0]["children"].size();
    };
    QCOMPARE(units(after), units(before) + 1);

    service.publishCatalogRevision(0);
    QCOMPARE(catalog().data()["versionId"], version);
  }

  void badRulesAreRefused_data() {
    QTest::addColumn<QByteArray>("rules");
    QTest::newRow("lease of zero") << QByteArray(R"({"leaseSeconds":0})");
    QTest::newRow("hour 25") << QByteArray(R"({"quietHours":"25:00-01:00"})");
    QTest::newRow("text limit") << QByteArray(R"({"dailyLimitSeconds":"60"})");
    QTest::newRow("short parent number") << QByteArray(R"({"parentPhone":"139"})");
  }
  void badRulesAreRefused() {
    QFETCH(QByteArray, rules);
    const DevJson before = service.admin(QStringLiteral("GET"), QStringLiteral("/rules")).data();
    const DevReply reply = service.admin(QStringLiteral("POST"), QStringLiteral("/rules"),
                                         DevJson::parse(rules.toStdString()));
    QCOMPARE(reply.status, 400);
    QCOMPARE(service.admin(QStringLiteral("GET"), QStringLiteral("/rules")).data(), before);
  }

  void gradingVerdicts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("set") << QByteArray(R"({"questionId":"q-1","correct":false})") << 200;
    QTest::newRow("cleared") << QByteArray(R"({"questionId":"q-1","correct":null})") << 200;
    QTest::newRow("no question") << QByteArray(R"({"correct":true})") << 400;
    QTest::newRow("empty question") << QByteArray(R"({"questionId":"","correct":true})") << 400;
    QTest::newRow("verdict as text")
        << QByteArray(R"({"questionId":"q-1","correct":"true"})") << 400;
    QTest::newRow("no verdict") << QByteArray(R"({"questionId":"q-1"})") << 400;
  }
  void gradingVerdicts() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const DevReply reply = service.admin(QStringLiteral("POST"), QStringLiteral("/grading"),
                                         DevJson::parse(body.toStdString()));
    QCOMPARE(reply.status, status);
    QCOMPARE(service.admin(QStringLiteral("DELETE"), QStringLiteral("/grading")).status, 200);
  }

  void lessonsHaveAPlayablePreviewVideo() {
    const DevJson bundle =
        service
            .call(QStringLiteral("GET"), QStringLiteral("/lessons/chinese-g2t1-u1-l1/bundle"),
                  nullptr, token)
            .data();
    const QString url = text(bundle["video"]["url"]);
    const DevReply video = service.fetch(url);
    QCOMPARE(video.status, 200);
    QCOMPARE(video.contentType, std::string("video/mp4"));
    QVERIFY(video.body.size() > 1000);
    QCOMPARE(video.body.substr(4, 4), std::string("ftyp"));  // an MP4 file

    const DevReply part = service.fetch(url, QStringLiteral("bytes=0-99"));
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, video.body.substr(0, 100));

    QCOMPARE(service.fetch(QStringLiteral("/kivo/media/lessons/no-such-lesson.mp4")).status, 404);

    // The clip is the unit's: shared by its lessons, another unit's differs;
    // the bundle states its length.
    const double seconds = bundle["video"]["durationSeconds"].get<double>();
    QVERIFY2(seconds >= 20 && seconds <= 60, qPrintable(QString::number(seconds)));
    QCOMPARE(service.fetch(QStringLiteral("/kivo/media/lessons/chinese-g2t1-u1-l2.mp4")).body,
             video.body);
    const DevReply other =
        service.fetch(QStringLiteral("/kivo/media/lessons/chinese-g2t1-u2-l1.mp4"));
    QCOMPARE(other.status, 200);
    QVERIFY(other.body != video.body);
  }
};

// Supplies a main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(DevServiceAdminTest)
#include "tst_devservice_admin.moc"
