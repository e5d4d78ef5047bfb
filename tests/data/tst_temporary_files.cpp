// The temporary folder the app writes decrypted videos and downloads to, and
// the clean-up at start of what a crash left there: never the working
// directory, never a file the app did not make, never through a link.

#include "data/platform.h"
#include "data/temporary_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

using namespace kivo;
using namespace Qt::StringLiterals;

namespace {

// A well-formed version 4 UUID: the third group starts with 4 and the fourth with 8. Several rows
// below change one feature of this name to get a name that must be refused.
const QString kVideo = u"kivo-3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b.mp4"_s;
// Qt reports the owner's rights and the current user's rights as separate bits. For a folder this
// user owns both sets are present, so an exact comparison with mode 0700 needs all six.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser | QFileDevice::ExeUser;

// True only if both bytes were written; the file is closed when the object goes out of scope.
bool touch(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("u\n") == 2;
}

// Sets an environment variable for the life of the object.
class EnvironmentValue {
 public:
  // previous_ and had_ are read in the initialiser list, before the body overwrites the variable.
  // qgetenv gives an empty array for an unset variable as well as for an empty one, so had_ keeps
  // the two apart.
  EnvironmentValue(const char* name, const QByteArray& value)
      : name_(name), previous_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
  }
  ~EnvironmentValue() {
    if (had_) {
      qputenv(name_, previous_);
    } else {
      // Putting back an empty value instead would leave the variable set where it was not set
      // before.
      qunsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  QByteArray previous_;
  bool had_;
};

}  // namespace

// Each test builds its own QTemporaryDir, which is deleted with its contents when the test
// returns, so the tests share no files. What they could leak into one another is process-wide: the
// environment and the working directory, which the last test changes and restores.
class TemporaryFilesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void namesAreExactlyTheAppsOwn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("own");
    QTest::newRow("video") << kVideo << true;
    QTest::newRow("download") << u"kivo-download-aZ09Qx.mp4"_s << true;
    QTest::newRow("old CA bundle") << u"kivo-anchors-Ab3xY9.pem"_s << true;
    QTest::newRow("the user's video") << u"kivo-holiday.mp4"_s << false;
    QTest::newRow("not a uuid") << u"kivo-1234.mp4"_s << false;
    // Differs from kVideo only in the third group, 1e6f instead of 4e6f.
    QTest::newRow("uuid of version 1")
        << u"kivo-3f2b8c1e-9a4d-1e6f-8b2a-1c3d5e7f9a0b.mp4"_s << false;
    QTest::newRow("upper-case uuid") << u"kivo-3F2B8C1E-9A4D-4E6F-8B2A-1C3D5E7F9A0B.mp4"_s << false;
    QTest::newRow("braces") << u"kivo-{3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b}.mp4"_s << false;
    QTest::newRow("suffix after") << kVideo + u".bak"_s << false;
    // In a regular expression, $ also matches just before a final line break, so a pattern that
    // ends in $ would wrongly accept this name.
    QTest::newRow("line break after") << kVideo + u"\n"_s << false;
    QTest::newRow("prefix before") << u"x"_s + kVideo << false;
    QTest::newRow("short download") << u"kivo-download-abc.mp4"_s << false;
    QTest::newRow("long CA bundle") << u"kivo-anchors-Ab3xY9z.pem"_s << false;
    // The random part is valid for a download; only the extension belongs to the other kind of
    // name.
    QTest::newRow("download as pem") << u"kivo-download-aZ09Qx.pem"_s << false;
  }
  void namesAreExactlyTheAppsOwn() {
    QFETCH(QString, name);
    QFETCH(bool, own);
    QCOMPARE(isAppTemporaryFileName(name), own);
  }

  // What the app creates is what the clean-up recognises.
  void createdNamesAreTheAppsOwn() {
    const QString first = newTemporaryVideoName();
    QVERIFY2(isAppTemporaryFileName(first), qPrintable(first));
    QVERIFY(first != newTemporaryVideoName());
    QTemporaryDir root;
    // Each open() fills in a new random part, so twenty rounds try more characters than one would.
    // The file is removed at the end of its round.
    for (int i = 0; i < 20; ++i) {
      QTemporaryFile download(root.filePath(QString::fromLatin1(kVideoDownloadTemplate)));
      QVERIFY(download.open());
      const QString name = QFileInfo(download.fileName()).fileName();
      QVERIFY2(isAppTemporaryFileName(name), qPrintable(name));
    }
  }

  void folderIsTheSystemsOrTheAppsOwn_data() {
    QTest::addColumn<QString>("system");  // under the fixture; "-" for empty
    QTest::addColumn<bool>("systemChosen");
    QTest::newRow("usable") << u"system"_s << true;
    QTest::newRow("empty") << u"-"_s << false;
    QTest::newRow("relative") << u"relative"_s << false;
    QTest::newRow("missing") << u"missing"_s << false;
    QTest::newRow("a file") << u"file"_s << false;
  }
  void folderIsTheSystemsOrTheAppsOwn() {
    QFETCH(QString, system);
    QFETCH(bool, systemChosen);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(u"system"_s));
    QVERIFY(touch(root.filePath(u"file"_s)));
    // "-" becomes a null string, "relative" the bare name of a folder that does exist under the
    // fixture, and the rest absolute paths. So "relative" is refused for its form, while "missing"
    // and "file" are refused for what is, or is not, at the path.
    const QString given = system == u"-"_s          ? QString()
                          : system == u"relative"_s ? u"system"_s
                                                    : root.filePath(system);
    // Neither support nor tmp exists yet, so falling back to this path has to create both levels.
    const QString own = root.filePath(u"support/tmp"_s);

    const QString chosen = chooseTemporaryFolder(given, own);
    QVERIFY(QDir::isAbsolutePath(chosen));
    QCOMPARE(chosen, systemChosen ? root.filePath(u"system"_s) : own);
    QVERIFY(QFileInfo(chosen).isDir());
    if (!systemChosen) {
      QCOMPARE(QFileInfo(own).permissions(), kOwnerOnly);
    }
  }

  void noAbsoluteFolderIsNoFolder() {
    QCOMPARE(chooseTemporaryFolder(QString(), QString()), QString());
    QCOMPARE(chooseTemporaryFolder(u"tmp"_s, u"support/tmp"_s), QString());
    QCOMPARE(privateTemporaryFolder(u"support"_s), QString());
    QCOMPARE(privateTemporaryFolder(QString()), QString());
    // QDir treats an empty path as the current directory, so an empty folder name must end the
    // clean-up before it lists anything.
    QCOMPARE(removeLeftoverTemporaryFiles(QString()), 0);
  }

  void ownPrivateFolderIsMadePrivate() {
    QTemporaryDir root;
    const QString own = root.filePath(u"tmp"_s);
    QVERIFY(QDir(root.path()).mkdir(u"tmp"_s));
    // The folder already exists and others may read it (mode 0705), so setting the mode only on
    // creation would not be enough: the choice must also tighten an existing folder.
    QVERIFY(QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther));
    QCOMPARE(chooseTemporaryFolder(root.filePath(u"missing"_s), own), own);
    QCOMPARE(QFileInfo(own).permissions(), kOwnerOnly);
  }

  // Only regular files of this user with the app's own names, directly in
  // the folder; a link with such a name goes nowhere near its target.
  void cleanUpRemovesOnlyTheAppsLeftovers() {
    QTemporaryDir root;
    QDir folder(root.path());
    QVERIFY(folder.mkdir(u"tmp"_s) && folder.mkdir(u"elsewhere"_s));
    QVERIFY(folder.cd(u"tmp"_s));
    const QStringList leftovers{kVideo, u"kivo-download-aZ09Qx.mp4"_s,
                                u"kivo-anchors-Ab3xY9.pem"_s};
    for (const QString& name : leftovers) QVERIFY(touch(folder.filePath(name)));
    const QStringList kept{u"kivo-holiday.mp4"_s, u"notes.mp4"_s, u"kivo-1234.mp4"_s};
    for (const QString& name : kept) QVERIFY(touch(folder.filePath(name)));
    const QString target = root.filePath(u"elsewhere/kivo-holiday.mp4"_s);
    QVERIFY(touch(target));
    // The name is a valid version 4 one, so only being a link can save this entry. The same holds
    // for the linked folder and the real subfolder below, whose names are valid too.
    const QString link = folder.filePath(u"kivo-0a1b2c3d-4e5f-4a6b-9c8d-7e6f5a4b3c2d.mp4"_s);
    QVERIFY(QFile::link(target, link));
    const QString linkedFolder = folder.filePath(u"kivo-download-Linked.mp4"_s);
    QVERIFY(QFile::link(root.filePath(u"elsewhere"_s), linkedFolder));
    const QString subfolder = folder.filePath(u"kivo-1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e.mp4"_s);
    QVERIFY(folder.mkdir(QFileInfo(subfolder).fileName()));
    // A valid name one level down: it would disappear if the clean-up went into subfolders.
    QVERIFY(touch(subfolder + u"/"_s + kVideo));

    // The count is three, one for each name form; removing a link or the subfolder would raise it.
    QCOMPARE(removeLeftoverTemporaryFiles(folder.path()), leftovers.size());
    for (const QString& name : leftovers) QVERIFY2(!folder.exists(name), qPrintable(name));
    for (const QString& name : kept) QVERIFY2(folder.exists(name), qPrintable(name));
    // Asks about the link itself, because QFile::exists follows a link and would report on the
    // target.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(target));
    QVERIFY(QFileInfo(linkedFolder).isSymLink());
    QVERIFY(QFile::exists(subfolder + u"/"_s + kVideo));
  }

