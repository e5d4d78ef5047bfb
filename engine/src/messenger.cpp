#include "kivo/engine/messenger.h"

#include "handler_failure.h"

#include <QMetaObject>

#include <exception>

namespace kivo::engine {

namespace detail {

Q_LOGGING_CATEGORY(channelLog, "kivo.engine.channel")

QString currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("an exception of unknown type");
  }
}

}  // namespace detail

struct BinaryReply::State {
  QPointer<Messenger> messenger;
  Callback callback;
  bool sent = false;

  void deliver(const QByteArray& reply) {
    sent = true;
    if (!messenger || !callback) return;
    QMetaObject::invokeMethod(
        messenger.data(),
        [callback = std::move(callback), reply] {
          // An exception must not reach the event loop, which would end the process.
          try {
            callback(reply);
          } catch (...) {
            qCWarning(detail::channelLog).noquote()
                << "A reply callback failed:" << detail::currentExceptionText();
          }
        },
        Qt::QueuedConnection);
  }

  ~State() {
    if (!sent) deliver({});
  }
};

BinaryReply::BinaryReply(QPointer<Messenger> messenger, Callback callback)
    : state_(std::make_shared<State>()) {
  state_->messenger = std::move(messenger);
  state_->callback = std::move(callback);
}

void BinaryReply::send(const QByteArray& reply) const {
  if (state_->sent) {
    qCWarning(detail::channelLog, "A message was answered twice; the later answer is ignored.");
    return;
  }
  state_->deliver(reply);
}

bool BinaryReply::sent() const { return state_->sent; }

Messenger::Messenger(QObject* parent) : QObject(parent) {}

const void* Messenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler) {
  if (!handler) {
    handlers_.remove(channel);
    return nullptr;
  }
  auto stored = std::make_shared<BinaryMessageHandler>(std::move(handler));
  handlers_.insert(channel, stored);
  return stored.get();
}

void Messenger::removeMessageHandler(const QString& channel, const void* token) {
  const auto it = handlers_.constFind(channel);
  if (it != handlers_.cend() && it.value().get() == token) handlers_.erase(it);
}

bool Messenger::hasMessageHandler(const QString& channel) const {
  return handlers_.contains(channel);
}

void Messenger::send(const QString& channel, const QByteArray& message,
                     BinaryReply::Callback onReply) {
  QMetaObject::invokeMethod(
      this,
      [this, channel, message, onReply = std::move(onReply)] {
        deliver(channel, message, onReply);
      },
      Qt::QueuedConnection);
}

void Messenger::deliver(const QString& channel, const QByteArray& message,
                        const BinaryReply::Callback& onReply) {
  BinaryReply reply(this, onReply);
  // Keep the handler alive while it runs, even if it replaces itself.
  const std::shared_ptr<BinaryMessageHandler> handler = handlers_.value(channel);
  if (!handler) {
    reply.send({});
    return;
  }
  try {
    (*handler)(message, reply);
  } catch (...) {
    qCWarning(detail::channelLog).noquote()
        << "The handler of" << channel << "failed:" << detail::currentExceptionText();
    if (!reply.sent()) reply.send({});
  }
}

}  // namespace kivo::engine
