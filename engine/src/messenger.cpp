#include "kivo/engine/messenger.h"

#include <QMetaObject>

#include <stdexcept>

namespace kivo::engine {

struct BinaryReply::State {
  QPointer<Messenger> messenger;
  Callback callback;
  bool sent = false;

  void deliver(const QByteArray& reply) {
    sent = true;
    if (!messenger || !callback) return;
    QMetaObject::invokeMethod(
        messenger.data(), [callback = std::move(callback), reply] { callback(reply); },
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
  if (state_->sent) throw std::logic_error("a message was answered twice");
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
  (*handler)(message, reply);
}

}  // namespace kivo::engine
