// The "kivo/video_window" channel of the Linux host, called through the
// engine's messenger as the video page calls it, against the real main
// window on the offscreen platform with the screens of
// offscreen_screens.json (a 1920 × 1040 primary, one left of it, and a
// small 400 × 300 one).

#include "common/video_window_channel.h"
#include "kivo/engine/engine.h"
#include "kivo/engine/method_channel.h"
#include "kivo/engine/start_settings.h"
#include "linux/lumo_window.h"
#include "presentation/video/study_video_native.h"
#include "support/run_task.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using kivo::engine::MethodChannel;
using kivo::engine::MethodResult;

class LinuxVideoWindowTest : public QObject {
  Q_OBJECT

 private:
  // Owns the engine and, through it, the view; view_ only borrows and is valid no longer than this
  // window.
  std::unique_ptr<kivo::shell::LumoWindow> window_;
  QQuickWindow* view_ = nullptr;
  // The geometry right after opening, which the restore checks compare against.
  QRect normal_;

  // One call as the application makes it; the result, or none when no
  // reply came.
  std::optional<MethodResult> call(const QString& method) {
    // The reply lambda writes to this function's locals by reference. An empty optional equals no
    // MethodResult, so a missing or repeated reply fails the caller's QCOMPARE.
    MethodChannel app(window_->engine()->messenger(), u"kivo/video_window"_s);
    std::optional<MethodResult> result;
    int replies = 0;
    app.invokeMethod(method, {}, [&](const MethodResult& reply) {
      result = reply;
      ++replies;
    });
    // Runs the event loop while waiting, which a reply that comes later through the queue needs;
    // gives up after QTest's default timeout.
    if (!QTest::qWaitFor([&] { return result.has_value(); })) return std::nullopt;
    // One more round of events gives a second, surplus reply the chance to arrive before the count
    // is checked.
    QCoreApplication::processEvents();
    if (replies != 1) return std::nullopt;
    return result;
  }

  bool onTop() const { return view_->flags().testFlag(Qt::WindowStaysOnTopHint); }

 private Q_SLOTS:
  // QTest runs this before each test function and each data row, so every case starts with a fresh
  // window that is not compact.
  void init() {
    kivo::engine::StartSettings settings;
    settings.applicationLibraryPath = QString::fromUtf8(KIVO_TEST_APP);
    window_ = std::make_unique<kivo::shell::LumoWindow>(settings);
    QVERIFY(window_->open(u"曜禾学堂"_s, QPoint(10, 10), QSize(1280, 720)));
    view_ = window_->engine()->view();
    QTRY_VERIFY(view_->isVisible());
    normal_ = view_->geometry();
    QCOMPARE(normal_, QRect(10, 10, 1280, 720));
  }

  void cleanup() {
    // The view goes with the window, so the borrowed pointer is cleared right after.
    window_.reset();
    view_ = nullptr;
  }

  void compactThenRestore_data() {
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QRect>("compact");
    // On the primary the box keeps 20 from the right and bottom edges: 1920 - 20 - 438 = 1462 and
    // 1040 - 20 - 400 = 620. The left screen ends at x = 0, giving -20 - 438 = -458. The small
    // screen cannot hold 438 × 400, so the window takes its whole 400 × 300.
    QTest::newRow("primary") << QPoint(10, 10) << u"primary"_s << QRect(1462, 620, 438, 400);
    QTest::newRow("left of the primary")
        << QPoint(-1900, 10) << u"left"_s << QRect(-458, 620, 438, 400);
    QTest::newRow("screen smaller than the window")
        << QPoint(1930, 10) << u"small"_s << QRect(1920, 0, 400, 300);
  }