#if defined(Q_OS_UNIX)
  void cleanUpLeavesOtherUsersFiles() {
    // Only root can give a file away. Root could also delete it afterwards, so its survival below
    // shows a check of the owner and not a failed removal.
    if (::geteuid() != 0) {
      QSKIP("needs to give a file to another user");
    }
    QTemporaryDir root;
    const QString theirs = root.filePath(kVideo);
    QVERIFY(touch(theirs));
    QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    QCOMPARE(removeLeftoverTemporaryFiles(root.path()), 0);
    QVERIFY(QFile::exists(theirs));
  }
#endif

  // TMPDIR names a folder that does not exist: the app's own folder stands
  // in, and the start's clean-up leaves the working directory alone.
  void missingSystemFolderKeepsTheWorkingDirectory() {
    QTemporaryDir home;
    QTemporaryDir work;
    QVERIFY(touch(work.filePath(u"kivo-holiday.mp4"_s)));
    QVERIFY(touch(work.filePath(kVideo)));
    // Both variables must be set before StandardDirectories is asked for a folder. XDG_DATA_HOME
    // keeps the app's own folder inside the fixture and out of the real user's data. The
    // destructors restore both even when a failed QVERIFY returns early.
    const EnvironmentValue tmpdir("TMPDIR", "/nonexistent");
    const EnvironmentValue data("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));

    const StandardDirectories directories;
    const QString folder = directories.temporary();
    const int removed = removeLeftoverTemporaryFiles(directories);
    // Restored before the checks, since a failing one returns at once and would leave the process
    // in a folder that is about to be deleted.
    QVERIFY(QDir::setCurrent(previous));

    QVERIFY(QFile::exists(work.filePath(u"kivo-holiday.mp4"_s)));
    // This file has one of the app's own names, so a clean-up that fell back to the working
    // directory would have removed it.
    QVERIFY(QFile::exists(work.filePath(kVideo)));
    QCOMPARE(removed, 0);
    QVERIFY2(QDir::isAbsolutePath(folder), qPrintable(folder));
    // The added slash stops a sibling folder whose name merely begins with the same text from
    // passing.
    QVERIFY2(folder.startsWith(home.path() + u"/"_s), qPrintable(folder));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QFileInfo(folder).permissions(), kOwnerOnly);
  }
};

QTEST_GUILESS_MAIN(TemporaryFilesTest)
#include "tst_temporary_files.moc"
