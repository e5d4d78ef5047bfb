#pragma once

// Runs the local school service (kivo_devservice) for a test: a real HTTPS
// peer on 127.0.0.1 with its own data folder, started on a free port and
// stopped when the DevService object ends.
//
//   kivo::test::DevService service;          // not started yet
//   QVERIFY(service.start());                // fresh temporary data folder
//   service.baseUrl();                       // https://127.0.0.1:PORT/kivo/api/v1
//   service.caFile();                        // the development CA to trust
//   auto session = service.signIn("13800000001");   // {"token", "role", ...}
//   service.restart();                       // same data folder, port and clock
//
// The service clock starts at kDefaultStartTime (a Monday, 09:00 China time)
// and runs on, so screen-time rules do not depend on when the test runs.
// Pass other command-line options to the constructor (they come last and
// win), e.g. {"--freeze-time"} or {"--quiet-hours", "off"}.
//
// Admin API (the service's separate HTTPS listener, adminUrl(); the helpers
// below wrap it, admin() reaches any of it, all with the admin token the
// service wrote into its data folder at start, see admin_token.h):
//   GET  /health                      {"ok", "port"}
//   GET  /rules, POST /rules          partial update of {"dailyLimitSeconds",
//                                     "quietHours": "HH:MM-HH:MM"|null, "leaseSeconds",
//                                     "reminderSeconds", "otpIntervalSeconds", "otpDailyLimit",
//                                     "parentPhone", "syncPageSize", "recommendationLimit",
//                                     "weekGoal"}
//   GET  /clock, POST /clock          {"now": ISO, "freeze": bool} | {"advanceSeconds": n}
//                                     | {"system": true}
//   GET, POST, DELETE /latency        {"path": "/sync" | "*", "millis": n}
//   GET, POST, DELETE /faults         {"path", "method"?, "count", "status",
//                                      "body"? (raw text) | "malformed"? | "message"?}
//                                     answers the next `count` requests of the path
//   GET, POST, DELETE /refuse         POST {"millis"?} closes the API port (connections
//                                     are refused) until the time is up or DELETE
//   GET  /requests?since=SEQ, DELETE  what the API listener received: {"seq", "method",
//                                     "path", "apiPath", "query", "headers", "body" |
//                                     "bodyText", "status"}; a bearer token is recorded
//                                     only as "Bearer sha256:<hex>" (see tokenHash)
//   GET  /captcha?id=ID               the digits of an unused captcha
//   GET  /otp?phone=P                 the last development code sent to P
//   POST /session {"phone"}           a signed-in session, no captcha and code needed
//   POST /catalog {"revision"}        publish a changed catalogue (new "versionId")
//   POST /grading {"questionId", "correct": bool|null}   the verdict of every later
//                                     answer to the question (null: graded as usual);
//                                     DELETE /grading clears every verdict
//   GET  /students/{id}               {"points", "usedSecondsToday", "leaseHeld",
//                                      "leaseUntil"?, "events", "changes"}
//   GET  /students/{id}/events        {"events": [{"id", "status"}]}: every event stored
//
// Every helper throws std::runtime_error when the service does not answer as
// expected, which fails the test.

// qfloat16 must be complete: QCOMPARE's overloads make nlohmann's implicit
// conversions probe it.
#include <QFloat16>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

class QProcess;
class QSslSocket;
class QTemporaryDir;

namespace kivo::test {

using DevJson = nlohmann::ordered_json;

inline constexpr const char* kDefaultStartTime = "2025-03-03T09:00:00+08:00";

// One HTTP exchange with the service.
struct DevReply {
  int status = 0;    // 0: no HTTP reply (refused, reset, TLS failure)
  std::string body;  // the body as received
  std::string contentType;
  DevJson json;   // the body parsed, or null when it is not JSON
  QString error;  // why there was no reply

  bool ok() const;       // a 2xx status with "code" "OK"
  DevJson data() const;  // the envelope's "data", or null
  QString code() const;  // the envelope's "code", or empty
  QString message() const;
};

// A TLS connection to one of the service's ports on 127.0.0.1, trusting its
// CA, for bytes the helpers below would not send; the handshake has started.
std::unique_ptr<QSslSocket> connectTls(quint16 port);
// What the peer sent until the head of an answer was complete, the peer
// closed, or 30 s passed.
QByteArray readAnswerHead(QSslSocket& socket);

class DevService {
 public:
  DevService();
  explicit DevService(QStringList extraArgs);
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // Starts on a free port with a fresh temporary data folder, or with the
  // given one. Returns false (see output()) when the service did not come up.
  bool start();
  bool start(const QString& dataDir);
  // SIGTERM, then waits for the exit.
  void stop();
  // SIGKILL: nothing is flushed or closed.
  void kill();
  // Starts again with the same data folder, port and service time.
  bool restart();
  bool isRunning() const;

