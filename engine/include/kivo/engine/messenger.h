#pragma once

#include "kivo/engine/export.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kivo::engine {

class Messenger;

// The answer to one binary message. Copies share one reply: the first send
// wins, a later send is ignored with a warning in the log, and when the last
// copy goes without a send the sender receives the empty reply.
class KIVO_ENGINE_EXPORT BinaryReply {
 public:
  using Callback = std::function<void(const QByteArray& reply)>;

  BinaryReply(QPointer<Messenger> messenger, Callback callback);

  void send(const QByteArray& reply) const;
  bool sent() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

using BinaryMessageHandler =
    std::function<void(const QByteArray& message, const BinaryReply& reply)>;

// Named binary channels inside the process. Messages and replies are
// delivered from the event loop, never from within send() or a reply's
// send(), so a caller can rely on its callback running later. An exception
// from a handler or a reply callback stops here and is logged in one line;
// a handler that threw before answering answers the empty reply at once.
class KIVO_ENGINE_EXPORT Messenger : public QObject {
  Q_OBJECT

 public:
  explicit Messenger(QObject* parent = nullptr);

  // Installs or replaces the channel's handler (an empty one removes it)
  // and answers a token for removeMessageHandler.
  const void* setMessageHandler(const QString& channel, BinaryMessageHandler handler);
  // Removes the handler only if it is still the one the token names.
  void removeMessageHandler(const QString& channel, const void* token);
  bool hasMessageHandler(const QString& channel) const;

  // A channel without a handler answers with the empty reply.
  void send(const QString& channel, const QByteArray& message, BinaryReply::Callback onReply = {});

 private:
  void deliver(const QString& channel, const QByteArray& message,
               const BinaryReply::Callback& onReply);

  QHash<QString, std::shared_ptr<BinaryMessageHandler>> handlers_;
};

}  // namespace kivo::engine
