#include "kivo/engine/engine.h"
#include "kivo/engine/method_channel.h"
#include "kivo/engine/view_controller.h"

#include <QCborArray>
#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <atomic>

using kivo::engine::Engine;
using kivo::engine::MethodChannel;
using kivo::engine::MethodResult;
using kivo::engine::StartSettings;
using kivo::engine::ViewController;
using namespace Qt::Literals::StringLiterals;

namespace {

// The test application library sits beside this test program; a relative
// path names it from there whatever the working directory.
StartSettings testAppSettings(std::vector<std::string> arguments = {}) {
  StartSettings settings;
  settings.applicationLibraryPath = QFileInfo(QString::fromUtf8(KIVO_TEST_APP)).fileName();
  settings.entryArguments = std::move(arguments);
  return settings;
}

// Captures what is written to the standard error descriptor meanwhile.
class StderrCapture {
 public:
  StderrCapture() {
    file_.open();
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file_.handle(), STDERR_FILENO);
  }
  ~StderrCapture() { restore(); }
  QString text() {
    restore();
    file_.seek(0);
    return QString::fromUtf8(file_.readAll());
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  QTemporaryFile file_;
  int saved_ = -1;
};

}  // namespace

class EngineViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // Relative library paths must not depend on where the program runs.
    QVERIFY(workDir_.isValid());
    QVERIFY(QDir::setCurrent(workDir_.path()));
  }

  void runsTheApplicationEntry() {
    const auto controller = ViewController::create(640, 480, testAppSettings({"一", "a b", ""}));
    QVERIFY(controller);
    QVERIFY(controller->engine());
    QCOMPARE(controller->view(), controller->engine()->view());
    QCOMPARE(controller->view()->size(), QSize(640, 480));
    QQuickItem* root = controller->engine()->rootItem();
    QVERIFY(root);
    QCOMPARE(root->parentItem(), controller->view()->contentItem());
    QVERIFY(root->findChild<QQuickItem*>(u"greeting"_s));
    QVERIFY(!controller->view()->isVisible());

    // The application answers across the library boundary, with the
    // arguments it was started with.
    MethodChannel channel(controller->engine()->messenger(), u"kivo_test/echo"_s);
    MethodResult result;
    bool received = false;
    channel.invokeMethod(u"arguments"_s, {}, [&](const MethodResult& r) {
      result = r;
      received = true;
    });
    QTRY_VERIFY(received);
    QVERIFY(result == MethodResult::success(QCborArray{u"一"_s, u"a b"_s, u""_s}));
  }

  void hiddenUntilFirstFrame() {
    const auto controller = ViewController::create(320, 240, testAppSettings());
    QVERIFY(controller);
    QQuickWindow* view = controller->view();
    // Every frame, on screen or offscreen, is synchronised with the scene
    // first; the render thread reports it.
    std::atomic<int> synchronised = 0;
    connect(
        view, &QQuickWindow::beforeSynchronizing, view, [&] { ++synchronised; },
        Qt::DirectConnection);
    int calls = 0;
    int synchronisedWhileHidden = -1;
    controller->engine()->setNextFrameCallback([&] {
      ++calls;
      synchronisedWhileHidden = synchronised;
      view->show();
    });
    controller->engine()->forceRedraw();
    QVERIFY(!view->isVisible());
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(calls, 1);
    // The first frame is drawn once, on screen, not first offscreen.
    QCOMPARE(synchronisedWhileHidden, 0);
    QTRY_VERIFY(synchronised > 0);
    // The root item was laid out at the view's size for that frame.
    QCOMPARE(controller->engine()->rootItem()->size(), QSizeF(320, 240));

    // Later frames do not run the callback again.
    controller->engine()->forceRedraw();
    QTRY_VERIFY(view->isExposed());
    QSignalSpy swapped(view, &QQuickWindow::frameSwapped);
    view->update();
    QTRY_VERIFY(!swapped.isEmpty());
    QCOMPARE(calls, 1);
  }

  // An application that defers the first frame keeps the window hidden
  // until it allows it; then the window opens once, as without the wait.
  void deferredFirstFrame_data() {
    QTest::addColumn<bool>("allowBeforeTheFrame");
    QTest::newRow("allowed while the frame is held") << false;
    QTest::newRow("allowed before the frame was asked for") << true;
  }

  void deferredFirstFrame() {
    QFETCH(bool, allowBeforeTheFrame);
    const auto controller = ViewController::create(320, 240, testAppSettings());
    QVERIFY(controller);
    Engine* engine = controller->engine();
    QQuickWindow* view = controller->view();
    int calls = 0;
    engine->setNextFrameCallback([&] {
      ++calls;
      view->show();
    });
    engine->deferFirstFrame();
    if (allowBeforeTheFrame) engine->allowFirstFrame();
    engine->forceRedraw();
    if (!allowBeforeTheFrame) {
      // The frame is ready but held: events run, the window stays hidden.
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      QCOMPARE(calls, 0);
      QVERIFY(!view->isVisible());
      engine->allowFirstFrame();
    }
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(calls, 1);
    QCOMPARE(engine->rootItem()->size(), QSizeF(320, 240));
    // A second allow, or a defer once on screen, changes nothing.
    engine->allowFirstFrame();
    engine->deferFirstFrame();
    QTRY_VERIFY(view->isExposed());
    QSignalSpy swapped(view, &QQuickWindow::frameSwapped);
    view->update();
    QTRY_VERIFY(!swapped.isEmpty());
    QCOMPARE(calls, 1);
  }

  void failedCreation_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("entryPoint");
    QTest::addColumn<QString>("argument");
    const QString app = QString::fromUtf8(KIVO_TEST_APP);
    QTest::newRow("library missing") << u"data/app.so"_s << QString() << QString();
    QTest::newRow("not a library") << QString::fromUtf8(__FILE__) << QString() << QString();
    QTest::newRow("no entry") << app << u"no_such_entry"_s << QString();
    QTest::newRow("entry fails") << app << QString() << u"--fail"_s;
    QTest::newRow("entry throws") << app << QString() << u"--throw"_s;
  }

  void failedCreation() {
    QFETCH(QString, library);
    QFETCH(QString, entryPoint);
    QFETCH(QString, argument);
    StartSettings settings;
    settings.applicationLibraryPath = library;
    settings.entryPoint = entryPoint;
    if (!argument.isEmpty()) settings.entryArguments.push_back(argument.toStdString());
    StderrCapture capture;
    const auto controller = ViewController::create(100, 100, settings);
    const QString written = capture.text();
    QVERIFY(!controller);
    QVERIFY2(written.contains(u"Failed to create view controller.\n"), qPrintable(written));
  }

 private:
  QTemporaryDir workDir_;
};

QTEST_MAIN(EngineViewTest)
#include "tst_engine_view.moc"
