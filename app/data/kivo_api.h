#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace kivo {

// `text` percent-encoded as one URL path component: everything but ASCII
// letters, digits and - _ . ! ~ * ' ( ) becomes %XX of its UTF-8 bytes, and
// "." and ".." become %2E and %2E%2E (which KivoApi refuses to send).
QString encodePathComponent(const QString& text);

// Whether `chain` (the peer's, leaf first) leads to one of `anchors` alone,
// with every certificate valid now, the leaf fit for a TLS server and issued
// for `host` (a DNS name or an IP address). The system's CAs play no part.
bool chainTrustedBy(const QList<QSslCertificate>& chain, const QList<QSslCertificate>& anchors,
                    const QString& host);

// Whether a handshake failed for nothing but an issuer the system does not
// trust: the only errors an extra CA may answer. Any other error (a name
// that does not match, an expired or revoked certificate, a bad signature)
// stands.
bool onlyUntrustedIssuer(const QList<QSslError>& errors);

// Query entries in the order they are sent.
using Query = QList<std::pair<QString, QString>>;

// The one way to the school service: JSON requests under the base URL,
// answered with the {"code", "data", "message"} envelope. Every reply becomes
// the envelope's data object or a SchoolException; transport failures become
// a SchoolException without status.
class KivoApi {
 public:
  static constexpr std::chrono::milliseconds kTimeLimit{12000};

  // The service fixed into the build, trusting its extra CA file if one is configured.
  explicit KivoApi(QNetworkAccessManager* client);
  KivoApi(QNetworkAccessManager* client, QString baseUrl, QList<QSslCertificate> extraCa = {});
  ~KivoApi();
  KivoApi(const KivoApi&) = delete;
  KivoApi& operator=(const KivoApi&) = delete;

  QCoro::Task<Json> send(QString method, QString path, std::optional<Query> query = std::nullopt,
                         std::optional<Json> body = std::nullopt,
                         std::optional<QString> token = std::nullopt);

  // A reply body read as an envelope: a JSON object whose "code" and "message"
  // are text when present and whose "data" is an object or null. Text that is
  // not JSON throws DecodingException below status 400 and gives an empty
  // object from 400 on; text beyond the limits of domain/json_text.h throws
  // DecodingException at any status; a JSON value of the wrong shape throws
  // FormatError. send() reads no reply longer than kJsonSizeLimit bytes.
  static Json envelope(const QString& body, int status);

  // The address send() requests: the base URL followed by `path`, dot
  // segments removed, `query` (when given) replacing the path's query.
  // Throws SchoolException (no status) for a path with a component that is
  // "." or ".." percent-encoded: no request can carry it under its route.
  QUrl requestUrl(const QString& path, const std::optional<Query>& query) const;

  // `path` resolved against the base URL as a relative reference.
  QUrl mediaUri(const QString& path) const;
  // The certificates servers are checked against when extra ones were given
  // (the system's and those); empty when only the system's are used. Listing
  // them parses the whole system store: only for those that need the list
  // itself (the video player).
  const QList<QSslCertificate>& trustedCertificates() const;

  // A request carrying the client's TLS trust and nothing else, for plain
  // downloads outside the envelope (no Accept, no Authorization). Sent
  // through client(), its peer may be vouched for by the extra CAs.
  QNetworkRequest plainRequest(const QUrl& url) const;

  QNetworkAccessManager* client() const { return client_; }
  const QString& baseUrl() const { return baseUrl_; }

  // The total limit of one call, from handing the request to the client to
  // the last byte of the reply.
  void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

 private:
  QNetworkAccessManager* client_;
  QString baseUrl_;
  // Empty when only the system CAs are trusted; otherwise the system CAs and the extra ones.
  QList<QSslCertificate> extraCa_;
  // The build's extra CA file (the local service's), read with extraCa_.
  QString extraCaFile_;
  // Listed once, on the first request that needs them (Windows only: a
  // worker thread's listing loaded the TLS back end there, and the program
  // then did not always end).
  mutable std::optional<QList<QSslCertificate>> trustedCa_;
  // The extra CAs as the handshake check reads them (the file read on the
  // first handshake that needs it), shared with the client's signal.
  struct ExtraTrust;
  std::shared_ptr<ExtraTrust> extraTrust_;
  QMetaObject::Connection trustCheck_;
  void checkPeersWithExtraCa();
  std::chrono::milliseconds timeLimit_ = kTimeLimit;
};

}  // namespace kivo
