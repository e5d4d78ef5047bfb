#include "server.h"

#include "admin.h"
#include "auth.h"
#include "database.h"
#include "lease.h"
#include "progress.h"
#include "service.h"
#include "sync.h"

#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <iostream>
#include <thread>
#include <utility>

namespace kivo::dev {

namespace {

constexpr const char* kHost = "127.0.0.1";

void registerContentRoutes(Router& router, Service& service) {
  router.add(
      "GET", "/catalog",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        std::lock_guard lock(service.mutex());
        authenticate(service, req);
        const auto catalog = service.content().catalog(req.get_param_value("subject"));
        if (!catalog) {
          throw ApiError(400, "invalid_subject", "请选择数学或语文。");
        }
        sendData(res, *catalog);
      },
      Access::Session);
  router.add(
      "GET", "/catalog/lessons/([^/]+)",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch& m) {
        std::lock_guard lock(service.mutex());
        authenticate(service, req);
        const auto lesson = service.content().lesson(m[1]);
        if (!lesson) {
          throw ApiError(404, "lesson_not_found", "没有找到这节课。");
        }
        sendData(res, {{"lesson", service.content().lessonNode(*lesson)},
                       {"unit", {{"id", lesson->unit->id}, {"label", lesson->unit->label}}}});
      },
      Access::Session);
  router.add(
      "GET", "/lessons/([^/]+)/bundle",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch& m) {
        std::lock_guard lock(service.mutex());
        requireStudent(service, req);
        const auto lesson = service.content().lesson(m[1]);
        if (!lesson) {
          throw ApiError(404, "lesson_not_found", "没有找到这节课。");
        }
        Json bundle = service.content().bundle(*lesson);
        if (const auto clip = service.previews().clip(*lesson)) {
          bundle["video"]["durationSeconds"] = clip->seconds;
        }
        sendData(res, bundle);
      },
      Access::Session);
}

// The lesson id of "/kivo/media/lessons/<id>.mp4", where the id is ASCII
// letters, digits, "_" and "-".
std::optional<std::string> videoLessonId(const std::string& path) {
  static constexpr std::string_view prefix = "/kivo/media/lessons/";
  static constexpr std::string_view suffix = ".mp4";
  // The prefix has 20 characters and the suffix 4, so a path of 24 or fewer has no id and is
  // refused, which also keeps the length below from wrapping. "/kivo/media/lessons/a1.mp4" has 26
  // and yields the two-character id "a1".
  if (path.size() <= prefix.size() + suffix.size() || !path.starts_with(prefix) ||
      !path.ends_with(suffix)) {
    return std::nullopt;
  }
  std::string id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  // Slashes, dots and percent signs fail this test, so an id is a single plain path segment.
  // Explicit ranges keep the result independent of the locale.
  const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  return plain ? std::optional(std::move(id)) : std::nullopt;
}

// httplib hands its handlers the request it read as const, yet after they
// return it cuts the answer's body into the ranges listed in `ranges`, error
// answers included. The request is a variable of httplib's connection loop,
// not a const object, so a handler of the listener may change that list.
httplib::Request& listenerRequest(const httplib::Request& req) {
  return const_cast<httplib::Request&>(req);
}

