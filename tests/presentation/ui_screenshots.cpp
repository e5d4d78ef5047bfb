// Renders the sign-in screen (narrow and wide, both steps) and the captcha
// dialog into PNG files in the folder given as the only argument.

#include "presentation/navigator.h"
#include "presentation/otp_captcha_dialog.h"
#include "presentation/ui_test_support.h"
#include "presentation/welcome_screen.h"
#include "support/run_task.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>

using namespace kivo;
using namespace Qt::StringLiterals;
using namespace kivo::test;

namespace {

QString folder;

// Writes the window's present content as a PNG file. A failed write ends the program with the
// path, so a run that finishes has written each picture.
void save(QQuickView& view, const QString& name) {
  // The wait runs the event loop, so animations go on and the grab below gets their end state.
  QTest::qWait(400);  // let transitions finish
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  if (!view.grabWindow().save(path)) {
    qFatal("cannot write %s", qPrintable(path));
  }
}

// Builds a screen state over doubles, binds it to the QML page and drives it to the wanted step.
// The state is declared before the view and so outlives the QML that uses it.
void welcome(int width, int height, bool codeStep, const QString& name) {
  FakeSchoolRepository repository;
  auto clock = std::make_shared<FakeClock>();
  WelcomeScreenServices services;
  // The return type is spelled out because a lambda would otherwise deduce a value and return a
  // copy, not this repository.
  services.repository = [&repository]() -> SchoolRepository& { return repository; };
  services.authenticate = [](SchoolSession) -> QCoro::Task<void> { co_return; };
  services.requestOtpWithCaptcha = [](SchoolRepository&,
                                      QString) -> QCoro::Task<std::optional<OtpChallenge>> {
    co_return OtpChallenge{QStringLiteral("challenge-1"), QStringLiteral("246810")};
  };
  services.clock = clock;
  WelcomeScreenState state(std::move(services));
  auto view = makeView(QSize(width, height));
  // Set before setSource, because the root object is created there and takes its properties at
  // that moment.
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
    clock->advance(std::chrono::seconds(3));
    // An incomplete code, so that verify puts its error into the picture.
    state.setCode(QStringLiteral("12345"));
    runTask(state.verify());
  }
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
  // Takes plain pointers, so the navigator and repository must stay alive until the task has ended
  // in the last line.
  auto result = requestOtpWithCaptcha(&navigator, &repository, QStringLiteral("13800138000"));
  // Gives the dialog time to open and load, as navigator.top() is used right after.
  QTest::qWait(100);
  if (!failing) {
    auto* dialog = navigator.top()->view();
    auto* state = dialog->property("pageState").value<OtpCaptchaDialogState*>();
    state->setAnswer(QStringLiteral("48"));
  }
  save(*view, name);
  // Ends the dialog the task is waiting for. Without it, runTask below would have nothing to
  // finish the request.
  navigator.closeAll();
  runTask(std::move(result));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The program's own name counts as the first argument, so 2 means exactly one folder.
  if (argc != 2) {
    qFatal("usage: kivo_ui_screenshots <folder>");
  }
  folder = QString::fromLocal8Bit(argv[1]);
  // Creates missing parent folders as well, and accepts a folder that already exists, where
  // pictures of the same name are overwritten.
  QDir().mkpath(folder);
  welcome(600, 900, false, QStringLiteral("welcome-narrow-phone"));
  welcome(600, 1000, true, QStringLiteral("welcome-narrow-code"));
  welcome(1280, 720, false, QStringLiteral("welcome-wide-phone"));
  welcome(1280, 720, true, QStringLiteral("welcome-wide-code"));
  captcha(false, QStringLiteral("captcha-dialog"));
  captcha(true, QStringLiteral("captcha-dialog-failed"));
  return 0;
}
