/*
 * Drives OtpCaptchaDialogState through loading a captcha, taking an answer and sending it, over a
 * fake repository and without a window. refresh() and send() return tasks that runTask() carries
 * to their end. Where a test needs to look at, cancel or destroy the state midway, it closes the
 * repository's gate before starting the task and opens it afterwards. Replacing the repository's
 * captcha or otp function makes a step fail or return another reply. The dialog's result is read
 * from the finished signal, whose argument is an optional challenge.
 */
#include "presentation/signin/otp_captcha_dialog.h"

#include "domain/errors.h"
#include "support/run_task.h"
#include "support/ui_test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::test;

// The tests take this type out of a QVariant recorded by the signal spy, which needs it as a
// metatype.
Q_DECLARE_METATYPE(std::optional<kivo::OtpChallenge>)

namespace {

// Expected whenever a failure carries no message meant for the user.
const QString kGeneric = QStringLiteral("暂时无法完成，请稍后重试。");

// A dialog state over the fake repository, as requestOtpWithCaptcha builds it.
struct Fixture {
  // Members are built in this order and destroyed in reverse: the state's callbacks use the
  // repository, and the spy watches the state, so each must come after what it depends on.
  FakeSchoolRepository repository;
  OtpCaptchaDialogState state{
      [this] { return repository.loadOtpCaptcha(); },
      [this](QString id, QString answer) {
        return repository.requestOtp(CaptchaAnswer{id, answer}, QStringLiteral("13800138000"));
      }};
  QSignalSpy finished{&state, &OtpCaptchaDialogState::finished};

  // A failed QVERIFY in here leaves only this helper; the calling test is marked as failed but
  // runs on.
  void load() {
    runTask(state.refresh());
    QVERIFY(state.hasCaptcha());
  }
};

}  // namespace

class TstOtpCaptchaDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void startsLoading() {
    Fixture f;
    // Already true before refresh() is called, so a newly opened dialog shows loading from the
    // start.
    QVERIFY(f.state.loading());
    QVERIFY(!f.state.hasCaptcha());
    QVERIFY(!f.state.hasAnswer());
  }

  void hasAnswer_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("complete");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("three") << "482" << false;
    QTest::newRow("four") << "4821" << true;
    // A longer answer is refused too: the length must equal the captcha's answerLength, which is 4
    // here, and not merely reach it.
    QTest::newRow("five") << "48210" << false;
  }

  void hasAnswer() {
    QFETCH(QString, answer);
    QFETCH(bool, complete);
    Fixture f;
    f.load();
    QCOMPARE(f.state.answerLength(), 4);
    QVERIFY(!f.state.captchaImage().isNull());
    f.state.setAnswer(answer);
    QCOMPARE(f.state.hasAnswer(), complete);
    runTask(f.state.send());
    // The load in the fixture is the first recorded call. Only the four-character answer adds a
    // second one.
    QCOMPARE(f.repository.calls.size(), complete ? 2 : 1);  // an incomplete answer sends nothing
  }

  void sendClosesWithTheChallenge() {
    Fixture f;
    f.load();
    f.state.setAnswer(QStringLiteral("4821"));
    runTask(f.state.send());
    // The recorded call shows the captcha id, the answer and the phone number arriving in that
    // order.
    QCOMPARE(f.repository.calls.last(), QStringLiteral("otp captcha-1 4821 13800138000"));
    QCOMPARE(f.finished.count(), 1);
    // The first index picks the emission, the second its argument.
    const auto challenge = f.finished.at(0).at(0).value<std::optional<OtpChallenge>>();
    QVERIFY(challenge.has_value());
    QCOMPARE(challenge->challengeId, QStringLiteral("challenge-1"));
  }

  void failedLoad_data() {
    QTest::addColumn<bool>("schoolFailure");
    QTest::addColumn<QString>("shown");
    // The text of a SchoolException is shown as it is; the decoding failure in the next row is
    // replaced by the general message.
    QTest::newRow("service failure") << true << "网络连接不可用，请检查网络后重试。";
    QTest::newRow("undecodable image") << false << kGeneric;
  }

  void failedLoad() {
    QFETCH(bool, schoolFailure);
    QFETCH(QString, shown);
    Fixture f;
    f.repository.captcha = [schoolFailure]() -> OtpCaptcha {
      if (schoolFailure) {
        throw SchoolException(QStringLiteral("网络连接不可用，请检查网络后重试。"));
      }
      throw DecodingException("invalid Base64");
    };
    // The message passed in is an earlier failure. When the reload fails as well, the newer
    // failure takes its place.
    runTask(f.state.refresh(QStringLiteral("an earlier failure")));
    QVERIFY(!f.state.hasCaptcha());
    QVERIFY(!f.state.loading());
    QCOMPARE(f.state.error(), shown);
    // Without a captcha there is no length to expect, so it falls back to 0.
    QCOMPARE(f.state.answerLength(), 0);
  }

  void failedSendBringsANewCaptchaWithTheFailure() {
    Fixture f;
    f.load();
    int sends = 0;
    f.repository.otp = [&sends](CaptchaAnswer, QString) -> OtpChallenge {
      ++sends;
      throw SchoolException(QStringLiteral("请求太频繁，请稍后再试。"), 429);
    };
    int loads = 0;
    // Installed after the first load, so loads counts only the captcha fetched because of the
    // refused send.
    f.repository.captcha = [&loads] {
      ++loads;
      return OtpCaptcha{QStringLiteral("captcha-2"), captchaPng(QStringLiteral("1357")), 4};
    };
    f.state.setAnswer(QStringLiteral("4821"));
    // One task covers both the refused send and the reload that follows it, so everything can be
    // checked once it ends.
    runTask(f.state.send());
    QCOMPARE(sends, 1);
    QCOMPARE(loads, 1);
    QCOMPARE(f.state.captcha()->id, QStringLiteral("captcha-2"));
    // The reason for the refusal has to survive the reload; otherwise the user would see a new
    // captcha with no explanation.
    QCOMPARE(f.state.error(), QStringLiteral("请求太频繁，请稍后再试。"));
    // The typed answer belonged to the earlier captcha and is dropped with it.
    QCOMPARE(f.state.answer(), QString());
    QVERIFY(!f.state.sending());
    QVERIFY(!f.state.loading());
    QCOMPARE(f.finished.count(), 0);

    // "换一张" drops the message.
    runTask(f.state.refresh());
    QCOMPARE(f.state.error(), QString());
  }

  void sendingCannotBeCancelled() {
    Fixture f;
    f.load();
    f.state.setAnswer(QStringLiteral("4821"));
    // Closed only after the load, so it is the send that waits.
    f.repository.gate.closed = true;
    auto pending = f.state.send();
    QVERIFY(f.state.sending());
    QVERIFY(!f.state.hasAnswer());  // the send button is off while sending
    // Ignored while the request is under way, so the challenge that may still arrive is not lost.
    // The single finished signal comes from the send itself.
    f.state.cancel();
    QCOMPARE(f.finished.count(), 0);
    f.repository.gate.open();
    runTask(std::move(pending));
    QCOMPARE(f.finished.count(), 1);

    // With no send running, cancel() finishes the dialog at once with an empty optional, which
    // tells the caller that no challenge was obtained.
    Fixture idle;
    idle.load();
    idle.state.cancel();
    QCOMPARE(idle.finished.count(), 1);
    QVERIFY(!idle.finished.at(0).at(0).value<std::optional<OtpChallenge>>().has_value());
  }

  void programmingErrorInSendGetsANewCaptcha() {
    Fixture f;
    f.load();
    f.repository.otp = [](CaptchaAnswer, QString) -> OtpChallenge {
      throw FormatError("reply without challengeId");
    };
    f.state.setAnswer(QStringLiteral("4821"));
    // The exception still reaches the caller, but by then the state is usable again: not sending,
    // with a captcha and the general message.
    QVERIFY_THROWS_EXCEPTION(FormatError, runTask(f.state.send()));
    QVERIFY(!f.state.sending());
    QVERIFY(f.state.hasCaptcha());
    QCOMPARE(f.state.error(), kGeneric);
    QCOMPARE(f.finished.count(), 0);
  }

  void closedDuringLoadChangesNothing() {
    FakeSchoolRepository repository;
    repository.gate.closed = true;
    // Held by a plain pointer so that the test can destroy it mid-load. The repository is a
    // separate local because the waiting call still uses it afterwards.
    auto* state = new OtpCaptchaDialogState([&repository] { return repository.loadOtpCaptcha(); },
                                            [&repository](QString id, QString answer) {
                                              return repository.requestOtp({id, answer}, {});
                                            });
    auto pending = state->refresh();
    delete state;
    repository.gate.open();
    runTask(std::move(pending));  // ends without touching the destroyed state
    QCOMPARE(repository.calls, QStringList{QStringLiteral("captcha")});
  }

  // The send's answer, or its failure (which would fetch a new captcha),
  // arriving after the dialog is gone touches nothing.
  void destroyedWhileSending_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("sent") << false;
    QTest::newRow("refused") << true;
  }
  void destroyedWhileSending() {
    QFETCH(bool, fails);
    FakeSchoolRepository repository;
    if (fails) {
      repository.otp = [](CaptchaAnswer, QString) -> OtpChallenge {
        throw SchoolException(QStringLiteral("验证码错误"), 400, QStringLiteral("captcha"));
      };
    }
    auto state = std::make_unique<OtpCaptchaDialogState>(
        [&repository] { return repository.loadOtpCaptcha(); },
        [&repository](QString id, QString answer) {
          return repository.requestOtp({id, answer}, {});
        });
    runTask(state->refresh());
    state->setAnswer(QStringLiteral("4821"));
    // The captcha is loaded with the gate open, then the gate is closed to hold the send.
    repository.gate.closed = true;
    auto pending = state->send();
    QVERIFY(state->sending());
    state.reset();
    repository.gate.open();
    runTask(std::move(pending));
    // The captcha and the send make two. In the refused case a third call would mean that the
    // destroyed dialog had fetched a new captcha.
    QCOMPARE(repository.calls.size(), 2);
  }
};

QTEST_MAIN(TstOtpCaptchaDialog)
#include "tst_otp_captcha_dialog.moc"
