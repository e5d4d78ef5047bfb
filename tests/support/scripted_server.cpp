/*
 * A small HTTP/1.1 server on the loopback address that answers from a script and records what it
 * receives. Each accepted socket gets its own buffer; readFrom() cuts complete requests out of it,
 * replyFor() picks a reply by method and path, and write() sends it. The work is driven by Qt
 * signals, so the server's thread has to run an event loop while a client waits.
 */
#include "support/scripted_server.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace kivo::test {

namespace {

QString scriptKey(const QByteArray& method, const QString& path) {
  return QString::fromLatin1(method) + u' ' + path;
}

// Reduces a request target to the path that scripts use: the query goes first, then the base path,
// but only where it ends at a segment boundary. Were the base /api, then /api/users?page=2 would
// become /users, while /apiary would stay whole.
QString scriptPath(const QByteArray& target) {
  QByteArray path = target.first(target.contains('?') ? target.indexOf('?') : target.size());
  const QByteArray base(ScriptedServer::kBasePath);
  if (path.startsWith(base) && (path.size() == base.size() || path.at(base.size()) == '/')) {
    path.remove(0, base.size());
  }
  return QString::fromLatin1(path);
}

// HTTP gives these statuses no body, so write() sends neither a body nor a Content-Length for
// them.
bool hasNoBody(int status) { return status < 200 || status == 204 || status == 304; }

}  // namespace

ScriptedReply ScriptedReply::ok(Json data) {
  return json(200, Json{{"code", "OK"}, {"data", std::move(data)}});
}

ScriptedReply ScriptedReply::json(int status, const Json& body) {
  return raw(status, QByteArray::fromStdString(body.dump()), "application/json; charset=utf-8");
}

ScriptedReply ScriptedReply::failure(int status, const QString& code, const QString& message) {
  return json(status, Json{{"code", toStdString(code)}, {"message", toStdString(message)}});
}

ScriptedReply ScriptedReply::raw(int status, QByteArray body, QByteArray contentType) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers.append({"Content-Type", std::move(contentType)});
  return reply;
}

// The silence is carried out in readFrom(): the request is still recorded, but nothing is written
// and the connection takes no further requests, so the client is left waiting.
ScriptedReply ScriptedReply::never() {
  ScriptedReply reply;
  reply.silent = true;
  return reply;
}

QByteArray ReceivedRequest::query() const {
  const qsizetype mark = target.indexOf('?');
  return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QByteArray ReceivedRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    // Header names match without regard to case, and the first of several equal names wins.
    if (key.compare(name, Qt::CaseInsensitive) == 0) {
      return value;
    }
  }
  return {};
}

bool ReceivedRequest::hasHeader(const QByteArray& name) const { return !header(name).isNull(); }

ScriptedServer::ScriptedServer(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)), tls_(false) {
  listen();
}

ScriptedServer::ScriptedServer(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent), tls_(true) {
  // QSslServer hands out its encrypted sockets through the QTcpServer interface, so accepting,
  // reading and writing are the same code for both schemes.
  auto* server = new QSslServer(this);
  server->setSslConfiguration(tls);
  server_ = server;
  listen();
}

ScriptedServer::~ScriptedServer() {
  for (QTcpSocket* socket : connections_.keys()) {
    // Handlers are cut off before the abort, which would otherwise run the disconnected handler
    // and change connections_ during teardown. The loop itself walks a copy of the keys.
    socket->disconnect(this);
    socket->abort();
  }
  delete server_;
}

void ScriptedServer::listen() {
  // This signal comes once a connection is in the pending queue, for TLS after the handshake, so
  // accept() can fetch it.
  connect(server_, &QTcpServer::pendingConnectionAvailable, this, &ScriptedServer::accept);
  // Port 0 lets the system pick a free port, which port() then reports; servers in parallel tests
  // do not collide.
  if (!server_->listen(QHostAddress::LocalHost, 0)) {
    throw std::runtime_error("ScriptedServer: cannot listen on 127.0.0.1");
  }
}

quint16 ScriptedServer::port() const { return server_->serverPort(); }

QString ScriptedServer::origin() const {
  return (tls_ ? QStringLiteral("https") : QStringLiteral("http")) +
         QStringLiteral("://127.0.0.1:") + QString::number(port());
}

QString ScriptedServer::baseUrl() const { return origin() + QString::fromLatin1(kBasePath); }

void ScriptedServer::enqueue(const QByteArray& method, const QString& path, ScriptedReply reply) {
  // Replies under one key are used up one by one, in the order they were added.
  queued_[scriptKey(method, path)].push_back(std::move(reply));
}

