// Renders the sign-in screen (narrow and wide, both steps) and the captcha
// dialog into PNG files in the folder given as the only argument.

#include "presentation/shared/navigator.h"
#include "presentation/signin/otp_captcha_dialog.h"
#include "presentation/signin/welcome_screen.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "support/ui_test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>

using namespace kivo;
using namespace Qt::StringLiterals;
using namespace kivo::test;

namespace {

// Filled once by main before the first picture and read by save for each one. The functions below
// share nothing else: each builds its own view and doubles, brings the page to the state wanted,
// saves it under the given name and tears everything down, so their order in main is free.
QString folder;

void save(QQuickView& view, const QString& name) { saveScreenshot(view, folder, name, 400); }

// The sign-in steps after the screen: accepted at once.
QCoro::Task<void> signedIn(SchoolSession) { co_return; }

// Answers without suspending, so the request made in welcome finishes with a challenge in hand and
// no captcha dialog has to be opened and solved first.
QCoro::Task<std::optional<OtpChallenge>> otpSent(std::shared_ptr<SchoolRepository>, QString) {
  co_return OtpChallenge{QStringLiteral("challenge-1"), QStringLiteral("246810")};
}

// The order of the locals matters. The view is declared last and so destroyed first, while the
// state behind its pageState and the repository, which the services hand out without owning it,
// still exist.
void welcome(int width, int height, bool codeStep, const QString& name) {
  FakeSchoolRepository repository;
  auto clock = std::make_shared<ManualClock>();
  WelcomeScreenServices services;
  services.repository = [&repository] { return unowned(repository); };
  services.authenticate = &signedIn;
  services.requestOtpWithCaptcha = &otpSent;
  services.clock = clock;
  WelcomeScreenState state(std::move(services));
  auto view = makeView(QSize(width, height));
  view->setInitialProperties({{u"pageState"_s, QVariant::fromValue(&state)}});
  view->setSource(moduleUrl("WelcomeScreen.qml"));
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) {
    qFatal("the window was not shown");
  }
  state.setPhone(QStringLiteral("138 0013 8000"));
  runTask(state.request());  // refused: shows the error under the field
  if (codeStep) {
    state.setPhone(QStringLiteral("+8613800138000"));
    runTask(state.request());
    // The manual clock moves only here, so anything the page derives from the time since the
    // request comes out the same on each run.
    clock->advance(std::chrono::seconds(3));
    state.setCode(QStringLiteral("12345"));
    runTask(state.verify());
  }
  save(*view, name);
}

// The shared views side by side, and a snack bar over them.
void sharedViews(const QString& name) {
  auto view = makeView(QSize(720, 780));
  view->setSource(moduleUrl("PageWidth.qml"));
  view->setColor(KivoTheme::background());
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) {
    qFatal("the window was not shown");
  }
  // Built in the view's own engine and placed in its content item. The second progress bar gets
  // 1.7, beyond a full bar, so the picture also shows how such a fraction is drawn.
  QQuickItem* column = createItem(*view->engine(), view->contentItem(), R"(
Column {
    spacing: 16
    KivoTitleBar { width: parent.width; title: "我的"; backVisible: true }
    KivoTitleBar {
        width: parent.width
        titleItem: KivoBrand { anchors.verticalCenter: parent.verticalCenter }
    }
    Column {
        x: 20; width: parent.width - 40; spacing: 16
        StudyHeading { width: parent.width; title: "本周目标"; trailing: "3/5 天" }
        StudyHeading { width: parent.width; title: "今日任务" }
        StudyProgress { width: parent.width; fraction: 0.6 }
        StudyProgress { width: parent.width; fraction: 1.7; barColor: KivoTheme.secondary }
        Notice { width: parent.width; offline: true; message: "网络连接不可用，请检查网络后重试。"; retryAction: function() {} }
        Notice { width: parent.width; message: "本册教材目录正在准备中。" }
        Row { spacing: 12; KivoButton { text: "开始学习" } KivoButton { kind: "outlined"; text: "重试" } KivoButton { kind: "text"; text: "更换手机号" } KivoButton { text: "请稍候…"; enabled: false } }
    }
}
)");
  showSnackBar(column, QStringLiteral("服务暂时不可用，请稍后重试。"));
  save(*view, name);
}

void captcha(bool failing, const QString& name) {
  auto view = makeView(QSize(1280, 720));
  view->setSource(moduleUrl("PageWidth.qml"));
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) {
    qFatal("the window was not shown");
  }
  Navigator navigator(view->rootObject());
  FakeSchoolRepository repository;
  if (failing) {
    repository.captcha = []() -> OtpCaptcha {
      throw SchoolException(QStringLiteral("网络连接不可用，请检查网络后重试。"));
    };
  }
  // The task is kept, not run: it stays pending while its dialog is open, and waiting for it here
  // would block before the picture is taken.
  auto result =
      requestOtpWithCaptcha(&navigator, unowned(repository), QStringLiteral("13800138000"));
  // Turns the event loop so that the dialog can open and its captcha load or fail; navigator.top()
  // is read straight afterwards.
  QTest::qWait(100);
  if (!failing) {
    auto* dialog = navigator.top()->view();
    auto* state = dialog->property("pageState").value<OtpCaptchaDialogState*>();
    state->setAnswer(QStringLiteral("48"));
  }
  save(*view, name);
  // Closing the dialog lets the pending request end. It is then run to its end while the navigator
  // and the repository it uses are still in scope.
  navigator.closeAll();
  runTask(std::move(result));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  folder = screenshotFolder(argc, argv, "kivo_ui_screenshots");
  welcome(600, 900, false, QStringLiteral("welcome-narrow-phone"));
  welcome(600, 1000, true, QStringLiteral("welcome-narrow-code"));
  welcome(1280, 720, false, QStringLiteral("welcome-wide-phone"));
  welcome(1280, 720, true, QStringLiteral("welcome-wide-code"));
  captcha(false, QStringLiteral("captcha-dialog"));
  captcha(true, QStringLiteral("captcha-dialog-failed"));
  sharedViews(QStringLiteral("shared-views"));
  return 0;
}
