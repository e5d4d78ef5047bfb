/*
 * Holds the request and answer helpers of the HTTP service and its router. Bodies are parsed
 * within size and depth limits, fields are read with type checks, and a breach is thrown as an
 * ApiError for the caller to turn into an answer. Router splits patterns into segments when a
 * route is added and compares them with the segments of each request path. Results and errors
 * leave through sendData and sendError, which share one JSON envelope.
 */
#include "http.h"

#include <algorithm>

namespace kivo::dev {

namespace {

// Thrown from inside the parser, before a value nested past the limit exists.
struct TooDeep {};

// Empty segments are kept: "/sync" gives "" and "sync", and "/sync/" a third, empty one, so a
// trailing slash makes a different path.
std::vector<std::string> segmentsOf(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

constexpr std::string_view kAnySegment = "([^/]+)";
// What a kAnySegment part of a pattern stands as among its segments.
constexpr std::string_view kCapture = "\x01";

std::vector<std::string> patternSegments(const std::string& pattern) {
  std::vector<std::string> segments = segmentsOf(pattern);
  // "([^/]+)" holds a "/" of its own: its two halves are joined again.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    // Splitting at the "/" leaves "([^" and "]+)", the parts of kAnySegment before and after its
    // index 3.
    if (segments[i] == kAnySegment.substr(0, 3) && segments[i + 1] == kAnySegment.substr(4)) {
      segments[i] = kCapture;
      segments.erase(segments.begin() + std::ptrdiff_t(i) + 1);
    }
  }
  return segments;
}

}  // namespace

// Invalid UTF-8 is written as U+FFFD; the library's default would throw in the middle of
// answering.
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

std::optional<Json> parseBoundedJson(std::string_view text) {
  // Checked before parsing, so that an oversized text costs no parsing work or memory.
  if (text.size() > kJsonSizeLimit) {
    throw ApiError(400, "bad_request", msg::kTooLarge);
  }
  // The callback sees the number of levels already open when a list or an
  // object starts.
  const Json::parser_callback_t bounded = [](int depth, Json::parse_event_t event, Json&) {
    // The outermost list arrives with depth 0, the 64th nested one with 63 and passes; the 65th
    // arrives with 64 and is refused.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kJsonDepthLimit) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    // The last argument turns off exceptions for syntax errors, which come back as a discarded
    // value; TooDeep still passes through the parser.
    Json value = Json::parse(text.begin(), text.end(), bounded, false);
    if (value.is_discarded()) {
      return std::nullopt;
    }
    return value;
  } catch (const TooDeep&) {
    throw ApiError(400, "bad_request", msg::kTooDeep);
  }
}

// Never lets an ApiError out, so a caller has to test the result with is_discarded() before using
// it.
Json storedJson(std::string_view text) {
  try {
    return parseBoundedJson(text).value_or(Json(Json::value_t::discarded));
  } catch (const ApiError&) {
    return Json(Json::value_t::discarded);
  }
}

// Scalars count as a level: [] is 1, [1] is 2 and [[1]] is 3. The recursion goes as deep as the
// value is nested.
int jsonDepth(const Json& value) {
  int deepest = 0;
  if (value.is_structured()) {
    for (const Json& element : value) {
      deepest = std::max(deepest, jsonDepth(element));
    }
  }
  return deepest + 1;
}

Json parseObjectBody(const httplib::Request& req) {
  if (req.body.empty()) {
    return Json::object();
  }
  std::optional<Json> value = parseBoundedJson(req.body);
  if (!value || !value->is_object()) {
    throw ApiError(400, "bad_request", msg::kBadJson);
  }
  return std::move(*value);
}

std::optional<std::string> bearerToken(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  static const std::string prefix = "Bearer ";
  // The <= also turns away a header that holds the prefix and no token. The token is only cut out
  // here, not checked.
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

// Goes by how the number was written: 1.0 is parsed as a floating-point value and does not count.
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

// In httplib's pairs -1 marks an absent bound. With a size of 1000, "-200" arrives as (-1, 200)
// and becomes 800 to 999; "900-" arrives as (900, -1) and becomes 900 to 999.
std::optional<httplib::Ranges> coalescedRanges(const httplib::Ranges& asked, std::size_t size) {
  if (asked.size() > kMaxRanges || size == 0) {
    return std::nullopt;
  }
  const auto end = static_cast<ssize_t>(size);
  httplib::Ranges within;
  for (auto [first, last] : asked) {
    if (first < 0 && last < 0) {
      continue;
    }
    if (first < 0) {  // the last `last` bytes
      if (last == 0) {
        continue;
      }
      // A suffix longer than the body means the whole body.
      first = std::max<ssize_t>(0, end - last);
      last = end - 1;
    } else if (last < 0 || last >= end) {
      last = end - 1;
    }
    if (first >= end || first > last) {
      continue;
    }
    within.emplace_back(first, last);
  }
  if (within.empty()) {
    return std::nullopt;
  }
  // Merging looks only at the last range kept, which works only in ascending order.
  std::sort(within.begin(), within.end());
  httplib::Ranges merged{within.front()};
  for (std::size_t i = 1; i < within.size(); ++i) {
    // The + 1 joins neighbours: 0-99 and 100-199 become 0-199. The maximum below keeps 0-99 whole
    // when 10-20 follows.
    if (within[i].first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, within[i].second);
    } else {
      merged.push_back(within[i]);
    }
  }
  return merged;
}

std::size_t utf8Length(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) {
    // Continuation bytes have the form 10xxxxxx; counting the others counts one byte per
    // character.
    if ((c & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler,
                 Access access) {
  routes_.push_back({method, patternSegments(pattern), std::move(handler), access});
}

// Pattern "/a/([^/]+)" and path "/a/7" give {"/a/7", "7"}; "/a/" does not match, since a captured
// segment may not be empty.
std::optional<PathMatch> Router::match(const Route& route, const std::string& path) {
  const std::vector<std::string> segments = segmentsOf(path);
  if (segments.size() != route.segments.size()) {
    return std::nullopt;
  }
  PathMatch matched{path};
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (route.segments[i] == kCapture) {
      if (segments[i].empty()) {
        return std::nullopt;
      }
      matched.push_back(segments[i]);
    } else if (route.segments[i] != segments[i]) {
      return std::nullopt;
    }
  }
  return matched;
}

bool Router::needsSession(const std::string& method, const std::string& path) const {
  return std::any_of(routes_.begin(), routes_.end(), [&](const Route& route) {
    return route.access == Access::Session && route.method == method && match(route, path);
  });
}

// Routes are tried in the order they were added and the first fit answers, so a literal path must
// be added before a pattern that also covers it. Exceptions from the handler pass through to the
// caller.
void Router::dispatch(const std::string& path, const httplib::Request& req,
                      httplib::Response& res) const {
  bool pathKnown = false;
  // A HEAD request is answered like a GET; httplib drops the body.
  const std::string method = req.method == "HEAD" ? "GET" : req.method;
  for (const Route& route : routes_) {
    const std::optional<PathMatch> matched = match(route, path);
    if (!matched) {
      continue;
    }
    // The search goes on after a wrong method, since a later route may serve the same path; only
    // when none does is the answer 405 instead of 404.
    pathKnown = true;
    if (route.method == method) {
      route.handler(req, res, *matched);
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
