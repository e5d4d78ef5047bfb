// kivo_devservice's request handling in process, on a database in a
// temporary folder (TMPDIR), made once per run with one signed-in student.
// Input: a method byte, a caller byte (the student's token, none, a token
// the service never issued, or a malformed Authorization header), then the
// path (relative to the API base; a leading '!' takes it as a full path) up
// to the first newline, and the body after it. Checks:
//  - nothing escapes but an answer: every request gets a status 200–599;
//  - a route for session holders answers 401 to a caller without a valid
//    token;
//  - every JSON answer is the envelope: "code" "OK" with "data" on 2xx, a
//    "code" and a "message" otherwise.

#include "auth.h"
#include "controls.h"
#include "http.h"
#include "server.h"
#include "service.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using kivo::dev::Json;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

struct Rig {
  QTemporaryDir folder;
  kivo::dev::Service service{folder.path().toStdString(), kivo::dev::Settings{}, std::string(),
                             std::string()};
  kivo::dev::Controls controls;
  kivo::dev::DevServer server{service, controls, kivo::dev::ListenOptions{}};
  std::string token = kivo::dev::signIn(service, "13800000001").at("token").get<std::string>();
};

Rig& rig() {
  static Rig instance;
  return instance;
}

const char* const kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  Rig& r = rig();
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t newline = text.find('\n');
  std::string path = text.substr(0, newline);
  const std::string body = newline == std::string::npos ? std::string() : text.substr(newline + 1);

  httplib::Request req;
  req.method = kMethods[data[0] % std::size(kMethods)];
  req.path = !path.empty() && path[0] == '!' ? path.substr(1) : kivo::dev::kApiBase + path;
  req.body = body;
  req.set_header("Content-Length", std::to_string(body.size()));
  const int caller = data[1] % 4;
  if (caller == 0) {
    req.set_header("Authorization", "Bearer " + r.token);
  } else if (caller == 2) {
    req.set_header("Authorization", "Bearer 00000000000000000000000000000000");
  } else if (caller == 3) {
    req.set_header("Authorization", path);
  }

  httplib::Response res;
  r.server.serve(req, res);
  // The listener sends 200 for an answer that set no status (a file).
  const int status = res.status == -1 ? 200 : res.status;
  check(status >= 200 && status <= 599);

  httplib::Request asGet = req;
  asGet.method = req.method == "HEAD" ? "GET" : req.method;
  if (caller != 0 && r.server.wantsSession(asGet)) {
    check(status == 401);
  }

  if (res.get_header_value("Content-Type").rfind("application/json", 0) == 0) {
    const Json answer = Json::parse(res.body, nullptr, false);
    check(answer.is_object() && answer.contains("code"));
    if (status < 300) {
      check(answer["code"] == "OK" && answer.contains("data"));
    } else {
      check(answer["code"] != "OK" && answer.contains("message"));
    }
  }
  return 0;
}
