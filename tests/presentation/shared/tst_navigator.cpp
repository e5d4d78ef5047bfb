/*
 * Exercises the page stack: pushing, replacing and closing routes, opening dialogs over them, and
 * what happens to visibility, keyboard focus and results along the way. Each test builds its own
 * Fixture, a shown window with a host item and a base view, and drives the Navigator over it. A
 * route's closed() task delivers the result, and an invalid QVariant means it ended without one.
 * Tests take that task while the route is still open, then end the route and run the task.
 */
#include "presentation/shared/navigator.h"

#include "presentation/signin/otp_captcha_dialog.h"
#include "presentation/signin/welcome_screen.h"
#include "support/run_task.h"
#include "support/ui_test_support.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::test;

namespace {

// A window whose host item holds the root view ("base"); pages go over it.
struct Fixture {
  std::unique_ptr<QQuickView> view = makeView(QSize(640, 480));
  QQuickItem* host = nullptr;
  QQuickItem* base = nullptr;
  // Declared after view, so it is destroyed first, while the window and its items still exist.
  std::unique_ptr<Navigator> navigator;
  FakeSchoolRepository repository;

  Fixture() {
    view->show();
    host = createItem(*view->engine(), view->contentItem(),
                      "Item { Rectangle { anchors.fill: parent } }");
    // Read before anything is pushed, when the Rectangle is the host's only child.
    base = host->childItems().at(0);
    navigator = std::make_unique<Navigator>(host);
  }

  // A sign-in page with its state object, as the root view would build it.
  WelcomeScreenState* newState() {
    // Only the repository service is filled in, enough for a page that is shown but never
    // submitted. The lambda captures this, so the state must not call it after the fixture is
    // gone.
    WelcomeScreenServices services;
    services.repository = [this] { return unowned(repository); };
    return new WelcomeScreenState(std::move(services));
  }
};

QUrl page() { return moduleUrl("WelcomeScreen.qml"); }
QUrl dialog() { return moduleUrl("OtpCaptchaDialog.qml"); }

}  // namespace

