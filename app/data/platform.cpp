#include "data/platform.h"

#include "data/temporary_files.h"

#include <QDateTime>
#include <QStandardPaths>

#include <openssl/rand.h>

#include <climits>

namespace kivo {

qint64 SystemWallClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

SystemMonotonicClock::SystemMonotonicClock() { timer_.start(); }

qint64 SystemMonotonicClock::elapsedMs() const { return timer_.elapsed(); }

QByteArray SecureRandomSource::bytes(qsizetype count) {
  // RAND_bytes takes its length as an int, so larger counts are refused before the cast below
  // could narrow them. Zero gives an empty array without asking the generator.
  if (count < 0 || count > INT_MAX) {
    throw RandomSourceException("invalid random byte count");
  }
  // Left unfilled because the array is returned only after RAND_bytes has reported success.
  QByteArray out(count, Qt::Uninitialized);
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw RandomSourceException("the secure random source failed");
  }
  return out;
}

QString StandardDirectories::applicationSupport() const {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString StandardDirectories::temporary() const {
  // Qt answers an empty or a missing folder when TMPDIR names one that does
  // not exist; the app's own folder stands in then.
  return chooseTemporaryFolder(QStandardPaths::writableLocation(QStandardPaths::TempLocation),
                               privateTemporaryFolder(applicationSupport()));
}

}  // namespace kivo