  void compactThenRestore() {
    QFETCH(QPoint, position);
    QFETCH(QString, screen);
    QFETCH(QRect, compact);
    view_->setPosition(position);
    // The view must have arrived on the expected screen before its geometry is saved and the
    // compact place is chosen.
    QTRY_COMPARE(view_->screen()->name(), screen);
    const QRect before = view_->geometry();

    QCOMPARE(call(u"compact"_s), MethodResult::success());
    // The compact box is compared with the outer frame, decorations included, while restoring is
    // compared with the client geometry saved above.
    QCOMPARE(view_->frameGeometry(), compact);
    QVERIFY(onTop());
    QVERIFY(view_->isVisible());

    QCOMPARE(call(u"restore"_s), MethodResult::success());
    QCOMPARE(view_->geometry(), before);
    QVERIFY(!onTop());
  }

  // The video page's own calls: the compact window and back, the new state
  // answered each time.
  void videoPageSwitchesTheWindow() {
    const QPointer<kivo::engine::Messenger> messenger(window_->engine()->messenger());
    // The flag passed in is the state before the call and the answer is the state after it: false
    // gives true, and true gives false.
    QCOMPARE(kivo::test::runTask(kivo::toggleStudyPictureInPicture(messenger, false)), true);
    QCOMPARE(view_->frameGeometry(), QRect(1462, 620, 438, 400));
    QVERIFY(onTop());
    QCOMPARE(kivo::test::runTask(kivo::toggleStudyPictureInPicture(messenger, true)), false);
    QCOMPARE(view_->geometry(), normal_);
    QVERIFY(!onTop());

    // The page's end restores a compact window.
    kivo::test::runTask(kivo::toggleStudyPictureInPicture(messenger, false));
    // Restoring takes no state flag; the geometry check after it shows that the window did return.
    kivo::test::runTask(kivo::restoreStudyVideoWindow(messenger));
    QCOMPARE(view_->geometry(), normal_);
  }

  void maximisedWindowComesBackMaximised() {
    view_->showMaximized();
    // A window manager may apply the state later, so wait until the view is really maximised
    // before switching.
    QTRY_COMPARE(view_->windowStates(), Qt::WindowStates(Qt::WindowMaximized));

    QCOMPARE(call(u"compact"_s), MethodResult::success());
    // The maximised state has to be left for the compact size to apply, and restoring must bring
    // the state back, not just the geometry.
    QCOMPARE(view_->windowStates(), Qt::WindowStates(Qt::WindowNoState));
    QCOMPARE(view_->frameGeometry(), QRect(1462, 620, 438, 400));

    QCOMPARE(call(u"restore"_s), MethodResult::success());
    QCOMPARE(view_->windowStates(), Qt::WindowStates(Qt::WindowMaximized));
    QVERIFY(!onTop());
  }

  void repeatedMethodsAreHarmless() {
    // Without a compact call before it, restore still answers success and leaves the window as it
    // is.
    QCOMPARE(call(u"restore"_s), MethodResult::success());
    QCOMPARE(view_->geometry(), normal_);
    QVERIFY(!onTop());

    QCOMPARE(call(u"compact"_s), MethodResult::success());
    view_->setPosition(100, 100);  // moved while compact: the saved place stays the first one
    QCOMPARE(call(u"compact"_s), MethodResult::success());
    // The second compact call does not pull the window back to 1462, 620.
    QCOMPARE(view_->position(), QPoint(100, 100));
    QCOMPARE(call(u"restore"_s), MethodResult::success());
    QCOMPARE(view_->geometry(), normal_);
    QCOMPARE(call(u"restore"_s), MethodResult::success());
    QCOMPARE(view_->geometry(), normal_);
  }

  // Names must match exactly, so a different case, a trailing blank or an empty name is refused.
  void otherMethodNamesAreNotImplemented_data() {
    QTest::addColumn<QString>("method");
    QTest::newRow("capitalised") << u"Compact"_s;
    QTest::newRow("upper case") << u"RESTORE"_s;
    QTest::newRow("trailing blank") << u"compact "_s;
    QTest::newRow("empty") << QString();
  }

  void otherMethodNamesAreNotImplemented() {
    QFETCH(QString, method);
    QCOMPARE(call(method), MethodResult::notImplemented());
    QCOMPARE(view_->geometry(), normal_);
    QVERIFY(!onTop());
  }
};

QTEST_MAIN(LinuxVideoWindowTest)
#include "tst_video_window_linux.moc"