class TstNavigator : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

  void pushThenPopGivesTheResult() {
    Fixture f;
    // A QPointer turns null when its object is deleted, which lets the end of the test observe the
    // state's lifetime.
    QPointer<WelcomeScreenState> state = f.newState();
    Route* route = f.navigator->push(page(), state);
    auto* item = qobject_cast<QQuickItem*>(route->view());
    QCOMPARE(item->property("pageState").value<QObject*>(), state.data());
    // push() hands the state to the page as its QObject child, so the caller must not delete it.
    QCOMPARE(state->parent(), item);
    QCOMPARE(item->width(), f.host->width());
    QVERIFY(!f.base->isVisible());
    QCOMPARE(f.navigator->depth(), 1);

    // Taken before pop(), since the route should not be touched once it has been closed. The
    // result is still delivered when the task runs afterwards.
    auto closed = route->closed();
    f.navigator->pop(QStringLiteral("done"));
    QCOMPARE(runTask(std::move(closed)).toString(), QStringLiteral("done"));
    QCOMPARE(f.navigator->depth(), 0);
    QVERIFY(f.base->isVisible());
    // Polls with the event loop running, so a deletion deferred to a later turn passes as well.
    QTRY_VERIFY(state.isNull());  // the page and its state are gone
  }

  void onlyTheTopPageShows() {
    Fixture f;
    Route* first = f.navigator->push(page(), f.newState());
    Route* second = f.navigator->push(page(), f.newState());
    auto* firstItem = qobject_cast<QQuickItem*>(first->view());
    QVERIFY(!firstItem->isVisible());
    QVERIFY(qobject_cast<QQuickItem*>(second->view())->isVisible());
    // Closing the second page uncovers only the one directly beneath it; the base stays hidden
    // until the stack is empty.
    second->close();
    QVERIFY(firstItem->isVisible());
    QVERIFY(!f.base->isVisible());
  }

  // Keyboard focus goes into an opened page, so keys and screen readers
  // follow it, and returns to the control that opened the page once it
  // closes; a replacement page inherits the way back.
  void focusFollowsThePages_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("page closed") << false;
    QTest::newRow("page replaced, then closed") << true;
  }

  void focusFollowsThePages() {
    QFETCH(bool, replaced);
    Fixture f;
    // Created inside the base, so it is hidden along with it while a page is open.
    QQuickItem* opener =
        createItem(*f.view->engine(), f.base, "import QtQuick.Controls\nButton { text: \"open\" }");
    f.view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    // visualFocus is true only when focus arrived by keyboard, so the reason matters: with a mouse
    // reason the check below and the one after closing would fail.
    opener->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(opener->property("visualFocus").toBool());

    Route* route = f.navigator->push(page(), f.newState());
    auto* item = qobject_cast<QQuickItem*>(route->view());
    QQuickItem* focused = f.view->activeFocusItem();
    QVERIFY(focused == item || item->isAncestorOf(focused));
    // Tab reaches a control of the page, not the hidden opener.
    QTest::keyClick(f.view.get(), Qt::Key_Tab);
    QVERIFY(item->isAncestorOf(f.view->activeFocusItem()));

    if (replaced) {
      // The old route has ended by now, so the variable moves on to the new one, and the close()
      // below acts on the page really on top.
      route = f.navigator->replace(route, page(), f.newState());
      auto* next = qobject_cast<QQuickItem*>(route->view());
      focused = f.view->activeFocusItem();
      QVERIFY(focused == next || next->isAncestorOf(focused));
    }
    route->close();
    // In the replaced row the opener never opened the second page itself; focus returns only if
    // replace() carried the first page's origin over.
    QCOMPARE(f.view->activeFocusItem(), opener);
    QVERIFY(opener->property("visualFocus").toBool());
  }

  void replaceEndsTheOldRouteWithoutResult() {
    Fixture f;
    Route* old = f.navigator->push(page(), f.newState());
    auto oldClosed = old->closed();
    Route* next = f.navigator->replace(old, page(), f.newState());
    QCOMPARE(f.navigator->depth(), 1);
    QCOMPARE(f.navigator->top(), next);
    // An invalid QVariant marks an end without a result, in contrast to the "done" that pop()
    // delivers above.
    QVERIFY(!runTask(std::move(oldClosed)).isValid());
    QVERIFY(qobject_cast<QQuickItem*>(next->view())->isVisible());
  }

  void dialogClosedByEscapeEndsWithoutResult() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    auto* state = new OtpCaptchaDialogState([&f] { return f.repository.loadOtpCaptcha(); },
                                            [&f](QString id, QString answer) {
                                              return f.repository.requestOtp({id, answer}, {});
                                            });
    Route* route = f.navigator->openDialog(dialog(), state);
    QVERIFY(route->isDialog());
    // Waits until the popup has fully opened, so that the Escape sent below reaches it.
    QTRY_VERIFY(route->view()->property("opened").toBool());
    QVERIFY(f.base->isVisible());  // a dialog hides nothing
    auto closed = route->closed();
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    QVERIFY(!runTask(std::move(closed)).isValid());
    QCOMPARE(f.navigator->depth(), 0);
  }

  void closeAllEndsEveryRoute() {
    Fixture f;
    Route* pageRoute = f.navigator->push(page(), f.newState());
    auto* state = new OtpCaptchaDialogState([&f] { return f.repository.loadOtpCaptcha(); },
                                            [&f](QString id, QString answer) {
                                              return f.repository.requestOtp({id, answer}, {});
                                            });
    Route* dialogRoute = f.navigator->openDialog(dialog(), state);
    // The spies are attached before closeAll() and keep their own counts, so these can be read
    // without touching the ended routes. A count of 1 also rules out a route finishing twice.
    QSignalSpy pageEnded(pageRoute, &Route::finished);
    QSignalSpy dialogEnded(dialogRoute, &Route::finished);
    f.navigator->closeAll();
    QCOMPARE(pageEnded.count(), 1);
    QCOMPARE(dialogEnded.count(), 1);
    QCOMPARE(f.navigator->depth(), 0);
    QVERIFY(f.base->isVisible());
  }

  void aBrokenViewIsAProgrammingError() {
    Fixture f;
    // The depth check afterwards shows that a failed push leaves no half-built route on the stack.
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             f.navigator->push(moduleUrl("Missing.qml"), nullptr));
    QCOMPARE(f.navigator->depth(), 0);
  }
};

QTEST_MAIN(TstNavigator)
#include "tst_navigator.moc"
