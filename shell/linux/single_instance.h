#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace kivo::shell {

// One running program per user (the rule of common/instance_claim.h). The
// first start holds a lock file and listens on a local socket beside it,
// both in the user's runtime folder; a later start finds the lock held, asks
// the running one to come to the front through the socket, and leaves. A
// lock left by a program that crashed is stale and taken over, also by a
// start that was still trying to reach that program.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // The per-user runtime folder of the program.
  static QString defaultFolder();
  // The lock file the instance holds in `folder`.
  static QString lockFile(const QString& folder);

  // Claims the folder. Null when another instance runs there: it has then
  // been asked to come to the front (as far as it answered).
  static std::unique_ptr<SingleInstance> claim(const QString& folder);

 Q_SIGNALS:
  // Another start asked this instance to show its window.
  void activationRequested();

 private:
  SingleInstance(std::unique_ptr<QLockFile> lock, QString socketPath);
  bool listen();

  std::unique_ptr<QLockFile> lock_;
  QString socketPath_;
  QLocalServer server_;
};

}  // namespace kivo::shell
