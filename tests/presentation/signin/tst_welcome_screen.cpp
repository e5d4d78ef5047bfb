/*
 * Tests the sign-in screen's state object over doubles for everything it calls, from entering a
 * phone number to handing over a session. request() checks the number, opens the captcha dialog
 * and, with a challenge, moves to the code step and starts the resend wait. verify() checks the
 * code with the repository and passes the session to authenticate. Time moves only when a test
 * advances the manual clock. Closed gates hold an operation midway, so that a test can look at the
 * busy screen or destroy it.
 */
#include "presentation/signin/welcome_screen.h"

#include "domain/errors.h"
#include "support/run_task.h"
#include "support/ui_test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace std::chrono_literals;

namespace {

// Both texts come from checks made on the screen itself, before the dialog or the repository is
// called.
const QString kInvalidNumber = QStringLiteral("请输入有效的中国大陆手机号。");
const QString kInvalidCode = QStringLiteral("请输入 6 位验证码。");

// A sign-in screen over doubles: the repository, the captcha dialog (which
// answers with `dialogAnswer` after passing `dialogGate`), the session
// controller and the clock.
struct Fixture {
  FakeSchoolRepository repository;
  // Shared with the screen, so that tests can advance its time and still count pending timers
  // after the screen is gone.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Gate dialogGate;
  // The second value is the development code, which the screen makes available on the code step.
  // An empty optional stands for a cancelled dialog.
  std::optional<OtpChallenge> dialogAnswer =
      OtpChallenge{QStringLiteral("challenge-1"), QStringLiteral("246810")};
  // One entry for each time the dialog is opened, with the number as it was passed on.
  QStringList dialogPhones;
  std::vector<SchoolSession> authenticated;
  // When set, it is expected to throw, which makes the hand-over of the session fail.
  std::function<void()> authenticateFailure;
  // Declared last and so destroyed first, while the doubles its services refer to still exist.
  // Tests reset it to play the closing of the page.
  std::unique_ptr<WelcomeScreenState> state;

  // The services capture this, so a Fixture must stay where it was built and not be copied or
  // moved.
  Fixture() {
    WelcomeScreenServices services;
    services.repository = [this] { return unowned(repository); };
    services.authenticate = [this](SchoolSession session) { return authenticate(session); };
    services.requestOtpWithCaptcha = [this](std::shared_ptr<SchoolRepository>, QString phone) {
      return openDialog(phone);
    };
    services.clock = clock;
    state = std::make_unique<WelcomeScreenState>(std::move(services));
  }

  // The number is recorded before the wait, so a test can see that the dialog was opened while it
  // is still held. The answer is read only after the gate.
  QCoro::Task<std::optional<OtpChallenge>> openDialog(QString phone) {
    dialogPhones << phone;
    auto passing = dialogGate.pass();
    co_await std::move(passing);
    co_return dialogAnswer;
  }

  // A failure is thrown before the session is stored, so authenticated lists only the hand-overs
  // that succeeded.
  QCoro::Task<void> authenticate(SchoolSession session) {
    if (authenticateFailure) {
      authenticateFailure();
    }
    authenticated.push_back(session);
    co_return;
  }

  // Leaves the screen with an open challenge and a resend wait of 60 seconds that has just begun.
  void reachCodeStep(const QString& phone = QStringLiteral("13800138000")) {
    state->setPhone(phone);
    runTask(state->request());
    QVERIFY(state->codeStep());
  }
};

// An action that notes whether the screen is busy while it runs, then fails
// as a programming error does.
QCoro::Task<void> failAsMalformed(QPointer<WelcomeScreenState> state, std::shared_ptr<bool> busy) {
  *busy = state && state->busy();
  throw FormatError("reply without challengeId");
  // Never reached, but it makes the function a coroutine. The exception then travels inside the
  // task and appears when the task is awaited, not at the call.
  co_return;
}

}  // namespace

