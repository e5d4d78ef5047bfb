#include "data/temporary_files.h"

#include "data/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

const QRegularExpression& appTemporaryName() {
  // QUuid writes lower-case hex; QTemporaryFile fills its XXXXXX from
  // [A-Za-z0-9].
  static const QRegularExpression pattern(
      u"\\Akivo-(?:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.mp4"
      u"|download-[A-Za-z0-9]{6}\\.mp4|anchors-[A-Za-z0-9]{6}\\.pem)\\z"_s);
  return pattern;
}

bool usableFolder(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
    return false;
  }
  const QFileInfo folder(path);
  return folder.isDir() && folder.isWritable() && folder.isExecutable();
}

#if defined(Q_OS_UNIX)
int removeMatching(const QString& folder) {
  const int dirFd =
      ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    return 0;
  }
  // The listing works on its own descriptor; every check and removal is
  // relative to dirFd, so a folder renamed meanwhile is not left for another.
  const int listFd = ::dup(dirFd);
  DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (listing == nullptr) {
    if (listFd >= 0) ::close(listFd);
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (!isAppTemporaryFileName(QFile::decodeName(entry->d_name))) {
      continue;
    }
    struct stat status {};
    if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
      continue;
    }
    // unlinkat removes the name itself and never follows a link.
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
      ++removed;
    }
  }
  ::closedir(listing);
  ::close(dirFd);
  return removed;
}
#else
// The temporary folder here is the user's own (under the user's profile), so
// there is no owner to check; links and junctions are never followed.
int removeMatching(const QString& folder) {
  const QDir dir(folder);
  int removed = 0;
  const QStringList names =
      dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (!isAppTemporaryFileName(name)) {
      continue;
    }
    const QFileInfo entry(dir.filePath(name));
    if (entry.isSymLink() || entry.isJunction() || !entry.isFile()) {
      continue;
    }
    if (QFile::remove(entry.filePath())) {
      ++removed;
    }
  }
  return removed;
}
#endif

}  // namespace

QString newTemporaryVideoName() {
  return u"kivo-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".mp4"_s;
}

bool isAppTemporaryFileName(const QString& name) {
  return appTemporaryName().match(name).hasMatch();
}

QString privateTemporaryFolder(const QString& applicationSupport) {
  if (applicationSupport.isEmpty() || !QDir::isAbsolutePath(applicationSupport)) {
    return {};
  }
  return QDir::cleanPath(applicationSupport + u"/tmp"_s);
}

QString chooseTemporaryFolder(const QString& system, const QString& privateFolder) {
  if (usableFolder(system)) {
    return QDir::cleanPath(system);
  }
  if (privateFolder.isEmpty() || !QDir::isAbsolutePath(privateFolder)) {
    return {};
  }
  // Created private; one made by an earlier version is made private too. A
  // failure here shows later, as a file that cannot be written there.
  QString folder = QDir::cleanPath(privateFolder);
  const QFileDevice::Permissions owner =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  QDir().mkpath(QFileInfo(folder).path());
  QDir().mkdir(folder, owner);
  QFile::setPermissions(folder, owner);
  return folder;
}

int removeLeftoverTemporaryFiles(const QString& folder) {
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
    return 0;
  }
  return removeMatching(folder);
}

int removeLeftoverTemporaryFiles(const Directories& directories) {
  const QString temporary = directories.temporary();
  const QString own = privateTemporaryFolder(directories.applicationSupport());
  int removed = removeLeftoverTemporaryFiles(temporary);
  if (QDir::cleanPath(own) != QDir::cleanPath(temporary)) {
    removed += removeLeftoverTemporaryFiles(own);
  }
  return removed;
}

}  // namespace kivo
