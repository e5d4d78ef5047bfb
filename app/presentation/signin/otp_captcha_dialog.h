#pragma once

// The image captcha asked for before an SMS code is sent.

#include "domain/school.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kivo {

class Navigator;
class SchoolRepository;

// State and operations of OtpCaptchaDialog.qml.
class OtpCaptchaDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by requestOtpWithCaptcha.")
  Q_PROPERTY(QString answer READ answer WRITE setAnswer NOTIFY answerChanged)
  Q_PROPERTY(bool hasCaptcha READ hasCaptcha NOTIFY captchaChanged)
  Q_PROPERTY(QImage captchaImage READ captchaImage NOTIFY captchaChanged)
  Q_PROPERTY(QString captchaId READ captchaId NOTIFY captchaChanged)
  // The captcha's digit count; 0 while there is no captcha.
  Q_PROPERTY(int answerLength READ answerLength NOTIFY captchaChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
  Q_PROPERTY(bool hasAnswer READ hasAnswer NOTIFY hasAnswerChanged)

 public:
  using Loader = std::function<QCoro::Task<OtpCaptcha>()>;
  using SendAction = std::function<QCoro::Task<OtpChallenge>(QString captchaId, QString answer)>;

  OtpCaptchaDialogState(Loader loader, SendAction send, QObject* parent = nullptr);

  QString answer() const { return answer_; }
  void setAnswer(const QString& answer);
  bool hasCaptcha() const { return captcha_.has_value(); }
  const std::optional<OtpCaptcha>& captcha() const { return captcha_; }
  QImage captchaImage() const { return image_; }
  QString captchaId() const { return captcha_ ? captcha_->id : QString(); }
  int answerLength() const { return captcha_ ? captcha_->length : 0; }
  QString error() const { return error_; }
  bool loading() const { return loading_; }
  bool sending() const { return sending_; }
  bool hasAnswer() const;

  // Fetches a new captcha, showing `message` (when given) until the fetch
  // fails or another refresh starts.
  QCoro::Task<void> refresh(std::optional<QString> message = std::nullopt);
  // Requests the SMS code; on success the dialog asks to close with the
  // challenge, on failure a new captcha replaces the used one.
  QCoro::Task<void> send();

  // Entry points of the dialog.
  Q_INVOKABLE void startRefresh();
  Q_INVOKABLE void startSend();
  // "取消": asks to close without result, except while sending.
  Q_INVOKABLE void cancel();

 Q_SIGNALS:
  void answerChanged();
  void captchaChanged();
  void errorChanged();
  void loadingChanged();
  void sendingChanged();
  void hasAnswerChanged();
  // The dialog is done: with the challenge, or none when cancelled.
  void finished(std::optional<kivo::OtpChallenge> challenge);

 private:
  void setCaptcha(std::optional<OtpCaptcha> captcha);
  void setError(const QString& error);
  void setLoading(bool loading);
  void setSending(bool sending);
  void updateHasAnswer();

  static QCoro::Task<void> showCaptcha(QPointer<OtpCaptchaDialogState> dialog, Loader loader);
  static QCoro::Task<void> sendAnswer(QPointer<OtpCaptchaDialogState> dialog, SendAction send,
                                      QString captchaId, QString answer);

  Loader loader_;
  SendAction send_;
  QString answer_;
  std::optional<OtpCaptcha> captcha_;
  QImage image_;
  QString error_;
  bool loading_ = true;
  bool sending_ = false;
  bool shownHasAnswer_ = false;
};

// The dialog's QML file.
QUrl otpCaptchaDialogUrl();

// Opens the captcha dialog with `repository`'s captcha as loader and
// requestOtp(answer, phone) as send action, and waits until it closes: the
// challenge, or none when the student cancelled. Tapping outside the dialog
// does not close it.
// The dialog's actions keep the repository alive while they run.
QCoro::Task<std::optional<OtpChallenge>> requestOtpWithCaptcha(
    QPointer<Navigator> navigator, std::shared_ptr<SchoolRepository> repository, QString phone);

}  // namespace kivo
