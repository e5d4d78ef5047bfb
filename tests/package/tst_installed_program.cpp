// Starts the program installed into the scratch root of package_install the
// way the menu entry does (bin/kivo_school, from another working folder) on
// an X display. Signed out, its window maps and shows the sign-in screen;
// with a session in the keyring, it checks that session with the local
// school service over TLS. Either way the program found its engine library,
// data/app.so and the QML modules compiled into it through its own
// location, and the second start shows the service address and CA fixed
// into the build work from the installed files.

#include "support/devservice_process.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using kivo::test::DevJson;
using kivo::test::DevService;

namespace {

// The keyring entry the app keeps its sign-in token under.
const QString kKeychainService = u"kivo_school"_s;
const QString kTokenKey = u"kivo.school.token"_s;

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
// notice, the student home and a window that never drew (black) do not
// have this mix.
struct Composition {
  double night = 0;
  double light = 0;
  int gold = 0;

  bool signInScreen() const { return night > 0.05 && light > 0.5 && gold > 1000; }
  QString describe() const {
    return u"night %1, light %2, gold %3"_s.arg(night).arg(light).arg(gold);
  }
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

// One start of the installed program with folders of its own: no study
// data, cache or running instance of another run is seen.
class InstalledProgram {
 public:
  bool start() {
    const QString program = QString::fromUtf8(KIVO_INSTALLED_PROGRAM);
    if (!QFileInfo(program).isSymLink()) {
      error_ = program + u" is not the installed link"_s;
      return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, home_.filePath(u"run"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home_.filePath(u"data"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, home_.filePath(u"cache"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, home_.filePath(u"config"_s));
    environment.remove(u"LD_LIBRARY_PATH"_s);
    for (const char* folder : {"run", "data", "cache", "config"}) {
      if (!QDir(home_.path()).mkpath(QString::fromLatin1(folder))) return false;
    }
    QFile::setPermissions(home_.filePath(u"run"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(home_.path());
    process_.start(program, {});
    if (!process_.waitForStarted()) {
      error_ = process_.errorString();
      return false;
    }
    return true;
  }

  // Polls the program's window until `done` answers yes for its picture
  // (or the program ends, or 90 s pass); keeps the last picture.
  bool waitFor(const std::function<bool(const QImage&)>& done) {
    QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
      if (!window_) window_ = mappedProgramWindow();
      if (window_) {
        shot_ = QGuiApplication::primaryScreen()->grabWindow(*window_).toImage();
        if (done(shot_)) return true;
      }
      QTest::qWait(500);
    }
    return false;
  }

  bool running() const { return process_.state() == QProcess::Running; }
  bool mapped() const { return window_.has_value(); }
  const QImage& shot() const { return shot_; }

  // Ends the program; what it printed.
  QString stop() {
    process_.terminate();
    process_.waitForFinished(10000);
    return error_ + QString::fromUtf8(process_.readAllStandardError());
  }

 private:
  QTemporaryDir home_;
  QProcess process_;
  std::optional<WId> window_;
  QImage shot_;
  QString error_;
};

// The student's home in a wide window: the white navigation rail, 205
// wide, and the thin divider (0xFFE0E8F2) beside it over the whole height.
bool studentHomeFrame(const QImage& shot) {
  const QImage image = shot.convertToFormat(QImage::Format_RGB32);
  if (image.width() < 400 || image.height() == 0) return false;
  int divider = 0;
  qint64 white = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if ((row[205] & 0xFFFFFF) == 0xE0E8F2) ++divider;
    for (int x = 0; x < 200; ++x) white += (row[x] & 0xFFFFFF) == 0xFFFFFF;
  }
  return divider > image.height() * 9 / 10 && white > qint64(200) * image.height() * 8 / 10;
}

void saveShot(const QImage& shot, const char* path) {
  if (shot.isNull()) return;
  if (shot.save(QString::fromUtf8(path))) qInfo("screenshot of the installed program: %s", path);
}

// Runs a keychain job of the app's service to its end.
template <typename Job>
QKeychain::Error runKeychainJob(Job& job) {
  QSignalSpy finished(&job, &QKeychain::Job::finished);
  job.setAutoDelete(false);
  job.setKey(kTokenKey);
  job.start();
  if (!finished.wait(20000)) return QKeychain::OtherError;
  return job.error();
}

}  // namespace

class InstalledProgramTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void showsTheSignInScreen() {
    InstalledProgram program;
    QVERIFY(program.start());
    Composition seen;
    program.waitFor([&](const QImage& shot) {
      seen = composition(shot);
      return seen.signInScreen();
    });
    const bool running = program.running();
    const bool mapped = program.mapped();
    saveShot(program.shot(), KIVO_SCREENSHOT_SIGNED_OUT);
    const QString output = program.stop();
    if (!output.isEmpty()) qInfo("program output:\n%s", qPrintable(output));

    QVERIFY2(running,
             qPrintable(u"the installed program ended before its first screen: "_s + output));
    QVERIFY2(mapped, "the program's 1280x720 window never became viewable");
    QVERIFY2(seen.signInScreen(), qPrintable(u"the window does not show the sign-in screen ("_s +
                                             seen.describe() + u')'));
  }

  void checksAStoredSessionWithTheService() {
    // The development build's service address is the local school service
    // on a fixed port; the service is started on exactly that port.
    const QUrl serviceUrl(QString::fromUtf8(KIVO_SERVICE_URL));
    if (serviceUrl.host() != u"127.0.0.1"_s || serviceUrl.port() <= 0) {
      QSKIP("this build's service address is not the local school service");
    }
    DevService service({u"--port"_s, QString::number(serviceUrl.port())});
    QVERIFY2(service.start(), qPrintable(u"the local school service did not start on port "_s +
                                         QString::number(serviceUrl.port()) +
                                         u" (in use by another run?): "_s + service.output()));
    const QString token = QString::fromStdString(service.signIn(u"13800000018"_s)["token"]);

    QKeychain::WritePasswordJob store(kKeychainService);
    store.setTextData(token);
    QCOMPARE(runKeychainJob(store), QKeychain::NoError);
    const auto forget = qScopeGuard([] {
      QKeychain::DeletePasswordJob remove(kKeychainService);
      runKeychainJob(remove);
    });

    // The program restores the session: GET /auth/session with the stored
    // token, answered by the service, and the student's home replaces the
    // loading page.
    const std::string authorization = DevService::authorizationRecord(token).toStdString();
    const auto sessionChecked = [&] {
      for (const DevJson& request : service.receivedRequests()) {
        if (request.value("method", DevJson()) == "GET" &&
            request.value("apiPath", DevJson()) == "/auth/session" &&
            request.value("headers", DevJson::object()).value("Authorization", DevJson()) ==
                authorization &&
            request.value("status", DevJson()) == 200) {
          return true;
        }
      }
      return false;
    };
    InstalledProgram program;
    QVERIFY(program.start());
    bool checked = false;
    bool home = false;
    program.waitFor([&](const QImage& shot) {
      checked = checked || sessionChecked();
      home = studentHomeFrame(shot);
      return checked && home;
    });
    const bool running = program.running();
    saveShot(program.shot(), KIVO_SCREENSHOT_SIGNED_IN);
    const QString output = program.stop();
    if (!output.isEmpty()) qInfo("program output:\n%s", qPrintable(output));

    QVERIFY2(running, qPrintable(u"the installed program ended: "_s + output));
    QVERIFY2(program.mapped(), "the program's 1280x720 window never became viewable");
    QVERIFY2(checked, qPrintable(u"the service never answered the program's session check: "_s +
                                 QString::fromStdString(service.receivedRequests().dump())));
    QVERIFY2(home, "the window does not show the student's home");
  }
};

QTEST_MAIN(InstalledProgramTest)
#include "tst_installed_program.moc"
