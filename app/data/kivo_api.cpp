#include "data/kivo_api.h"

#include "domain/errors.h"
#include "domain/json_text.h"

#include <kivo/build_config.h>

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

const QString kTimeoutMessage = u"连接超时，请检查网络后重试。"_s;
const QString kNoConnectionMessage = u"无法连接曜禾学堂，请检查网络。"_s;
const QString kUnreadableMessage = u"服务返回了无法读取的数据。"_s;

QByteArray formEncoded(const QString& text) {
  return text.toUtf8().toPercentEncoding().replace("%20", "+");
}

QString formEncoded(const Query& query) {
  QByteArray encoded;
  for (const auto& [name, value] : query) {
    if (!encoded.isEmpty()) {
      encoded += '&';
    }
    encoded += formEncoded(name) + '=' + formEncoded(value);
  }
  return QString::fromLatin1(encoded);
}

// Errors that Qt reports along with a complete HTTP reply only mirror its
// status; anything else means the exchange did not complete.
bool exchangeFailed(const QNetworkReply& reply) {
  const QNetworkReply::NetworkError error = reply.error();
  if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
    return true;
  }
  return error != QNetworkReply::NoError &&
         (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure ||
          error == QNetworkReply::ProtocolUnknownError);
}

QString failureMessage(int status, const Json& envelope, bool withToken) {
  if (status == 401 && withToken) {
    return u"登录已过期，请重新登录。"_s;
  }
  if (status == 403) {
    return u"当前账号无法执行此操作。"_s;
  }
  if (status == 429) {
    return u"请求太频繁，请稍后再试。"_s;
  }
  if (status < 500) {
    const auto message = envelope.find("message");
    if (message != envelope.end() && message->is_string()) {
      return toQString(message->get<std::string>());
    }
    return u"暂时无法完成，请重试。"_s;
  }
  return u"服务暂时不可用，请稍后重试。"_s;
}

Json readReply(const QByteArray& bytes, int status, bool withToken) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    throw SchoolException(kUnreadableMessage);
  }
  if (status == 204) {
    return Json::object();
  }
  Json body;
  try {
    body = KivoApi::envelope(text, status);
  } catch (const DecodingException&) {
    throw SchoolException(kUnreadableMessage);
  }
  const auto code = body.find("code");
  const bool hasCode = code != body.end() && code->is_string();
  if (status >= 200 && status <= 299 && hasCode && *code == "OK") {
    const auto data = body.find("data");
    return data != body.end() && data->is_object() ? std::move(*data) : Json::object();
  }
  throw SchoolException(
      failureMessage(status, body, withToken), status,
      hasCode ? std::optional(toQString(code->get<std::string>())) : std::nullopt);
}

// Qt's HTTP client decodes "%2E" and removes dot segments as it sends, so a
// "." or ".." component written encoded (an id made of dots) would take the
// request to another route. Dot segments written as such are the caller's.
bool hasEncodedDotSegment(const QString& path) {
  const QString beforeQuery = path.section(u'?', 0, 0);
  for (const QStringView segment : QStringView(beforeQuery).split(u'/')) {
    if (!segment.contains(u'%')) {
      continue;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(segment.toUtf8());
    if (decoded == "." || decoded == "..") {
      return true;
    }
  }
  return false;
}

void requireTextOrAbsent(const Json& envelope, const char* key) {
  const auto value = envelope.find(key);
  if (value != envelope.end() && !value->is_string()) {
    throw FormatError(std::string("reply envelope: \"") + key + "\" is not text");
  }
}

// Requests that the extra CAs may vouch for carry this attribute: only those
// made by this client, never another user of the same HTTP client.
constexpr auto kExtraTrustAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4b1);

// The system store goes to the TLS back end as a list only where Qt cannot
// load it on demand alongside an extra CA (Schannel takes its CAs as given).
#ifdef Q_OS_WIN
constexpr bool kListsCaForTheBackEnd = true;
#else
constexpr bool kListsCaForTheBackEnd = false;
#endif

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr toX509(const QSslCertificate& certificate) {
  const QByteArray der = certificate.toDer();
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
  return X509Ptr(der.isEmpty() ? nullptr : d2i_X509(nullptr, &bytes, der.size()));
}

// The system's CA certificates. Debian-family systems keep the whole store
// in one bundle besides one file per certificate and a hash link to each,
// so Qt's own listing reads every certificate twice, file by file; the
// bundle is read once. Elsewhere Qt lists the store (without the repeats).
QList<QSslCertificate> systemCertificates() {
#ifdef Q_OS_LINUX
  QList<QSslCertificate> bundled =
      QSslCertificate::fromPath(u"/etc/ssl/certs/ca-certificates.crt"_s, QSsl::Pem);
  if (!bundled.isEmpty()) {
    return bundled;
  }
#endif
  QList<QSslCertificate> listed = QSslConfiguration::systemCaCertificates();
  QSet<QSslCertificate> seen;
  QList<QSslCertificate> unique;
  for (const QSslCertificate& certificate : listed) {
    if (!seen.contains(certificate)) {
      seen.insert(certificate);
      unique.append(certificate);
    }
  }
  return unique;
}

