#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo::dev {

using Json = nlohmann::ordered_json;

// Base path of every API route.
inline constexpr const char* kApiBase = "/kivo/api/v1";
// Largest request body the service reads.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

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
inline constexpr const char* kUnauthorized = "登录已过期，请重新登录。";
inline constexpr const char* kParentOnly = "家长账号不能使用学生功能。";
inline constexpr const char* kInternal = "服务暂时不可用，请稍后重试。";
}  // namespace msg

std::string dumpJson(const Json& value);
void sendData(httplib::Response& res, const Json& data, int status = 200);
void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message);

// The request body as a JSON object; an empty body counts as {}.
Json parseObjectBody(const httplib::Request& req);
// The token of an "Authorization: Bearer <token>" header.
std::optional<std::string> bearerToken(const httplib::Request& req);

// Typed readers of request fields; each throws a 400 ApiError with the given
// Chinese message when the key is missing or has another type.
std::string requireText(const Json& object, const char* key, const char* message);
std::int64_t requireInteger(const Json& object, const char* key, const char* message);
bool isInteger(const Json& value);

// Number of Unicode code points of UTF-8 text.
std::size_t utf8Length(const std::string& text);

// A small method + regex router over paths relative to the API base.
class Router {
 public:
  using Handler =
      std::function<void(const httplib::Request&, httplib::Response&, const std::smatch&)>;

  void add(const std::string& method, const std::string& pattern, Handler handler);
  // Answers 404 or 405 itself when nothing matches.
  void dispatch(const std::string& path, const httplib::Request& req,
                httplib::Response& res) const;

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace kivo::dev
