#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivo::dev {

// How a listener shares its workers among connections. Each connection holds
// one worker from the start of its TLS handshake until it is closed.
struct ConnectionLimits {
  // Connections served at once.
  std::size_t workers = 32;
  // Connections of one client address at once.
  std::size_t perClient = 24;
  // Time a connection has for each request, head and body, from its start or
  // from its previous answer.
  std::chrono::milliseconds requestDeadline{10000};
};

// The bookkeeping of the connections, with the time given: which ones to
// cut and when. A connection waits (for a request) or is busy (a handler
// runs). Cut ones no longer count and are never named again.
//  - A waiting connection is cut when its deadline passes.
//  - A client past its limit loses its connection that has waited longest,
//    which is the new one when all its others are busy.
//  - When the connections and those queued for a worker outnumber the
//    workers, the one that has waited longest is cut.
class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  explicit ConnectionTable(ConnectionLimits limits) : limits_(limits) {}

  // A new connection waits for a worker / has one.
  std::vector<Id> queued();
  void started();
  // A connection from `client` began; it waits for its first request.
  std::vector<Id> opened(Id id, const std::string& client, Clock::time_point now);
  void busy(Id id);
  void answered(Id id, Clock::time_point now);
  void closed(Id id);

  // The waiting connections whose deadline has passed by `now`.
  std::vector<Id> overdue(Clock::time_point now);
  // When the next deadline passes; max() when none is running.
  Clock::time_point nextDeadline() const;
  std::size_t live() const;

 private:
  struct Entry {
    std::string client;
    bool waiting = true;
    bool cut = false;
    Clock::time_point since;
  };
  // The live waiting connection that has waited longest, of `client` or of
  // any when it is empty; marked cut.
  std::vector<Id> cutLongestWaiting(const std::string& client);
  std::vector<Id> balance();

  ConnectionLimits limits_;
  std::map<Id, Entry> entries_;
  std::size_t queued_ = 0;
};

// Applies a ConnectionTable to httplib SSL listeners: registers each
// connection as its TLS handshake starts (through the SSL context), follows
// its requests through the listener's handlers and logger, and cuts a
// connection by shutting its socket down, which ends httplib's reads and
// writes on it; httplib then closes it as usual. The socket is forgotten
// when its TLS object is freed, which httplib does before it closes the
// socket, so a socket number taken again by a later connection is never cut.
class ConnectionGuard {
 public:
  explicit ConnectionGuard(ConnectionLimits limits = {});
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Before `server` listens: its worker pool, TLS callbacks and logger.
  void attach(httplib::SSLServer& server);

  // From the listener's handlers, on the connection's worker: a request has
  // been read whole and is being handled.
  static void requestRead();

  const ConnectionLimits& limits() const { return limits_; }

 private:
  class Pool;
  struct Connection;

  static void onInfo(const SSL* ssl, int where, int ret);
  static void onFree(void* parent, void* ptr, CRYPTO_EX_DATA* data, int index, long argl,
                     void* argp);
  static int connectionIndex();
  static int guardIndex();
  static void answered();

  void open(Connection& connection);
  void close(ConnectionTable::Id id);
  void cut(const std::vector<ConnectionTable::Id>& ids);
  void watch();

  ConnectionLimits limits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  ConnectionTable table_;
  std::map<ConnectionTable::Id, int> sockets_;
  ConnectionTable::Id nextId_ = 1;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace kivo::dev