class TstWelcomeScreen : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The page closing while the captcha dialog or the code check is open: what
  // arrives afterwards changes nothing and nothing is used after it is gone.
  void destroyedWhileWaiting_data() {
    QTest::addColumn<bool>("verifying");
    QTest::newRow("captcha dialog open") << false;
    QTest::newRow("checking the code") << true;
  }
  void destroyedWhileWaiting() {
    QFETCH(bool, verifying);
    Fixture f;
    if (verifying) {
      // Reaching the code step goes through the dialog double, so each case closes the gate of the
      // call it wants to hold: the repository's here, the dialog's below.
      f.reachCodeStep();
      f.state->setCode(QStringLiteral("246810"));
      f.repository.gate.closed = true;
    } else {
      f.state->setPhone(QStringLiteral("13800138000"));
      f.dialogGate.closed = true;
    }
    auto pending = verifying ? f.state->verify() : f.state->request();
    QVERIFY(f.state->busy());
    f.state.reset();
    // Both gates are opened whichever one was closed, so the waiting task can go on.
    f.dialogGate.open();
    f.repository.gate.open();
    runTask(std::move(pending));
    // In the verifying case the session arrives after the screen is gone and must not be handed
    // over.
    QVERIFY(f.authenticated.empty());
  }

  void phoneNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // empty: refused

    QTest::newRow("plain") << "13800138000"
                           << "13800138000";
    QTest::newRow("spaces around") << "  13800138000 "
                                   << "13800138000";
    QTest::newRow("+86 removed") << "+8613800138000"
                                 << "13800138000";
    // Only the prefix with a plus is removed. Without it all 13 digits remain, which is too long.
    QTest::newRow("86 without plus") << "8613800138000"
                                     << "";
    QTest::newRow("ten digits") << "1380013800"
                                << "";
    QTest::newRow("not starting with 1") << "23800138000"
                                         << "";
    // Spaces are trimmed at the ends only; one between the digits makes the number invalid.
    QTest::newRow("space inside") << "138 0013 8000"
                                  << "";
    // These are digits in Unicode terms, so a check with QChar::isDigit() would let them through.
    // Only ASCII digits may pass.
    QTest::newRow("full-width digits") << QStringLiteral("１３８００１３８０００") << "";
    QTest::newRow("empty") << ""
                           << "";
  }

  void phoneNumbers() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Fixture f;
    f.state->setPhone(typed);
    QSignalSpy busy(f.state.get(), &WelcomeScreenState::busyChanged);
    runTask(f.state->request());
    if (sent.isEmpty()) {
      QCOMPARE(f.state->error(), kInvalidNumber);
      QVERIFY(f.dialogPhones.isEmpty());
      // The number is checked before the screen becomes busy, so a refused one does not make the
      // button flicker.
      QCOMPARE(busy.count(), 0);
      QVERIFY(!f.state->codeStep());
    } else {
      QCOMPARE(f.dialogPhones, QStringList{sent});
      QCOMPARE(f.state->error(), QString());
      QVERIFY(f.state->codeStep());
    }
  }

  void codeStepShowsTheNumberAsTyped() {
    Fixture f;
    // The subtitle keeps the +86 although the number is sent without it; only the outer spaces are
    // dropped.
    f.reachCodeStep(QStringLiteral(" +8613800138000 "));
    QCOMPARE(f.state->heading(), QStringLiteral("输入短信验证码"));
    QCOMPARE(f.state->subtitle(), QStringLiteral("验证码已发送至 +8613800138000"));
    QCOMPARE(f.state->developmentCode(), QStringLiteral("246810"));
    QCOMPARE(f.state->actionText(), QStringLiteral("验证并登录"));
  }

  void resendRunsUnderBusyAndClearsTheCode() {
    Fixture f;
    f.reachCodeStep();
    f.state->setCode(QStringLiteral("111111"));
    // Lets the whole 60-second wait pass, so that the code can be requested again.
    f.clock->advance(60s);
    f.dialogGate.closed = true;
    auto pending = f.state->request();
    QVERIFY(f.state->busy());
    QCOMPARE(f.state->actionText(), QStringLiteral("请稍候…"));
    f.state->startRequest();  // ignored while busy
    // One opening from reachCodeStep() and one from the resend; a third would mean that
    // startRequest() had not been ignored.
    QCOMPARE(f.dialogPhones.size(), 2);
    f.dialogGate.open();
    runTask(std::move(pending));
    QVERIFY(!f.state->busy());
    // A code typed for the earlier challenge is of no use with the new one, so a successful resend
    // empties the field.
    QCOMPARE(f.state->code(), QString());
  }

  void cancelledDialogLeavesThePhoneStep() {
    Fixture f;
    // Plays a user who closes the captcha dialog without an answer. This is not an error: no
    // message is shown and no wait starts.
    f.dialogAnswer.reset();
    f.state->setPhone(QStringLiteral("13800138000"));
    runTask(f.state->request());
    QVERIFY(!f.state->codeStep());
    QVERIFY(!f.state->busy());
    QCOMPARE(f.state->error(), QString());
    QCOMPARE(f.state->resendSeconds(), 0);
    QCOMPARE(f.state->heading(), QStringLiteral("学生登录"));
    QCOMPARE(f.state->subtitle(), QStringLiteral("用手机号创建账号或登录。"));
  }

  void resendCountdown() {
    Fixture f;
    f.reachCodeStep();
    // Attached after the wait has begun, so the initial change to 60 is not counted.
    QSignalSpy seconds(f.state.get(), &WelcomeScreenState::resendSecondsChanged);
    QCOMPARE(f.state->resendSeconds(), 60);
    QCOMPARE(f.state->resendText(), QStringLiteral("60 秒后重发"));
    f.clock->advance(1s);
    QCOMPARE(f.state->resendText(), QStringLiteral("59 秒后重发"));
    QCOMPARE(seconds.count(), 1);
    // Together with the first second this makes 59.999 s, so 1 ms of the 60 s is left.
    f.clock->advance(58999ms);
    QCOMPARE(f.state->resendSeconds(), 1);  // 1 ms left rounds up
    f.clock->advance(1ms);
    QCOMPARE(f.state->resendSeconds(), 0);
    f.clock->advance(1s - 1ms);  // the next tick sees the wait over and stops
    QCOMPARE(f.state->resendText(), QStringLiteral("重新发送"));
    // Once the wait is over no timer may stay behind, or the screen would keep ticking for
    // nothing.
    QCOMPARE(f.clock->pendingCount(), 0);
    // One signal for each step from 60 down to 0. Time passing after that adds none.
    QCOMPARE(seconds.count(), 60);
  }

  void resendRestartsTheWait() {
    Fixture f;
    f.reachCodeStep();
    // One second more than the wait, so the first countdown has finished and the single pending
    // timer at the end belongs to the new one.
    f.clock->advance(61s);
    // This challenge has no development code. The screen must then give an empty text and not keep
    // the one from the first challenge.
    f.dialogAnswer = OtpChallenge{QStringLiteral("challenge-2"), std::nullopt};
    runTask(f.state->request());
    QCOMPARE(f.state->challenge()->challengeId, QStringLiteral("challenge-2"));
    QCOMPARE(f.state->developmentCode(), QString());
    QCOMPARE(f.state->resendSeconds(), 60);
    QCOMPARE(f.clock->pendingCount(), 1);
  }

  void changeNumberDuringTheWaitOpensTheDialogAtOnce() {
    Fixture f;
    f.reachCodeStep();
    f.clock->advance(5s);
    f.state->changeNumber();
    QVERIFY(!f.state->codeStep());
    QCOMPARE(f.state->phone(), QStringLiteral("13800138000"));
    // 60 − 5 = 55: going back to the number neither stops nor restarts the countdown.
    QCOMPARE(f.state->resendSeconds(), 55);  // the wait runs on
    f.state->setPhone(QStringLiteral("13900139000"));
    // The running wait does not hold back a request made from the number step, so the dialog opens
    // although 55 seconds are left.
    runTask(f.state->request());
    QCOMPARE(f.dialogPhones,
             (QStringList{QStringLiteral("13800138000"), QStringLiteral("13900139000")}));
    QVERIFY(f.state->codeStep());
  }

  void codeLength_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::newRow("five digits") << "12345" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("seven") << "1234567" << false;
    // Trimmed before the length is checked: eight characters typed, six sent.
    QTest::newRow("six with spaces") << " 123456 " << true;
  }

  void codeLength() {
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    Fixture f;
    f.reachCodeStep();
    f.state->setCode(typed);
    runTask(f.state->verify());
    if (sent) {
      // The challenge id comes from the dialog's answer, the code from the field without its
      // spaces.
      QCOMPARE(f.repository.calls, QStringList{QStringLiteral("verify challenge-1 123456")});
      QCOMPARE(f.authenticated.size(), size_t{1});
      QCOMPARE(f.authenticated.front().subjectId, QStringLiteral("s-1"));
    } else {
      QCOMPARE(f.state->error(), kInvalidCode);
      QVERIFY(f.repository.calls.isEmpty());
    }
  }

  // verify() has two places that can fail, the repository's check and the hand-over of the
  // session. Each is tried with a SchoolException, whose text is shown, and with another
  // exception, which gives the general message.
  void signInFailures_data() {
    QTest::addColumn<bool>("inAuthenticate");
    QTest::addColumn<bool>("schoolFailure");
    QTest::addColumn<QString>("shown");
    const QString generic = QStringLiteral("暂时无法完成，请稍后重试。");
    QTest::newRow("code refused") << false << true << "验证码错误或已过期。";
    QTest::newRow("verify, other failure") << false << false << generic;
    QTest::newRow("secret store not written") << true << true << "验证码错误或已过期。";
    QTest::newRow("authenticate, other failure") << true << false << generic;
  }

  void signInFailures() {
    QFETCH(bool, inAuthenticate);
    QFETCH(bool, schoolFailure);
    QFETCH(QString, shown);
    Fixture f;
    f.reachCodeStep();
    // The same exception is thrown in whichever place the row selects, so the two refused rows
    // expect the same text.
    auto fail = [schoolFailure] {
      if (schoolFailure) {
        throw SchoolException(QStringLiteral("验证码错误或已过期。"), 400);
      }
      throw DecodingException("broken reply");
    };
    if (inAuthenticate) {
      f.authenticateFailure = fail;
    } else {
      f.repository.verify = [fail](QString, QString) -> SchoolSession {
        fail();
        // fail() throws on both of its paths, so this line only completes the function's return
        // type.
        return {};
      };
    }
    f.state->setCode(QStringLiteral("123456"));
    runTask(f.state->verify());
    QCOMPARE(f.state->error(), shown);
    // The code stays in the field and the screen stays on the code step, so the user can correct
    // it or try again.
    QCOMPARE(f.state->code(), QStringLiteral("123456"));
    QVERIFY(f.state->codeStep());
    QVERIFY(!f.state->busy());
    // This holds for the authenticate rows too, because the double throws before it stores the
    // session.
    QVERIFY(f.authenticated.empty());
  }

  // A parent's number signs in, but this screen stays: the spent code must not
  // be offered again (the service would call it expired), and the reason is
  // said in words.
  void parentAccountGoesBackToTheNumberWithTheReason() {
    Fixture f;
    f.repository.verify = [](QString, QString) {
      return SchoolSession{QStringLiteral("token-p"), SchoolRole::parent, QStringLiteral("p-1"),
                           std::nullopt};
    };
    f.reachCodeStep(QStringLiteral("13900000000"));
    f.state->setCode(QStringLiteral("246810"));
    runTask(f.state->verify());
    // The session is handed over as for a student. It is the role in it that sends this screen
    // back to the number.
    QCOMPARE(f.authenticated.size(), size_t{1});
    QCOMPARE(f.authenticated.front().role, SchoolRole::parent);
    QVERIFY(!f.state->codeStep());
    QVERIFY(!f.state->busy());
    QCOMPARE(f.state->error(), WelcomeScreenState::parentAccountText());
    QCOMPARE(f.state->code(), QString());
    QCOMPARE(f.state->phone(), QStringLiteral("13900000000"));
    QCOMPARE(f.state->heading(), QStringLiteral("学生登录"));
    QCOMPARE(f.state->actionText(), QStringLiteral("获取验证码"));

    // The main button now asks for a new code; the spent one is not sent again.
    f.state->setPhone(QStringLiteral("13800138000"));
    runTask(f.state->request());
    // Still just the one verification: the second request went to the dialog and left the spent
    // code alone.
    QCOMPARE(f.repository.calls, QStringList{QStringLiteral("verify challenge-1 246810")});
    QCOMPARE(f.dialogPhones.size(), 2);
    QCOMPARE(f.state->error(), QString());
    QVERIFY(f.state->codeStep());
  }

  void programmingErrorsPassOnAfterBusyIsCleared() {
    Fixture f;
    f.state->setPhone(QStringLiteral("13800138000"));
    runTask(f.state->request());
    QCOMPARE(f.state->error(), QString());
    // Shared ownership keeps the flag valid for both the coroutine and the test, however long
    // either lasts.
    const auto busyDuringAction = std::make_shared<bool>(false);
    QVERIFY_THROWS_EXCEPTION(
        FormatError, runTask(f.state->submit([state = QPointer(f.state.get()), busyDuringAction] {
          return failAsMalformed(state, busyDuringAction);
        })));
    QVERIFY(*busyDuringAction);
    QVERIFY(!f.state->busy());
    // A FormatError is left to the caller and no message is shown, unlike the DecodingException in
    // signInFailures.
    QCOMPARE(f.state->error(), QString());
  }

  void submitClearsThePreviousError() {
    Fixture f;
    // Too short to be accepted, which leaves the error that the next request has to remove.
    f.state->setPhone(QStringLiteral("123"));
    runTask(f.state->request());
    QCOMPARE(f.state->error(), kInvalidNumber);
    f.state->setPhone(QStringLiteral("13800138000"));
    runTask(f.state->request());
    QCOMPARE(f.state->error(), QString());
  }

  void screenClosedDuringTheDialogChangesNothing() {
    Fixture f;
    // The dialog would answer with a valid challenge, so only the closed screen keeps a countdown
    // from starting.
    f.dialogGate.closed = true;
    f.state->setPhone(QStringLiteral("13800138000"));
    auto pending = f.state->request();
    f.state.reset();
    f.dialogGate.open();
    // The request ends without touching the destroyed screen and starts no
    // countdown for it.
    runTask(std::move(pending));
    QCOMPARE(f.clock->pendingCount(), 0);
  }

  void closingTheScreenStopsTheCountdown() {
    Fixture f;
    f.reachCodeStep();
    QCOMPARE(f.clock->pendingCount(), 1);
    f.state.reset();
    // Destroying the screen cancels its timer. Otherwise the clock would later call into an object
    // that no longer exists.
    QCOMPARE(f.clock->pendingCount(), 0);
  }
};

QTEST_MAIN(TstWelcomeScreen)
#include "tst_welcome_screen.moc"
