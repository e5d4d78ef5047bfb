/*
 * Exercises an HTTP API client against servers on the loopback interface, checking both the bytes
 * it sends and how it turns replies into JSON results or a failure with message, status and code.
 * The data-driven tests script a reply for one route, run the client's coroutine to its end, then
 * compare the outcome with the row or inspect the requests the server recorded. A fresh HTTP
 * client, server and API client surround each test run, so recorded requests and open connections
 * do not carry over. The TLS tests use certificates generated in memory with OpenSSL: one set
 * feeds the trust functions directly, and the same set is served in real handshakes.
 */
#include "data/kivo_api.h"

#include "domain/errors.h"
#include "domain/json_text.h"
#include "support/hostile_json.h"
#include "support/run_task.h"
#include "support/scripted_server.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using kivo::Json;
using kivo::KivoApi;
using kivo::Query;
using kivo::SchoolException;
using kivo::test::ReceivedRequest;
using kivo::test::runTask;
using kivo::test::ScriptedReply;
using kivo::test::ScriptedServer;
using namespace Qt::StringLiterals;

namespace {

// Runs the task to its end and hands back the failure it threw, or nullopt when it succeeded, in
// which case the result is dropped. An exception of another type is not caught here and leaves
// through the caller.
std::optional<SchoolException> failureOf(QCoro::Task<Json> task) {
  try {
    runTask(std::move(task));
  } catch (const SchoolException& failure) {
    return failure;
  }
  return std::nullopt;
}

// Comparing serialized bytes rather than values makes key order and number form part of the check:
// {"z":1,"a":2} and {"a":2,"z":1} are different here.
QByteArray dumped(const Json& value) { return QByteArray::fromStdString(value.dump()); }

// Headers the HTTP client adds on its own for the transport; everything else
// the server sees was set by the application.
bool isTransportHeader(const QByteArray& name) {
  // The entries must be in lower case, because the lookup lowers the name first; HTTP header names
  // are case-insensitive.
  static const std::set<QByteArray> transport{
      "host", "connection", "content-length", "accept-encoding", "accept-language", "user-agent"};
  return transport.contains(name.toLower());
}

// A self-signed certificate for 127.0.0.1 with its key, made fresh per run.
QSslConfiguration loopbackTls() {
  // The certificate is put together field by field and signed last. It acts both as the server's
  // own certificate and as the anchor a client may be given.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  // Versions are counted from zero, so 2 means X.509 v3, the version that allows the extensions
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The offsets are seconds from now: valid from one hour ago until one day ahead, so the start
  // already lies in the past when the handshake takes place.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("kivo test"), -1, -1, 0);
  // Issuer and subject carry the same name, and the signature below is made with the certificate's
  // own key, which is what makes it self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Issuer and subject are the same certificate here too. The context has no configuration
  // database, which fits the null configuration passed when the extensions are built.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  // A client connecting to an IP address looks for it among the alternative names, so the CN alone
  // would not match. CA:TRUE and keyCertSign let this one certificate also stand as the issuer in
  // its own chain.
  const std::pair<int, const char*> extensions[] = {
      {NID_subject_alt_name, "IP:127.0.0.1"},
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyCertSign"}};
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // The certificate takes a copy, appended at the end because of the -1, so the extension still
    // has to be freed here.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // The signature covers the fields and extensions as they are now; a change made after this call
  // would invalidate it.
  X509_sign(cert, key, EVP_sha256());

  auto pem = [](auto writeTo) {
    BIO* bio = BIO_new(BIO_s_mem());
    writeTo(bio);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer refers to the BIO's own buffer, so the bytes must be copied before
    // BIO_free.
    QByteArray bytes(data, size);
    BIO_free(bio);
    return bytes;
  };
  const QByteArray certPem = pem([&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
  // With no cipher given, the key is written unencrypted, and QSslKey can read it back without a
  // passphrase.
  const QByteArray keyPem = pem(
      [&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
  // The PEM texts hold all that is needed from here on, so both OpenSSL objects can go before the
  // Qt ones are built.
  X509_free(cert);
  EVP_PKEY_free(key);

  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate(certPem, QSsl::Pem));
  tls.setPrivateKey(QSslKey(keyPem, QSsl::Ec, QSsl::Pem));
  return tls;
}

// Waits until the reply has finished.
QCoro::Task<void> finished(QNetworkReply* pending) { co_await pending; }

// A certificate and its key, issued by `issuer` (self-signed without one),
// valid from `fromHours` to `toHours` hours from now, for the names in `san`
// (none when empty).
struct Issued {
  QSslCertificate certificate;
  // Kept as PEM because it has two readers: QSslKey when the certificate is served, and OpenSSL
  // when this certificate signs another.
  QByteArray keyPem;
};

// Without an issuer the new certificate signs itself; otherwise the issuer's certificate and key
// are parsed back from the Issued value. The offsets are in hours, so -48 and -1 give a
// certificate that ran out an hour ago.
Issued issue(const char* commonName, const char* san, bool ca, const Issued* issuer = nullptr,
             long fromHours = -1, long toHours = 24) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  static long serial = 100;
  // The counter is shared by all calls and incremented first, so the first certificate gets 101,
  // and no two from the same issuer share a serial number.
  ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), fromHours * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), toHours * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // These start as aliases of the new certificate and key, and are replaced by separately owned
  // objects when an issuer is given. The cleanup at the end depends on that difference.
  X509* issuerCert = cert;
  EVP_PKEY* issuerKey = key;
  if (issuer) {
    const QByteArray der = issuer->certificate.toDer();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 advances the pointer it is given, hence the separate variable; the DER bytes must
    // stay alive until it returns.
    issuerCert = d2i_X509(nullptr, &bytes, der.size());
    // This BIO reads straight from the issuer's PEM bytes without copying them, so it has to be
    // finished with while the issuer still exists.
    BIO* keyBio = BIO_new_mem_buf(issuer->keyPem.constData(), int(issuer->keyPem.size()));
    issuerKey = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
  }
  // For a self-signed certificate this reads the subject of the certificate being built, so the CN
  // must already have been added.
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuerCert, cert, nullptr, nullptr, 0);
  // A CA may sign certificates but gets no digitalSignature; a leaf may sign handshakes but is
  // marked CA:FALSE. The notCa case relies on that mark.
  std::vector<std::pair<int, const char*>> extensions{
      {NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE"},
      {NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"}};
  // An empty string adds no alternative name extension at all, as for the two CAs.
  if (*san) {
    extensions.emplace_back(NID_subject_alt_name, san);
  }
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  X509_sign(cert, issuerKey, EVP_sha256());

  auto pem = [](auto writeTo) {
    BIO* bio = BIO_new(BIO_s_mem());
    writeTo(bio);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, size);
    BIO_free(bio);
    return bytes;
  };
  const QByteArray certPem = pem([&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
  const QByteArray keyPem = pem(
      [&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
  // Only parsed issuer objects are freed here. In the self-signed case they are the same objects
  // as cert and key, and would be freed twice.
  if (issuer) {
    X509_free(issuerCert);
    EVP_PKEY_free(issuerKey);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return {QSslCertificate(certPem, QSsl::Pem), keyPem};
}

// One local CA and the certificates the tests need from it and from a CA
// nobody trusts, made once per run.
struct Pki {
  // Members are initialized in the order they are declared, so an issuer has to stand above the
  // certificates that take its address.
  Issued ca = issue("kivo test CA", "", true);
  Issued otherCa = issue("other CA", "", true);
  Issued server = issue("service", "IP:127.0.0.1,DNS:service.test", false, &ca);
  // It has the same name and address as the server certificate and differs in its issuer, so a
  // rejection must come from the missing trust in that CA.
  Issued fromOtherCa = issue("service", "IP:127.0.0.1", false, &otherCa);
  Issued elsewhere = issue("elsewhere", "IP:127.0.0.2,DNS:elsewhere.test", false, &ca);
  // Valid from 48 hours ago until one hour ago.
  Issued expired = issue("service", "IP:127.0.0.1", false, &ca, -48, -1);
  // Valid from one hour ahead until 48 hours ahead.
  Issued notYetValid = issue("service", "IP:127.0.0.1", false, &ca, 1, 48);
  // Issued by a certificate that is not a CA.
  Issued notCa = issue("not a CA", "IP:127.0.0.1", false, &ca);
  // The signature itself is correct and the chain leads up to the trusted CA, but the link in the
  // middle carries CA:FALSE.
  Issued fromNotCa = issue("service", "IP:127.0.0.1", false, &notCa);
};

// Built on the first call and then shared. Keys are random, so a second Pki would have a different
// CA, and chains from one would not match anchors from the other.
const Pki& pki() {
  static const Pki made;
  return made;
}

// Sets up a server that presents the leaf followed by the given certificates. The leaf has to come
// first in the chain, and the private key has to belong to it.
QSslConfiguration serving(const Issued& leaf, QList<QSslCertificate> chain) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  chain.prepend(leaf.certificate);
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(QSslKey(leaf.keyPem, QSsl::Ec, QSsl::Pem));
  return tls;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot named with the suffix _data supplies the
// rows for the one without it. Columns are fetched by name and type, so a column and its QFETCH
// must change together.
class TestKivoApi : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before each row as well as before each plain test. The server must exist before the API
  // client, which is built with its base URL.
  void init() {
    client_ = std::make_unique<QNetworkAccessManager>();
    server_ = std::make_unique<ScriptedServer>();
    api_ = std::make_unique<KivoApi>(client_.get(), server_->baseUrl());
  }

  // The API client was given a raw pointer to the HTTP client, so it is destroyed first.
  void cleanup() {
    api_.reset();
    client_.reset();
    server_.reset();
  }

  // A null data column marks a row that must fail, so QByteArray() and QByteArray("{}") mean
  // different things here: the first expects an exception, the second an empty object as the
  // result.
  void readsReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QByteArray>("data");    // the result; null when the call fails
    QTest::addColumn<QString>("message");    // the failure
    QTest::addColumn<int>("failureStatus");  // -1: none
    QTest::addColumn<QString>("code");       // null: none

    // The three texts separate three cases: a reply that cannot be read, a failure for which the
    // server gave no usable message, and a server error in the 5xx range.
    const QString unreadable = u"服务返回了无法读取的数据。"_s;
    const QString generic = u"暂时无法完成，请重试。"_s;
    const QString unavailable = u"服务暂时不可用，请稍后重试。"_s;
    const QByteArray html = "<html><body>Bad Gateway</body></html>";

    QTest::newRow("204 empty") << 204 << QByteArray() << false << QByteArray("{}") << QString()
                               << -1 << QString();
    QTest::newRow("OK without data") << 200 << QByteArray(R"({"code":"OK"})") << false
                                     << QByteArray("{}") << QString() << -1 << QString();
    QTest::newRow("OK data null") << 200 << QByteArray(R"({"code":"OK","data":null})") << false
                                  << QByteArray("{}") << QString() << -1 << QString();
    QTest::newRow("OK data keeps order")
        << 201 << QByteArray(R"({"code":"OK","data":{"z":1,"a":"语文"}})") << true
        << QByteArray(R"({"z":1,"a":"语文"})") << QString() << -1 << QString();
    QTest::newRow("other code at 200")
        << 200 << QByteArray(R"({"code":"DAILY_LIMIT","message":"今天的学习时间已用完。"})") << true
        << QByteArray() << u"今天的学习时间已用完。"_s << 200 << u"DAILY_LIMIT"_s;
    // The code is compared with its case: "ok" is not "OK", so even a 200 becomes a failure, and
    // with no message in the reply the generic text is expected.
    QTest::newRow("code ok in lower case") << 200 << QByteArray(R"({"code":"ok","data":{}})")
                                           << false << QByteArray() << generic << 200 << u"ok"_s;
    QTest::newRow("HTML at 200") << 200 << html << false << QByteArray() << unreadable << -1
                                 << QString();
    QTest::newRow("empty at 200") << 200 << QByteArray() << false << QByteArray() << unreadable
                                  << -1 << QString();
    // The byte 0xff cannot occur in UTF-8, so the reply is refused although its JSON structure is
    // complete.
    QTest::newRow("invalid UTF-8 at 200")
        << 200 << QByteArray("{\"code\":\"OK\",\"data\":{\"a\":\"\xff\"}}") << false << QByteArray()
        << unreadable << -1 << QString();
    // The text stops after two bytes of a three-byte character. Broken encoding outweighs the
    // status: the failure carries no 500, whereas the well-encoded HTML at 502 below keeps its
    // status.
    QTest::newRow("truncated UTF-8 at 500")
        << 500 << QByteArray("{\"code\":\"E\",\"message\":\"\xe8\xaf") << false << QByteArray()
        << unreadable << -1 << QString();
    // With a token, a 401 means the login has lapsed, and a fixed text replaces the server's.
    // Without one, as in the next row, the server's message is passed on, since a wrong code is
    // something the user can correct.
    QTest::newRow("401 with token")
        << 401 << QByteArray(R"({"code":"UNAUTHORIZED","message":"令牌无效"})") << true
        << QByteArray() << u"登录已过期，请重新登录。"_s << 401 << u"UNAUTHORIZED"_s;
    QTest::newRow("401 without token")
        << 401 << QByteArray(R"({"code":"BAD_CODE","message":"验证码错误"})") << false
        << QByteArray() << u"验证码错误"_s << 401 << u"BAD_CODE"_s;
    QTest::newRow("401 without token or message")
        << 401 << QByteArray(R"({"code":"BAD_CODE"})") << false << QByteArray() << generic << 401
        << u"BAD_CODE"_s;
    // For 403 and 429 the server's message is replaced by a fixed text, while its code is still
    // passed on.
    QTest::newRow("403") << 403 << QByteArray(R"({"code":"ROLE","message":"家长账号"})") << true
                         << QByteArray() << u"当前账号无法执行此操作。"_s << 403 << u"ROLE"_s;
    QTest::newRow("429") << 429 << QByteArray(R"({"code":"SMS_LIMIT","message":"稍后"})") << false
                         << QByteArray() << u"请求太频繁，请稍后再试。"_s << 429 << u"SMS_LIMIT"_s;
    QTest::newRow("404 not JSON") << 404 << html << true << QByteArray() << generic << 404
                                  << QString();
    QTest::newRow("409 message") << 409 << QByteArray(R"({"message":"手机号已注册"})") << false
                                 << QByteArray() << u"手机号已注册"_s << 409 << QString();
    // A 5xx reply shows the fixed text even when the envelope has a message, but the code survives
    // for the caller.
    QTest::newRow("503 envelope") << 503
                                  << QByteArray(R"({"code":"MAINTENANCE","message":"维护中"})")
                                  << true << QByteArray() << unavailable << 503 << u"MAINTENANCE"_s;
    QTest::newRow("502 HTML") << 502 << html << false << QByteArray() << unavailable << 502
                              << QString();
  }

  void readsReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, withToken);
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    QFETCH(int, failureStatus);
    QFETCH(QString, code);

    server_->setDefault("GET", u"/x"_s, ScriptedReply::raw(status, body, "application/json"));
    // An absent optional, not an empty string, stands for a request without a token; the 401 rows
    // depend on the difference.
    const std::optional<QString> token =
        withToken ? std::optional(u"tok"_s) : std::optional<QString>();
    if (!data.isNull()) {
      QCOMPARE(dumped(runTask(api_->send(u"GET"_s, u"/x"_s, {}, {}, token))), data);
      return;
    }
    const auto failure = failureOf(api_->send(u"GET"_s, u"/x"_s, {}, {}, token));
    QVERIFY(failure);
    QCOMPARE(failure->message(), message);
    QCOMPARE(failure->status().value_or(-1), failureStatus);
    // Presence is compared separately because a null QString equals an empty one, so the
    // comparison of values below could not tell a missing code from an empty one.
    QCOMPARE(failure->code().has_value(), !code.isNull());
    QCOMPARE(failure->code().value_or(QString()), code);
  }

  // These bodies are valid JSON of the wrong shape and must raise FormatError, whether the status
  // is 200 or an error. Absence is a different matter: the 409 row above has no code and is still
  // read, while a code of null is refused here.
  void rejectsMisshapenEnvelopes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("list at 200") << 200 << QByteArray("[]");
    QTest::newRow("text at 500") << 500 << QByteArray(R"("down")");
    QTest::newRow("data a number") << 200 << QByteArray(R"({"code":"OK","data":12})");
    QTest::newRow("data a list") << 200 << QByteArray(R"({"code":"OK","data":[]})");
    QTest::newRow("code a number") << 400 << QByteArray(R"({"code":7,"message":"x"})");
    QTest::newRow("message an object") << 400 << QByteArray(R"({"code":"E","message":{}})");
    QTest::newRow("code null") << 200 << QByteArray(R"({"code":null,"data":{}})");
  }

  void rejectsMisshapenEnvelopes() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    server_->setDefault("GET", u"/x"_s, ScriptedReply::raw(status, body, "application/json"));
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, runTask(api_->send(u"GET"_s, u"/x"_s)));
  }

  // Replies beyond the nesting or size limit are unreadable whatever their
  // status; a reply at a limit is read.
  void boundedReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    // The envelope adds one level of nesting around the data. The return type is spelled out
    // because, with Qt's string builder enabled, a deduced type could be an expression referring
    // to temporaries that are gone by then.
    const auto envelope = [](const QByteArray& data) -> QByteArray {
      return "{\"code\":\"OK\",\"data\":" + data + "}";
    };
    // The head has 26 bytes and the tail 3, so size - 29 filler bytes bring the whole body to
    // exactly the requested size.
    const auto envelopeOfSize = [](qsizetype size) -> QByteArray {
      const QByteArray head = "{\"code\":\"OK\",\"data\":{\"a\":\"";
      const QByteArray tail = "\"}}";
      return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
    };
    const int depth = kivo::kJsonDepthLimit;
    const auto size = qsizetype(kivo::kJsonSizeLimit);
    // depth - 1 nested objects plus the envelope's own level reach the limit exactly; the next row
    // has one more and must fail.
    QTest::newRow("nested to the limit")
        << 200 << envelope(kivo::test::nestedObjects(depth - 1)) << true;
    QTest::newRow("one level deeper") << 200 << envelope(kivo::test::nestedObjects(depth)) << false;
    // A parser that recursed through this much nesting without a bound would exhaust the stack, so
    // the limit has to take effect during reading and not after it.
    QTest::newRow("a million levels") << 200 << envelope(kivo::test::nestedLists(1000000)) << false;
    // A 503 would normally give the text for an unavailable service; past the depth limit the
    // reply counts as unreadable instead and loses its status.
    QTest::newRow("deep error envelope") << 503 << kivo::test::nestedLists(depth + 1) << false;
    QTest::newRow("at the size limit") << 200 << envelopeOfSize(size) << true;
    QTest::newRow("one byte over the size limit") << 200 << envelopeOfSize(size + 1) << false;
  }

