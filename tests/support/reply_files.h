#pragma once

// Replies that stand for the school service, kept as files beside the suites
// that send them (a replies/ folder per test folder, built into the suite by
// kivo_test_replies in support/reply_files.cmake). Small replies stay inline
// where the test reads them.

#include "domain/json.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace kivo::test {

// The bytes of reply file `name` (a path below the suite's replies/ folder).
// A file that is missing stops the suite with its name: the suite is broken,
// not the code under test.
inline QByteArray replyBytes(const QString& name) {
  QFile file(QStringLiteral(":/replies/") + name);
  if (!file.open(QIODevice::ReadOnly)) {
    qFatal("no reply file %s in the suite's resources", qPrintable(name));
  }
  return file.readAll();
}

// Reply file `name` as JSON; one that does not parse stops the suite too.
inline Json replyFile(const QString& name) {
  const QByteArray bytes = replyBytes(name);
  Json reply = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (reply.is_discarded()) {
    qFatal("reply file %s is not JSON", qPrintable(name));
  }
  return reply;
}

}  // namespace kivo::test
