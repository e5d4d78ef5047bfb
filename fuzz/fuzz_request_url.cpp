// Any lesson id, encoded as one path component, gives a request under
// /lessons/<one segment, perhaps empty>/bundle as the HTTP client sends it,
// or no request.

#include "data/kivo_api.h"
#include "domain/errors.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kivo::KivoApi api(nullptr, QStringLiteral("https://school.example/kivo/api/v1"));
  const QString id = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString path =
      QStringLiteral("/lessons/") + kivo::encodePathComponent(id) + QStringLiteral("/bundle");
  QUrl url;
  try {
    url = api.requestUrl(path, std::nullopt);
  } catch (const kivo::SchoolException&) {
    return 0;
  }
  // What Qt's HTTP client writes into the request line.
  const QByteArray sent = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                        QUrl::NormalizePathSegments | QUrl::FullyEncoded);
  const QByteArray prefix = "/kivo/api/v1/lessons/";
  const QByteArray suffix = "/bundle";
  if (url.host() != QStringLiteral("school.example") || !sent.startsWith(prefix) ||
      !sent.endsWith(suffix) || sent.size() < prefix.size() + suffix.size()) {
    std::abort();
  }
  const QByteArray segment = sent.mid(prefix.size(), sent.size() - prefix.size() - suffix.size());
  if (segment.contains('/') || segment.contains('?') || segment.contains('#')) {
    std::abort();
  }
  return 0;
}
