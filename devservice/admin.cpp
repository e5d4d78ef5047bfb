/*
 * Serves the admin HTTP endpoints that steer and inspect a running service, and writes the token
 * file for them. A handler parses the request, changes or reads the service, the controls or the
 * server, and answers with the resulting state, so a caller sees the effect of its own change.
 * Handlers that touch settings or the database hold the service mutex, because the helpers they
 * call take no lock themselves. Bad input leaves a handler as an ApiError, thrown before the
 * change it would have made.
 */
#include "admin.h"

#include "auth.h"
#include "controls.h"
#include "database.h"
#include "grading.h"
#include "options.h"
#include "server.h"
#include "service.h"

#include "crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kivo::dev {

// The token goes to a temporary file beside the target and is then renamed over it, so a reader
// finds either the old token or the complete new one, not a half-written file. The temporary file
// has to be in the same directory because rename does not work across file systems.
std::string writeAdminToken(const std::string& dataDir) {
  const std::string token = randomHex(32);
  const std::string path = (std::filesystem::path(dataDir) / kAdminTokenFile).string();
  // mkstemp replaces the six X characters in place, so this has to be a writable string of its
  // own; afterwards it holds the real name that rename and unlink need.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());  // 0600, created anew
  if (fd < 0) {
    throw std::runtime_error("cannot write the admin token: " + std::string(std::strerror(errno)));
  }
  const std::string text = token + "\n";
  // A short write counts as failure. The fsync comes before the rename, so the final name is not
  // given to a file whose contents have not been flushed.
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
                       ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  // Saved at once, because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // If writing succeeded, the rename failed and errno is still its own; otherwise the saved
    // value applies. It is picked before unlink, which may change errno again.
    const int failure = written ? errno : error;
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write the admin token: " +
                             std::string(std::strerror(failure)));
  }
  return token;
}

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

ApiError badAdmin(const std::string& what) { return ApiError(400, "bad_request", what); }

// The caller holds the service mutex. Both GET and POST /rules answer with this, so a partial
// update still returns the full set.
Json rulesJson(const Settings& s) {
  Json quiet = nullptr;
  // Quiet hours that start and end at the same time count as none, just like a missing bound, and
  // are reported as null.
  if (s.lease.quietStart && s.lease.quietEnd && *s.lease.quietStart != *s.lease.quietEnd) {
    quiet = formatClockTime(*s.lease.quietStart) + "-" + formatClockTime(*s.lease.quietEnd);
  }
  return {{"dailyLimitSeconds", s.lease.dailyLimitSeconds},
          {"quietHours", quiet},
          {"leaseSeconds", s.lease.leaseSeconds},
          {"reminderSeconds", s.lease.reminderSeconds},
          {"otpIntervalSeconds", s.otpIntervalSeconds},
          {"otpDailyLimit", s.otpDailyLimit},
          {"parentPhone", s.parentPhone},
          {"syncPageSize", s.syncPageSize},
          {"recommendationLimit", s.recommendationLimit},
          {"weekGoal", s.weekGoal},
          {"catalogRevision", s.catalogRevision}};
}

// Reads an optional whole number. A missing key returns `current` without a range check, which is
// what makes partial updates work; a key that is present but null, fractional or out of range is
// an error.
int intField(const Json& body, const char* key, int current, int min, int max) {
  const auto it = body.find(key);
  if (it == body.end()) {
    return current;
  }
  // The range is checked in 64 bits before the value is narrowed to int. Narrowed first,
  // 4294967297 would typically turn into 1 and pass a range of 1 to 1000.
  if (!isInteger(*it) || it->get<std::int64_t>() < min || it->get<std::int64_t>() > max) {
    throw badAdmin(std::string(key) + " must be a whole number from " + std::to_string(min) +
                   " to " + std::to_string(max));
  }
  return it->get<int>();
}

