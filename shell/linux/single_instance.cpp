#include "linux/single_instance.h"

#include "common/instance_claim.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kivo::shell {

namespace {

const QString kLockName = QStringLiteral("kivo_school.lock");
const QString kSocketName = QStringLiteral("kivo_school.socket");
const QByteArray kActivate = QByteArrayLiteral("activate\n");

// Asks the running instance to come to the front; false when nothing
// listens (yet, or any more).
bool askToActivate(const QString& socketPath) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(500)) {
    return false;
  }
  socket.write(kActivate);
  return socket.waitForBytesWritten(1000);
}

}  // namespace

QString SingleInstance::defaultFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  }
  return folder;
}

QString SingleInstance::lockFile(const QString& folder) { return QDir(folder).filePath(kLockName); }

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& folder) {
  QDir().mkpath(folder);
  const QString socketPath = QDir(folder).filePath(kSocketName);
  auto lock = std::make_unique<QLockFile>(lockFile(folder));
  lock->setStaleLockTime(0);  // stale only when its program is gone
  bool lockable = true;
  const InstanceClaim claimed = claimInstance(
      [&lock, &lockable] {
        if (lock->tryLock(0)) {
          return true;
        }
        // The folder cannot hold a lock: better one more window than none.
        lockable = lock->error() == QLockFile::LockFailedError;
        return !lockable;
      },
      [&socketPath] { return askToActivate(socketPath); });
  if (claimed == InstanceClaim::secondary) {
    return nullptr;
  }
  if (!lockable) {
    return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr, socketPath));
  }
  std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(lock), socketPath));
  instance->listen();
  return instance;
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock, QString socketPath)
    : lock_(std::move(lock)), socketPath_(std::move(socketPath)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Only a short, known request counts; anything else is dropped.
        if (socket->bytesAvailable() > kActivate.size()) {
          socket->abort();
          return;
        }
        if (socket->canReadLine() && socket->readLine() == kActivate) {
          Q_EMIT activationRequested();
        }
      });
    }
  });
}

bool SingleInstance::listen() {
  if (!lock_) {
    return false;
  }
  // The lock is ours: a socket file there was left by a program that crashed.
  QLocalServer::removeServer(socketPath_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  return server_.listen(socketPath_);
}

}  // namespace kivo::shell