// Reads the body through `reader` up to kMaxBodyBytes, whether it comes with
// a length or in chunks (httplib bounds only the former). False, with the
// answer set and the connection to be closed, when it is too large or does
// not arrive whole.
bool readBody(httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
  std::string body;
  bool tooLarge = false;
  const bool whole = reader([&](const char* data, std::size_t size) {
    if (size > kMaxBodyBytes - body.size()) {
      tooLarge = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (tooLarge || res.status == 413) {
    res.set_header("Connection", "close");
    sendError(res, 413, "payload_too_large", msg::kTooLarge);
    return false;
  }
  if (!whole) {
    res.set_header("Connection", "close");
    sendError(res, 400, "bad_request", msg::kBadJson);
    return false;
  }
  req.body = std::move(body);
  return true;
}

// Only SO_REUSEADDR: a port in use must fail to bind rather than be shared.
void socketOptions(socket_t sock) {
  int yes = 1;
  // Lets the port be bound again while connections of the closed listener linger in TIME_WAIT,
  // which re-opening after a refusal relies on.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

DevServer::DevServer(Service& service, Controls& controls, ListenOptions options)
    : service_(service),
      controls_(controls),
      options_(std::move(options)),
      apiConnections_(options_.connections),
      adminConnections_(options_.connections) {
  registerAuthRoutes(api_, service_);
  registerContentRoutes(api_, service_);
  registerLeaseRoutes(api_, service_);
  registerSyncRoutes(api_, service_);
  registerProgressRoutes(api_, service_);
  registerAdminRoutes(admin_, service_, controls_, *this);
}

DevServer::~DevServer() = default;

std::shared_ptr<httplib::Server> DevServer::makeServer(bool admin) {
  auto server =
      std::make_shared<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
  if (!server->is_valid()) {
    return nullptr;
  }
  (admin ? adminConnections_ : apiConnections_).attach(*server);
  server->set_socket_options(socketOptions);
  server->set_payload_max_length(kMaxBodyBytes);
  server->set_read_timeout(10);
  server->set_write_timeout(10);
  server->set_keep_alive_timeout(5);
  server->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    listenerRequest(req).ranges.clear();
    if (res.body.empty()) {
      if (res.status == 413) {
        sendError(res, 413, "payload_too_large", msg::kTooLarge);
      } else if (res.status == 404) {
        sendError(res, 404, "not_found", msg::kNotFound);
      } else if (res.status < 500) {
        sendError(res, res.status, "bad_request", msg::kBadJson);
      } else {
        sendError(res, res.status, "internal", msg::kInternal);
      }
    }
  });
  server->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendError(res, 500, "internal", msg::kInternal);
      });
  const auto handler = [this, admin](const httplib::Request& req, httplib::Response& res) {
    ConnectionGuard::requestRead();
    httplib::Request& own = listenerRequest(req);
    admin ? handleAdmin(own, res) : handleApi(own, res);
  };
  // Every body is read here, within kMaxBodyBytes however it is sent. The
  // service takes no form data: such a body is refused unread.
  const auto reading = [handler](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) {
      res.set_header("Connection", "close");
      sendError(res, 400, "bad_request", msg::kBadJson);
      return;
    }
    if (readBody(listenerRequest(req), res, reader)) {
      handler(req, res);
    }
  };
  // Runs before httplib reads a body. A request without Content-Length or
  // chunked body has no body (RFC 9112), but httplib would refuse such a
  // POST: it is answered here. A body for a route that wants a session is
  // read only when the caller's token is valid, and one for the admin
  // listener only with the admin token; otherwise the route answers (401)
  // with the body unread, and the connection is closed.
  server->set_pre_routing_handler([this, admin, handler](const httplib::Request& req,
                                                         httplib::Response& res) {
    const bool hasBody = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    if (!hasBody && req.method != "GET" && req.method != "HEAD") {
      handler(req, res);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (hasBody && (admin ? !adminCaller(req) : !callerAccepted(req))) {
      res.set_header("Connection", "close");
      handler(req, res);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Patch(".*", handler);
  server->Delete(".*", handler);
  server->Post(".*", reading);
  server->Put(".*", reading);
  server->Patch(".*", reading);
  server->Delete(".*", reading);
  server->Options(".*", handler);
  return server;
}

namespace {

// Runs a route, turning its failures into envelopes.
template <typename F>
void guarded(httplib::Response& res, F&& route) {
  // The ApiError clause comes first so that a deliberate failure keeps its status and code; other
  // standard exceptions become a plain 500 with their text on stderr only. Anything not derived
  // from std::exception passes through to the caller.
  try {
    route();
  } catch (const ApiError& e) {
    sendError(res, e.status(), e.code(), e.what());
  } catch (const std::exception& e) {
    // Internal failures are reported without request data (no tokens, no codes).
    std::cerr << "kivo_devservice: internal error: " << e.what() << std::endl;
    sendError(res, 500, "internal", msg::kInternal);
  }
}

}  // namespace

void DevServer::handleApi(httplib::Request& req, httplib::Response& res) {
  const std::int64_t seq = controls_.record(req);
  const std::optional<std::string> video = videoLessonId(req.path);
  // Only the video's own answer is cut into ranges, those it keeps.
  const httplib::Ranges asked = std::exchange(req.ranges, {});
  if (const int delay = controls_.latencyFor(req.path); delay > 0) {
    controls_.sleepFor(delay);
  }
  if (const auto fault = controls_.takeFault(req.method, req.path)) {
    res.status = fault->status;
    res.set_content(fault->body, fault->contentType);
  } else {
    guarded(res, [&] {
      const std::string base = kApiBase;
      if (req.path.rfind(base + "/", 0) == 0) {
        api_.dispatch(req.path.substr(base.size()), req, res);
      } else if (video && (req.method == "GET" || req.method == "HEAD")) {
        serveVideo(*video, asked, req, res);
      } else {
        sendError(res, 404, "not_found", msg::kNotFound);
      }
    });
  }
  controls_.complete(seq, res.status != -1 ? res.status : req.ranges.empty() ? 200 : 206);
  if (options_.verbose) {
    std::cerr << req.method << ' ' << req.path << ' ' << res.status << std::endl;
  }
}

bool DevServer::wantsSession(const httplib::Request& req) const {
  const std::string base = std::string(kApiBase) + "/";
  // Here base ends in a slash, so cutting one character less gives the same route path that
  // handleApi() dispatches.
  return req.path.rfind(base, 0) == 0 &&
         api_.needsSession(req.method, req.path.substr(base.size() - 1));
}

bool DevServer::callerAccepted(const httplib::Request& req) {
  if (!wantsSession(req)) {
    return true;
  }
  // The lock must be gone before the route runs, because the route locks the same non-recursive
  // mutex; it ends with this function.
  std::lock_guard lock(service_.mutex());
  try {
    authenticate(service_, req);
    return true;
  } catch (const ApiError&) {
    return false;
  }
}

bool DevServer::adminCaller(const httplib::Request& req) const {
  const std::optional<std::string> token = bearerToken(req);
  const std::string& expected = options_.adminToken;
  return token && !expected.empty() && token->size() == expected.size() &&
         CRYPTO_memcmp(token->data(), expected.data(), expected.size()) == 0;
}

void DevServer::handleAdmin(httplib::Request& req, httplib::Response& res) {
  req.ranges.clear();
  if (!adminCaller(req)) {
    sendError(res, 401, "unauthorized",
              "the admin API wants the token of the data folder's " + std::string(kAdminTokenFile) +
                  " file");
    return;
  }
  guarded(res, [&] {
    if (req.path.rfind("/admin", 0) != 0) {
      sendError(res, 404, "not_found", msg::kNotFound);
      return;
    }
    admin_.dispatch(req.path.substr(6), req, res);
  });
}

void DevServer::serveVideo(const std::string& lessonId, const httplib::Ranges& asked,
                           httplib::Request& req, httplib::Response& res) {
  std::shared_ptr<const PreviewVideos::Clip> clip;
  {
    std::lock_guard lock(service_.mutex());
    const auto lesson = service_.content().lesson(lessonId);
    if (lesson) {
      clip = service_.previews().clip(*lesson);
    }
  }
  if (!clip) {
    throw ApiError(404, "not_found", msg::kNotFound);
  }
  const std::string& video = clip->bytes;
  res.set_header("Accept-Ranges", "bytes");
  if (!asked.empty()) {
    // httplib cuts the body into the ranges left here; each byte comes once.
    std::optional<httplib::Ranges> ranges = coalescedRanges(asked, video.size());
    if (!ranges) {
      res.set_header("Content-Range", "bytes */" + std::to_string(video.size()));
      throw ApiError(416, "range_not_satisfiable", msg::kBadRange);
    }
    req.ranges = std::move(*ranges);
  }
  // The status stays unset: httplib answers 200, or 206 for a Range request.
  res.set_header("Cache-Control", "public, max-age=3600");
  res.set_content(video, "video/mp4");
}

bool DevServer::bindApi(httplib::Server& server) {
  // A port_ of 0 means the API has not been bound yet. With option 0 the system picks a port, and
  // storing it makes later openings return to that same port, as clients expect.
  if (port_ == 0 && options_.port == 0) {
    const int bound = server.bind_to_any_port(kHost);
    if (bound <= 0) {
      return false;
    }
    port_ = bound;
    return true;
  }
  const int port = port_ != 0 ? port_.load() : options_.port;
  // Re-opening after a refusal may briefly race the closed socket.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (server.bind_to_port(kHost, port)) {
      port_ = port;
      return true;
    }
    if (port_ == 0) {
      return false;  // first start: the port is someone else's
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool DevServer::run() {
  std::shared_ptr<httplib::Server> api = makeServer(false);
  if (!api) {
    std::cerr << "kivo_devservice: cannot load the certificate or key" << std::endl;
    return false;
  }
  if (options_.adminPort) {
    adminServer_ = makeServer(true);
    const int bound =
        *options_.adminPort == 0
            ? adminServer_->bind_to_any_port(kHost)
            : (adminServer_->bind_to_port(kHost, *options_.adminPort) ? *options_.adminPort : -1);
    if (bound <= 0) {
      std::cerr << "kivo_devservice: cannot listen on the admin port" << std::endl;
      return false;
    }
    adminPort_ = bound;
  }
  if (!bindApi(*api)) {
    std::cerr << "kivo_devservice: cannot listen on 127.0.0.1:" << options_.port << std::endl;
    return false;
  }
  std::thread adminThread;
  if (adminServer_) {
    std::cout << "admin on https://" << kHost << ':' << adminPort_ << "/admin" << std::endl;
    adminThread = std::thread([this] { adminServer_->listen_after_bind(); });
  }
  std::cout << "listening on https://" << kHost << ':' << port_ << kApiBase << std::endl;

  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopping_) {
        break;
      }
      apiServer_ = api;
      listening_ = true;
    }
    changed_.notify_all();
    api->listen_after_bind();
    {
      std::unique_lock lock(mutex_);
      apiServer_ = nullptr;
      listening_ = false;
      changed_.notify_all();
      // Closed: either stopping, or refusing until the time is up or resume().
      while (!stopping_ && refusing_) {
        if (refuseUntil_) {
          if (changed_.wait_until(lock, *refuseUntil_) == std::cv_status::timeout) {
            refusing_ = false;
            refuseUntil_.reset();
          }
        } else {
          changed_.wait(lock);
        }
      }
      if (stopping_) {
        break;
      }
    }
    api = makeServer(false);
    if (!api || !bindApi(*api)) {
      std::cerr << "kivo_devservice: cannot listen again on 127.0.0.1:" << port_ << std::endl;
      stop();
      break;
    }
  }
  if (adminServer_) {
    stopListener(*adminServer_);
    adminThread.join();
  }
  return true;
}

void DevServer::stopListener(httplib::Server& server) {
  // A listener that has been bound but not yet entered its accept loop would
  // ignore stop(); wait until it runs.
  for (int i = 0; i < 500 && !server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  server.stop();
}

// Takes a shared copy of the listener and releases mutex_ before closing it, since run() needs
// that mutex once its listener returns. It does not wait for run() to finish.
void DevServer::stop() {
  std::shared_ptr<httplib::Server> api;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    api = apiServer_;
  }
  changed_.notify_all();
  controls_.shutdown();
  if (api) {
    stopListener(*api);
  }
}

void DevServer::refuse(std::optional<int> millis) {
  std::unique_lock lock(mutex_);
  refusing_ = true;
  if (millis) {
    // The time counts from this call, not from the actual closing, on a clock that wall-clock
    // changes do not affect: refuse(3000) ends about three seconds from now.
    refuseUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(*millis);
  } else {
    refuseUntil_.reset();
  }
  if (listening_ && apiServer_) {
    const std::shared_ptr<httplib::Server> api = apiServer_;
    // run() must take mutex_ to clear listening_, so keeping it here would stall both sides. The
    // shared copy keeps the server alive meanwhile.
    lock.unlock();
    stopListener(*api);
    lock.lock();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !listening_ || stopping_; });
  }
}

// Waits up to ten seconds for run() to publish a new listener, so a caller can normally connect on
// return. With the API already open it returns at once.
void DevServer::resume() {
  std::unique_lock lock(mutex_);
  refusing_ = false;
  refuseUntil_.reset();
  changed_.notify_all();
  changed_.wait_for(lock, std::chrono::seconds(10), [this] { return listening_ || stopping_; });
}

Json DevServer::refuseState() const {
  std::lock_guard lock(mutex_);
  Json state = {{"refusing", refusing_}, {"listening", listening_}, {"port", port_.load()}};
  // Present only for a refusal with a deadline; one that lasts until resume() has no remaining
  // time to report.
  if (refuseUntil_) {
    state["remainingMillis"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   *refuseUntil_ - std::chrono::steady_clock::now())
                                   .count();
  }
  return state;
}

}  // namespace kivo::dev
