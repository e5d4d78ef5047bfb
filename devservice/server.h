#pragma once

#include "connection_guard.h"
#include "controls.h"
#include "http.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kivo::dev {

class Service;

struct ListenOptions {
  int port = 8443;
  std::optional<int> adminPort;
  std::string certFile;
  std::string keyFile;
  bool verbose = false;
  // What the admin listener wants after "Authorization: Bearer "; it
  // answers nothing but 401 without it.
  std::string adminToken;
  // Each listener's share of workers among its connections.
  ConnectionLimits connections;
};

// The HTTPS listeners: the API on 127.0.0.1:port and, when asked for, the
// admin endpoint on its own port. The API listener can be closed for a while
// (connections are then refused) and opened again on the same port.
class DevServer {
 public:
  DevServer(Service& service, Controls& controls, ListenOptions options);
  ~DevServer();

  // Binds, prints the listening lines and serves until stop(). Returns false
  // when a port could not be bound or the certificate not loaded.
  bool run();
  // Thread-safe; also used from the signal watcher.
  void stop();

  // Closes the API listener; it opens again after `millis` (never by itself
  // when none) or on resume(). Returns once the listener is closed.
  void refuse(std::optional<int> millis);
  void resume();
  Json refuseState() const;

  int port() const { return port_; }

  // Answers one API request in this process, as the listener would after
  // reading it (for tests and fuzzing without sockets).
  void serve(const httplib::Request& req, httplib::Response& res) {
    httplib::Request own = req;
    handleApi(own, res);
  }
  // Whether the request's route is for the holder of a session only.
  bool wantsSession(const httplib::Request& req) const;
  int adminPort() const { return adminPort_; }

 private:
  std::shared_ptr<httplib::Server> makeServer(bool admin);
  // The request is the listener's own: httplib cuts the answer into its
  // `ranges` afterwards, which only the video's answer sets (merged and
  // bounded); every other answer goes whole.
  void handleApi(httplib::Request& req, httplib::Response& res);
  // False when the request's route wants a session and its token has none.
  bool callerAccepted(const httplib::Request& req);
  void handleAdmin(httplib::Request& req, httplib::Response& res);
  bool adminCaller(const httplib::Request& req) const;
  void serveVideo(const std::string& lessonId, const httplib::Ranges& asked, httplib::Request& req,
                  httplib::Response& res);
  static void stopListener(httplib::Server& server);
  bool bindApi(httplib::Server& server);

  Service& service_;
  Controls& controls_;
  ListenOptions options_;
  Router api_;
  Router admin_;
  // Before the listeners: their worker pools refer to them.
  ConnectionGuard apiConnections_;
  ConnectionGuard adminConnections_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool refusing_ = false;
  bool listening_ = false;
  std::optional<std::chrono::steady_clock::time_point> refuseUntil_;
  std::shared_ptr<httplib::Server> apiServer_;
  std::shared_ptr<httplib::Server> adminServer_;
  std::atomic<int> port_{0};
  std::atomic<int> adminPort_{0};
};

}  // namespace kivo::dev