  quint16 port() const { return port_; }
  quint16 adminPort() const { return adminPort_; }
  QString baseUrl() const;   // https://127.0.0.1:PORT/kivo/api/v1
  QString adminUrl() const;  // https://127.0.0.1:ADMINPORT/admin
  QString dataDir() const { return dataDir_; }
  // The admin token of the running service (read once it listened).
  QString adminToken() const { return adminToken_; }
  static QString caFile();
  static QString programPath();
  QString output() const;  // everything the process printed so far

  // A request to the API; `path` is below the base URL ("/sync",
  // "/catalog?subject=math"). A null body sends none.
  DevReply call(const QString& method, const QString& path, const DevJson& body = nullptr,
                const QString& token = {}) const;
  // The same with a body sent exactly as given.
  DevReply callRaw(const QString& method, const QString& path, const std::string& body,
                   const QString& contentType, const QString& token = {}) const;
  // A GET of a path below the host ("/kivo/media/..."), without the API's
  // headers; `range` is sent as the Range header when given.
  DevReply fetch(const QString& path, const QString& range = {}) const;
  // A request to the admin API; `path` is below /admin ("/rules").
  DevReply admin(const QString& method, const QString& path, const DevJson& body = nullptr) const;

  // A session for the number: {"token", "role", "subjectId", "child"?}.
  DevJson signIn(const QString& phone) const;
  // The same through captcha, SMS request and code, as the app does it.
  DevJson signInWithCode(const QString& phone) const;
  QString captchaCode(const QString& captchaId) const;
  QString developmentCode(const QString& phone) const;

  DevJson setRules(const DevJson& rules) const;
  void setClock(const QString& isoTime, bool freeze = true) const;
  void advanceClock(qint64 seconds) const;
  QString serviceTime() const;

  void setLatency(int millis, const QString& path = QStringLiteral("*")) const;
  // The next `count` requests of `path` get `status` with an envelope whose
  // "message" is `message`.
  void failNext(const QString& path, int status, int count = 1, const QString& message = {},
                const QString& method = {}) const;
  // The next `count` requests of `path` get `status` with exactly `body`.
  void answerNext(const QString& path, int status, const std::string& body, int count = 1,
                  const QString& contentType = QStringLiteral("text/html")) const;
  // The next `count` requests of `path` get a truncated JSON body.
  void malformNext(const QString& path, int count = 1, int status = 200) const;
  void clearFaults() const;
  // Closes the API port; none: until acceptConnections().
  void refuseConnections(std::optional<int> millis = std::nullopt) const;
  void acceptConnections() const;

  // The requests the API received after `since` (their "seq"), oldest first.
  DevJson receivedRequests(qint64 since = 0) const;
  void clearReceivedRequests() const;
  // How a token shows in receivedRequests()' "Authorization" header.
  static QString authorizationRecord(const QString& token);

  // Publishes a catalogue revision; returns {"revision", "math", "chinese"}
  // with the new version ids.
  DevJson publishCatalogRevision(int revision) const;
  DevJson student(const QString& subjectId) const;
  // The ids of the events the service stored for the student, each once.
  QStringList storedEventIds(const QString& subjectId) const;

 private:
  bool launch(const QStringList& args);
  void rememberClock();
  DevJson adminData(const QString& method, const QString& path,
                    const DevJson& body = nullptr) const;

  QStringList extraArgs_;
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QTemporaryDir> tempDir_;
  QString dataDir_;
  quint16 port_ = 0;
  quint16 adminPort_ = 0;
  QString adminToken_;
  QString lastClock_;
  bool clockFrozen_ = false;
  mutable QString output_;
};

}  // namespace kivo::test

// QCOMPARE of JSON values prints them when they differ.
template <>
inline char* QTest::toString<kivo::test::DevJson>(const kivo::test::DevJson& value) {
  return qstrdup(value.dump().c_str());
}
