// Starts the program installed into the scratch root of package_install the
// way the menu entry does (bin/kivo_school, from another working folder)
// on an X display, and checks that its window maps and shows the sign-in
// screen: the program found its engine library, data/app.so and the QML
// modules compiled into it through its own location.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The program's main window, once X reports it viewable.
std::optional<WId> mappedProgramWindow() {
  QProcess tree;
  tree.start(u"xwininfo"_s, {u"-root"_s, u"-tree"_s});
  if (!tree.waitForFinished(10000)) return std::nullopt;
  // 0x1a00003 "曜禾学堂": ("kivo_school" "kivo_school")  1280x720+10+10  +10+10
  static const QRegularExpression line(uR"(^\s*(0x[0-9a-f]+) .*\("kivo_school" )"_s);
  const auto lines = QString::fromUtf8(tree.readAllStandardOutput()).split(u'\n');
  for (const QString& text : lines) {
    const auto match = line.match(text);
    if (!match.hasMatch() || !text.contains(u"1280x720"_s)) continue;
    QProcess info;
    info.start(u"xwininfo"_s, {u"-id"_s, match.captured(1)});
    if (!info.waitForFinished(10000)) continue;
    if (info.readAllStandardOutput().contains("Map State: IsViewable")) {
      bool ok = false;
      const WId id = match.captured(1).toULongLong(&ok, 16);
      if (ok) return id;
    }
  }
  return std::nullopt;
}

// The sign-in screen as it looks on a light page: the dark night panel
// (about a tenth of a 1280x720 window), the gold of its heading and the
// light page and card around it. The loading page (a spinner), the failure
// notice and a window that never drew (black) all lack the panel.
struct Composition {
  double night = 0;
  double light = 0;
  int gold = 0;
};

Composition composition(const QImage& shot) {
  const QImage image = shot.convertToFormat(QImage::Format_RGB32);
  qint64 night = 0;
  qint64 light = 0;
  int gold = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
      if (r < 70 && g < 100 && b >= 60 && b > r + 20) ++night;
      if (r > 235 && g > 235 && b > 235) ++light;
      if (r > 220 && g > 180 && b < 150) ++gold;
    }
  }
  const double area = double(image.width()) * image.height();
  if (area == 0) return {};
  return {night / area, light / area, gold};
}

bool looksSignedOut(const Composition& c) { return c.night > 0.05 && c.light > 0.5 && c.gold > 1000; }

}  // namespace

class InstalledProgramTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void showsTheSignInScreen() {
    const QString program = QString::fromUtf8(KIVO_INSTALLED_PROGRAM);
    QVERIFY2(QFileInfo(program).isSymLink(), qPrintable(program + u" is not the installed link"_s));

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // Folders of its own: no study data, cache or running instance of
    // another run is seen.
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.remove(u"LD_LIBRARY_PATH"_s);
    for (const char* folder : {"run", "data", "cache", "config"}) {
      QVERIFY(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
    }
    QVERIFY(QFile::setPermissions(home.filePath(u"run"_s), QFileDevice::ReadOwner |
                                                              QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    process.start(program, {});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));

    std::optional<WId> window;
    QImage shot;
    Composition seen;
    QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
      if (!window) window = mappedProgramWindow();
      if (window) {
        shot = QGuiApplication::primaryScreen()->grabWindow(*window).toImage();
        seen = composition(shot);
        if (looksSignedOut(seen)) break;
      }
      QTest::qWait(500);
    }
    const bool running = process.state() == QProcess::Running;
    if (!shot.isNull()) {
      const QString path = QString::fromUtf8(KIVO_SCREENSHOT);
      QVERIFY2(shot.save(path), qPrintable(path));
      qInfo("first screen of the installed program: %s", qPrintable(path));
    }
    process.terminate();
    process.waitForFinished(10000);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (!err.isEmpty()) qInfo("program output:\n%s", qPrintable(err));

    QVERIFY2(running, qPrintable(u"the installed program ended before its first screen: "_s + err));
    QVERIFY2(window, "the program's 1280x720 window never became viewable");
    QVERIFY2(looksSignedOut(seen),
             qPrintable(u"the window does not show the sign-in screen (night %1, light %2, gold %3)"_s
                            .arg(seen.night)
                            .arg(seen.light)
                            .arg(seen.gold)));
  }
};

QTEST_MAIN(InstalledProgramTest)
#include "tst_installed_program.moc"