void ScriptedServer::setDefault(const QByteArray& method, const QString& path,
                                ScriptedReply reply) {
  defaults_.insert(scriptKey(method, path), std::move(reply));
}

QList<ReceivedRequest> ScriptedServer::requests(const QByteArray& method,
                                                const QString& path) const {
  QList<ReceivedRequest> found;
  for (const ReceivedRequest& request : requests_) {
    if (request.method == method && request.path == path) {
      found.append(request);
    }
  }
  return found;
}

// Open connections and their buffered bytes stay; only the script and the record are dropped.
void ScriptedServer::clear() {
  queued_.clear();
  defaults_.clear();
  requests_.clear();
}

void ScriptedServer::accept() {
  // Several connections may be pending by the time this runs, so the queue is drained.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    connections_.insert(socket, Connection{});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      connections_.remove(socket);
      // The socket is still emitting its signal here, so it must not be deleted at once.
      socket->deleteLater();
    });
    // Bytes that arrived before readyRead was connected would not be announced again.
    readFrom(socket);
  }
}

void ScriptedServer::readFrom(QTcpSocket* socket) {
  const auto found = connections_.find(socket);
  if (found == connections_.end()) {
    return;
  }
  Connection& connection = *found;
  connection.buffer += socket->readAll();
  // One read may bring part of a request or several at once. Complete ones are taken in turn, and
  // a remainder waits in the buffer for the next readyRead.
  while (!connection.stalled) {
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
      return;
    }
    const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3) {
      // Set before the write, so that bytes still arriving are not parsed as another request.
      connection.stalled = true;
      write(socket, ScriptedReply::raw(400, "bad request line", "text/plain"), true);
      return;
    }
    ReceivedRequest request{.method = requestLine[0], .target = requestLine[1]};
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) {
        request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
      }
    }
    bool lengthValid = true;
    const QByteArray lengthText = request.header("Content-Length");
    // A missing header means no body; text that is not a number clears lengthValid and is refused
    // below.
    const qsizetype length = lengthText.isNull() ? 0 : lengthText.toLongLong(&lengthValid);
    if (!lengthValid || length < 0 || request.hasHeader("Transfer-Encoding")) {
      connection.stalled = true;
      write(socket, ScriptedReply::raw(501, "only Content-Length bodies", "text/plain"), true);
      return;
    }
    // The 4 covers the blank line's \r\n\r\n. With headEnd 60 and length 10, 74 bytes are needed;
    // until then the request stays in the buffer and is parsed afresh on the next read.
    const qsizetype end = headEnd + 4 + length;
    if (connection.buffer.size() < end) {
      return;
    }
    request.body = connection.buffer.mid(headEnd + 4, length);
    connection.buffer.remove(0, end);
    request.path = scriptPath(request.target);

    // Chosen before requestReceived() is emitted, so a reply enqueued by a slot serves later
    // requests, not this one.
    const ScriptedReply reply = replyFor(request);
    const bool close = request.header("Connection").toLower().contains("close");
    requests_.append(std::move(request));
    Q_EMIT requestReceived();
    if (reply.silent || close) {
      connection.stalled = true;
    }
    if (!reply.silent) {
      // Writing with close may drop the connection entry: nothing of it is used after.
      write(socket, reply, close);
    }
    // Returning here avoids the loop condition, which would read the connection entry again.
    if (reply.silent || close) {
      return;
    }
  }
}

ScriptedReply ScriptedServer::replyFor(const ReceivedRequest& request) {
  const QString key = scriptKey(request.method, request.path);
  if (auto queue = queued_.find(key); queue != queued_.end() && !queue->empty()) {
    ScriptedReply reply = std::move(queue->front());
    queue->pop_front();
    return reply;
  }
  // A default is copied and not consumed, so it answers as often as it is asked, once the queue
  // for its key is empty.
  if (auto fallback = defaults_.constFind(key); fallback != defaults_.constEnd()) {
    return *fallback;
  }
  return ScriptedReply::failure(404, QStringLiteral("NOT_SCRIPTED"),
                                QStringLiteral("no script for ") + key);
}

void ScriptedServer::write(QTcpSocket* socket, const ScriptedReply& reply, bool close) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
  for (const auto& [name, value] : reply.headers) {
    head += name + ": " + value + "\r\n";
  }
  const bool bodyless = hasNoBody(reply.status);
  if (!bodyless) {
    // On a connection that stays open, the length is how the client finds the end of the body.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  }
  if (close) {
    head += "Connection: close\r\n";
  }
  socket->write(head + "\r\n" + (bodyless ? QByteArray() : reply.body));
  if (close) {
    // Qt closes the socket only after the pending bytes are written, so the reply is not cut
    // short.
    socket->disconnectFromHost();
  }
}

}  // namespace kivo::test
