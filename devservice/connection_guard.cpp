/*
 * Limits how many connections a TLS listener serves and how long each may wait for a request.
 * ConnectionTable only decides which ids to cut; ConnectionGuard supplies the events and shuts the
 * sockets down. A connection is counted when queued, leaves the queue when a worker takes it,
 * enters the table at its first handshake, then alternates between waiting and busy until its TLS
 * object is freed. A watcher thread cuts those whose deadline passes. The guard's mutex covers the
 * table and the socket map, while thread-local variables tell a worker which connection it is
 * serving.
 */
#include "connection_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>

namespace kivo::dev {

std::vector<ConnectionTable::Id> ConnectionTable::cutLongestWaiting(const std::string& client) {
  Entry* longest = nullptr;
  Id longestId = 0;
  for (auto& [id, entry] : entries_) {
    // Busy connections are passed over, so a running handler is not interrupted; when no
    // connection qualifies, none is cut.
    if (entry.cut || !entry.waiting || (!client.empty() && entry.client != client)) {
      continue;
    }
    // On equal times the smaller id wins, since the map is walked in id order.
    if (!longest || entry.since < longest->since) {
      longest = &entry;
      longestId = id;
    }
  }
  if (!longest) {
    return {};
  }
  // The entry stays in the table until closed(), but the mark takes it out of the counts and keeps
  // it from being named again.
  longest->cut = true;
  return {longestId};
}

std::size_t ConnectionTable::live() const {
  return std::size_t(std::count_if(entries_.begin(), entries_.end(),
                                   [](const auto& item) { return !item.second.cut; }));
}

// Cuts at most one connection per call. With 32 workers, 30 live and 3 queued make 33, so one has
// to go.
std::vector<ConnectionTable::Id> ConnectionTable::balance() {
  if (live() + queued_ > limits_.workers) {
    return cutLongestWaiting({});
  }
  return {};
}

std::vector<ConnectionTable::Id> ConnectionTable::queued() {
  ++queued_;
  return balance();
}

void ConnectionTable::started() {
  if (queued_ > 0) {
    --queued_;
  }
}

std::vector<ConnectionTable::Id> ConnectionTable::opened(Id id, const std::string& client,
                                                         Clock::time_point now) {
  // Entered before counting, so the newcomer counts towards its client's limit and can itself be
  // the one cut.
  entries_[id] = Entry{client, true, false, now};
  const auto ofClient =
      std::size_t(std::count_if(entries_.begin(), entries_.end(), [&](const auto& item) {
        return !item.second.cut && item.second.client == client;
      }));
  std::vector<Id> cut;
  if (ofClient > limits_.perClient) {
    cut = cutLongestWaiting(client);
  }
  // Runs after the client's own cut, which has already lowered the live count; one opening can
  // thus cut two connections.
  for (const Id more : balance()) {
    cut.push_back(more);
  }
  return cut;
}

void ConnectionTable::busy(Id id) {
  if (const auto it = entries_.find(id); it != entries_.end()) {
    it->second.waiting = false;
  }
}

// Restarts the deadline, so each request gets the full time however long the connection has been
// open.
void ConnectionTable::answered(Id id, Clock::time_point now) {
  if (const auto it = entries_.find(id); it != entries_.end()) {
    it->second.waiting = true;
    it->second.since = now;
  }
}

void ConnectionTable::closed(Id id) { entries_.erase(id); }

std::vector<ConnectionTable::Id> ConnectionTable::overdue(Clock::time_point now) {
  std::vector<Id> due;
  for (auto& [id, entry] : entries_) {
    // The deadline itself counts as passed, so a watcher waking exactly at nextDeadline() finds
    // the connection due.
    if (!entry.cut && entry.waiting && entry.since + limits_.requestDeadline <= now) {
      entry.cut = true;
      due.push_back(id);
    }
  }
  return due;
}

ConnectionTable::Clock::time_point ConnectionTable::nextDeadline() const {
  Clock::time_point next = Clock::time_point::max();
  for (const auto& [id, entry] : entries_) {
    // Cut entries must be skipped: their past deadlines would make the watcher wake again and
    // again without waiting.
    if (!entry.cut && entry.waiting) {
      next = std::min(next, entry.since + limits_.requestDeadline);
    }
  }
  return next;
}

// --- ConnectionGuard ---

// The connection of one TLS object, kept in its ex data.
struct ConnectionGuard::Connection {
  ConnectionGuard* guard = nullptr;
  // Stays 0 until open() assigns the real id; those begin at 1, so 0 can mean "none".
  ConnectionTable::Id id = 0;
  int socket = -1;
  std::string client;
};

namespace {

// The connection the current worker serves: httplib serves a connection on
// one worker from its handshake to its close.
thread_local ConnectionTable::Id currentConnection = 0;
thread_local ConnectionGuard* currentGuard = nullptr;

// Gives the address without the port, so that all connections from one host count together. Peers
// whose address cannot be read share the client "?".
std::string peerAddress(int socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return "?";
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

// httplib's pool with a fixed number of workers; the guard learns of each
// connection as it is queued and as a worker takes it.
class ConnectionGuard::Pool : public httplib::TaskQueue {
 public:
  explicit Pool(ConnectionGuard& guard) : guard_(guard), pool_(guard.limits_.workers) {}

  void enqueue(std::function<void()> fn) override {
    {
      // Counted before the job is handed over, so the worker's started() cannot come first.
      std::lock_guard lock(guard_.mutex_);
      guard_.cut(guard_.table_.queued());
    }
    pool_.enqueue([this, fn = std::move(fn)] {
      {
        std::lock_guard lock(guard_.mutex_);
        guard_.table_.started();
      }
      // Runs without the mutex: it serves the whole connection, and the callbacks it triggers lock
      // the same non-recursive mutex.
      fn();
    });
  }

  void shutdown() override { pool_.shutdown(); }

 private:
  ConnectionGuard& guard_;
  httplib::ThreadPool pool_;
};

int ConnectionGuard::connectionIndex() {
  // Registered once per process; OpenSSL then calls onFree for this slot whenever a TLS object is
  // freed.
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &onFree);
  return index;
}

int ConnectionGuard::guardIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The watcher is the last member, so all that its thread uses is built before it starts.
ConnectionGuard::ConnectionGuard(ConnectionLimits limits)
    : limits_(limits), table_(limits), watcher_([this] { watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    // Set under the mutex, so the watcher cannot miss it between its test and its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

// The context, the queue factory and the pool keep pointers to this guard, so it must outlive the
// server and its connections. Setting another logger on the server afterwards would leave
// connections marked busy after their first request.
void ConnectionGuard::attach(httplib::SSLServer& server) {
  SSL_CTX* context = server.ssl_context();
  SSL_CTX_set_ex_data(context, guardIndex(), this);
  SSL_CTX_set_info_callback(context, &onInfo);
  server.new_task_queue = [this] { return new Pool(*this); };
  server.set_logger([](const httplib::Request&, const httplib::Response&) { answered(); });
}

void ConnectionGuard::onInfo(const SSL* ssl, int where, int) {
  if ((where & SSL_CB_HANDSHAKE_START) == 0 || SSL_get_ex_data(ssl, connectionIndex())) {
    return;  // only a connection's first handshake
  }
  auto* guard =
      static_cast<ConnectionGuard*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), guardIndex()));
  if (!guard) {
    return;
  }
  auto* connection = new Connection{guard, 0, SSL_get_fd(ssl), {}};
  connection->client = peerAddress(connection->socket);
  // OpenSSL passes the object as const to this callback; the ex data is
  // the connection's own slot on it.
  SSL_set_ex_data(const_cast<SSL*>(ssl), connectionIndex(), connection);
  guard->open(*connection);
}

void ConnectionGuard::onFree(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  // Null for a TLS object that never began a handshake under a guard. Otherwise this is the
  // owner's last use of the connection, which is deleted below.
  auto* connection = static_cast<Connection*>(ptr);
  if (!connection) {
    return;
  }
  connection->guard->close(connection->id);
  if (currentConnection == connection->id) {
    currentConnection = 0;
    currentGuard = nullptr;
  }
  delete connection;
}

void ConnectionGuard::open(Connection& connection) {
  {
    std::lock_guard lock(mutex_);
    connection.id = nextId_++;
    // Stored before the table is asked, because the new connection may be the one to cut.
    sockets_[connection.id] = connection.socket;
    cut(table_.opened(connection.id, connection.client, ConnectionTable::Clock::now()));
  }
  currentConnection = connection.id;
  currentGuard = this;
  // The watcher may be waiting without a time limit and has to learn of the new deadline.
  changed_.notify_all();
}

// The watcher needs no notice: at worst it wakes for a deadline that is gone and works out the
// next. Taking the mutex also makes the freeing of the TLS object wait for a cut in progress.
void ConnectionGuard::close(ConnectionTable::Id id) {
  std::lock_guard lock(mutex_);
  table_.closed(id);
  sockets_.erase(id);
}

void ConnectionGuard::requestRead() {
  if (!currentGuard) {
    return;
  }
  std::lock_guard lock(currentGuard->mutex_);
  currentGuard->table_.busy(currentConnection);
}

void ConnectionGuard::answered() {
  if (!currentGuard) {
    return;
  }
  {
    std::lock_guard lock(currentGuard->mutex_);
    currentGuard->table_.answered(currentConnection, ConnectionTable::Clock::now());
  }
  currentGuard->changed_.notify_all();
}

// Under mutex_: the sockets are still open (their TLS objects not freed).
void ConnectionGuard::cut(const std::vector<ConnectionTable::Id>& ids) {
  for (const ConnectionTable::Id id : ids) {
    // shutdown() ends the traffic but leaves the descriptor open; closing it remains httplib's
    // task.
    if (const auto it = sockets_.find(id); it != sockets_.end()) {
      ::shutdown(it->second, SHUT_RDWR);
    }
  }
}

void ConnectionGuard::watch() {
  std::unique_lock lock(mutex_);
  // The mutex is held except while waiting, and everything is worked out afresh after each
  // wake-up, so spurious ones do no harm.
  while (!stopping_) {
    cut(table_.overdue(ConnectionTable::Clock::now()));
    const auto next = table_.nextDeadline();
    if (next == ConnectionTable::Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, next);
    }
  }
}

}  // namespace kivo::dev
