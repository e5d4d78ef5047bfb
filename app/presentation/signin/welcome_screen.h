#pragma once

// The sign-in screen: phone step, captcha dialog, code step.

#include "container/clock.h"
#include "domain/school.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kivo {

class SchoolRepository;

// What the sign-in screen needs from the rest of the application.
struct WelcomeScreenServices {
  // Reads the school repository (the container's schoolRepositoryProvider).
  std::function<std::shared_ptr<SchoolRepository>()> repository;
  // SchoolSessionController::authenticate of the container.
  std::function<QCoro::Task<void>(SchoolSession)> authenticate;
  // Opens the captcha dialog for `phone` and waits for it: the challenge, or
  // none when the student cancelled. Normally requestOtpWithCaptcha over the
  // application's navigator.
  std::function<QCoro::Task<std::optional<OtpChallenge>>(
      std::shared_ptr<SchoolRepository> repository, QString phone)>
      requestOtpWithCaptcha;
  // Null: the steady clock.
  std::shared_ptr<Clock> clock;
};

// State and operations of WelcomeScreen.qml. The page owns it: once the page
// is gone, operations still waiting change nothing.
class WelcomeScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created with its services by the root view.")
  Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool codeStep READ codeStep NOTIFY challengeChanged)
  Q_PROPERTY(QString developmentCode READ developmentCode NOTIFY challengeChanged)
  Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY resendSecondsChanged)
  Q_PROPERTY(QString heading READ heading NOTIFY displayChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY displayChanged)
  Q_PROPERTY(QString actionText READ actionText NOTIFY displayChanged)
  Q_PROPERTY(QString resendText READ resendText NOTIFY displayChanged)

 public:
  static constexpr std::chrono::seconds kResendWait{60};

  explicit WelcomeScreenState(WelcomeScreenServices services, QObject* parent = nullptr);
  ~WelcomeScreenState() override;

  QString phone() const { return phone_; }
  void setPhone(const QString& phone);
  QString code() const { return code_; }
  void setCode(const QString& code);
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  bool codeStep() const { return challenge_.has_value(); }
  const std::optional<OtpChallenge>& challenge() const { return challenge_; }
  // Empty when the challenge carries none.
  QString developmentCode() const;
  // Whole seconds left before a new code may be requested.
  int resendSeconds() const;

  // Shown when the number belongs to a parent's account, which signs in but
  // has nothing to study here.
  static QString parentAccountText();

  QString heading() const;
  QString subtitle() const;
  QString actionText() const;
  QString resendText() const;

  // Sends an SMS code for the number in `phone` (through the captcha dialog).
  QCoro::Task<void> request();
  // Signs in with `code`. A parent's account goes back to the phone step with
  // parentAccountText(): the code is spent either way.
  QCoro::Task<void> verify();
  // Runs `action` under the busy flag; an exception becomes `error`, a
  // programming error is passed on once the flag is cleared.
  QCoro::Task<void> submit(std::function<QCoro::Task<void>()> action);

  // Entry points of the page.
  Q_INVOKABLE void startRequest();
  Q_INVOKABLE void startVerify();
  // "更换手机号": back to the phone step; the resend wait runs on.
  Q_INVOKABLE void changeNumber();

 Q_SIGNALS:
  void phoneChanged();
  void codeChanged();
  void busyChanged();
  void errorChanged();
  void challengeChanged();
  void resendSecondsChanged();
  void displayChanged();

 private:
  void setBusy(bool busy);
  void setError(const QString& error);
  void setChallenge(std::optional<OtpChallenge> challenge);
  QCoro::Task<void> requestCode(QString number);
  QCoro::Task<void> signIn(QString challengeId, QString code);
  void onTick();
  void refreshDisplay();

  WelcomeScreenServices services_;
  QString phone_;
  QString code_;
  std::optional<OtpChallenge> challenge_;
  std::optional<Clock::TimePoint> resendAt_;
  std::unique_ptr<Clock::Timer> countdown_;
  bool busy_ = false;
  QString error_;
  int shownResendSeconds_ = 0;
  QStringList shownTexts_;
};

}  // namespace kivo
