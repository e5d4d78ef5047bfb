/*
 * Requests a one-time code behind a captcha, through a dialog whose state object lives here.
 * requestOtpWithCaptcha() opens the dialog, starts the first refresh() and waits for the route to
 * end. refresh() empties the form and loads a captcha; send() submits the answer, and a failure
 * leads back to refresh() with the error text. The finished signal, with a challenge or empty,
 * closes the route and so ends the wait. The loading and sending work reaches the dialog only
 * through a QPointer, so it may outlive it.
 */
#include "presentation/signin/otp_captcha_dialog.h"

#include "data/school_repository.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/shared/screen_operation.h"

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
  // hasAnswer() depends on the captcha, the answer and the sending flag, so their setters all come
  // here, and the signal goes out only on a flip. With a captcha of length 4, the fourth character
  // turns it true and a fifth turns it false again.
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
  // Decoded once per captcha; data that cannot be decoded leaves a null image.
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
  setAnswer(QString());
  setCaptcha(std::nullopt);
  setSending(false);
  setError(message.value_or(QString()));
  ScreenOperation operation(this, &OtpCaptchaDialogState::loading,
                            &OtpCaptchaDialogState::setLoading,
                            [this](const QString& text) { setError(text); });
  // A new captcha may replace one that is still loading.
  operation.busy = nullptr;
  auto running = runScreenOperation(
      std::move(operation),
      [dialog = QPointer(this), loader = loader_] { return showCaptcha(dialog, loader); });
  co_await std::move(running);
}

// Takes the loader by value, so that the coroutine frame keeps it alive during the wait even if
// the dialog is deleted.
QCoro::Task<void> OtpCaptchaDialogState::showCaptcha(QPointer<OtpCaptchaDialogState> dialog,
                                                     Loader loader) {
  auto loading = loader();
  OtpCaptcha captcha = co_await std::move(loading);
  if (dialog) {
    dialog->setCaptcha(std::move(captcha));
  }
}

QCoro::Task<void> OtpCaptchaDialogState::send() {
  if (!captcha_ || !hasAnswer()) {
    co_return;
  }
  QPointer self{this};
  setError(QString());
  // A failure brings a new captcha with its text.
  auto failureText = std::make_shared<std::optional<QString>>();
  // The text is only stored here, because showing it means a refresh(), which has to be awaited
  // once this operation is over.
  ScreenOperation operation(this, &OtpCaptchaDialogState::sending,
                            &OtpCaptchaDialogState::setSending,
                            [failureText](const QString& text) { *failureText = text; });
  operation.showProgrammingErrors = true;
  operation.busyUntilClosed = true;
  auto running = runScreenOperation(
      std::move(operation), [self, send = send_, captchaId = captcha_->id, answer = answer_] {
        return sendAnswer(self, send, captchaId, answer);
      });
  std::exception_ptr programmingError;
  // The error is held back so that the refresh below runs first; co_await is not allowed inside a
  // catch handler.
  try {
    co_await std::move(running);
  } catch (...) {
    programmingError = std::current_exception();
  }
  if (self && *failureText) {
    auto refreshed = refresh(**failureText);
    co_await std::move(refreshed);
  }
  if (programmingError) {
    std::rethrow_exception(programmingError);
  }
}

QCoro::Task<void> OtpCaptchaDialogState::sendAnswer(QPointer<OtpCaptchaDialogState> dialog,
                                                    SendAction send, QString captchaId,
                                                    QString answer) {
  auto sent = send(captchaId, answer);
  OtpChallenge challenge = co_await std::move(sent);
  if (dialog) {
    // Emitted while sending is still set, and busyUntilClosed keeps it set, so neither a second
    // send nor cancel() gets through while the dialog closes.
    Q_EMIT dialog->finished(std::move(challenge));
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

QCoro::Task<std::optional<OtpChallenge>> requestOtpWithCaptcha(
    QPointer<Navigator> navigator, std::shared_ptr<SchoolRepository> repository, QString phone) {
  if (!navigator) {
    co_return std::nullopt;
  }
  auto state = std::make_unique<OtpCaptchaDialogState>(
      [repository] { return repository->loadOtpCaptcha(); },
      [repository, phone](QString captchaId, QString answer) {
        return repository->requestOtp(CaptchaAnswer{std::move(captchaId), std::move(answer)},
                                      phone);
      });
  OtpCaptchaDialogState* dialog = state.get();
  Route* route = navigator->openDialog(otpCaptchaDialogUrl(), dialog);
  // Released only after openDialog() has returned: if the view cannot be created, the unique_ptr
  // still deletes the state.
  static_cast<void>(state.release());  // the dialog owns it now
  // The route is the context object, so the connection ends with it and the lambda cannot run on a
  // deleted route.
  QObject::connect(dialog, &OtpCaptchaDialogState::finished, route,
                   [route](const std::optional<OtpChallenge>& challenge) {
                     route->close(challenge ? QVariant::fromValue(*challenge) : QVariant());
                   });
  dialog->startRefresh();
  auto closed = route->closed();
  const QVariant result = co_await std::move(closed);
  // Cancelling, or the navigator closing the dialog, gives an invalid QVariant, whose type does
  // not match, so the caller gets nullopt.
  if (result.metaType() == QMetaType::fromType<OtpChallenge>()) {
    co_return result.value<OtpChallenge>();
  }
  co_return std::nullopt;
}

}  // namespace kivo
