/*
 * Drives sign-in with a phone number and an SMS code, and publishes the texts and flags that the
 * page binds to. request() and verify() check the input, then hand the real work to submit(),
 * which runs it under the busy flag. Whether challenge_ holds a value decides the step:
 * requestCode() stores one after the captcha dialog, while changeNumber() and a parent's signIn()
 * drop it. The derived texts have no setters, so refreshDisplay() compares them with what was last
 * shown and signals the difference. requestCode() and signIn() touch this state after a wait only
 * if their QPointer to it still holds.
 */
#include "presentation/signin/welcome_screen.h"

#include "data/school_repository.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/screen_operation.h"

#include <QPointer>
#include <QRegularExpression>

#include <stdexcept>
#include <utility>

KIVO_LINK_QML_MODULE(Kivo_School_SignIn)

namespace kivo {

using namespace Qt::StringLiterals;

WelcomeScreenState::WelcomeScreenState(WelcomeScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  if (!services_.clock) {
    services_.clock = std::make_shared<SteadyClock>();
  }
  // Seeds the comparison in refreshDisplay(), so that displayChanged is first emitted when a text
  // really differs from the initial one.
  shownTexts_ = {heading(), subtitle(), actionText(), resendText()};
}

WelcomeScreenState::~WelcomeScreenState() = default;

void WelcomeScreenState::setPhone(const QString& phone) {
  if (phone_ != phone) {
    phone_ = phone;
    Q_EMIT phoneChanged();
    refreshDisplay();
  }
}

void WelcomeScreenState::setCode(const QString& code) {
  if (code_ != code) {
    code_ = code;
    Q_EMIT codeChanged();
  }
}

void WelcomeScreenState::setBusy(bool busy) {
  if (busy_ != busy) {
    busy_ = busy;
    Q_EMIT busyChanged();
    refreshDisplay();
  }
}

void WelcomeScreenState::setError(const QString& error) {
  if (error_ != error) {
    error_ = error;
    Q_EMIT errorChanged();
  }
}

void WelcomeScreenState::setChallenge(std::optional<OtpChallenge> challenge) {
  // Only the parts the page shows or sends back are compared; the new challenge is stored even
  // when they are equal.
  const bool changed = challenge_.has_value() != challenge.has_value() ||
                       (challenge && (challenge_->challengeId != challenge->challengeId ||
                                      challenge_->developmentCode != challenge->developmentCode));
  challenge_ = std::move(challenge);
  if (changed) {
    Q_EMIT challengeChanged();
    refreshDisplay();
  }
}

QString WelcomeScreenState::developmentCode() const {
  return challenge_ ? challenge_->developmentCode.value_or(QString()) : QString();
}

int WelcomeScreenState::resendSeconds() const {
  if (!resendAt_) {
    return 0;
  }
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*resendAt_ - services_.clock->now());
  if (left.count() < 1) {
    return 0;
  }
  // Rounds up, so the wait reads 0 only once it is over: 59001 ms left gives 60, and 1 ms left
  // gives 1.
  return static_cast<int>((left.count() + 999) / 1000);
}

QString WelcomeScreenState::parentAccountText() {
  return u"这是家长的手机号。曜禾学堂是给学生用的，请用学生的手机号登录。"_s;
}

QString WelcomeScreenState::heading() const {
  return codeStep() ? u"输入短信验证码"_s : u"学生登录"_s;
}

QString WelcomeScreenState::subtitle() const {
  return codeStep() ? u"验证码已发送至 "_s + phone_.trimmed() : u"用手机号创建账号或登录。"_s;
}

QString WelcomeScreenState::actionText() const {
  if (busy_) {
    return u"请稍候…"_s;
  }
  return codeStep() ? u"验证并登录"_s : u"获取验证码"_s;
}

QString WelcomeScreenState::resendText() const {
  const int seconds = resendSeconds();
  return seconds == 0 ? u"重新发送"_s : QString::number(seconds) + u" 秒后重发"_s;
}

// Called after changes to the phone, busy flag, challenge or clock, because the texts derive from
// all of these. One displayChanged covers the four texts together.
void WelcomeScreenState::refreshDisplay() {
  const int seconds = resendSeconds();
  if (seconds != shownResendSeconds_) {
    shownResendSeconds_ = seconds;
    Q_EMIT resendSecondsChanged();
  }
  QStringList texts{heading(), subtitle(), actionText(), resendText()};
  if (texts != shownTexts_) {
    shownTexts_ = std::move(texts);
    Q_EMIT displayChanged();
  }
}

