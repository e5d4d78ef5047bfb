// The root view and the sign-in screen, assembled as the application object
// assembles them, against the local school service over HTTPS: spinner,
// sign-in with captcha and SMS code, the student home, and the notice with
// retry when the restore fails.

#include "presentation/kivo_ui.h"
#include "presentation/navigator.h"
#include "presentation/otp_captcha_dialog.h"
#include "presentation/platform_components.h"
#include "presentation/school_home.h"
#include "presentation/school_providers.h"
#include "presentation/welcome_screen.h"
#include "support/devservice_process.h"
#include "support/fakes.h"
#include "presentation/container_fake_scheduler.h"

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

namespace {

template <typename T>
T* findState(QObject* root) {
  const auto found = root->findChildren<T*>();
  return found.isEmpty() ? nullptr : found.first();
}

// The application's content in an offscreen window, over the local service.
struct App {
  explicit App(const DevService& service) {
    auto& components = platformComponents();
    components.secretStore = secrets;
    components.directories = directories;
    components.endpoint =
        ServiceEndpoint{service.baseUrl(), QSslCertificate::fromPath(DevService::caFile())};
    setUpKivoUi(engine);
    QQmlComponent component(&engine, QUrl(u"qrc:/qt/qml/Kivo/School/KivoSchoolApp.qml"_s));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    window.resize(1280, 720);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1280, 720));
    window.show();
    start();
  }
  ~App() {
    home.reset();
    navigator.reset();
    container.reset();
    root.reset();
    platformComponents() = PlatformComponents{};
  }

  void start() {
    home.reset();
    navigator.reset();
    container = std::make_unique<ServiceContainer>(scheduler);
    navigator = std::make_unique<Navigator>(root->findChild<QQuickItem*>(u"pagesHost"_s));
    home = std::make_unique<SchoolHomeState>(*container, *navigator,
                                             *root->findChild<QQuickItem*>(u"homeHost"_s));
  }

  std::shared_ptr<ManualContainerScheduler> scheduler = std::make_shared<ManualContainerScheduler>();
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<TempDirectories> directories = std::make_shared<TempDirectories>();
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
  std::unique_ptr<ServiceContainer> container;
  std::unique_ptr<Navigator> navigator;
  std::unique_ptr<SchoolHomeState> home;
};

}  // namespace

class TestSignInEndToEnd : public QObject {
  Q_OBJECT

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
    welcome->startRequest();
    OtpCaptchaDialogState* dialog = nullptr;
    QTRY_VERIFY((dialog = findState<OtpCaptchaDialogState>(app.root.get())) != nullptr);
    QTRY_VERIFY(dialog->hasCaptcha());
    dialog->setAnswer(service.captchaCode(dialog->captchaId()));
    dialog->startSend();
    QTRY_VERIFY(welcome->codeStep());
    QCOMPARE(welcome->subtitle(), u"验证码已发送至 +8613800138123"_s);
    QVERIFY(!welcome->developmentCode().isEmpty());
    // Sent without the "+86".
    QCOMPARE(welcome->developmentCode(), service.developmentCode(u"13800138123"_s));

    welcome->setCode(welcome->developmentCode());
    welcome->startVerify();
    QTRY_COMPARE(app.home->screen(), u"student"_s);
    const QString student = app.home->subjectId();
    QVERIFY(!student.isEmpty());

    // A new start restores the stored session from the service.
    app.start();
    QTRY_COMPARE(app.home->screen(), u"student"_s);
    QCOMPARE(app.home->subjectId(), student);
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
      QTRY_COMPARE(app.scheduler->pendingCount(), 1);
      QCOMPARE(app.home->screen(), u"loading"_s);
      app.scheduler->advance(std::chrono::milliseconds(6400));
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
