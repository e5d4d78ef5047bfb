/*
 * Runs the real program as a child process in throwaway folders and judges it by its output, exit
 * code and the files it leaves, while the argument conversion is called directly in this process.
 * A process test first puts the program and an application library into a temporary folder, then
 * starts it with the offscreen platform and a runtime folder of its own. The lines the child
 * prints tell the test how far it has got, so signals are sent only after the awaited state or a
 * deadline. Folders vanish with their QTemporaryDir, so the child has to end before the test
 * function returns.
 */
#include "linux/collect_arguments.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using Arguments = std::vector<std::string>;

// QTest::addColumn and QFETCH move values by metatype, so the vector type has to be known to that
// system.
Q_DECLARE_METATYPE(Arguments)

namespace {

// A program folder like the shipped one: the program with data/app.so
// beside it, here the test application library (or nothing).
bool layOut(const QTemporaryDir& dir, bool withApp) {
  // The folder has to be fresh, as QFile::copy and QFile::link refuse to replace an existing file.
  // The copy keeps the permissions of its source and so stays executable.
  const QString program = dir.filePath(u"kivo_school"_s);
  if (!QFile::copy(QString::fromUtf8(KIVO_SCHOOL_PROGRAM), program)) return false;
  if (!withApp) return true;
  // The order matters: data/ must exist before the link can be made in it, and && skips the link
  // when mkdir fails.
  return QDir(dir.path()).mkdir(u"data"_s) &&
         QFile::link(QString::fromUtf8(KIVO_TEST_APP), dir.filePath(u"data/app.so"_s));
}

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void collectArguments_data() {
    QTest::addColumn<Arguments>("argv");
    QTest::addColumn<Arguments>("expected");
    // The first entry stands for the program's own name, which the expected list leaves out.
    QTest::newRow("program only") << Arguments{"kivo_school"} << Arguments{};
    QTest::newRow("blank kept inside one argument")
        << Arguments{"kivo_school", "a b", "plain"} << Arguments{"a b", "plain"};
    QTest::newRow("chinese") << Arguments{"kivo_school", "曜禾学堂"} << Arguments{"曜禾学堂"};
    QTest::newRow("empty argument keeps its place")
        << Arguments{"kivo_school", "", "x"} << Arguments{"", "x"};
    // The byte ff never occurs in UTF-8, and e6 9b is a three-byte character cut short. The whole
    // argument turns into an empty string instead of being dropped, so "b" stays at index 1.
    QTest::newRow("invalid utf-8 becomes empty")
        << Arguments{"kivo_school", "a\xff", "b", "\xe6\x9b"} << Arguments{"", "b", ""};
    QTest::newRow("qt options are passed on too")
        << Arguments{"kivo_school", "-platform", "offscreen"}
        << Arguments{"-platform", "offscreen"};
  }

  void collectArguments() {
    QFETCH(Arguments, argv);
    QFETCH(Arguments, expected);
    std::vector<const char*> raw;
    // The pointers borrow from the strings in argv, which must stay alive and unchanged until the
    // call returns. No null pointer follows the last one, so the count alone marks the end.
    for (const std::string& argument : argv) raw.push_back(argument.c_str());
    QCOMPARE(kivo::shell::collectArguments(int(raw.size()), raw.data()), expected);
  }

  void program_data() {
    QTest::addColumn<bool>("withApp");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stdoutLines");
    QTest::addColumn<QString>("stderrText");
    const QString shown =
        u"shown title=曜禾学堂 size=1280x720 plugins=connectivity,secret_store,speech,video_player"_s;
    QTest::newRow("no application library")
        << false << QStringList{} << 1 << QStringList{} << u"Failed to create view controller.\n"_s;
    // The arguments line on stdout shows that the library was loaded and reached before it failed;
    // the row without a library expects no stdout at all, though the error text is the same.
    QTest::newRow("application entry fails")
        << true << QStringList{u"--fail"_s} << 1 << QStringList{u"arguments=[\"--fail\"]"_s}
        << u"Failed to create view controller.\n"_s;
    // "一 二" holds a blank and has to come back as one quoted entry, not two.
    QTest::newRow("shown after first frame, closed, exit 0")
        << true << QStringList{u"--close-when-shown"_s, u"一 二"_s, u"x"_s} << 0
        << QStringList{u"arguments=[\"--close-when-shown\",\"一 二\",\"x\"]"_s, shown} << QString();
    QTest::newRow("video window channel answers")
        << true << QStringList{u"--probe-video-window"_s} << 0
        << QStringList{u"arguments=[\"--probe-video-window\"]"_s, shown, u"video_window=success"_s}
        << QString();
  }

