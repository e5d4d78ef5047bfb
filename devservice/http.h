#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::dev {

using Json = nlohmann::ordered_json;

// Base path of every API route.
inline constexpr const char* kApiBase = "/kivo/api/v1";
// Largest request body the service reads.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// Bounds of any JSON text the service parses: levels of nested lists and
// objects (the top-level value is level 1) and bytes.
inline constexpr int kJsonDepthLimit = 64;
inline constexpr std::size_t kJsonSizeLimit = 8 * 1024 * 1024;
// Most ranges one Range request may ask for.
inline constexpr std::size_t kMaxRanges = 16;

// A failure answered with the envelope {"code", "message"} and a status.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, const std::string& message)
      : std::runtime_error(message), status_(status), code_(std::move(code)) {}
  int status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  int status_;
  std::string code_;
};

// Messages shared by several routes.
namespace msg {
inline constexpr const char* kBadJson = "请求内容格式不正确。";
inline constexpr const char* kNotFound = "没有找到请求的内容。";
inline constexpr const char* kMethod = "不支持这种请求方式。";
inline constexpr const char* kTooLarge = "请求内容太大。";
inline constexpr const char* kTooDeep = "请求内容嵌套太深。";
inline constexpr const char* kBadRange = "请求的内容范围无效。";
inline constexpr const char* kUnauthorized = "登录已过期，请重新登录。";
inline constexpr const char* kParentOnly = "家长账号不能使用学生功能。";
inline constexpr const char* kInternal = "服务暂时不可用，请稍后重试。";
}  // namespace msg

std::string dumpJson(const Json& value);
void sendData(httplib::Response& res, const Json& data, int status = 200);
void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message);

// `text` as JSON within kJsonDepthLimit and kJsonSizeLimit, checked while
// it is parsed; none when it is not JSON. Text beyond a limit throws a 400
// ApiError.
std::optional<Json> parseBoundedJson(std::string_view text);
// JSON the service stored itself, read within the same limits; a discarded
// value when the text is not JSON or passes a limit.
Json storedJson(std::string_view text);
// Levels of nested lists and objects in `value` (a scalar is level 1).
int jsonDepth(const Json& value);

// The request body as a JSON object; an empty body counts as {}. Parsed
// with parseBoundedJson, so once per call: a route calls it at most once,
// after it has checked the caller's token.
Json parseObjectBody(const httplib::Request& req);
// The token of an "Authorization: Bearer <token>" header.
std::optional<std::string> bearerToken(const httplib::Request& req);

// Typed readers of request fields; each throws a 400 ApiError with the given
// Chinese message when the key is missing or has another type.
std::string requireText(const Json& object, const char* key, const char* message);
std::int64_t requireInteger(const Json& object, const char* key, const char* message);
bool isInteger(const Json& value);

// The byte ranges a Range request asks of a body of `size` bytes, each as
// first and last byte within the body, in ascending order, with overlapping
// and adjacent ones merged: an answer holds each byte at most once. None
// when more than kMaxRanges were asked for or none lies within the body.
std::optional<httplib::Ranges> coalescedRanges(const httplib::Ranges& asked, std::size_t size);

// Number of Unicode code points of UTF-8 text.
std::size_t utf8Length(const std::string& text);

// The path a route matched ([0]) and the segments its "([^/]+)" parts took.
using PathMatch = std::vector<std::string>;

// Who may call a route: anyone, or only the holder of a valid session token.
enum class Access { Open, Session };

// A small method + path router over paths relative to the API base. A
// pattern is a path whose segments are literal or "([^/]+)" (any non-empty
// segment); paths are compared segment by segment, without regular
// expressions.
class Router {
 public:
  using Handler =
      std::function<void(const httplib::Request&, httplib::Response&, const PathMatch&)>;

  void add(const std::string& method, const std::string& pattern, Handler handler,
           Access access = Access::Open);
  // Answers 404 or 405 itself when nothing matches.
  void dispatch(const std::string& path, const httplib::Request& req, httplib::Response& res) const;
  // Whether the route for method and path wants a session token.
  bool needsSession(const std::string& method, const std::string& path) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
    Access access;
  };
  static std::optional<PathMatch> match(const Route& route, const std::string& path);
  std::vector<Route> routes_;
};

}  // namespace kivo::dev