// Setting the CA list of a configuration turns off Qt's on-demand loading
// of the system store, so the system CAs are listed along with the extra
// ones. An unreadable file leaves the system CAs alone in charge: the local
// service then fails its handshake, which is reported like any TLS failure.
QList<QSslCertificate> trustedWith(QList<QSslCertificate> extra, const QString& extraFile) {
  if (!extraFile.isEmpty()) {
    extra += QSslCertificate::fromPath(extraFile, QSsl::Pem);
  }
  return extra.isEmpty() ? QList<QSslCertificate>() : systemCertificates() + extra;
}

}  // namespace

bool chainTrustedBy(const QList<QSslCertificate>& chain, const QList<QSslCertificate>& anchors,
                    const QString& host) {
  if (chain.isEmpty() || anchors.isEmpty() || host.isEmpty()) {
    return false;
  }
  const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                      X509_STORE_free);
  const auto freeStack = [](STACK_OF(X509) * stack) { sk_X509_free(stack); };
  const std::unique_ptr<STACK_OF(X509), decltype(freeStack)> untrusted(sk_X509_new_null(),
                                                                       freeStack);
  const std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(
      X509_STORE_CTX_new(), X509_STORE_CTX_free);
  if (!store || !untrusted || !context) {
    return false;
  }
  for (const QSslCertificate& anchor : anchors) {
    const X509Ptr certificate = toX509(anchor);
    // The store takes its own reference.
    if (!certificate || X509_STORE_add_cert(store.get(), certificate.get()) != 1) {
      return false;
    }
  }
  std::vector<X509Ptr> held;
  for (const QSslCertificate& certificate : chain) {
    held.push_back(toX509(certificate));
    if (!held.back()) {
      return false;
    }
  }
  for (std::size_t i = 1; i < held.size(); ++i) {
    sk_X509_push(untrusted.get(), held[i].get());
  }
  if (X509_STORE_CTX_init(context.get(), store.get(), held.front().get(), untrusted.get()) != 1) {
    return false;
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  const QByteArray name = host.toUtf8();
  const bool named = QHostAddress(host).isNull()
                         ? X509_VERIFY_PARAM_set1_host(param, name.constData(), name.size()) == 1
                         : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
  return named && X509_verify_cert(context.get()) == 1;
}

bool onlyUntrustedIssuer(const QList<QSslError>& errors) {
  if (errors.isEmpty()) {
    return false;
  }
  for (const QSslError& error : errors) {
    switch (error.error()) {
      case QSslError::UnableToGetIssuerCertificate:
      case QSslError::UnableToGetLocalIssuerCertificate:
      case QSslError::UnableToVerifyFirstCertificate:
      case QSslError::SelfSignedCertificate:
      case QSslError::SelfSignedCertificateInChain:
      case QSslError::CertificateUntrusted:
        break;
      default:
        return false;
    }
  }
  return true;
}

struct KivoApi::ExtraTrust {
  QList<QSslCertificate> certificates;
  QString file;
  bool fileRead = false;

  const QList<QSslCertificate>& anchors() {
    if (!fileRead) {
      fileRead = true;
      if (!file.isEmpty()) {
        certificates += QSslCertificate::fromPath(file, QSsl::Pem);
      }
    }
    return certificates;
  }
};

KivoApi::KivoApi(QNetworkAccessManager* client)
    : KivoApi(client, QString::fromUtf8(build::kServiceUrl), {}) {
  extraCaFile_ = QString::fromUtf8(build::kExtraCaFile);
  if (!extraCaFile_.isEmpty() && QDir::isRelativePath(extraCaFile_)) {
    extraCaFile_ = QDir(QCoreApplication::applicationDirPath()).filePath(extraCaFile_);
  }
  checkPeersWithExtraCa();
}

KivoApi::KivoApi(QNetworkAccessManager* client, QString baseUrl, QList<QSslCertificate> extraCa)
    : client_(client), baseUrl_(std::move(baseUrl)), extraCa_(std::move(extraCa)) {
  static const QRegularExpression trailingSlashes(u"/+$"_s);
  baseUrl_.remove(trailingSlashes);
  checkPeersWithExtraCa();
}

KivoApi::~KivoApi() { QObject::disconnect(trustCheck_); }

// Qt keeps loading the system store on demand as long as a configuration
// names no CAs of its own, so nothing is listed before a handshake. A peer
// the system does not vouch for fails with untrusted-issuer errors alone;
// those are ignored, for that reply only and exactly as reported, when the
// peer's chain leads to an extra CA and names the host the reply went to.
void KivoApi::checkPeersWithExtraCa() {
  if (kListsCaForTheBackEnd || (extraCa_.isEmpty() && extraCaFile_.isEmpty())) {
    return;
  }
  QObject::disconnect(trustCheck_);
  extraTrust_ = std::make_shared<ExtraTrust>(ExtraTrust{extraCa_, extraCaFile_});
  trustCheck_ =
      QObject::connect(client_, &QNetworkAccessManager::sslErrors, client_,
                       [trust = extraTrust_](QNetworkReply* reply, const QList<QSslError>& errors) {
                         if (!reply->request().attribute(kExtraTrustAttribute).toBool() ||
                             !onlyUntrustedIssuer(errors)) {
                           return;
                         }
                         if (chainTrustedBy(reply->sslConfiguration().peerCertificateChain(),
                                            trust->anchors(), reply->url().host())) {
                           reply->ignoreSslErrors(errors);
                         }
                       });
}

