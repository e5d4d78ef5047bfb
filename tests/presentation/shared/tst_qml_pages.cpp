// Loads every view of the Kivo.School module offscreen; any warning logged
// while a test runs (QML errors, failed bindings, binding loops) fails it.

#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/signin/otp_captcha_dialog.h"
#include "presentation/signin/welcome_screen.h"
#include "support/run_task.h"
#include "support/ui_test_support.h"

#include <QQuickWindow>
#include <QTest>

using namespace kivo;
using namespace Qt::StringLiterals;
using namespace kivo::test;

namespace {

// Searches the whole object tree below root. A missing name logs a warning, which makes cleanup()
// fail the test even if the caller tolerates null. Where absence is expected, tests call
// findChild() directly instead.
QQuickItem* child(QObject* root, const char* name) {
  auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
  if (item == nullptr) {
    qWarning("no item named %s", name);
  }
  return item;
}

// Gives an empty string for a missing item, so the comparison fails with readable values instead
// of dereferencing null.
QString textOf(QObject* root, const char* name) {
  QQuickItem* item = child(root, name);
  return item != nullptr ? item->property("text").toString() : QString();
}

// The sign-in steps after the screen: accepted at once.
QCoro::Task<void> signedIn(SchoolSession) { co_return; }

// Stands in for the captcha dialog and ignores its arguments. The code 246810 comes back in
// welcomeScreenSteps() as the development code shown on the page.
QCoro::Task<std::optional<OtpChallenge>> otpSent(std::shared_ptr<SchoolRepository>, QString) {
  co_return OtpChallenge{QStringLiteral("challenge-1"), QStringLiteral("246810")};
}

// The repository is captured by reference and passed on unowned, so it must outlive the state
// built from these services. The clock is shared and moves only when a test moves it.
WelcomeScreenServices welcomeServices(FakeSchoolRepository& repository,
                                      std::shared_ptr<ManualClock> clock) {
  WelcomeScreenServices services;
  services.repository = [&repository] { return unowned(repository); };
  services.authenticate = &signedIn;
  services.requestOtpWithCaptcha = &otpSent;
  services.clock = std::move(clock);
  return services;
}

}  // namespace

class TstQmlPages : public QObject {
  Q_OBJECT

  std::unique_ptr<WarningLog> log_;

