#pragma once

// The local school service's admin token: kivo_devservice writes a fresh one
// into its data folder each time it starts with an admin port (before it
// prints "listening on"), readable by its owner only. Its admin API answers
// 401 to a caller that does not send "Authorization: Bearer <token>".

#include <QDir>
#include <QFile>
#include <QString>

namespace kivo::test {

inline constexpr const char* kAdminTokenFile = "admin-token";

// The token in the service's data folder `dataDir`; empty when the file is
// missing, unreadable or holds no token.
inline QString readAdminToken(const QString& dataDir) {
  QFile file(QDir(dataDir).filePath(QString::fromLatin1(kAdminTokenFile)));
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  // 32 random bytes as hex and a newline; a longer file is not the service's.
  const QByteArray text = file.read(256).trimmed();
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return {};
    }
  }
  return QString::fromLatin1(text);
}

}  // namespace kivo::test