QCoro::Task<void> WelcomeScreenState::request() {
  static const QRegularExpression mainlandNumber(u"^(\\+86)?1[0-9]{10}$"_s);
  const QString number = phone_.trimmed();
  if (!mainlandNumber.match(number).hasMatch()) {
    setError(u"请输入有效的中国大陆手机号。"_s);
    co_return;
  }
  // The pattern has already matched, so a leading "+86" is the country code and dropping three
  // characters leaves the eleven digits.
  QString national = number.startsWith(u"+86"_s) ? number.mid(3) : number;
  // GCC 12 may destroy temporaries of a co_await expression twice, so every
  // awaited task here is built in a statement of its own first.
  auto submitted = submit([this, national] { return requestCode(national); });
  co_await std::move(submitted);
}

QCoro::Task<void> WelcomeScreenState::requestCode(QString number) {
  QPointer self{this};
  auto dialog = services_.requestOtpWithCaptcha(services_.repository(), number);
  auto challenge = co_await std::move(dialog);
  // A cancelled dialog leaves the step, the code and any running wait as they were.
  if (!self || !challenge) {
    co_return;
  }
  setChallenge(std::move(challenge));
  resendAt_ = services_.clock->now() + kResendWait;
  setCode(QString());
  countdown_ = services_.clock->every(std::chrono::seconds(1), [this] { onTick(); });
  // setChallenge() refreshed the display before resendAt_ was set, so this second refresh is what
  // makes the 60-second wait visible at once.
  refreshDisplay();
}

void WelcomeScreenState::onTick() {
  // The last tick drops the timer. resendAt_ stays in the past, for which resendSeconds() returns
  // 0.
  if (resendSeconds() == 0) {
    countdown_.reset();
  }
  refreshDisplay();
}

QCoro::Task<void> WelcomeScreenState::verify() {
  const QString code = code_.trimmed();
  if (code.size() != 6) {
    setError(u"请输入 6 位验证码。"_s);
    co_return;
  }
  if (!challenge_) {
    co_return;
  }
  // The id and code are captured by value, so later edits of the field or a replaced challenge do
  // not affect the sign-in under way.
  auto submitted = submit([this, id = challenge_->challengeId, code] { return signIn(id, code); });
  co_await std::move(submitted);
}

QCoro::Task<void> WelcomeScreenState::signIn(QString challengeId, QString code) {
  QPointer self{this};
  // The local pointer keeps the repository alive while verifyOtp is awaited.
  const std::shared_ptr<SchoolRepository> repository = services_.repository();
  auto verified = repository->verifyOtp(challengeId, code);
  SchoolSession session = co_await std::move(verified);
  if (!self) {
    co_return;
  }
  // Read now, because the session is moved away in the next statement.
  const bool parent = session.role == SchoolRole::parent;
  auto authenticated = services_.authenticate(std::move(session));
  co_await std::move(authenticated);
  if (!self || !parent) {
    co_return;
  }
  // A parent's session keeps this screen. The service has spent the code, so
  // the code step would only send it again and hear that it has expired:
  // back to the number, with the reason.
  setChallenge(std::nullopt);
  setCode(QString());
  setError(parentAccountText());
}

QCoro::Task<void> WelcomeScreenState::submit(std::function<QCoro::Task<void>()> action) {
  // A second tap while an operation runs is dropped, not queued, and leaves the error text alone.
  if (busy_) {
    co_return;
  }
  setError(QString());
  ScreenOperation operation(this, &WelcomeScreenState::busy, &WelcomeScreenState::setBusy,
                            [this](const QString& text) { setError(text); });
  auto running = runScreenOperation(std::move(operation), std::move(action));
  co_await std::move(running);
}

void WelcomeScreenState::startRequest() { runDetached(request()); }

void WelcomeScreenState::startVerify() { runDetached(verify()); }

void WelcomeScreenState::changeNumber() {
  // Ignored while busy, so the challenge is not taken away from under a running request or
  // sign-in.
  if (busy_) {
    return;
  }
  setChallenge(std::nullopt);
  setError(QString());
}

}  // namespace kivo
