#pragma once

// A small HTTP/1.1 server on 127.0.0.1 that answers with scripted replies and
// records every request it receives, for tests of code that talks to the
// school service. Connections are kept alive, as the HTTP client expects.

#include "domain/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <deque>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace kivo::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct ScriptedReply {
  int status = 200;
  QByteArray body;
  // Sent after the status line; Content-Length is always added by the server.
  HeaderList headers;
  // The request is read but never answered (for time-outs).
  bool silent = false;

  // 200 with {"code":"OK","data":data}.
  static ScriptedReply ok(Json data = Json::object());
  // A JSON body of any shape with the given status.
  static ScriptedReply json(int status, const Json& body);
  // An error envelope {"code":code,"message":message}.
  static ScriptedReply failure(int status, const QString& code, const QString& message);
  static ScriptedReply raw(int status, QByteArray body,
                           QByteArray contentType = "text/html; charset=utf-8");
  static ScriptedReply never();
};

struct ReceivedRequest {
  QByteArray method;
  // The request target as it arrived: path and query, still percent-encoded.
  QByteArray target;
  // The key scripts are matched by: the target's path without its query and,
  // when it lies under the base path, without that prefix ("/catalog").
  QString path;
  HeaderList headers;  // in the order received, names as sent
  QByteArray body;

  QByteArray query() const;
  // The first value of a header, by case-insensitive name; null when absent.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
};

class ScriptedServer : public QObject {
  Q_OBJECT

 public:
  static constexpr char kBasePath[] = "/kivo/api/v1";

  // Plain HTTP; throws std::runtime_error when no port can be opened.
  explicit ScriptedServer(QObject* parent = nullptr);
  // HTTPS with the given certificate and key.
  explicit ScriptedServer(const QSslConfiguration& tls, QObject* parent = nullptr);
  ~ScriptedServer() override;

  quint16 port() const;
  QString origin() const;   // "http://127.0.0.1:PORT" (or https)
  QString baseUrl() const;  // origin() + kBasePath

  // Answers the next request for method and path once; queued replies go first.
  void enqueue(const QByteArray& method, const QString& path, ScriptedReply reply);
  // Answers every request for method and path that finds no queued reply.
  // Requests without any script get 404 with a JSON envelope.
  void setDefault(const QByteArray& method, const QString& path, ScriptedReply reply);

  const QList<ReceivedRequest>& requests() const { return requests_; }
  QList<ReceivedRequest> requests(const QByteArray& method, const QString& path) const;
  void clear();

 Q_SIGNALS:
  void requestReceived();

 private:
  struct Connection {
    QByteArray buffer;
    bool stalled = false;
  };

  void listen();
  void accept();
  void readFrom(QTcpSocket* socket);
  ScriptedReply replyFor(const ReceivedRequest& request);
  static void write(QTcpSocket* socket, const ScriptedReply& reply, bool close);

  QTcpServer* server_;
  bool tls_;
  QHash<QTcpSocket*, Connection> connections_;
  QHash<QString, std::deque<ScriptedReply>> queued_;
  QHash<QString, ScriptedReply> defaults_;
  QList<ReceivedRequest> requests_;
};

}  // namespace kivo::test