  void boundedReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, read);
    server_->setDefault("GET", u"/x"_s, ScriptedReply::raw(status, body, "application/json"));
    if (read) {
      // The prefix {"code":"OK","data": is 20 bytes long and one closing brace ends the envelope,
      // so dropping 21 bytes in all leaves the data exactly as sent.
      QCOMPARE(dumped(runTask(api_->send(u"GET"_s, u"/x"_s))), body.mid(20, body.size() - 21));
      return;
    }
    const auto failure = failureOf(api_->send(u"GET"_s, u"/x"_s));
    QVERIFY(failure);
    QCOMPARE(failure->message(), u"服务返回了无法读取的数据。"_s);
    QVERIFY(!failure->status());
  }

  // Without a Content-Length the reply is cut off once it passes the limit.
  void replyWithoutLengthIsCutOffAtTheLimit() {
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
    connect(&raw, &QTcpServer::newConnection, this, [&raw] {
      QTcpSocket* socket = raw.nextPendingConnection();
      connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        socket->readAll();
        // With no Content-Length, the client can learn the size only by counting what arrives; the
        // end of the body is marked by closing the connection.
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Connection: close\r\n\r\n{\"code\":\"OK\",\"data\":{\"a\":\"");
        // The filler alone is as long as the limit, so together with the 29 bytes around it the
        // body is certain to exceed it.
        socket->write(QByteArray(qsizetype(kivo::kJsonSizeLimit), 'x'));
        socket->write("\"}}");
        // This closes the connection once the queued bytes have been written, so the tail is not
        // lost on the server's side.
        socket->disconnectFromHost();
      });
    });
    KivoApi api(client_.get(), u"http://127.0.0.1:%1/kivo/api/v1"_s.arg(raw.serverPort()));
    const auto failure = failureOf(api.send(u"GET"_s, u"/x"_s));
    QVERIFY(failure);
    QCOMPARE(failure->message(), u"服务返回了无法读取的数据。"_s);
    QVERIFY(!failure->status());
  }

  void refusedConnectionIsNoConnection() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    // The port has to be read while the server is listening, since it reports 0 after close.
    // Having just been released, the port has no listener and the connection is refused.
    const quint16 port = closed.serverPort();
    closed.close();
    KivoApi api(client_.get(), u"http://127.0.0.1:%1/kivo/api/v1"_s.arg(port));

    const auto failure = failureOf(api.send(u"GET"_s, u"/catalog"_s));
    QVERIFY(failure);
    QCOMPARE(failure->message(), u"无法连接曜禾学堂，请检查网络。"_s);
    QVERIFY(!failure->status());
    QVERIFY(!failure->code());
  }

  void silentServerTimesOut() {
    server_->setDefault("GET", u"/catalog"_s, ScriptedReply::never());
    // The short limit keeps the test quick. It is set before the request is sent and leads to a
    // text different from that for a refused connection.
    api_->setTimeLimit(std::chrono::milliseconds(150));

    const auto failure = failureOf(api_->send(u"GET"_s, u"/catalog"_s));
    QVERIFY(failure);
    QCOMPARE(failure->message(), u"连接超时，请检查网络后重试。"_s);
    QVERIFY(!failure->status());
    QVERIFY(!failure->code());
  }

  void redirectIsTheAnswer() {
    ScriptedReply moved = ScriptedReply::ok();
    moved.status = 302;
    moved.headers.emplaceBack("Location", "/kivo/api/v1/moved");
    server_->setDefault("GET", u"/catalog"_s, moved);
    // The destination is scripted to succeed, so a client that followed the redirect would return
    // a result and leave two recorded requests instead of one.
    server_->setDefault("GET", u"/moved"_s, ScriptedReply::ok());

    const auto failure = failureOf(api_->send(u"GET"_s, u"/catalog"_s));
    QVERIFY(failure);
    QCOMPARE(failure->status().value_or(-1), 302);
    QCOMPARE(server_->requests().size(), 1);
  }

  void sendsRequest_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<Query>>("query");
    QTest::addColumn<std::optional<Json>>("body");
    QTest::addColumn<std::optional<QString>>("token");
    // This is the raw request target with base path and query, so the rows check the encoding
    // exactly as it goes over the wire.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("sentBody");

    const std::optional<Query> noQuery;
    const std::optional<Json> noBody;
    const std::optional<QString> noToken;

    QTest::newRow("plain GET") << u"GET"_s << u"/catalog"_s << noQuery << noBody << noToken
                               << QByteArray("/kivo/api/v1/catalog") << QByteArray();
    // The path already has a query, and the one passed separately replaces it whole instead of
    // being merged: subject=chinese disappears and the new pairs keep their order.
    QTest::newRow("query in order replaces the path's")
        << u"GET"_s << u"/catalog?subject=chinese"_s
        << std::optional(Query{{u"subject"_s, u"math"_s}, {u"grade"_s, u"2"_s}}) << noBody
        << std::optional(u"tok"_s) << QByteArray("/kivo/api/v1/catalog?subject=math&grade=2")
        << QByteArray();
    // Form encoding turns a space into +, so a literal + must become %2B, and & and = inside a
    // value become %26 and %3D. Other characters are encoded byte by byte from their UTF-8 form.
    QTest::newRow("query form-encoded")
        << u"GET"_s << u"/catalog"_s
        << std::optional(Query{{u"q"_s, u"a b&c=d"_s}, {u"名"_s, u"语文+1"_s}}) << noBody << noToken
        << QByteArray("/kivo/api/v1/catalog?q=a+b%26c%3Dd&%E5%90%8D=%E8%AF%AD%E6%96%87%2B1")
        << QByteArray();
    QTest::newRow("path query kept without query")
        << u"GET"_s << u"/catalog?subject=math"_s << noQuery << noBody << noToken
        << QByteArray("/kivo/api/v1/catalog?subject=math") << QByteArray();
    // The single dot vanishes, the first .. cancels x and the second cancels catalog, which leaves
    // /lessons/L%2F1. The encoded slash must stay encoded, or the id would split into two
    // segments.
    QTest::newRow("dot segments") << u"GET"_s << u"/catalog/./x/../../lessons/L%2F1"_s << noQuery
                                  << noBody << noToken << QByteArray("/kivo/api/v1/lessons/L%2F1")
                                  << QByteArray();
    // The keys stay in insertion order and 12.0 keeps its decimal part instead of turning into 12.
    QTest::newRow("POST body and token")
        << u"POST"_s << u"/sync"_s << noQuery
        << std::optional(Json{{"z", 1}, {"a", "语文"}, {"f", 12.0}}) << std::optional(u"t.0k"_s)
        << QByteArray("/kivo/api/v1/sync") << QByteArray(R"({"z":1,"a":"语文","f":12.0})");
    QTest::newRow("POST without body")
        << u"POST"_s << u"/auth/logout"_s << noQuery << noBody << std::optional(u"tok"_s)
        << QByteArray("/kivo/api/v1/auth/logout") << QByteArray();
    // An empty object is still a body: {} is sent along with a content type, unlike the row above,
    // where nothing is sent.
    QTest::newRow("PATCH empty object")
        << u"PATCH"_s << u"/student/profile"_s << noQuery << std::optional(Json::object())
        << std::optional(u"tok"_s) << QByteArray("/kivo/api/v1/student/profile")
        << QByteArray("{}");
  }

  void sendsRequest() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(std::optional<Query>, query);
    QFETCH(std::optional<Json>, body);
    QFETCH(std::optional<QString>, token);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, sentBody);

    // Cuts the base path and then the query, so /kivo/api/v1/catalog?subject=math is scripted as
    // the route /catalog.
    const QByteArray route = target.mid(qsizetype(std::strlen(ScriptedServer::kBasePath)));
    server_->setDefault(method.toLatin1(), QString::fromLatin1(route.split('?').first()),
                        ScriptedReply::ok());
    QCOMPARE(dumped(runTask(api_->send(method, path, query, body, token))), QByteArray("{}"));

    QCOMPARE(server_->requests().size(), 1);
    const ReceivedRequest& received = server_->requests().first();
    QCOMPARE(received.method, method.toLatin1());
    QCOMPARE(received.target, target);
    QCOMPARE(received.body, sentBody);

    // Builds the exact set of headers the application may send for this row. The comparison at the
    // end therefore catches an unexpected header as well as a missing one, such as a content type
    // on a request without a body.
    std::set<QByteArray> expected{"accept"};
    QCOMPARE(received.header("Accept"), QByteArray("application/json"));
    if (token) {
      expected.insert("authorization");
      QCOMPARE(received.header("Authorization"), "Bearer " + token->toUtf8());
    }
    if (body) {
      expected.insert("content-type");
      QCOMPARE(received.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    }
    std::set<QByteArray> set;
    for (const auto& [name, value] : received.headers) {
      if (!isTransportHeader(name)) {
        set.insert(name.toLower());
      }
    }
    QCOMPARE(set, expected);
  }

  // An id is one path component: whatever it is, the request goes to the
  // route its path names or nowhere.
  void idsStayUnderTheirRoute_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("target");  // empty: nothing is sent
    const auto lesson = [](const QString& id) -> QString {
      return u"/lessons/"_s + kivo::encodePathComponent(id) + u"/bundle"_s;
    };
    // Percent-encoding cannot protect these two ids, since %2e is treated as a dot when dot
    // segments are resolved. The id .. would turn /lessons/../bundle into /bundle, so the request
    // must be refused before anything is sent.
    QTest::newRow("id .") << lesson(u"."_s) << QByteArray();
    QTest::newRow("id ..") << lesson(u".."_s) << QByteArray();
    QTest::newRow("encoded in lower case, half literal")
        << u"/lessons/.%2e/bundle"_s << QByteArray();
    // Three dots, or dots after a letter, are ordinary segment names and pass unchanged.
    QTest::newRow("id ...") << lesson(u"..."_s) << QByteArray("/kivo/api/v1/lessons/.../bundle");
    QTest::newRow("id a..") << lesson(u"a.."_s) << QByteArray("/kivo/api/v1/lessons/a../bundle");
    // The encoded slash keeps ../x in one segment, so the dots in it have no special meaning.
    QTest::newRow("id ../x") << lesson(u"../x"_s)
                             << QByteArray("/kivo/api/v1/lessons/..%2Fx/bundle");
  }

  void idsStayUnderTheirRoute() {
    QFETCH(QString, path);
    QFETCH(QByteArray, target);
    if (target.isEmpty()) {
      const auto failure = failureOf(api_->send(u"GET"_s, path));
      QVERIFY(failure);
      QCOMPARE(failure->message(), u"服务返回了无法读取的数据。"_s);
      QVERIFY(!failure->status());
      QVERIFY(server_->requests().isEmpty());
      return;
    }
    // The outcome is dropped on purpose: what counts is the target the server saw.
    failureOf(api_->send(u"GET"_s, path));  // unscripted: 404
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(server_->requests().first().target, target);
  }

  void trailingSlashesOfTheBase_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("none") << QString();
    QTest::newRow("one") << u"/"_s;
    QTest::newRow("several") << u"///"_s;
  }

  void trailingSlashesOfTheBase() {
    QFETCH(QString, suffix);
    KivoApi api(client_.get(), server_->baseUrl() + suffix);
    server_->setDefault("GET", u"/catalog"_s, ScriptedReply::ok());

    // Slashes at the end of the base are removed, so joining it with a path that begins with one
    // gives no double slash.
    QCOMPARE(api.baseUrl(), server_->baseUrl());
    runTask(api.send(u"GET"_s, u"/catalog"_s));
    QCOMPARE(server_->requests().last().target, QByteArray("/kivo/api/v1/catalog"));
  }

  void mediaUri_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute") << u"https://cdn.example.com/v/1.mp4?s=2"_s
                              << u"https://cdn.example.com/v/1.mp4?s=2"_s;
    QTest::newRow("from the root") << u"/media/1.mp4"_s << u"https://school.example/media/1.mp4"_s;
    // The base ends in v1 once its slash is removed, and a relative reference replaces the last
    // segment: /kivo/api/v1 with media/1.mp4 gives /kivo/api/media/1.mp4. The row below goes one
    // level higher still.
    QTest::newRow("relative") << u"media/1.mp4"_s
                              << u"https://school.example/kivo/api/media/1.mp4"_s;
    QTest::newRow("dot segments") << u"../media/1.mp4"_s
                                  << u"https://school.example/kivo/media/1.mp4"_s;
  }

  void mediaUri() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const KivoApi api(client_.get(), u"https://school.example/kivo/api/v1/"_s);
    QCOMPARE(api.mediaUri(path).toString(), expected);
  }

  void plainRequestCarriesNothingButTheUrl() {
    ScriptedReply moved = ScriptedReply::raw(302, "", "video/mp4");
    moved.headers.emplaceBack("Location", "/media/2.mp4");
    server_->setDefault("GET", u"/media/1.mp4"_s, moved);

    // Deletion is deferred to the event loop, as Qt asks for network replies, which may still have
    // signals being delivered.
    std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> reply(
        client_->get(api_->plainRequest(api_->mediaUri(u"/media/1.mp4"_s))));
    runTask(finished(reply.get()));

    // The 302 itself is the final status, and a single request was recorded: a plain request does
    // not follow redirects either.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    QCOMPARE(server_->requests().size(), 1);
    const ReceivedRequest& received = server_->requests().first();
    // Here even Accept counts as an extra: a header outside the transport set fails the test and
    // is named in the output.
    for (const auto& [name, value] : received.headers) {
      QVERIFY2(isTransportHeader(name), name.constData());
    }
  }

  void tlsTrust_data() {
    QTest::addColumn<bool>("trusted");
    QTest::newRow("unknown CA") << false;
    QTest::newRow("extra CA") << true;
  }

  void tlsTrust() {
    QFETCH(bool, trusted);
    const QSslConfiguration tls = loopbackTls();
    ScriptedServer server(tls);
    server.setDefault("GET", u"/catalog"_s, ScriptedReply::ok(Json{{"units", Json::array()}}));
    server.setDefault("GET", u"/media/1.mp4"_s, ScriptedReply::raw(200, "mp4", "video/mp4"));
    // The server's self-signed certificate is itself the extra CA in the trusted case; otherwise
    // the list is empty and the system's trust alone decides.
    KivoApi api(client_.get(), server.baseUrl(),
                trusted ? QList{tls.localCertificate()} : QList<QSslCertificate>());

    if (!trusted) {
      const auto failure = failureOf(api.send(u"GET"_s, u"/catalog"_s));
      QVERIFY(failure);
      QCOMPARE(failure->message(), u"无法连接曜禾学堂，请检查网络。"_s);
      QVERIFY(!failure->status());
      // The handshake fails before HTTP begins, so the path and headers never reach the server.
      QVERIFY(server.requests().isEmpty());
      return;
    }
    QCOMPARE(dumped(runTask(api.send(u"GET"_s, u"/catalog"_s))), QByteArray(R"({"units":[]})"));
    // The media request goes through the HTTP client directly, not through send, and still has to
    // be accepted under the extra CA.
    std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> video(
        client_->get(api.plainRequest(api.mediaUri(u"/media/1.mp4"_s))));
    runTask(finished(video.get()));
    QCOMPARE(video->error(), QNetworkReply::NoError);
    QCOMPARE(video->readAll(), QByteArray("mp4"));
  }

  void chainTrustedBy_data() {
    QTest::addColumn<QList<QSslCertificate>>("chain");
    QTest::addColumn<QList<QSslCertificate>>("anchors");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("trusted");
    const Pki& p = pki();
    const QList<QSslCertificate> ca{p.ca.certificate};

    // Chains are listed leaf first. Most of the failing rows differ from this one in a single
    // respect, so each points at one check.
    QTest::newRow("right CA, right address")
        << QList{p.server.certificate} << ca << u"127.0.0.1"_s << true;
    QTest::newRow("right CA, right name")
        << QList{p.server.certificate} << ca << u"service.test"_s << true;
    QTest::newRow("CA sent along")
        << QList{p.server.certificate, p.ca.certificate} << ca << u"127.0.0.1"_s << true;
    QTest::newRow("another CA") << QList{p.fromOtherCa.certificate} << ca << u"127.0.0.1"_s
                                << false;
    // Sending a CA along helps to build the chain but does not make it trusted; trust comes from
    // the anchors alone.
    QTest::newRow("CA sent by the peer only")
        << QList{p.fromOtherCa.certificate, p.otherCa.certificate} << ca << u"127.0.0.1"_s << false;
    QTest::newRow("wrong address") << QList{p.server.certificate} << ca << u"127.0.0.2"_s << false;
    QTest::newRow("wrong name") << QList{p.server.certificate} << ca << u"elsewhere.test"_s
                                << false;
    QTest::newRow("name of another's certificate")
        << QList{p.elsewhere.certificate} << ca << u"127.0.0.1"_s << false;
    QTest::newRow("expired") << QList{p.expired.certificate} << ca << u"127.0.0.1"_s << false;
    QTest::newRow("not yet valid")
        << QList{p.notYetValid.certificate} << ca << u"127.0.0.1"_s << false;
    QTest::newRow("issued by a certificate that is no CA")
        << QList{p.fromNotCa.certificate, p.notCa.certificate} << ca << u"127.0.0.1"_s << false;
    // Without anchors, a chain or a host there is nothing to verify against, and the answer must
    // be no rather than a check skipped.
    QTest::newRow("no anchors") << QList{p.server.certificate} << QList<QSslCertificate>()
                                << u"127.0.0.1"_s << false;
    QTest::newRow("no chain") << QList<QSslCertificate>() << ca << u"127.0.0.1"_s << false;
    QTest::newRow("no host") << QList{p.server.certificate} << ca << QString() << false;
  }

  void chainTrustedBy() {
    QFETCH(QList<QSslCertificate>, chain);
    QFETCH(QList<QSslCertificate>, anchors);
    QFETCH(QString, host);
    QFETCH(bool, trusted);
    QCOMPARE(kivo::chainTrustedBy(chain, anchors, host), trusted);
  }

  // The answer is yes only when the list is not empty and every error in it concerns a missing or
  // untrusted issuer. One error of another kind, such as a wrong host name, turns it into no.
  void onlyUntrustedIssuer_data() {
    QTest::addColumn<QList<int>>("errors");
    QTest::addColumn<bool>("answerable");
    using E = QSslError;
    QTest::newRow("issuer not found")
        << QList<int>{E::UnableToGetLocalIssuerCertificate, E::UnableToVerifyFirstCertificate}
        << true;
    QTest::newRow("self-signed") << QList<int>{E::SelfSignedCertificate} << true;
    QTest::newRow("root in chain")
        << QList<int>{E::SelfSignedCertificateInChain, E::CertificateUntrusted} << true;
    QTest::newRow("and the wrong host")
        << QList<int>{E::UnableToGetLocalIssuerCertificate, E::HostNameMismatch} << false;
    QTest::newRow("expired") << QList<int>{E::CertificateExpired} << false;
    QTest::newRow("bad signature") << QList<int>{E::CertificateSignatureFailed} << false;
    QTest::newRow("none") << QList<int>() << false;
  }

  void onlyUntrustedIssuer() {
    QFETCH(QList<int>, errors);
    QFETCH(bool, answerable);
    QList<QSslError> reported;
    for (int error : errors) {
      // The enumerators travel through the table as plain integers and are turned back here. The
      // attached certificate is the same for all rows, so the rows differ in their error codes
      // alone.
      reported.append(QSslError(QSslError::SslError(error), pki().server.certificate));
    }
    QCOMPARE(kivo::onlyUntrustedIssuer(reported), answerable);
  }

  // Through a real handshake: the extra CA vouches for the service's own
  // certificate only, and only for this client's requests.
  void extraCaThroughHandshake_data() {
    QTest::addColumn<QSslConfiguration>("tls");
    QTest::addColumn<bool>("trusted");
    const Pki& p = pki();
    QTest::newRow("issued by the extra CA") << serving(p.server, {}) << true;
    QTest::newRow("with the CA sent along") << serving(p.server, {p.ca.certificate}) << true;
    // The foreign CA is sent along by the server, which must not make it trusted.
    QTest::newRow("another CA") << serving(p.fromOtherCa, {p.otherCa.certificate}) << false;
    QTest::newRow("another host") << serving(p.elsewhere, {}) << false;
    QTest::newRow("expired") << serving(p.expired, {}) << false;
  }

  void extraCaThroughHandshake() {
    QFETCH(QSslConfiguration, tls);
    QFETCH(bool, trusted);
    ScriptedServer server(tls);
    server.setDefault("GET", u"/catalog"_s, ScriptedReply::ok(Json{{"units", Json::array()}}));
    KivoApi api(client_.get(), server.baseUrl(), {pki().ca.certificate});

    const auto failure = failureOf(api.send(u"GET"_s, u"/catalog"_s));
    QCOMPARE(!failure, trusted);
    // A refused handshake leaves no recorded request; an accepted one leaves exactly the request
    // from send.
    QCOMPARE(server.requests().size(), trusted ? 1 : 0);
    if (!trusted) {
      return;
    }
    // A request on the same HTTP client that this client did not make gets
    // no such trust (a fresh HTTP client: no connection made is reused).
    QNetworkAccessManager shared;
    KivoApi vouching(&shared, server.baseUrl(), {pki().ca.certificate});
    // An API client that trusts the CA is attached to this HTTP client, yet the request is built
    // by hand. The handshake must fail, which shows that trust belongs to the request and is not
    // given to the whole HTTP client.
    std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> foreign(
        shared.get(QNetworkRequest(vouching.mediaUri(u"/catalog"_s))));
    runTask(finished(foreign.get()));
    QCOMPARE(foreign->error(), QNetworkReply::SslHandshakeFailedError);
    // Still the one request from send above; the foreign one never got past the handshake.
    QCOMPARE(server.requests().size(), 1);
  }

 private:
  // The API client is declared last, so if the members are destroyed without cleanup it still goes
  // before the HTTP client it was given.
  std::unique_ptr<QNetworkAccessManager> client_;
  std::unique_ptr<ScriptedServer> server_;
  std::unique_ptr<KivoApi> api_;
};

// Supplies a main with an event loop but no GUI, which the network code needs. The moc include
// after it is required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestKivoApi)
#include "tst_kivo_api.moc"
