#include "presentation/signin/otp_captcha_dialog.h"

#include "data/school_repository.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"

#include <QPointer>

#include <stdexcept>
#include <utility>

KIVO_LINK_QML_MODULE(Kivo_School_SignIn)

namespace kivo {

using namespace Qt::StringLiterals;

OtpCaptchaDialogState::OtpCaptchaDialogState(Loader loader, SendAction send, QObject* parent)
    : QObject(parent), loader_(std::move(loader)), send_(std::move(send)) {}

void OtpCaptchaDialogState::setAnswer(const QString& answer) {
  if (answer_ != answer) {
    answer_ = answer;
    Q_EMIT answerChanged();
    updateHasAnswer();
  }
}

bool OtpCaptchaDialogState::hasAnswer() const {
  return !sending_ && captcha_ && answer_.size() == captcha_->length;
}

void OtpCaptchaDialogState::updateHasAnswer() {
  if (hasAnswer() != shownHasAnswer_) {
    shownHasAnswer_ = hasAnswer();
    Q_EMIT hasAnswerChanged();
  }
}

void OtpCaptchaDialogState::setCaptcha(std::optional<OtpCaptcha> captcha) {
  if (!captcha && !captcha_) {
    return;
  }
  captcha_ = std::move(captcha);
  image_ = captcha_ ? QImage::fromData(captcha_->image) : QImage();
  Q_EMIT captchaChanged();
  updateHasAnswer();
}

void OtpCaptchaDialogState::setError(const QString& error) {
  if (error_ != error) {
    error_ = error;
    Q_EMIT errorChanged();
  }
}

void OtpCaptchaDialogState::setLoading(bool loading) {
  if (loading_ != loading) {
    loading_ = loading;
    Q_EMIT loadingChanged();
  }
}

void OtpCaptchaDialogState::setSending(bool sending) {
  if (sending_ != sending) {
    sending_ = sending;
    Q_EMIT sendingChanged();
    updateHasAnswer();
  }
}

QCoro::Task<void> OtpCaptchaDialogState::refresh(std::optional<QString> message) {
  QPointer self{this};
  setAnswer(QString());
  setCaptcha(std::nullopt);
  setLoading(true);
  setSending(false);
  setError(message.value_or(QString()));
  std::exception_ptr programmingError;
  try {
    // Tasks are built before they are awaited: GCC 12 may destroy temporaries
    // of a co_await expression twice.
    auto loading = loader_();
    OtpCaptcha captcha = co_await std::move(loading);
    if (self) {
      setCaptcha(std::move(captcha));
    }
  } catch (const std::runtime_error& failure) {
    if (self) {
      setError(errorText(failure));
    }
  } catch (...) {
    programmingError = std::current_exception();
  }
  if (self) {
    setLoading(false);
  }
  if (programmingError) {
    std::rethrow_exception(programmingError);
  }
}

QCoro::Task<void> OtpCaptchaDialogState::send() {
  if (!captcha_ || !hasAnswer()) {
    co_return;
  }
  QPointer self{this};
  setSending(true);
  setError(QString());
  QString failureText;
  std::exception_ptr programmingError;
  try {
    auto sent = send_(captcha_->id, answer_);
    OtpChallenge challenge = co_await std::move(sent);
    if (self) {
      Q_EMIT finished(std::move(challenge));
    }
    co_return;
  } catch (const std::runtime_error& failure) {
    failureText = errorText(failure);
  } catch (...) {
    // A reply of the wrong shape must not leave the dialog sending: it gets
    // a new captcha with the generic text, and the fault goes on.
    failureText = genericErrorText();
    programmingError = std::current_exception();
  }
  if (self) {
    auto refreshed = refresh(failureText);
    co_await std::move(refreshed);
  }
  if (programmingError) {
    std::rethrow_exception(programmingError);
  }
}

void OtpCaptchaDialogState::startRefresh() { runDetached(refresh()); }

void OtpCaptchaDialogState::startSend() { runDetached(send()); }

void OtpCaptchaDialogState::cancel() {
  if (!sending_) {
    Q_EMIT finished(std::nullopt);
  }
}

QUrl otpCaptchaDialogUrl() { return kivoViewUrl(u"Kivo.School.SignIn", u"OtpCaptchaDialog.qml"); }

QCoro::Task<std::optional<OtpChallenge>> requestOtpWithCaptcha(Navigator* navigator,
                                                               SchoolRepository* repository,
                                                               QString phone) {
  auto state = std::make_unique<OtpCaptchaDialogState>(
      [repository] { return repository->loadOtpCaptcha(); },
      [repository, phone](QString captchaId, QString answer) {
        return repository->requestOtp(CaptchaAnswer{captchaId, answer}, phone);
      });
  OtpCaptchaDialogState* dialog = state.get();
  Route* route = navigator->openDialog(otpCaptchaDialogUrl(), dialog);
  state.release();  // the dialog owns it now
  QObject::connect(dialog, &OtpCaptchaDialogState::finished, route,
                   [route](const std::optional<OtpChallenge>& challenge) {
                     route->close(challenge ? QVariant::fromValue(*challenge) : QVariant());
                   });
  dialog->startRefresh();
  auto closed = route->closed();
  const QVariant result = co_await std::move(closed);
  if (result.metaType() == QMetaType::fromType<OtpChallenge>()) {
    co_return result.value<OtpChallenge>();
  }
  co_return std::nullopt;
}

}  // namespace kivo