  void program() {
    QFETCH(bool, withApp);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stdoutLines);
    QFETCH(QString, stderrText);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(layOut(dir, withApp));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // A runtime folder of its own: a running copy of the program elsewhere
    // would otherwise take this start as a second instance.
    environment.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::tempPath());  // data/ is found beside the program
    process.start(dir.filePath(u"kivo_school"_s), arguments);
    // This is false both when the program could not be started and when it is still running after
    // a minute.
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));
    // Skipping empty parts drops the empty piece after the final newline. The remaining lines must
    // match in number and order, so an extra line fails the row.
    QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts), stdoutLines);
    // Only a part of stderr has to match, and rows that expect none skip the check, so unrelated
    // warnings from libraries do not fail a row.
    if (!stderrText.isEmpty()) QVERIFY2(err.contains(stderrText), qPrintable(err));
  }

  // A logout (SIGHUP, SIGTERM) or Ctrl+C during playback quits as closing
  // the window does: the application goes, and its temporary video with it.
  void signalsQuitInOrderDuringPlayback_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }

  void signalsQuitInOrderDuringPlayback() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(layOut(dir, true));
    const QString clip = dir.filePath(u"clip.mp4"_s);
    QProcess ffmpeg;
    // Twenty seconds of generated picture keep the clip playing while the signal is sent. A
    // missing ffmpeg fails the wait below.
    ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"testsrc=duration=20:size=160x90:rate=10"_s, u"-c:v"_s,
                               u"libx264"_s, u"-pix_fmt"_s, u"yuv420p"_s, clip});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QVERIFY(QDir(dir.path()).mkdir(u"tmp"_s));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    // A temporary folder used by this child alone, so that the final check for an empty folder
    // cannot trip over files of other programs.
    environment.insert(u"TMPDIR"_s, dir.filePath(u"tmp"_s));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::tempPath());
    process.start(dir.filePath(u"kivo_school"_s), {u"--play-video"_s, clip});
    QVERIFY(process.waitForStarted());
    QString out;
    QDeadlineTimer deadline(60000);
    // Output arrives in pieces, so it is gathered until the word shows up. The loop also ends when
    // the child exits, which avoids sitting out the full minute after a failed start.
    while (!out.contains(u"playing "_s) && !deadline.hasExpired() &&
           process.state() == QProcess::Running) {
      process.waitForReadyRead(200);
      out += QString::fromUtf8(process.readAllStandardOutput());
    }
    QVERIFY2(out.contains(u"playing "_s),
             qPrintable(out + QString::fromUtf8(process.readAllStandardError())));
    // Takes what follows the first "playing " up to the end of that line: "shown\nplaying
    // /a/b.mp4\n" gives "/a/b.mp4".
    const QString video = out.section(u"playing "_s, 1).section(u'\n', 0, 0);
    QVERIFY2(QFile::exists(video), qPrintable(video));

    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(30000));
    out += QString::fromUtf8(process.readAllStandardOutput());
    // A signal left to its default action would end the process as CrashExit, so a normal exit
    // with code 0 shows that the program handled it and left through its own shutdown.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(out.endsWith(u"closed\n"_s), qPrintable(out));
    QVERIFY(!QFile::exists(video));
    // Looks at the whole folder, not just the one video, so any other leftover fails too.
    QCOMPARE(QDir(dir.filePath(u"tmp"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
  }

  // TMPDIR names a folder that does not exist: the application starts with
  // a private temporary folder of its own, and the user's kivo-*.mp4 files
  // in the working directory are left alone.
  void missingTemporaryFolderSparesTheWorkingDirectory() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(u"kivo_school"_s);
    QVERIFY(QFile::copy(QString::fromUtf8(KIVO_SCHOOL_PROGRAM), program));
    QVERIFY(QDir(dir.path()).mkdir(u"data"_s));
    // This test links KIVO_APP instead of the test library that layOut uses, hence the layout by
    // hand.
    QVERIFY(QFile::link(QString::fromUtf8(KIVO_APP), dir.filePath(u"data/app.so"_s)));
    QDir root(dir.path());
    QVERIFY(root.mkdir(u"work"_s) && root.mkdir(u"home"_s));
    const QString holiday = dir.filePath(u"work/kivo-holiday.mp4"_s);
    // The name has the form kivo-, a UUID and .mp4, so a clean-up that went by the name alone
    // would take this file as well.
    const QString lookalike = dir.filePath(u"work/kivo-3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b.mp4"_s);
    for (const QString& path : {holiday, lookalike}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write("u\n") == 2);
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    environment.insert(u"TMPDIR"_s, u"/nonexistent"_s);
    const QString home = dir.filePath(u"home"_s);
    // HOME and the XDG folders all point to one empty folder: the child stays out of the real
    // user's data, and whatever it creates can be found in one place.
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_DATA_HOME"_s, home);
    environment.insert(u"XDG_CACHE_HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.filePath(u"work"_s));
    process.start(program, {});
    QVERIFY(process.waitForStarted());
    // The start's clean-up runs once the temporary folder is known, which
    // makes the app's own folder: wait for it (or a while) before quitting.
    const auto ownFolder = [&]() -> QString {
      // Searches one level below home for a folder that contains tmp, so the test need not know
      // the name the application picks. An empty string means not there yet.
      const QStringList found = QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      for (const QString& name : found) {
        const QString folder = QDir(home).filePath(name + u"/tmp"_s);
        if (QFileInfo(folder).isDir()) return folder;
      }
      return {};
    };
    QDeadlineTimer deadline(20000);
    while (ownFolder().isEmpty() && !deadline.hasExpired() &&
           process.state() == QProcess::Running) {
      QTest::qWait(100);
    }
    // The folder appears before the clean-up has run, so this leaves time for a wrong deletion to
    // happen before the program is told to quit.
    QTest::qWait(500);
    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY(process.waitForFinished(30000));
    QVERIFY(QFile::exists(holiday));
    QVERIFY(QFile::exists(lookalike));
    QCOMPARE(QDir(dir.filePath(u"work"_s)).count(), 4u);  // ".", ".." and the two
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Looked up again after the exit: the folder itself is expected to outlast the program.
    const QString folder = ownFolder();
    QVERIFY(!folder.isEmpty());
    // Equals mode 0700. Qt reports the owner's bits a second time as those of the current user, so
    // both sets are listed; any bit for group or others breaks the equality.
    QCOMPARE(QFileInfo(folder).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                  QFileDevice::WriteUser | QFileDevice::ExeUser);
  }
};

QTEST_GUILESS_MAIN(ShellTest)
#include "tst_shell.moc"
