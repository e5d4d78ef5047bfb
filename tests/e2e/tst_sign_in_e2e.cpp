// The root view and the sign-in screen, assembled as the application object
// assembles them, against the local school service over HTTPS: spinner,
// sign-in with captcha and SMS code, the student home, and the notice with
// retry when the restore fails.

#include "container/platform_components.h"
#include "presentation/container/school_providers.h"
#include "presentation/root/school_home.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/signin/otp_captcha_dialog.h"
#include "presentation/signin/welcome_screen.h"
#include "root_view_app.h"
#include "support/devservice_process.h"
#include "support/fakes.h"

#include <kivo/build_config.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslCertificate>
#include <QTest>

#include <memory>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

class TestSignInEndToEnd : public QObject {
  Q_OBJECT

 private:
  // The main button, the captcha answered from the service, the code sent:
  // the screen's code step.
  static void askForCode(DevService& service, App& app, WelcomeScreenState* welcome) {
    welcome->startRequest();
    OtpCaptchaDialogState* dialog = nullptr;
    QTRY_VERIFY((dialog = findState<OtpCaptchaDialogState>(app.root.get())) != nullptr);
    QTRY_VERIFY(dialog->hasCaptcha());
    dialog->setAnswer(service.captchaCode(dialog->captchaId()));
    dialog->startSend();
    QTRY_VERIFY(welcome->codeStep());
  }

 private Q_SLOTS:
  void signInReachesTheStudentHomeAndSurvivesARestart() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    App app(service);
    // Nothing stored: straight to the sign-in screen, nothing sent.
    QTRY_COMPARE(app.home->screen(), u"welcome"_s);
    QCOMPARE(service.receivedRequests().size(), std::size_t(0));

    auto* welcome = findState<WelcomeScreenState>(app.root.get());
    QVERIFY(welcome != nullptr);
    welcome->setPhone(u" +8613800138123 "_s);
    askForCode(service, app, welcome);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(welcome->subtitle(), u"验证码已发送至 +8613800138123"_s);
    // Sent without the "+86"; the local service's code is shown only by a
    // development build.
    const QString code = service.developmentCode(u"13800138123"_s);
    QVERIFY(!code.isEmpty());
    QCOMPARE(welcome->developmentCode(), kivo::build::kDevelopment ? code : QString());

    welcome->setCode(code);
    welcome->startVerify();
    QTRY_COMPARE(app.home->screen(), u"student"_s);
    const QString student = app.home->subjectId();
    QVERIFY(!student.isEmpty());

    // A new start restores the stored session from the service.
    app.start();
    QTRY_COMPARE(app.home->screen(), u"student"_s);
    QCOMPARE(app.home->subjectId(), student);
  }

  // The service's parent number (13900000000): the sign-in screen stays and
  // says why; pressing the main button again asks for a new code instead of
  // sending the spent one (which the service answers with "expired").
  void parentNumberStaysOnTheSignInScreenWithTheReason() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    App app(service);
    QTRY_COMPARE(app.home->screen(), u"welcome"_s);
    auto* welcome = findState<WelcomeScreenState>(app.root.get());
    QVERIFY(welcome != nullptr);
    welcome->setPhone(u"13900000000"_s);
    askForCode(service, app, welcome);
    if (QTest::currentTestFailed()) return;
    welcome->setCode(welcome->developmentCode());
    welcome->startVerify();
    QTRY_COMPARE(welcome->error(), WelcomeScreenState::parentAccountText());
    QCOMPARE(app.home->screen(), u"welcome"_s);
    QCOMPARE(findState<WelcomeScreenState>(app.root.get()), welcome);
    QVERIFY(!welcome->codeStep());
    QVERIFY(!welcome->busy());

    welcome->startRequest();
    QTRY_VERIFY(findState<OtpCaptchaDialogState>(app.root.get()) != nullptr);
    int verifies = 0;
    for (const auto& request : service.receivedRequests()) {
      verifies += request["apiPath"] == "/auth/student/verify" ? 1 : 0;
    }
    QCOMPARE(verifies, 1);
  }

  void failedRestoreShowsTheNoticeUntilRetrySucceeds() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    const auto session = service.signIn(u"13800138124"_s);
    App app(service);
    app.secrets->values().insert(QString::fromLatin1(RemoteSchoolRepository::kTokenKey),
                                 toQString(session["token"].get<std::string>()));
    // Every restore fails with a 500: the spinner stays through the
    // container's ten retries, then the notice stands.
    service.failNext(u"/auth/session"_s, 500, 100);
    app.start();
    for (int retry = 0; retry < 10; ++retry) {
      QTRY_COMPARE(app.containerClock->pendingCount(), 1);
      QCOMPARE(app.home->screen(), u"loading"_s);
      app.containerClock->advance(std::chrono::milliseconds(6400));
    }
    QTRY_COMPARE(app.home->screen(), u"failure"_s);
    QCOMPARE(app.home->failureText(), u"服务暂时不可用，请稍后重试。"_s);

    service.clearFaults();
    app.home->retry();
    // The notice stays while the new restore runs.
    QCOMPARE(app.home->screen(), u"failure"_s);
    QTRY_COMPARE(app.home->screen(), u"student"_s);
  }
};

QTEST_MAIN(TestSignInEndToEnd)
#include "tst_sign_in_e2e.moc"
