#pragma once

#include "kivo/engine/export.h"
#include "kivo/engine/messenger.h"
#include "kivo/engine/method_codec.h"

#include <QCborValue>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kivo::engine {

// The reply to one method call. Copies share the reply: the first of
// success/error/notImplemented on any of them is the answer, a later one is
// ignored with a warning in the log; when the last copy goes without a
// reply the caller receives "not implemented", so no caller waits forever.
class KIVO_ENGINE_EXPORT MethodReply {
 public:
  MethodReply(BinaryReply reply, const MethodCodec* codec);

  void success(const QCborValue& value = QCborValue(QCborValue::Null)) const;
  void error(const QString& code, const QString& message = {},
             const QCborValue& details = QCborValue(QCborValue::Null)) const;
  void notImplemented() const;
  void reply(const MethodResult& result) const;

 private:
  BinaryReply reply_;
  const MethodCodec* codec_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, const MethodReply& reply)>;
using MethodResultCallback = std::function<void(const MethodResult& result)>;

// Error codes the channel itself answers with. A handler that throws before
// it answers is answered with handlerFailedCode and the exception's text.
inline constexpr const char* malformedCallCode = "malformed_call";
inline constexpr const char* malformedReplyCode = "malformed_reply";
inline constexpr const char* handlerFailedCode = "handler_failed";

class KIVO_ENGINE_EXPORT MethodChannel {
 public:
  MethodChannel(Messenger* messenger, QString name,
                const MethodCodec& codec = StandardMethodCodec::instance());
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const QString& name() const { return name_; }

  // Installs the handler for calls arriving on this channel; an empty one
  // removes it. The channel's destructor removes the handler it installed.
  void setMethodCallHandler(MethodCallHandler handler);

  // Sends a call; the result arrives later from the event loop. A reply
  // the codec cannot read arrives as the error malformedReplyCode.
  void invokeMethod(const QString& method,
                    const QCborValue& arguments = QCborValue(QCborValue::Null),
                    MethodResultCallback onResult = {});

  // The same as a coroutine. It waits for as long as the reply takes.
  QCoro::Task<MethodResult> call(QString method,
                                 QCborValue arguments = QCborValue(QCborValue::Null));

 private:
  QPointer<Messenger> messenger_;
  QString name_;
  const MethodCodec* codec_;
  const void* handlerToken_ = nullptr;
};

}  // namespace kivo::engine
