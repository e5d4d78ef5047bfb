// kivo_devservice against callers that send what no app sends: bodies beyond
// the JSON limits, bodies without a valid token, white space without end,
// floods for the request log; and the modes of its data folder.

#include "support/devservice_process.h"
#include "support/hostile_json.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using kivo::test::DevJson;
using kivo::test::DevReply;
using kivo::test::DevService;
using namespace Qt::StringLiterals;

namespace {

// Sends oversized, deeply nested, unauthenticated and padded requests to a live service process
// and checks the status, the message and that the process keeps running. One service and one
// signed-in student serve nearly all slots: initTestCase starts the first and stores the token of
// the second. Most requests go through the DevService helpers; a raw TLS socket is used where a
// request has to stay incomplete. The slot about file modes starts a second service on a folder of
// its own. This constant is the message expected for a body beyond the nesting limit.
const QString kTooDeep = u"请求内容嵌套太深。"_s;

std::string text(const QByteArray& bytes) { return bytes.toStdString(); }

const QString kVideo = u"/kivo/media/lessons/chinese-g2t1-u1-l1.mp4"_s;

}  // namespace

class DevServiceHostileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // If this fails, Qt Test runs none of the test slots, so they can count on a running service
    // and a valid token.
    QVERIFY2(service.start(), qPrintable(service.output()));
    token = QString::fromStdString(service.signIn(u"13800000001"_s)["token"].get<std::string>());
  }

  // Nesting is refused while the body is parsed, before anything copies it.
  void bodyNestedTooDeeplyIs400_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // The limit is inclusive: 64 levels still get a normal answer and 65 are refused.
    QTest::newRow("at the limit") << kivo::test::nestedObjects(64) << 200;
    QTest::newRow("a level deeper") << kivo::test::nestedObjects(65) << 400;
    QTest::newRow("thirty thousand levels") << kivo::test::nestedLists(30000) << 400;
    QTest::newRow("three hundred thousand levels") << kivo::test::nestedLists(300000) << 400;
  }

  void bodyNestedTooDeeplyIs400() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const DevReply reply =
        service.callRaw(u"POST"_s, u"/auth/otp/captcha"_s, text(body), u"application/json"_s);
    QCOMPARE(reply.status, status);
    // Only the refused rows have a message to compare; the row at the limit gets an ordinary
    // answer.
    if (status == 400) {
      QCOMPARE(reply.message(), kTooDeep);
    }
    // The log of received requests still reads.
    QVERIFY(service.receivedRequests().is_array());
    // Asked last, so that a process that died while handling the body or while listing the log is
    // noticed in this row.
    QVERIFY(service.isRunning());
  }

  // A payload the service would send back to every device nested deeper
  // than the devices read is refused when it arrives.
  void deeplyNestedPayloadIsRejected_data() {
    QTest::addColumn<int>("levels");  // of the payload's extra value
    QTest::addColumn<QString>("status");
    // Both depths stay under the 64 levels allowed for a whole body. Forty levels plus the body,
    // the event list, the event and the payload around them make 44, so the refusal comes from the
    // stricter rule for payloads.
    QTest::newRow("ten levels") << 10 << u"accepted"_s;
    QTest::newRow("forty levels") << 40 << u"rejected"_s;
  }

  void deeplyNestedPayloadIsRejected() {
    QFETCH(int, levels);
    QFETCH(QString, status);
    DevJson payload = {{"lessonId", "math-g1t1-u1-l1"}, {"position", 5}, {"baseRevision", 0}};
    payload["extra"] = DevJson::parse(kivo::test::nestedLists(levels).toStdString());
    // Each row gets an id of its own, "deep-10" or "deep-40", so the two events stay distinct for
    // the service they share.
    const std::string id = "deep-" + std::to_string(levels);
    const DevJson body = {{"deviceId", "d1"},
                          {"cursor", 0},
                          {"events", {{{"id", id}, {"kind", "video"}, {"payload", payload}}}}};
    const DevReply reply = service.call(u"POST"_s, u"/sync"_s, body, token);
    // The request as a whole succeeds even when the event is refused; the verdict stands in the
    // result for that event.
    QVERIFY2(reply.ok(), reply.body.c_str());
    QCOMPARE(reply.data()["results"][0]["status"], status.toStdString());
  }

  // Without a valid token a route that wants one answers 401 before it looks
  // at the body at all.
  void tokenIsCheckedBeforeTheBody_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("sync") << u"POST"_s << u"/sync"_s;
    QTest::newRow("heartbeat") << u"POST"_s << u"/screen-time/heartbeat"_s;
    QTest::newRow("profile") << u"PATCH"_s << u"/student/profile"_s;
    QTest::newRow("recommendations") << u"POST"_s << u"/recommendations"_s;
    QTest::newRow("logout") << u"POST"_s << u"/auth/logout"_s;
  }

  void tokenIsCheckedBeforeTheBody() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    // Tried with an empty token and with one that no sign-in handed out. The body is broken JSON,
    // so a service that parsed it first would have a reason to answer something other than 401.
    for (const QString& sent : {QString(), u"not-a-session"_s}) {
      const DevReply reply = service.callRaw(method, path, "{oops", u"application/json"_s, sent);
      QCOMPARE(reply.status, 401);
    }
  }

  // The answer comes while the announced body has not been sent.
  void unauthenticatedBodyIsNeverWaitedFor() {
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the system's certificate authorities for this socket, so the handshake only
    // succeeds if the service's certificate leads back to this file.
    tls.setCaCertificates(QSslCertificate::fromPath(DevService::caFile()));
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(u"127.0.0.1"_s, service.port());
    QVERIFY2(socket.waitForEncrypted(5000), qPrintable(socket.errorString()));
    // Announces a million bytes and sends none of them. A service that waited for the body would
    // stay silent until the deadline below.
    socket.write(
        "POST /kivo/api/v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\nContent-Length: 1000000\r\n\r\n");
    QByteArray answer;
    const QDeadlineTimer deadline(5000);
    // Reads until the blank line that ends the headers. The short waits let the loop look at the
    // deadline again, so a silent service costs about five seconds and does not hang the test.
    while (!answer.contains("\r\n\r\n") && !deadline.hasExpired()) {
      socket.waitForReadyRead(100);
      answer += socket.readAll();
    }
    QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.constData());
  }

  void nicknameIsTrimmedWithoutRegularExpressions_data() {
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stored");  // or the message
    QTest::newRow("ASCII and ideographic spaces at both ends")
        << u" \t\u3000小明 \u3000\n"_s << 200 << u"小明"_s;
    QTest::newRow("inner spaces stay") << u"\u3000小 明\u3000"_s << 200 << u"小 明"_s;
    QTest::newRow("only spaces") << u" \u3000 "_s << 400 << u"请填写你的昵称。"_s;
    // Inner spaces are not trimmed, so they count towards the length and the limit of 24 is
    // exceeded.
    QTest::newRow("three hundred thousand inner spaces")
        << u"小"_s + QString(300000, u' ') + u"明"_s << 400 << u"昵称最多 24 个字。"_s;
    // The final "!" turns the long run of spaces into inner ones. A backtracking search for
    // trailing spaces would start again at each of them and take quadratic time.
    QTest::newRow("a hundred thousand ideographic spaces after a word")
        << u"小明"_s + QString(100000, u'\u3000') + u"!"_s << 400 << u"昵称最多 24 个字。"_s;
  }

  void nicknameIsTrimmedWithoutRegularExpressions() {
    QFETCH(QString, nickname);
    QFETCH(int, status);
    QFETCH(QString, stored);
    const DevJson body = {{"nickname", nickname.toStdString()}, {"grade", 2}, {"term", 1}};
    const DevReply reply = service.call(u"PATCH"_s, u"/student/profile"_s, body, token);
    QCOMPARE(reply.status, status);
    if (status == 200) {
      QCOMPARE(QString::fromStdString(reply.data()["nickname"].get<std::string>()), stored);
    } else {
      QCOMPARE(reply.message(), stored);
    }
  }

  // The bodies the log keeps are bounded in bytes: a flood pushes the oldest out.
  void requestLogIsBoundedInBytes() {
    // Drops what earlier slots sent, the large nested bodies among it, so that only the flood is
    // counted.
    service.clearReceivedRequests();
    // A JSON string of exactly 64 KiB, quotes included. 150 of them are 9,830,400 bytes against a
    // bound of 8,388,608, so at most 128 fit and some must go.
    const std::string body = '"' + std::string(64 * 1024 - 2, 'x') + '"';
    const int sent = 150;
    for (int i = 0; i < sent; ++i) {
      QCOMPARE(service.callRaw(u"POST"_s, u"/nowhere"_s, body, u"application/json"_s).status, 404);
    }
    const DevJson log = service.receivedRequests();
    std::size_t bytes = 0;
    for (const DevJson& entry : log) {
      // The log holds the parsed string without its quotes; the 2 puts them back so that the sum
      // is in bytes as sent.
      bytes += entry.contains("body") ? entry["body"].get<std::string>().size() + 2 : 0;
    }
    QVERIFY2(log.size() < std::size_t(sent), std::to_string(log.size()).c_str());
    QVERIFY(bytes <= 8u * 1024 * 1024);
    // The list still ends with a request of the flood, which also shows that unknown routes are
    // logged.
    QCOMPARE(log.back()["path"], "/kivo/api/v1/nowhere");
  }

  // A body past the limit is refused alike whether it comes with a length or
  // in chunks; a chunked body within it is read.
  void bodyPastTheLimitIs413_data() {
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("status");
    const int limit = 1024 * 1024;
    QTest::newRow("sized, past the limit") << false << limit + 1 << 413;
    QTest::newRow("chunked, past the limit") << true << limit + 1 << 413;
    QTest::newRow("chunked, three times the limit") << true << 3 * limit << 413;
    QTest::newRow("chunked, at the limit") << true << limit << 200;
  }

  void bodyPastTheLimitIs413() {
    QFETCH(bool, chunked);
    QFETCH(int, bytes);
    QFETCH(int, status);
    // A JSON object of exactly `bytes` bytes.
    const QByteArray body = "{\"x\":\"" + QByteArray(bytes - 8, 'a') + "\"}";
    QCOMPARE(body.size(), bytes);
    const auto socket = kivo::test::connectTls(service.port());
    QVERIFY2(socket->waitForEncrypted(5000), qPrintable(socket->errorString()));
    socket->write(
        "POST /kivo/api/v1/auth/otp/captcha HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\n");
    if (chunked) {
      socket->write("Transfer-Encoding: chunked\r\n\r\n");
      for (qsizetype at = 0; at < body.size(); at += 64 * 1024) {
        const QByteArray chunk = body.mid(at, 64 * 1024);
        socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
      }
      socket->write("0\r\n\r\n");
    } else {
      socket->write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    const QByteArray answer = kivo::test::readAnswerHead(*socket);
    const QByteArray expected = "HTTP/1.1 " + QByteArray::number(status);
    QVERIFY2(answer.startsWith(expected), answer.left(300).constData());
    QVERIFY(service.isRunning());
  }

  // Each byte of the video comes at most once however the ranges are asked
  // for; many ranges are refused, and only the video is ever cut in parts.
  void rangesNeverRepeatBytes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("part");  // the single part expected, "a-b" ("last": to the end)
    QStringList overlapping;
    for (int i = 0; i < 300; ++i) overlapping << u"0-15000"_s;
    const QString many = u"bytes="_s + overlapping.join(u',');
    QTest::newRow("300 overlapping") << kVideo << many << 416 << QString();
    QTest::newRow("17 small") << kVideo << u"bytes=0-0"_s + u",2-2"_s.repeated(16) << 416
                              << QString();
    QTest::newRow("16 merged into one")
        << kVideo << u"bytes=0-9"_s + u",0-9"_s.repeated(15) << 206 << u"0-9"_s;
    QTest::newRow("overlapping") << kVideo << u"bytes=0-99,50-199"_s << 206 << u"0-199"_s;
    QTest::newRow("adjacent, out of order")
        << kVideo << u"bytes=100-199,0-99"_s << 206 << u"0-199"_s;
    QTest::newRow("suffix inside a range") << kVideo << u"bytes=0-,-100"_s << 206 << u"0-last"_s;
    QTest::newRow("past the end") << kVideo << u"bytes=10-99999999"_s << 206 << u"10-last"_s;
    QTest::newRow("disjoint") << kVideo << u"bytes=0-9,20-29"_s << 206 << QString();
    QTest::newRow("beyond the end") << kVideo << u"bytes=99999999-"_s << 416 << QString();
    QTest::newRow("an API answer") << u"/kivo/api/v1/nowhere"_s << many << 404 << QString();
  }

  void rangesNeverRepeatBytes() {
    QFETCH(QString, path);
    QFETCH(QString, range);
    QFETCH(int, status);
    QFETCH(QString, part);
    const std::string video = service.fetch(kVideo).body;
    QVERIFY(video.size() > 1000);
    const DevReply reply = service.fetch(path, range);
    QCOMPARE(reply.status, status);
    if (status == 416) {
      QVERIFY(reply.body.size() < 200);
      return;
    }
    if (path != kVideo) {
      QVERIFY2(reply.body.size() < 200, std::to_string(reply.body.size()).c_str());
      QCOMPARE(reply.code(), u"not_found"_s);
      return;
    }
    if (part.isEmpty()) {  // two parts of ten bytes
      QVERIFY(reply.contentType.starts_with("multipart/byteranges"));
      QVERIFY(reply.body.find(video.substr(0, 10)) != std::string::npos);
      QVERIFY(reply.body.find(video.substr(20, 10)) != std::string::npos);
      QVERIFY2(reply.body.size() < 500, std::to_string(reply.body.size()).c_str());
      return;
    }
    const std::size_t first = part.section(u'-', 0, 0).toULong();
    const QString lastText = part.section(u'-', 1, 1);
    const std::size_t last = lastText == u"last"_s ? video.size() - 1 : lastText.toULong();
    QCOMPARE(reply.body, video.substr(first, last - first + 1));
  }

  // Slow clients that keep their request heads unfinished hold connections,
  // but never all the workers: a normal request is answered while they are
  // still connected. Past one client's share, its connection that has
  // waited longest goes.
  void slowClientsLeaveRoomForOthers_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("eight") << 8;
    // As many as httplib's workers by default (at least 8, one less than the
    // machine's cores), within one client's share.
    const int cores = int(std::thread::hardware_concurrency());
    QTest::newRow("httplib's default workers") << std::clamp(cores - 1, 8, 24);
    QTest::newRow("forty, past one client's share and the workers") << 40;
  }

  void slowClientsLeaveRoomForOthers() {
    QFETCH(int, count);
    const int share = 24;
    std::vector<std::unique_ptr<QSslSocket>> slow;
    for (int i = 0; i < count; ++i) {
      slow.push_back(kivo::test::connectTls(service.port()));
      QVERIFY2(slow.back()->waitForEncrypted(5000), qPrintable(slow.back()->errorString()));
      slow.back()->write("GET /kivo/api/v1/catalog?subject=math HTTP/1.1\r\nHost: 127.0.0.1\r\n");
      QVERIFY(slow.back()->waitForBytesWritten(5000));
    }
    const DevReply normal =
        service.call(u"POST"_s, u"/auth/otp/captcha"_s, DevJson{{"purpose", "login"}});
    QVERIFY2(normal.ok(), qPrintable(normal.error));
    QTest::qWait(300);  // closes that came show in the sockets' states
    int connected = 0;
    for (const auto& socket : slow) {
      connected += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    if (count <= share) {
      QCOMPARE(connected, count);
    } else {
      QVERIFY2(connected > 0 && connected <= share, std::to_string(connected).c_str());
      QCOMPARE(slow.back()->state(), QAbstractSocket::ConnectedState);
    }
  }

  // A request head sent a line at a time is cut at the deadline however
  // long the lines keep coming; a connection that sends its requests in time
  // keeps its deadline per request.
  void aRequestHasItsDeadline() {
    DevService strict({u"--request-deadline-seconds"_s, u"2"_s});
    QVERIFY2(strict.start(), qPrintable(strict.output()));
    const auto trickle = kivo::test::connectTls(strict.port());
    QVERIFY2(trickle->waitForEncrypted(5000), qPrintable(trickle->errorString()));
    trickle->write("GET /kivo/api/v1/catalog?subject=math HTTP/1.1\r\n");
    const QDeadlineTimer limit(30000);
    int lines = 0;
    while (trickle->state() == QAbstractSocket::ConnectedState && !limit.hasExpired()) {
      trickle->write("X-Slow-" + QByteArray::number(++lines) + ": 1\r\n");
      trickle->waitForBytesWritten(1000);
      trickle->waitForReadyRead(200);
    }
    QCOMPARE(trickle->state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(lines > 0, "the head was cut before it started");

    // Three requests on one connection with pauses between them that add up
    // to more than the deadline.
    const auto steady = kivo::test::connectTls(strict.port());
    QVERIFY2(steady->waitForEncrypted(5000), qPrintable(steady->errorString()));
    for (int i = 0; i < 3; ++i) {
      QTest::qWait(1200);
      steady->write(
          "POST /kivo/api/v1/auth/otp/captcha HTTP/1.1\r\nHost: 127.0.0.1\r\n"
          "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
      const QByteArray answer = kivo::test::readAnswerHead(*steady);
      QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(200).constData());
      // The body, so that the next answer starts afresh.
      const qsizetype length = answer.mid(answer.toLower().indexOf("content-length:") + 15)
                                   .split('\r')
                                   .first()
                                   .trimmed()
                                   .toLongLong();
      QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
      while (body.size() < length && steady->waitForReadyRead(5000)) {
        body += steady->readAll();
      }
      QCOMPARE(body.size(), length);
    }
  }

  void dataFolderAndDatabaseAreTheOwnersAlone() {
    // Declared before the service, and therefore destroyed after it, so the folder is not removed
    // while that service still exists.
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    DevService fresh;
    // This subfolder does not exist yet, so the modes checked below are not simply those
    // QTemporaryDir gave its own folder.
    const QString folder = QDir(parent.path()).filePath(u"data"_s);
    QVERIFY2(fresh.start(folder), qPrintable(fresh.output()));
    fresh.signIn(u"13800000002"_s);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask drops the flags Qt reports for the current user, which would spoil an exact
    // comparison. What remains must be mode 0700.
    QCOMPARE(QFileInfo(folder).permissions() & (owner | QFileDevice::ExeOwner | others),
             owner | QFileDevice::ExeOwner);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QVERIFY(files.contains(u"devservice.sqlite"_s));
    // Covers whatever files lie in the folder, not just the database. They must be readable and
    // writable by the owner, with nothing for group or others.
    for (const QString& file : files) {
      QCOMPARE(QFileInfo(QDir(folder).filePath(file)).permissions() & (owner | others), owner);
    }
  }

 private:
  DevService service;
  // Set once by initTestCase. The logout route is only called with bad tokens here, so the session
  // lasts for the later slots.
  QString token;
};

QTEST_GUILESS_MAIN(DevServiceHostileTest)
#include "tst_devservice_hostile.moc"
