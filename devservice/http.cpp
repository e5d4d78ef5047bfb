#include "http.h"

namespace kivo::dev {

std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void sendData(httplib::Response& res, const Json& data, int status) {
  res.status = status;
  res.set_content(dumpJson(Json{{"code", "OK"}, {"data", data}}),
                  "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message) {
  res.status = status;
  res.set_content(dumpJson(Json{{"code", code}, {"data", nullptr}, {"message", message}}),
                  "application/json; charset=utf-8");
}

Json parseObjectBody(const httplib::Request& req) {
  if (req.body.empty()) {
    return Json::object();
  }
  Json value = Json::parse(req.body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    throw ApiError(400, "bad_request", msg::kBadJson);
  }
  return value;
}

std::optional<std::string> bearerToken(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  static const std::string prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  return header.substr(prefix.size());
}

std::string requireText(const Json& object, const char* key, const char* message) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    throw ApiError(400, "bad_request", message);
  }
  return it->get<std::string>();
}

bool isInteger(const Json& value) {
  return value.is_number_integer() || value.is_number_unsigned();
}

std::int64_t requireInteger(const Json& object, const char* key, const char* message) {
  const auto it = object.find(key);
  if (it == object.end() || !isInteger(*it)) {
    throw ApiError(400, "bad_request", message);
  }
  return it->get<std::int64_t>();
}

std::size_t utf8Length(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
  routes_.push_back({method, std::regex(pattern), std::move(handler)});
}

void Router::dispatch(const std::string& path, const httplib::Request& req,
                      httplib::Response& res) const {
  bool pathKnown = false;
  // A HEAD request is answered like a GET; httplib drops the body.
  const std::string method = req.method == "HEAD" ? "GET" : req.method;
  for (const Route& route : routes_) {
    std::smatch match;
    if (!std::regex_match(path, match, route.pattern)) {
      continue;
    }
    pathKnown = true;
    if (route.method == method) {
      route.handler(req, res, match);
      return;
    }
  }
  if (pathKnown) {
    sendError(res, 405, "method_not_allowed", msg::kMethod);
  } else {
    sendError(res, 404, "not_found", msg::kNotFound);
  }
}

}  // namespace kivo::dev