// The caller holds the service mutex. The catalogue revision is not read here, since POST /catalog
// sets it through the service.
void updateRules(Settings& s, const Json& body) {
  // Changes are collected in a copy, so a bad field late in the body throws without leaving the
  // earlier ones applied.
  Settings next = s;
  next.lease.dailyLimitSeconds =
      intField(body, "dailyLimitSeconds", next.lease.dailyLimitSeconds, 0, 86400);
  next.lease.leaseSeconds = intField(body, "leaseSeconds", next.lease.leaseSeconds, 1, 86400);
  next.lease.reminderSeconds =
      intField(body, "reminderSeconds", next.lease.reminderSeconds, 0, 86400);
  next.otpIntervalSeconds = intField(body, "otpIntervalSeconds", next.otpIntervalSeconds, 0, 86400);
  next.otpDailyLimit = intField(body, "otpDailyLimit", next.otpDailyLimit, 0, 100000);
  next.syncPageSize = intField(body, "syncPageSize", next.syncPageSize, 1, 1000);
  next.recommendationLimit =
      intField(body, "recommendationLimit", next.recommendationLimit, 0, 100);
  next.weekGoal = intField(body, "weekGoal", next.weekGoal, 0, 7);
  if (const auto it = body.find("quietHours"); it != body.end()) {
    // JSON null switches quiet hours off, while leaving the key out keeps them as they are.
    if (it->is_null()) {
      parseQuietHours("off", next.lease);
    } else if (!it->is_string() || !parseQuietHours(it->get<std::string>(), next.lease)) {
      throw badAdmin("quietHours must be \"HH:MM-HH:MM\" or null");
    }
  }
  if (const auto it = body.find("parentPhone"); it != body.end()) {
    if (!it->is_string() || !validPhone(it->get<std::string>())) {
      throw badAdmin("parentPhone must be an 11-digit number");
    }
    // signIn compares a phone with this value only when it creates an account, so a change here
    // does not alter the role of accounts that already exist.
    next.parentPhone = it->get<std::string>();
  }
  s = next;
}

Json clockJson(Service& service) {
  // Read once, so that both forms of the time in the answer name the same second even while the
  // clock runs.
  const Seconds now = service.clock().now();
  return {{"now", isoTime(now)}, {"epochSeconds", now}, {"frozen", service.clock().frozen()}};
}

// The caller holds the service mutex. An unknown id gives 404 before any other table is read.
Json studentJson(Service& service, const std::string& id) {
  Database& db = service.db();
  const auto account = findAccount(service, id);
  if (!account) {
    throw ApiError(404, "not_found", "no such student");
  }
  const Seconds now = service.clock().now();
  // These defaults stand when there is no screen-time row for today or no current lease.
  Json result = {{"id", account->id},
                 {"role", account->role},
                 {"points", account->points},
                 {"usedSecondsToday", 0},
                 {"leaseHeld", false}};
  Statement usage(db, "SELECT used_seconds FROM screen_time WHERE student_id=? AND day=?");
  usage.bind(1, id).bind(2, chinaDay(now));
  if (usage.step()) {
    result["usedSecondsToday"] = usage.integer(0);
  }
  Statement lease(db, "SELECT holder, lease_until FROM leases WHERE student_id=?");
  lease.bind(1, id);
  // A lease counts only with a non-empty holder and an end later than now. With lease_until at
  // 1000 it is held at 999 and no longer held at 1000; leaseUntil is then left out.
  if (lease.step() && !lease.text(0).empty() && lease.integer(1) > now) {
    result["leaseHeld"] = true;
    result["leaseUntil"] = isoTime(lease.integer(1));
  }
  Statement events(db, "SELECT COUNT(*) FROM events WHERE student_id=?");
  events.bind(1, id);
  // COUNT without GROUP BY yields one row even when nothing matches, so the result of step needs
  // no check.
  events.step();
  result["events"] = events.integer(0);
  Statement changes(db, "SELECT COUNT(*), MAX(seq) FROM changes WHERE student_id=?");
  changes.bind(1, id);
  changes.step();
  result["changes"] = changes.integer(0);
  return result;
}

// Builds a fault from the request without registering it, so a throw here leaves the existing
// faults as they were. Without count and status it describes one answer with status 500.
Fault parseFault(const Json& body) {
  Fault fault;
  fault.path = requireText(body, "path", "path is required");
  if (const auto it = body.find("method"); it != body.end() && it->is_string()) {
    fault.method = it->get<std::string>();
  }
  fault.remaining = intField(body, "count", 1, 1, 100000);
  fault.status = intField(body, "status", 500, 100, 599);
  // The first match decides the body: an explicit text, then "malformed", then an error envelope
  // around the message. A body sent together with "malformed": true is therefore used as given.
  if (const auto it = body.find("body"); it != body.end()) {
    if (!it->is_string()) {
      throw badAdmin("body must be text");
    }
    fault.body = it->get<std::string>();
  } else if (body.value("malformed", false)) {
    // Deliberately cut off inside a string, so a client that parses it as JSON must fail.
    fault.body = R"({"code":"OK","data":{"trunc)";
  } else {
    const std::string message = body.value("message", std::string("模拟的服务故障。"));
    fault.body = dumpJson({{"code", "injected"}, {"data", nullptr}, {"message", message}});
  }
  if (const auto it = body.find("contentType"); it != body.end() && it->is_string()) {
    fault.contentType = it->get<std::string>();
  }
  return fault;
}

}  // namespace

