// The root view at start: the spinner page of the first restore is built
// only when the restore outlasts the delay the hidden window waits for it,
// and never over a screen that came first.

#include "presentation/root/school_home.h"
#include "presentation/shared/navigator.h"
#include "support/service_fixture.h"
#include "support/ui_test_support.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <chrono>
#include <memory>

using namespace kivo;
using namespace kivo::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

struct Fixture : ServiceFixture {
  Fixture() {
    view->show();
    host = createItem(*view->engine(), view->contentItem(), "Item { anchors.fill: parent }");
    pagesHost = createItem(*view->engine(), view->contentItem(), "Item { anchors.fill: parent }");
    navigator = std::make_unique<Navigator>(pagesHost);
  }

  std::unique_ptr<QQuickView> view = makeView(QSize(1280, 720));
  QQuickItem* host = nullptr;
  QQuickItem* pagesHost = nullptr;
  std::unique_ptr<Navigator> navigator;
};

bool showsSpinner(const SchoolHomeState& home) {
  return home.view() != nullptr && home.view()->findChild<QObject*>(u"spinner"_s) != nullptr;
}

}  // namespace

class TestSchoolHome : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

  void startSpinner_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("restoreAfterMs");  // clock time before the restore may end
    QTest::addColumn<bool>("spinnerAtOnce");
    QTest::addColumn<bool>("spinnerBeforeRestore");
    QTest::newRow("no delay") << 0 << 0 << true << true;
    QTest::newRow("restore within the delay") << 300 << 299 << false << false;
    QTest::newRow("restore outlasts the delay") << 300 << 300 << false << true;
  }

  void startSpinner() {
    QFETCH(int, delayMs);
    QFETCH(int, restoreAfterMs);
    QFETCH(bool, spinnerAtOnce);
    QFETCH(bool, spinnerBeforeRestore);
    Fixture f;
    SchoolHomeState home(*f.container, *f.navigator, *f.host, nullptr, {},
                         std::chrono::milliseconds(delayMs));
    // The restore ends from the event loop, which has not run yet.
    QCOMPARE(home.screen(), u"loading"_s);
    QCOMPARE(showsSpinner(home), spinnerAtOnce);
    f.containerClock->advance(std::chrono::milliseconds(restoreAfterMs));
    QCOMPARE(home.screen(), u"loading"_s);
    QCOMPARE(showsSpinner(home), spinnerBeforeRestore);

    QTRY_COMPARE(home.screen(), u"welcome"_s);
    QObject* welcome = home.view();
    QVERIFY(welcome != nullptr);
    QVERIFY(!showsSpinner(home));
    // A delay still running when the sign-in screen came builds nothing.
    f.containerClock->advance(1s);
    QCOMPARE(home.view(), welcome);
    QVERIFY(!showsSpinner(home));
    QCOMPARE(f.host->findChildren<QObject*>(u"spinner"_s).size(), 0);
  }
};

QTEST_MAIN(TestSchoolHome)
#include "tst_school_home.moc"
