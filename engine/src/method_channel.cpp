#include "kivo/engine/method_channel.h"

#include "handler_failure.h"

#include <qcoro/qcorosignal.h>

#include <optional>

namespace kivo::engine {

namespace {

// Wakes the coroutine in MethodChannel::call once the result is in.
class PendingCall : public QObject {
  Q_OBJECT

 public:
  std::optional<MethodResult> result;

 Q_SIGNALS:
  void finished();
};

}  // namespace

MethodReply::MethodReply(BinaryReply reply, const MethodCodec* codec)
    : reply_(std::move(reply)), codec_(codec) {}

void MethodReply::success(const QCborValue& value) const { reply(MethodResult::success(value)); }

void MethodReply::error(const QString& code, const QString& message,
                        const QCborValue& details) const {
  reply(MethodResult::error(code, message, details));
}

void MethodReply::notImplemented() const { reply(MethodResult::notImplemented()); }

void MethodReply::reply(const MethodResult& result) const {
  reply_.send(codec_->encodeResult(result));
}

MethodChannel::MethodChannel(Messenger* messenger, QString name, const MethodCodec& codec)
    : messenger_(messenger), name_(std::move(name)), codec_(&codec) {}

MethodChannel::~MethodChannel() {
  if (messenger_ && handlerToken_) messenger_->removeMessageHandler(name_, handlerToken_);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!messenger_) return;
  if (!handler) {
    messenger_->removeMessageHandler(name_, handlerToken_);
    handlerToken_ = nullptr;
    return;
  }
  const MethodCodec* codec = codec_;
  handlerToken_ = messenger_->setMessageHandler(name_, [codec, handler = std::move(handler)](
                                                           const QByteArray& message,
                                                           const BinaryReply& binaryReply) {
    const MethodReply reply(binaryReply, codec);
    const auto call = codec->decodeMethodCall(message);
    if (!call) {
      reply.error(QString::fromLatin1(malformedCallCode),
                  QStringLiteral("The call could not be decoded."));
      return;
    }
    try {
      handler(*call, reply);
    } catch (...) {
      const QString text = detail::currentExceptionText();
      qCWarning(detail::channelLog).noquote() << "The method" << call->method << "failed:" << text;
      if (!binaryReply.sent()) reply.error(QString::fromLatin1(handlerFailedCode), text);
    }
  });
}

void MethodChannel::invokeMethod(const QString& method, const QCborValue& arguments,
                                 MethodResultCallback onResult) {
  if (!messenger_) return;
  BinaryReply::Callback onReply;
  if (onResult) {
    const MethodCodec* codec = codec_;
    onReply = [codec, onResult = std::move(onResult)](const QByteArray& bytes) {
      const auto result = codec->decodeResult(bytes);
      onResult(result ? *result
                      : MethodResult::error(QString::fromLatin1(malformedReplyCode),
                                            QStringLiteral("The reply could not be decoded.")));
    };
  }
  messenger_->send(name_, codec_->encodeMethodCall(MethodCall{method, arguments}),
                   std::move(onReply));
}

QCoro::Task<MethodResult> MethodChannel::call(QString method, QCborValue arguments) {
  PendingCall pending;
  invokeMethod(method, arguments,
               [guard = QPointer<PendingCall>(&pending)](const MethodResult& result) {
                 if (!guard) return;
                 guard->result = result;
                 Q_EMIT guard->finished();
               });
  auto finishing = qCoro(&pending, &PendingCall::finished);
  co_await finishing;
  co_return *pending.result;
}

}  // namespace kivo::engine

#include "method_channel.moc"
