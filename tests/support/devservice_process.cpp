/*
 * Runs the service as a child process and talks to it over HTTPS. launch() learns the ports from
 * the text the process prints and the admin token from the data folder; requests then pass through
 * exchange(), which turns an answer or a transport failure into a DevReply. The test controls
 * (clock, faults, recorded requests) go through adminData(), which throws on a bad reply, while
 * call(), callRaw(), fetch() and admin() leave the verdict to the test. Ports, data folder and
 * last known clock outlive the process, so restart() can follow stop() or kill().
 */
#include "support/devservice_process.h"

#include "support/admin_token.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>

#include <sys/prctl.h>

#include <csignal>
#include <stdexcept>

namespace kivo::test {

namespace {

// Applied twice in launch(), to the process start and then to the wait for its listening line, so
// a hopeless start can take up to 120 s.
constexpr int kStartLimitMs = 60000;
// Applied after SIGTERM and once more after SIGKILL, so stop() waits at most 30 s for the exit.
constexpr int kStopLimitMs = 15000;

std::string utf8(const QString& text) { return text.toStdString(); }

QString describe(const DevReply& reply) {
  if (reply.status == 0) {
    return QStringLiteral("no reply (%1)").arg(reply.error);
  }
  return QStringLiteral("status %1: %2")
      .arg(reply.status)
      .arg(QString::fromStdString(reply.body.substr(0, 400)));
}

[[noreturn]] void fail(const QString& what, const DevReply& reply) {
  throw std::runtime_error(utf8(what + QStringLiteral(" failed, ") + describe(reply)));
}

// Sends one request and never throws for a transport failure: that comes back as status 0 with the
// reason in error. Port 0 stands for a stopped service and is answered without connecting.
DevReply exchange(quint16 port, const std::string& method, const std::string& target,
                  const std::optional<std::string>& body, const std::string& contentType,
                  const QString& token, const httplib::Headers& extra = {}) {
  DevReply reply;
  if (port == 0) {
    reply.error = QStringLiteral("the service is not running");
    return reply;
  }
  httplib::SSLClient client("127.0.0.1", port);
  client.set_ca_cert_path(utf8(DevService::caFile()));
  client.enable_server_certificate_verification(true);
  // The target goes out as given, so callers must pass paths and queries that are already
  // percent-encoded.
  client.set_url_encode(false);
  client.set_connection_timeout(5);
  client.set_read_timeout(60);
  client.set_write_timeout(10);
  httplib::Request request;
  request.method = method;
  request.path = target;
  request.set_header("Accept", "application/json");
  if (!token.isEmpty()) {
    request.set_header("Authorization", "Bearer " + utf8(token));
  }
  for (const auto& [name, value] : extra) {
    request.set_header(name, value);
  }
  // An empty string is still a body and gets its Content-Type; only nullopt leaves both out.
  if (body) {
    request.body = *body;
    request.set_header("Content-Type", contentType);
  }
  const httplib::Result result = client.send(request);
  if (!result) {
    reply.error = QString::fromStdString(httplib::to_string(result.error()));
    return reply;
  }
  reply.status = result->status;
  reply.body = result->body;
  reply.contentType = result->get_header_value("Content-Type");
  // The last argument turns parse exceptions off, so HTML or truncated JSON gives a discarded
  // value. It becomes null below, which the accessors of DevReply treat as having no envelope.
  reply.json = DevJson::parse(reply.body, nullptr, false);
  if (reply.json.is_discarded()) {
    reply.json = nullptr;
  }
  return reply;
}

}  // namespace

std::unique_ptr<QSslSocket> connectTls(quint16 port) {
  auto socket = std::make_unique<QSslSocket>();
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // Replaces the default CA list, so only certificates issued under this CA pass. It has to be set
  // before the handshake starts.
  tls.setCaCertificates(QSslCertificate::fromPath(DevService::caFile()));
  socket->setSslConfiguration(tls);
  socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
  return socket;
}

// The result may run past the blank line into the body, since whatever has arrived is taken. It
// may also lack the blank line, so callers must check for it.
QByteArray readAnswerHead(QSslSocket& socket) {
  QByteArray answer;
  const QDeadlineTimer deadline(30000);
  while (!answer.contains("\r\n\r\n") && !deadline.hasExpired()) {
    const bool more = socket.waitForReadyRead(100);
    // Read before looking at the state, so bytes that came just ahead of the peer's close are
    // kept.
    answer += socket.readAll();
    if (!more && socket.state() != QAbstractSocket::ConnectedState) {
      break;
    }
  }
  return answer;
}

bool DevReply::ok() const {
  // The envelope counts as much as the status: an empty 204 is not ok, because its json is null.
  return status >= 200 && status < 300 && json.is_object() && json.value("code", "") == "OK";
}

DevJson DevReply::data() const {
  // The contains() check is needed because operator[] on a const JSON object must not be given a
  // missing key.
  if (json.is_object() && json.contains("data")) {
    return json["data"];
  }
  return nullptr;
}

QString DevReply::code() const {
  if (json.is_object() && json.contains("code") && json["code"].is_string()) {
    return QString::fromStdString(json["code"].get<std::string>());
  }
  return {};
}

QString DevReply::message() const {
  if (json.is_object() && json.contains("message") && json["message"].is_string()) {
    return QString::fromStdString(json["message"].get<std::string>());
  }
  return {};
}

DevService::DevService() : DevService(QStringList()) {}

DevService::DevService(QStringList extraArgs) : extraArgs_(std::move(extraArgs)) {
  // The service closes a connection whose body it refused unread; the client
  // may still be writing to it, which must fail the write, not the process.
  std::signal(SIGPIPE, SIG_IGN);
}

// Stopping has to happen here, ahead of the members' own destruction: tempDir_ is declared after
// process_ and so goes first, which would delete the data folder under a live service.
DevService::~DevService() {
  if (isRunning()) {
    stop();
  }
}

QString DevService::caFile() { return QStringLiteral(KIVO_DEVSERVICE_CA_FILE); }

QString DevService::programPath() { return QStringLiteral(KIVO_DEVSERVICE_PATH); }

QString DevService::baseUrl() const {
  return QStringLiteral("https://127.0.0.1:%1/kivo/api/v1").arg(port_);
}

QString DevService::adminUrl() const {
  return QStringLiteral("https://127.0.0.1:%1/admin").arg(adminPort_);
}

bool DevService::isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

// readAll() drains the process buffer, so each call appends the new text to output_ and returns
// the whole. This is why output_ is mutable.
QString DevService::output() const {
  if (process_) {
    output_ += QString::fromUtf8(process_->readAll());
  }
  return output_;
}

bool DevService::start() {
  // Replacing tempDir_ deletes the folder of an earlier start(); restart() keeps it by going
  // straight to launch().
  tempDir_ = std::make_unique<QTemporaryDir>();
  if (!tempDir_->isValid()) {
    return false;
  }
  return start(tempDir_->path());
}

bool DevService::start(const QString& dataDir) {
  dataDir_ = dataDir;
  // Values of an earlier run are cleared so that a failed launch does not leave them looking
  // current.
  port_ = 0;
  adminPort_ = 0;
  adminToken_.clear();
  QStringList args = {QStringLiteral("--port"),       QStringLiteral("0"),
                      QStringLiteral("--admin-port"), QStringLiteral("0"),
                      QStringLiteral("--time"),       QString::fromLatin1(kDefaultStartTime)};
  return launch(args + extraArgs_);
}

bool DevService::restart() {
  if (isRunning()) {
    stop();
  }
  // stop() leaves port_ and adminPort_ as they were, so clients holding the old URLs reach the new
  // process.
  QStringList args = {QStringLiteral("--port"), QString::number(port_),
                      QStringLiteral("--admin-port"), QString::number(adminPort_)};
  // The extra options apply again, except the start time: the clock goes on
  // from where it stood.
  for (qsizetype i = 0; i < extraArgs_.size(); ++i) {
    // Skips the option together with its value. For example {"--time", T, "--freeze-time",
    // "--quiet-hours", "off"} leaves {"--quiet-hours", "off"}.
    if (extraArgs_[i] == QStringLiteral("--time") && i + 1 < extraArgs_.size()) {
      ++i;
    } else if (extraArgs_[i] != QStringLiteral("--freeze-time")) {
      args << extraArgs_[i];
    }
  }
  if (!lastClock_.isEmpty()) {
    args << QStringLiteral("--time") << lastClock_;
    if (clockFrozen_) {
      args << QStringLiteral("--freeze-time");
    }
  }
  return launch(args);
}

// Starts the process and polls its output until it listens, exits or runs out of time. A true
// result means that both ports and the admin token are known.
bool DevService::launch(const QStringList& args) {
  process_ = std::make_unique<QProcess>();
  // Error output joins standard output, so output() also shows why a start failed.
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // The service ends with the test process, even when that one is killed.
  process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  output_.clear();
  process_->start(programPath(), QStringList{QStringLiteral("--data-dir"), dataDir_} + args);
  if (!process_->waitForStarted(kStartLimitMs)) {
    output_ += process_->errorString();
    return false;
  }
  // The pattern needs the path after the port, so a line that has arrived only in part, such as
  // one cut within the digits, does not match with a shortened port.
  static const QRegularExpression listening(
      QStringLiteral("^listening on https://127\\.0\\.0\\.1:(\\d+)/kivo/api/v1$"),
      QRegularExpression::MultilineOption);
  static const QRegularExpression admin(
      QStringLiteral("^admin on https://127\\.0\\.0\\.1:(\\d+)/admin$"),
      QRegularExpression::MultilineOption);
  const QDeadlineTimer deadline(kStartLimitMs);
  while (!deadline.hasExpired()) {
    const QString text = output();
    const auto m = listening.match(text);
    if (m.hasMatch()) {
      port_ = m.captured(1).toUShort();
      // The admin line must be in the same text as the listening line. Without it captured(1) is
      // empty, toUShort() gives 0 and the start is reported as failed.
      adminPort_ = admin.match(text).captured(1).toUShort();
      // Written anew at each start, before the service listens.
      adminToken_ = readAdminToken(dataDir_);
      if (adminToken_.isEmpty()) {
        output_ += QStringLiteral("\n(no admin token in the data folder)");
      }
      return adminPort_ != 0 && !adminToken_.isEmpty();
    }
    if (process_->state() == QProcess::NotRunning) {
      return false;
    }
    // Waits for output without needing a running event loop; the short slice lets the loop notice
    // an exit or the deadline.
    process_->waitForReadyRead(100);
  }
  return false;
}

// Needs a service that still answers, so it runs before any signal is sent. If the request fails,
// the values remembered earlier stay.
void DevService::rememberClock() {
  const DevReply reply = admin(QStringLiteral("GET"), QStringLiteral("/clock"));
  if (reply.ok()) {
    lastClock_ = QString::fromStdString(reply.data()["now"].get<std::string>());
    clockFrozen_ = reply.data()["frozen"].get<bool>();
  }
}

void DevService::stop() {
  if (!isRunning()) {
    return;
  }
  rememberClock();
  process_->terminate();
  if (!process_->waitForFinished(kStopLimitMs)) {
    process_->kill();
    process_->waitForFinished(kStopLimitMs);
  }
  // Called for its side effect: it moves the last text of the ended process into output_.
  output();
}

void DevService::kill() {
  if (!isRunning()) {
    return;
  }
  // The clock is asked for even before a hard kill, so restart() can continue from it.
  rememberClock();
  process_->kill();
  process_->waitForFinished(kStopLimitMs);
  output();
}

DevReply DevService::call(const QString& method, const QString& path, const DevJson& body,
                          const QString& token) const {
  std::optional<std::string> text;
  if (!body.is_null()) {
    text = body.dump();
  }
  // port_ keeps its value after a stop, so isRunning() decides; otherwise a request could reach
  // whatever has since taken that port.
  return exchange(isRunning() ? port_ : 0, utf8(method), "/kivo/api/v1" + utf8(path), text,
                  "application/json; charset=utf-8", token);
}

DevReply DevService::callRaw(const QString& method, const QString& path, const std::string& body,
                             const QString& contentType, const QString& token) const {
  return exchange(isRunning() ? port_ : 0, utf8(method), "/kivo/api/v1" + utf8(path), body,
                  utf8(contentType), token);
}

DevReply DevService::fetch(const QString& path, const QString& range) const {
  httplib::Headers headers;
  if (!range.isEmpty()) {
    headers.emplace("Range", utf8(range));
  }
  // The path gets no API prefix, and the empty token leaves out the Authorization header.
  return exchange(isRunning() ? port_ : 0, "GET", utf8(path), std::nullopt, {}, {}, headers);
}

DevReply DevService::admin(const QString& method, const QString& path, const DevJson& body) const {
  std::optional<std::string> text;
  if (!body.is_null()) {
    text = body.dump();
  }
  return exchange(isRunning() ? adminPort_ : 0, utf8(method), "/admin" + utf8(path), text,
                  "application/json", adminToken_);
}

// Returns only the envelope's data. Use admin() where a test expects a refusal, because this
// throws on it.
DevJson DevService::adminData(const QString& method, const QString& path,
                              const DevJson& body) const {
  const DevReply reply = admin(method, path, body);
  if (!reply.ok()) {
    fail(QStringLiteral("admin %1 %2").arg(method, path), reply);
  }
  return reply.data();
}

DevJson DevService::signIn(const QString& phone) const {
  return adminData(QStringLiteral("POST"), QStringLiteral("/session"), {{"phone", utf8(phone)}});
}

// Walks three requests, each using the answer before it: the captcha id, then the challenge, then
// the session. A failing step throws with its own name.
DevJson DevService::signInWithCode(const QString& phone) const {
  const DevReply captcha =
      call(QStringLiteral("POST"), QStringLiteral("/auth/otp/captcha"), {{"purpose", "login"}});
  if (!captcha.ok()) {
    fail(QStringLiteral("captcha"), captcha);
  }
  const QString captchaId = QString::fromStdString(captcha.data()["id"].get<std::string>());
  const DevReply otp =
      call(QStringLiteral("POST"), QStringLiteral("/auth/otp/request"),
           {{"purpose", "login"},
            {"phone", utf8(phone)},
            {"captcha", {{"id", utf8(captchaId)}, {"code", utf8(captchaCode(captchaId))}}}});
  if (!otp.ok()) {
    fail(QStringLiteral("otp request"), otp);
  }
  const DevReply verify =
      call(QStringLiteral("POST"), QStringLiteral("/auth/student/verify"),
           {{"challengeId", otp.data()["challengeId"]}, {"code", otp.data()["developmentCode"]}});
  if (!verify.ok()) {
    fail(QStringLiteral("verify"), verify);
  }
  return verify.data();
}

QString DevService::captchaCode(const QString& captchaId) const {
  return QString::fromStdString(
      adminData(QStringLiteral("GET"), QStringLiteral("/captcha?id=") + captchaId)["code"]
          .get<std::string>());
}

QString DevService::developmentCode(const QString& phone) const {
  return QString::fromStdString(
      adminData(QStringLiteral("GET"), QStringLiteral("/otp?phone=") + phone)["code"]
          .get<std::string>());
}

DevJson DevService::setRules(const DevJson& rules) const {
  return adminData(QStringLiteral("POST"), QStringLiteral("/rules"), rules);
}

void DevService::setClock(const QString& isoTime, bool freeze) const {
  adminData(QStringLiteral("POST"), QStringLiteral("/clock"),
            {{"now", utf8(isoTime)}, {"freeze", freeze}});
}

void DevService::advanceClock(qint64 seconds) const {
  adminData(QStringLiteral("POST"), QStringLiteral("/clock"), {{"advanceSeconds", seconds}});
}

QString DevService::serviceTime() const {
  return QString::fromStdString(
      adminData(QStringLiteral("GET"), QStringLiteral("/clock"))["now"].get<std::string>());
}

void DevService::setLatency(int millis, const QString& path) const {
  adminData(QStringLiteral("POST"), QStringLiteral("/latency"),
            {{"path", utf8(path)}, {"millis", millis}});
}

void DevService::failNext(const QString& path, int status, int count, const QString& message,
                          const QString& method) const {
  DevJson fault = {{"path", utf8(path)}, {"status", status}, {"count", count}};
  // Empty strings leave their keys out of the request instead of sending empty values.
  if (!message.isEmpty()) {
    fault["message"] = utf8(message);
  }
  if (!method.isEmpty()) {
    fault["method"] = utf8(method);
  }
  adminData(QStringLiteral("POST"), QStringLiteral("/faults"), fault);
}

// The body travels inside a JSON string, so it must be valid UTF-8; dump() throws on other bytes.
void DevService::answerNext(const QString& path, int status, const std::string& body, int count,
                            const QString& contentType) const {
  adminData(QStringLiteral("POST"), QStringLiteral("/faults"),
            {{"path", utf8(path)},
             {"status", status},
             {"count", count},
             {"body", body},
             {"contentType", utf8(contentType)}});
}

// With the default status 200 a reply read through call() still is not ok(), because the cut body
// parses to null.
void DevService::malformNext(const QString& path, int count, int status) const {
  adminData(QStringLiteral("POST"), QStringLiteral("/faults"),
            {{"path", utf8(path)}, {"status", status}, {"count", count}, {"malformed", true}});
}

void DevService::clearFaults() const {
  adminData(QStringLiteral("DELETE"), QStringLiteral("/faults"));
}

void DevService::refuseConnections(std::optional<int> millis) const {
  // An empty object, not null: admin() would send no body at all for null.
  DevJson body = DevJson::object();
  if (millis) {
    body["millis"] = *millis;
  }
  adminData(QStringLiteral("POST"), QStringLiteral("/refuse"), body);
}

// Still reachable while the API port is closed, since the admin API has its own listener.
void DevService::acceptConnections() const {
  adminData(QStringLiteral("DELETE"), QStringLiteral("/refuse"));
}

DevJson DevService::receivedRequests(qint64 since) const {
  return adminData(QStringLiteral("GET"),
                   QStringLiteral("/requests?since=%1").arg(since))["requests"];
}

void DevService::clearReceivedRequests() const {
  adminData(QStringLiteral("DELETE"), QStringLiteral("/requests"));
}

// Hashes the token's UTF-8 bytes and writes the digest as 64 lower-case hex digits, so tests can
// compare records without the token itself appearing there.
QString DevService::authorizationRecord(const QString& token) {
  return QStringLiteral("Bearer sha256:") +
         QString::fromLatin1(
             QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

DevJson DevService::publishCatalogRevision(int revision) const {
  return adminData(QStringLiteral("POST"), QStringLiteral("/catalog"), {{"revision", revision}});
}

DevJson DevService::student(const QString& subjectId) const {
  return adminData(QStringLiteral("GET"), QStringLiteral("/students/") + subjectId);
}

QStringList DevService::storedEventIds(const QString& subjectId) const {
  // Held in a named variable because the loop walks a reference into it; a temporary could be gone
  // before the first pass.
  const DevJson data = adminData(
      QStringLiteral("GET"), QStringLiteral("/students/") + subjectId + QStringLiteral("/events"));
  QStringList ids;
  for (const DevJson& event : data.at("events")) {
    ids << QString::fromStdString(event.at("id").get<std::string>());
  }
  return ids;
}

}  // namespace kivo::test