 private Q_SLOTS:
  // One log serves the whole class. It is installed here, ahead of the first test, so warnings
  // raised while a view loads are caught too.
  void initTestCase() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    log_ = std::make_unique<WarningLog>();
  }

  // Qt Test calls this after each test function and each data row, so a warning is reported
  // against the row that caused it.
  void cleanup() { KIVO_VERIFY_NO_WARNINGS(); }

  void sharedViewsLoad_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantMap>("properties");
    QTest::newRow("PageWidth") << "PageWidth.qml" << QVariantMap{};
    QTest::newRow("SectionCard") << "SectionCard.qml" << QVariantMap{{u"padding"_s, 12}};
    QTest::newRow("StudyHeading") << "StudyHeading.qml"
                                  << QVariantMap{{u"title"_s, u"本周目标"_s},
                                                 {u"trailing"_s, u"3/5"_s}};
    QTest::newRow("StudyProgress") << "StudyProgress.qml" << QVariantMap{{u"fraction"_s, 0.4}};
    QTest::newRow("KivoBrand") << "KivoBrand.qml" << QVariantMap{};
    QTest::newRow("NightPanel") << "NightPanel.qml"
                                << QVariantMap{{u"title"_s, u"每一微光，\n都算数。"_s},
                                               {u"subtitle"_s, u"跟着课本每天学一点。"_s}};
    QTest::newRow("Notice") << "Notice.qml"
                            << QVariantMap{{u"message"_s, u"本册教材目录正在准备中。"_s}};
    QTest::newRow("KivoButton") << "KivoButton.qml" << QVariantMap{{u"text"_s, u"重试"_s}};
    QTest::newRow("KivoTextField")
        << "KivoTextField.qml"
        << QVariantMap{{u"label"_s, u"手机号"_s}, {u"symbol"_s, 2}, {u"errorText"_s, u"错误"_s}};
    QTest::newRow("SnackBar") << "SnackBar.qml" << QVariantMap{};
    QTest::newRow("KivoTitleBar") << "KivoTitleBar.qml"
                                  << QVariantMap{{u"title"_s, u"我的"_s}, {u"backVisible"_s, true}};
    QTest::newRow("KivoSchoolApp") << "KivoSchoolApp.qml" << QVariantMap{};
    QTest::newRow("LoadingPage") << "LoadingPage.qml" << QVariantMap{};
    QTest::newRow("FailurePage") << "FailurePage.qml" << QVariantMap{};
  }

  void sharedViewsLoad() {
    QFETCH(QString, file);
    QFETCH(QVariantMap, properties);
    auto view = makeView(QSize(400, 300));
    // Must come before setSource(): initial properties are applied while the root object is being
    // created, and setting them later would have no effect on it.
    view->setInitialProperties(properties);
    view->setSource(moduleUrl(qPrintable(file)));
    QCOMPARE(view->status(), QQuickView::Ready);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Grabbing forces a rendered frame, so warnings that appear only during layout or painting
    // also reach the log.
    QVERIFY(!view->grabWindow().isNull());
  }

  // The track is 200 wide, so 0.25 fills 50. Unclamped, -0.5 would give -100 and 1.7 would give
  // 340; the rows expect 0 and 200.
  void studyProgressClamps_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("filled");
    QTest::newRow("below zero") << -0.5 << 0.0;
    QTest::newRow("a quarter") << 0.25 << 50.0;
    QTest::newRow("above one") << 1.7 << 200.0;
  }

  void studyProgressClamps() {
    QFETCH(double, fraction);
    QFETCH(double, filled);
    auto view = makeView(QSize(200, 8));
    view->setInitialProperties({{u"fraction"_s, fraction}});
    view->setSource(moduleUrl("StudyProgress.qml"));
    QCOMPARE(view->rootObject()->height(), 8.0);
    QCOMPARE(child(view->rootObject(), "progressFill")->width(), filled);
  }

  void studyHeadingWithoutTrailingTakesTheRow() {
    QQmlEngine engine;
    setUpKivoUi(engine);
    QQuickItem host;
    host.setSize(QSizeF(300, 40));
    QQuickItem* heading = createItem(engine, &host, "StudyHeading { title: \"单元\" }");
    QVERIFY(heading != nullptr);
    heading->setWidth(300);
    // Relies on the title being the heading's first child, so reordering the children in the QML
    // breaks this lookup.
    QQuickItem* title = heading->childItems().at(0);
    // Polled because a layout may set its children's widths in a later pass of the event loop.
    QTRY_COMPARE(title->width(), 300.0);
  }

  void noticeForms_data() {
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<int>("symbol");
    QTest::newRow("offline with retry") << true << true << int(KivoIcon::Symbol::CloudOff);
    QTest::newRow("plain without retry") << false << false << int(KivoIcon::Symbol::Bookmark);
  }

  void noticeForms() {
    QFETCH(bool, offline);
    QFETCH(bool, retry);
    QFETCH(int, symbol);
    QQmlEngine engine;
    setUpKivoUi(engine);
    QQuickItem host;
    host.setSize(QSizeF(360, 200));
    // The Notice is assembled as QML text so that retryAction can be left out entirely, not just
    // set to null. The retry row ends in "offline: true; retryAction: function() { retried++ } }",
    // the plain one in "offline: false }". The added retried property lets C++ count the calls.
    const QByteArray qml = "Notice { property int retried: 0; message: \"网络不可用\"; offline: " +
                           QByteArray(offline ? "true" : "false") +
                           (retry ? "; retryAction: function() { retried++ } }" : " }");
    QQuickItem* notice = createItem(engine, &host, qml);
    QVERIFY(notice != nullptr);
    QCOMPARE(child(notice, "noticeIcon")->property("symbol").toInt(), symbol);
    QQuickItem* button = child(notice, "noticeRetry");
    QCOMPARE(button->isVisible(), retry);
    if (retry) {
      // Emits the button's signal directly, so no window or mouse event is needed; retried going
      // from 0 to 1 shows that the action is wired up and runs once.
      QMetaObject::invokeMethod(button, "clicked");
      QCOMPARE(notice->property("retried").toInt(), 1);
    }
  }

  void overflowScrollBarComesWithOverflow() {
    QQmlEngine engine;
    setUpKivoUi(engine);
    QQuickItem host;
    host.setSize(QSizeF(200, 100));
    // The bar property mirrors the attached ScrollBar.vertical, which C++ could not easily read
    // otherwise. A content height of 60 fits the host's 100, so no bar is attached at first.
    QQuickItem* list = createItem(engine, &host,
                                  "Flickable { id: list; contentHeight: 60;"
                                  " property Item bar: ScrollBar.vertical;"
                                  " OverflowScrollBar { flickable: list } }");
    QVERIFY(list != nullptr);
    QCOMPARE(list->property("bar").value<QQuickItem*>(), nullptr);

    list->setProperty("contentHeight", 400);
    auto* bar = list->property("bar").value<QQuickItem*>();
    QVERIFY(bar != nullptr);
    // On the flickable itself, not on its content: the bar stays in place
    // while the content scrolls.
    QCOMPARE(bar->parentItem(), list);

    // Content shrinks to fit and then overflows again. The same pointer must come back: the bar is
    // built on the first overflow and kept, not rebuilt each time.
    list->setProperty("contentHeight", 60);
    list->setProperty("contentHeight", 500);
    QCOMPARE(list->property("bar").value<QQuickItem*>(), bar);
  }

  // The switch to two columns happens at 690 of usable width: 729 - 40 = 689 stays stacked, while
  // 730 - 40 = 690 goes side by side.
  void welcomeScreenLayout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    // The page column has 20 of padding on each side.
    QTest::newRow("689 available") << 729 << false;
    QTest::newRow("690 available") << 730 << true;
    QTest::newRow("narrow window") << 600 << false;
    QTest::newRow("wide window") << 1280 << true;
  }

  void welcomeScreenLayout() {
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    FakeSchoolRepository repository;
    // Repository and state are declared before the view, so they are destroyed after it. The page
    // holds a plain pointer to the state and must not outlive it.
    WelcomeScreenState state(welcomeServices(repository, std::make_shared<ManualClock>()));
    auto view = makeView(QSize(width, 800));
    view->setInitialProperties({{u"pageState"_s, QVariant::fromValue(&state)}});
    view->setSource(moduleUrl("WelcomeScreen.qml"));
    QCOMPARE(view->status(), QQuickView::Ready);
    QObject* page = view->rootObject();
    QCOMPARE(page->property("sideBySide").toBool(), sideBySide);
    QQuickItem* night = child(page, "nightPanel");
    QQuickItem* card = child(page, "signInCard");
    QCOMPARE(night->width(), card->width());
    // The column stops growing at 960: a window of 1280 leaves 960 - 40 = 920, one of 600 leaves
    // 560.
    const qreal available = std::min(width, 960) - 40;
    if (sideBySide) {
      QCOMPARE(card->y(), night->y());
      QVERIFY(card->x() > night->x() + night->width());
      // Two equal cards with a gap between them each take less than half, so at 920 each must stay
      // under 460.
      QVERIFY(night->width() < available / 2);
    } else {
      QCOMPARE(card->x(), night->x());
      QVERIFY(card->y() >= night->y() + night->height());
      QCOMPARE(night->width(), available);
    }
  }

  void welcomeScreenSteps() {
    FakeSchoolRepository repository;
    WelcomeScreenState state(welcomeServices(repository, std::make_shared<ManualClock>()));
    auto view = makeView(QSize(1280, 720));
    view->setInitialProperties({{u"pageState"_s, QVariant::fromValue(&state)}});
    view->setSource(moduleUrl("WelcomeScreen.qml"));
    view->show();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    QObject* page = view->rootObject();

    QCOMPARE(textOf(page, "heading"), QStringLiteral("学生登录"));
    QCOMPARE(textOf(page, "subtitle"), QStringLiteral("用手机号创建账号或登录。"));
    QCOMPARE(textOf(page, "mainButton"), QStringLiteral("获取验证码"));
    QVERIFY(child(page, "phoneField")->isVisible());
    // The code step's parts are built when that step starts.
    QVERIFY(!page->findChild<QQuickItem*>(u"codeField"_s));
    // Uses findChild() and not child(), because the item is meant to be absent and child() would
    // log a warning that fails the test.
    QVERIFY(!page->findChild<QQuickItem*>(u"resendButton"_s));
    QVERIFY(!child(page, "errorText")->isVisible());

    // Typing into the phone field reaches the state.
    QQuickItem* phoneInput = child(page, "phoneField")->property("input").value<QQuickItem*>();
    // Focus goes to the inner input, not to the field around it, since that is the item that
    // receives the key events.
    phoneInput->forceActiveFocus();
    typeText(view.get(), QStringLiteral("123"));
    QCOMPARE(state.phone(), QStringLiteral("123"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    // "123" is no valid number, so Return must show the message and leave the page on the phone
    // step. Polled because submitting may finish in a later turn of the event loop.
    QTRY_COMPARE(textOf(page, "errorText"), QStringLiteral("请输入有效的中国大陆手机号。"));
    QVERIFY(child(page, "errorText")->isVisible());

    // Set on the state this time, which covers the other direction: the page has to follow a
    // change it did not make itself.
    state.setPhone(QStringLiteral("+8613800138000"));
    QMetaObject::invokeMethod(child(page, "mainButton"), "clicked");
    QTRY_VERIFY(state.codeStep());
    QCOMPARE(textOf(page, "heading"), QStringLiteral("输入短信验证码"));
    QCOMPARE(textOf(page, "subtitle"), QStringLiteral("验证码已发送至 +8613800138000"));
    QCOMPARE(textOf(page, "developmentCode"), QStringLiteral("本地测试验证码 246810"));
    // The manual clock is never advanced here, so the countdown stays at its full 60 seconds and
    // the button stays disabled, however slowly the test runs.
    QCOMPARE(textOf(page, "resendButton"), QStringLiteral("60 秒后重发"));
    QVERIFY(!child(page, "resendButton")->isEnabled());
    QVERIFY(child(page, "changeNumberButton")->isEnabled());
    // The two sit at the ends of the row the main button spans.
    QQuickItem* mainButton = child(page, "mainButton");
    // Maps an item's rectangle into the main button's coordinates, where 0 is that button's left
    // edge and its width is the right edge. Items with different parents can then be compared
    // directly.
    const auto span = [&](const char* name) {
      QQuickItem* item = child(page, name);
      return item->mapRectToItem(mainButton, QRectF(0, 0, item->width(), item->height()));
    };
    const QRectF change = span("changeNumberButton");
    const QRectF resend = span("resendButton");
    QCOMPARE(change.left(), 0.0);
    QCOMPARE(resend.right(), mainButton->width());
    QVERIFY(change.right() < resend.left());

    // The code field takes the focus and keeps to six digits.
    QQuickItem* codeInput = child(page, "codeField")->property("input").value<QQuickItem*>();
    QTRY_VERIFY(codeInput->hasActiveFocus());
    // The letter is dropped, leaving 1234567, and the seventh digit is refused, leaving 123456.
    typeText(view.get(), QStringLiteral("12a34567"));
    QCOMPARE(state.code(), QStringLiteral("123456"));

    QMetaObject::invokeMethod(child(page, "changeNumberButton"), "clicked");
    QVERIFY(!state.codeStep());
    // Going back keeps the number, so the student can correct it without typing it all again.
    QCOMPARE(child(page, "phoneField")->property("text").toString(),
             QStringLiteral("+8613800138000"));
    QVERIFY(child(page, "phoneField")->isVisible());
    // Polled, as the code step's items may be removed only in a later turn of the event loop.
    QTRY_VERIFY(!page->findChild<QQuickItem*>(u"codeField"_s));

    // A second code step builds them again, and the field takes the focus.
    QMetaObject::invokeMethod(child(page, "mainButton"), "clicked");
    QTRY_VERIFY(state.codeStep());
    // Tests for existence first: the condition is evaluated repeatedly, and child() would log a
    // warning, and so fail the test, on a pass where the field is not built yet.
    QTRY_VERIFY(page->findChild<QQuickItem*>(u"codeField"_s) &&
                child(page, "codeField")->property("input").value<QQuickItem*>()->hasActiveFocus());
  }

  void captchaDialogStates() {
    auto view = makeView(QSize(800, 600));
    view->setSource(moduleUrl("PageWidth.qml"));
    view->show();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    // Declared after the view, so it is destroyed before the root item it works on.
    Navigator navigator(view->rootObject());
    FakeSchoolRepository repository;
    // Closed before the request starts, so the captcha load hangs and the loading state can be
    // inspected without a race.
    repository.gate.closed = true;
    // The task begins at once: the dialog is already on top of the navigator in the next
    // statement. Keep the task, as it is run at the end to obtain the challenge.
    auto result =
        requestOtpWithCaptcha(&navigator, unowned(repository), QStringLiteral("13800138000"));
    QObject* dialog = navigator.top()->view();
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("图形校验"));
    QVERIFY(!child(dialog, "refreshButton")->isEnabled());  // loading
    QVERIFY(!child(dialog, "captchaFailed")->isVisible());

    repository.gate.open();
    QTRY_VERIFY(child(dialog, "captchaPicture")->isVisible());
    QVERIFY(child(dialog, "refreshButton")->isEnabled());
    QQuickItem* sendButton = child(dialog, "sendButton");
    QCOMPARE(sendButton->property("text").toString(), QStringLiteral("发送短信验证码"));
    // The picture has loaded but no answer has been typed, so there is nothing to send yet.
    QVERIFY(!sendButton->isEnabled());

    // The answer takes digits only, at most the captcha's length.
    QQuickItem* answer = child(dialog, "answerField")->property("input").value<QQuickItem*>();
    answer->forceActiveFocus();
    // The x is dropped, leaving 482157, and the limit of four cuts that to 4821, which is enough
    // to enable the send button.
    typeText(view.get(), QStringLiteral("4x82157"));
    QCOMPARE(answer->property("text").toString(), QStringLiteral("4821"));
    QVERIFY(sendButton->isEnabled());

    // Closed a second time, now to hold the OTP request in flight while the sending state is
    // checked.
    repository.gate.closed = true;
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTRY_COMPARE(sendButton->property("text").toString(), QStringLiteral("发送中…"));
    QVERIFY(!child(dialog, "cancelButton")->isEnabled());
    QTest::keyClick(view.get(), Qt::Key_Escape);  // cannot close while sending
    // Escape must be ignored here; closing now would drop a request whose answer is still on its
    // way.
    QVERIFY(dialog->property("visible").toBool());
    repository.gate.open();
    // With the gate open, running the task drives the event loop until the request completes and
    // the dialog returns its challenge.
    const std::optional<OtpChallenge> challenge = runTask(std::move(result));
    QVERIFY(challenge.has_value());
    // The exact list shows one captcha load and one request carrying the captcha id, the typed
    // answer and the phone number, so neither the typing nor the refused Escape caused a further
    // call.
    QCOMPARE(repository.calls, (QStringList{QStringLiteral("captcha"),
                                            QStringLiteral("otp captcha-1 4821 13800138000")}));
  }

  void captchaDialogFailedLoad() {
    auto view = makeView(QSize(800, 600));
    view->setSource(moduleUrl("PageWidth.qml"));
    view->show();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    Navigator navigator(view->rootObject());
    FakeSchoolRepository repository;
    // The return type has to be spelled out: the body only throws, so it would otherwise be
    // deduced as void and not match the expected result.
    repository.captcha = []() -> OtpCaptcha {
      throw SchoolException(QStringLiteral("网络连接不可用，请检查网络后重试。"));
    };
    auto result =
        requestOtpWithCaptcha(&navigator, unowned(repository), QStringLiteral("13800138000"));
    QObject* dialog = navigator.top()->view();
    QTRY_VERIFY(child(dialog, "captchaFailed")->isVisible());
    QCOMPARE(textOf(dialog, "captchaFailed"), QStringLiteral("图形加载失败"));
    // Two texts appear for one failure: a fixed one in place of the picture and the exception's
    // own message under the answer field.
    QCOMPARE(child(dialog, "answerField")->property("errorText").toString(),
             QStringLiteral("网络连接不可用，请检查网络后重试。"));
    QVERIFY(!child(dialog, "answerField")->isEnabled());
    // Refresh stays enabled as the way to try again, while the answer field is disabled because
    // there is no picture to answer.
    QVERIFY(child(dialog, "refreshButton")->isEnabled());

    QTest::keyClick(view.get(), Qt::Key_Escape);
    // With no request being sent, Escape does close the dialog, and the caller receives an empty
    // optional instead of an exception.
    QVERIFY(!runTask(std::move(result)).has_value());
  }
};

QTEST_MAIN(TstQmlPages)
#include "tst_qml_pages.moc"