const QList<QSslCertificate>& KivoApi::trustedCertificates() const {
  if (!trustedCa_) {
    trustedCa_ = trustedWith(extraCa_, extraCaFile_);
  }
  return *trustedCa_;
}

Json KivoApi::envelope(const QString& body, int status) {
  // Text beyond the size or nesting limit throws whatever the status.
  std::optional<Json> read = parseJsonTextIfValid(toStdString(body), "reply body");
  if (!read) {
    if (status < 400) {
      throw DecodingException("reply body is not JSON");
    }
    return Json::object();
  }
  Json parsed = std::move(*read);
  if (!parsed.is_object()) {
    throw FormatError("reply envelope is not a JSON object");
  }
  requireTextOrAbsent(parsed, "code");
  requireTextOrAbsent(parsed, "message");
  const auto data = parsed.find("data");
  if (data != parsed.end() && !data->is_object() && !data->is_null()) {
    throw FormatError("reply envelope: \"data\" is not an object");
  }
  return parsed;
}

QUrl KivoApi::mediaUri(const QString& path) const { return QUrl(baseUrl_).resolved(QUrl(path)); }

QNetworkRequest KivoApi::plainRequest(const QUrl& url) const {
  QNetworkRequest request(url);
  if (!kListsCaForTheBackEnd) {
    request.setAttribute(kExtraTrustAttribute, extraTrust_ != nullptr);
  } else if (const QList<QSslCertificate>& trusted = trustedCertificates(); !trusted.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(trusted);
    request.setSslConfiguration(tls);
  }
  // Redirects are not followed: a 3xx is the service's answer, and following
  // it would carry the request to an address the application never chose.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // Requests carry only the headers the application sets; no cookies.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  return request;
}

QUrl KivoApi::requestUrl(const QString& path, const std::optional<Query>& query) const {
  if (hasEncodedDotSegment(path)) {
    throw SchoolException(kUnreadableMessage);
  }
  QUrl url = QUrl(baseUrl_ + path).adjusted(QUrl::NormalizePathSegments);
  if (query) {
    const QString encoded = formEncoded(*query);
    url.setQuery(encoded.isEmpty() ? QString() : encoded);
  }
  return url;
}

QString encodePathComponent(const QString& text) {
  // A component of dots alone would read as a dot segment; KivoApi refuses it.
  if (text == u"." || text == u"..") {
    return u"%2E"_s.repeated(text.size());
  }
  // QUrl leaves - . _ ~ alone; the rest of the unreserved marks are excluded here.
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

// Everything taken from `this` is copied before the first suspension, so a
// call may outlive the KivoApi that started it.
QCoro::Task<Json> KivoApi::send(QString method, QString path, std::optional<Query> query,
                                std::optional<Json> body, std::optional<QString> token) {
  QNetworkRequest request = plainRequest(requestUrl(path, query));
  request.setRawHeader("Accept", "application/json");
  if (token) {
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  }
  QByteArray payload;
  if (body) {
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    payload = QByteArray::fromStdString(body->dump());
  }

  std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> reply(
      client_->sendCustomRequest(request, method.toUtf8(), payload));
  auto timedOut = std::make_shared<bool>(false);
  // A reply longer than any JSON text read is refused by its Content-Length
  // when it has one, and otherwise as soon as that much has arrived.
  auto tooLarge = std::make_shared<bool>(false);
  const auto refuseIf = [replied = reply.get(), tooLarge](qint64 bytes) {
    if (bytes > qint64(kJsonSizeLimit) && !*tooLarge) {
      *tooLarge = true;
      replied->abort();
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                   [replied = reply.get(), refuseIf] {
                     const QVariant length = replied->header(QNetworkRequest::ContentLengthHeader);
                     if (length.isValid()) {
                       refuseIf(length.toLongLong());
                     }
                   });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [refuseIf](qint64 received, qint64) { refuseIf(received); });
  auto* limit = new QTimer(reply.get());
  limit->setSingleShot(true);
  QObject::connect(limit, &QTimer::timeout, reply.get(), [replied = reply.get(), timedOut] {
    *timedOut = true;
    replied->abort();
  });
  limit->start(timeLimit_);

  QNetworkReply* const replying = reply.get();
  co_await replying;
  limit->stop();

  if (*timedOut) {
    throw SchoolException(kTimeoutMessage);
  }
  if (*tooLarge) {
    throw SchoolException(kUnreadableMessage);
  }
  if (exchangeFailed(*reply)) {
    throw SchoolException(kNoConnectionMessage);
  }
  co_return readReply(reply->readAll(),
                      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      token.has_value());
}

}  // namespace kivo