// The handlers keep references to the service, the controls and the server, so these must outlive
// the router that holds the handlers.
void registerAdminRoutes(Router& router, Service& service, Controls& controls, DevServer& server) {
  router.add("GET", "/health", [&server](const Request&, Response& res, const PathMatch&) {
    sendData(res, {{"ok", true}, {"port", server.port()}});
  });

  router.add("GET", "/rules", [&service](const Request&, Response& res, const PathMatch&) {
    std::lock_guard lock(service.mutex());
    sendData(res, rulesJson(service.settings()));
  });
  router.add("POST", "/rules", [&service](const Request& req, Response& res, const PathMatch&) {
    // Parsed before the lock is taken, so a bad body is refused without holding up other requests.
    const Json body = parseObjectBody(req);
    std::lock_guard lock(service.mutex());
    updateRules(service.settings(), body);
    sendData(res, rulesJson(service.settings()));
  });

  router.add("GET", "/clock", [&service](const Request&, Response& res, const PathMatch&) {
    sendData(res, clockJson(service));
  });
  router.add("POST", "/clock", [&service](const Request& req, Response& res, const PathMatch&) {
    const Json body = parseObjectBody(req);
    // The forms are tried in order: "system": true wins over "now", and "now" over
    // "advanceSeconds". "system": false falls through to the other two.
    if (body.value("system", false)) {
      service.clock().useSystemTime();
    } else if (const auto now = body.find("now"); now != body.end()) {
      // A value that is not a string becomes nullopt too, so it gets the same error as text that
      // does not parse.
      const auto t = now->is_string() ? parseIsoTime(now->get<std::string>()) : std::nullopt;
      if (!t) {
        throw badAdmin("now must be an ISO-8601 date-time");
      }
      // Without "freeze" the clock stays frozen or running as it was before.
      service.clock().setNow(*t, body.value("freeze", service.clock().frozen()));
    } else if (const auto delta = body.find("advanceSeconds"); delta != body.end()) {
      if (!isInteger(*delta)) {
        throw badAdmin("advanceSeconds must be a whole number");
      }
      service.clock().advance(delta->get<Seconds>());
    } else {
      throw badAdmin("give now, advanceSeconds or system");
    }
    sendData(res, clockJson(service));
  });

  router.add("GET", "/latency", [&controls](const Request&, Response& res, const PathMatch&) {
    sendData(res, {{"latency", controls.latencies()}});
  });
  router.add("POST", "/latency", [&controls](const Request& req, Response& res, const PathMatch&) {
    const Json body = parseObjectBody(req);
    // A body without a path sets the entry "*", and one without millis sets 0. The upper bound of
    // 600000 is ten minutes.
    controls.setLatency(body.value("path", std::string("*")),
                        intField(body, "millis", 0, 0, 600000));
    sendData(res, {{"latency", controls.latencies()}});
  });
  router.add("DELETE", "/latency", [&controls](const Request&, Response& res, const PathMatch&) {
    controls.clearLatency();
    sendData(res, {{"latency", controls.latencies()}});
  });

  router.add("GET", "/faults", [&controls](const Request&, Response& res, const PathMatch&) {
    sendData(res, {{"faults", controls.faults()}});
  });
  router.add("POST", "/faults", [&controls](const Request& req, Response& res, const PathMatch&) {
    controls.addFault(parseFault(parseObjectBody(req)));
    sendData(res, {{"faults", controls.faults()}});
  });
  router.add("DELETE", "/faults", [&controls](const Request&, Response& res, const PathMatch&) {
    controls.clearFaults();
    sendData(res, {{"faults", controls.faults()}});
  });

  router.add("GET", "/refuse", [&server](const Request&, Response& res, const PathMatch&) {
    sendData(res, server.refuseState());
  });
  router.add("POST", "/refuse", [&server](const Request& req, Response& res, const PathMatch&) {
    const Json body = parseObjectBody(req);
    // Stays empty when millis is absent, so the server can tell "no duration given" from a
    // duration of 0. The bound of 3600000 is one hour.
    std::optional<int> millis;
    if (body.contains("millis")) {
      millis = intField(body, "millis", 0, 0, 3600000);
    }
    server.refuse(millis);
    sendData(res, server.refuseState());
  });
  router.add("DELETE", "/refuse", [&server](const Request&, Response& res, const PathMatch&) {
    server.resume();
    sendData(res, server.refuseState());
  });

  router.add("GET", "/requests", [&controls](const Request& req, Response& res, const PathMatch&) {
    std::int64_t since = 0;
    if (req.has_param("since")) {
      try {
        since = std::stoll(req.get_param_value("since"));
      } catch (const std::exception&) {
        throw badAdmin("since must be a number");
      }
    }
    sendData(res, {{"requests", controls.requests(since)}});
  });
  router.add("DELETE", "/requests", [&controls](const Request&, Response& res, const PathMatch&) {
    controls.clearRequests();
    sendData(res, Json::object());
  });

  router.add("GET", "/otp", [&service](const Request& req, Response& res, const PathMatch&) {
    std::lock_guard lock(service.mutex());
    // The code comes from memory, because the challenges table holds just its hash. After a
    // successful verification for that phone, or a restart of the process, this answers 404.
    const auto code = lastDevelopmentCode(service, req.get_param_value("phone"));
    if (!code) {
      throw ApiError(404, "not_found", "no code was sent to this number");
    }
    sendData(res, {{"code", *code}});
  });
  router.add("GET", "/captcha", [&service](const Request& req, Response& res, const PathMatch&) {
    std::lock_guard lock(service.mutex());
    // Reading the answer does not use the captcha up; the row stays until an OTP request names it
    // or handleCaptcha clears it after expiry.
    Statement q(service.db(), "SELECT answer FROM captchas WHERE id=?");
    q.bind(1, req.get_param_value("id"));
    if (!q.step()) {
      throw ApiError(404, "not_found", "no such captcha");
    }
    sendData(res, {{"code", q.text(0)}});
  });
  router.add("POST", "/session", [&service](const Request& req, Response& res, const PathMatch&) {
    const Json body = parseObjectBody(req);
    const std::string phone = requireText(body, "phone", "phone is required");
    if (!validPhone(phone)) {
      throw badAdmin("phone must be an 11-digit number beginning with 1");
    }
    std::lock_guard lock(service.mutex());
    // The same signIn that ends the normal login, so a phone not seen before gets an account here
    // too. It expects the mutex to be held.
    sendData(res, signIn(service, phone));
  });
  router.add("POST", "/catalog", [&service](const Request& req, Response& res, const PathMatch&) {
    const Json body = parseObjectBody(req);
    std::lock_guard lock(service.mutex());
    // A missing revision means 0 here, not the current one. The answer is built under the same
    // lock and so shows the versions that belong to this revision.
    service.setCatalogRevision(intField(body, "revision", 0, 0, 1000));
    sendData(res, {{"revision", service.settings().catalogRevision},
                   {"math", service.content().versionId("math")},
                   {"chinese", service.content().versionId("chinese")}});
  });
  router.add("GET", "/students/([^/]+)/events",
             [&service](const Request&, Response& res, const PathMatch& m) {
               std::lock_guard lock(service.mutex());
               // event_id breaks ties between events received in the same second, which keeps the
               // order stable between calls. A student id that does not exist gives an empty list,
               // not 404.
               Statement rows(service.db(),
                              "SELECT event_id, status FROM events WHERE student_id=? "
                              "ORDER BY received_at, event_id");
               rows.bind(1, std::string(m[1]));
               Json events = Json::array();
               while (rows.step()) {
                 events.push_back({{"id", rows.text(0)}, {"status", rows.text(1)}});
               }
               sendData(res, {{"events", events}});
             });
  // {"questionId": text, "correct": true, false or null}: the verdict every
  // later answer to that question gets (null: graded as usual again).
  router.add("POST", "/grading", [](const Request& req, Response& res, const PathMatch&) {
    const Json body = parseObjectBody(req);
    const auto id = body.find("questionId");
    const auto correct = body.find("correct");
    // The limit of 200 counts bytes, so an id of 67 three-byte characters (201 bytes) is refused.
    if (id == body.end() || !id->is_string() || id->get<std::string>().empty() ||
        id->get<std::string>().size() > 200) {
      throw badAdmin("questionId must be a non-empty text");
    }
    // "correct" must be present even to remove a verdict: null is an instruction, a missing key an
    // error.
    if (correct == body.end() || !(correct->is_boolean() || correct->is_null())) {
      throw badAdmin("correct must be true, false or null");
    }
    // An empty optional removes the verdict, while an optional holding false marks answers wrong;
    // the two must not be merged.
    setGradingVerdict(id->get<std::string>(), correct->is_null()
                                                  ? std::nullopt
                                                  : std::optional<bool>(correct->get<bool>()));
    sendData(res, {{"questionId", *id}, {"correct", *correct}});
  });
  router.add("DELETE", "/grading", [](const Request&, Response& res, const PathMatch&) {
    clearGradingVerdicts();
    sendData(res, Json::object());
  });
  router.add("GET", "/students/([^/]+)",
             [&service](const Request&, Response& res, const PathMatch& m) {
               std::lock_guard lock(service.mutex());
               sendData(res, studentJson(service, m[1]));
             });
}

}  // namespace kivo::dev
