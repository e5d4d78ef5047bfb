#include "controls.h"

#include "crypto.h"

namespace kivo::dev {

namespace {

constexpr std::size_t kLogLimit = 2000;
// Cap for one body. At this size 128 bodies fill the 8 MiB below, so large requests push out old
// entries long before kLogLimit is reached.
constexpr std::size_t kBodyLimit = 64 * 1024;
// The bodies of all logged requests together; the oldest go first.
constexpr std::size_t kLogBodyBytes = 8 * 1024 * 1024;

bool endsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) {
    return false;
  }
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = text[text.size() - end.size() + i];
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != end[i]) {
      return false;
    }
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Every run of four or more digits as as many '*': phone numbers, SMS codes
// and captcha answers in a body that is not JSON.
std::string maskDigitRuns(std::string text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && isDigit(text[end])) {
      ++end;
    }
    if (end - i >= 4) {
      std::fill(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(end), '*');
    }
    i = end == i ? i + 1 : end;
  }
  return text;
}

// A phone number keeps its first three and last four characters, as it is
// shown to people; anything else under a phone key is masked whole.
Json maskedPhone(const Json& value) {
  const std::string text = value.is_string() ? value.get<std::string>() : dumpJson(value);
  if (text.size() == 11) {
    return text.substr(0, 3) + "****" + text.substr(7);
  }
  return std::string(text.size(), '*');
}

// A body as the log shows it: the values of keys named "…phone" and
// "…code" (the SMS code, the captcha's answer) masked at any depth.
void maskSecrets(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (endsWith(it.key(), "phone") && !it.value().is_structured()) {
        it.value() = maskedPhone(it.value());
      } else if (endsWith(it.key(), "code") && !it.value().is_structured() &&
                 !it.value().is_null()) {
        it.value() = "******";
      } else {
        maskSecrets(it.value());
      }
    }
  } else if (value.is_array()) {
    for (Json& element : value) {
      maskSecrets(element);
    }
  }
}

}  // namespace

std::string Controls::fullPath(const std::string& path) {
  // "*" and full paths stay as they are; "/sync" gets the API base in front. A trailing "*" on a
  // relative path survives and still works as a prefix pattern.
  if (path == "*" || path.rfind("/kivo/", 0) == 0) {
    return path;
  }
  return std::string(kApiBase) + path;
}

bool Controls::matches(const std::string& pattern, const std::string& path) {
  if (pattern == "*") {
    return true;
  }
  if (!pattern.empty() && pattern.back() == '*') {
    return path.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  }
  return pattern == path;
}

void Controls::setLatency(const std::string& path, int millis) {
  std::lock_guard lock(mutex_);
  // Zero or less removes the entry, so stored latencies are positive.
  if (millis <= 0) {
    latency_.erase(fullPath(path));
  } else {
    latency_[fullPath(path)] = millis;
  }
}

int Controls::latencyFor(const std::string& path) const {
  std::lock_guard lock(mutex_);
  int result = 0;
  for (const auto& [pattern, millis] : latency_) {
    if (matches(pattern, path)) {
      // Overlapping patterns are not added up: with "*" at 100 and the exact path at 300 the
      // result is 300, and an exact entry of 50 could not lower the 100.
      result = std::max(result, millis);
    }
  }
  return result;
}

void Controls::clearLatency() {
  std::lock_guard lock(mutex_);
  latency_.clear();
}

Json Controls::latencies() const {
  std::lock_guard lock(mutex_);
  Json result = Json::array();
  for (const auto& [pattern, millis] : latency_) {
    result.push_back({{"path", pattern}, {"millis", millis}});
  }
  return result;
}

void Controls::addFault(Fault fault) {
  std::lock_guard lock(mutex_);
  fault.path = fullPath(fault.path);
  faults_.push_back(std::move(fault));
}

std::optional<Fault> Controls::takeFault(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  // The fault added first wins, so a broad one hides later ones until it is used up.
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if ((it->method.empty() || it->method == method) && matches(it->path, path)) {
      // Copied first, because the erase below would destroy it. With remaining at 2, the first hit
      // leaves 1 and the second erases the fault; one added with 0 is still served once.
      Fault hit = *it;
      if (--it->remaining <= 0) {
        faults_.erase(it);
      }
      return hit;
    }
  }
  return std::nullopt;
}

void Controls::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

Json Controls::faults() const {
  std::lock_guard lock(mutex_);
  Json result = Json::array();
  for (const Fault& f : faults_) {
    result.push_back(
        {{"method", f.method}, {"path", f.path}, {"remaining", f.remaining}, {"status", f.status}});
  }
  return result;
}

std::int64_t Controls::record(const httplib::Request& req) {
  Json entry = {{"method", req.method}, {"path", req.path}};
  const std::string base = std::string(kApiBase);
  // The "/" keeps a path that merely starts with the same letters from counting as an API path.
  // The cut leaves the leading slash, giving "/sync".
  if (req.path.rfind(base + "/", 0) == 0) {
    entry["apiPath"] = req.path.substr(base.size());
  } else {
    entry["apiPath"] = nullptr;
  }
  Json query = Json::object();
  for (const auto& [name, value] : req.params) {
    // A parameter sent more than once keeps only its last value here.
    query[name] = value;
  }
  entry["query"] = query;
  Json headers = Json::object();
  for (const char* name : {"Accept", "Content-Type", "User-Agent", "Range"}) {
    if (req.has_header(name)) {
      headers[name] = req.get_header_value(name);
    }
  }
  // The token itself is never kept; its hash lets a test check which one came.
  if (const auto token = bearerToken(req)) {
    headers["Authorization"] = "Bearer sha256:" + sha256Hex(*token);
  } else if (req.has_header("Authorization")) {
    headers["Authorization"] = "(not a bearer token)";
  }
  entry["headers"] = headers;
  entry["status"] = nullptr;
  Logged logged{std::move(entry), req.body.substr(0, kBodyLimit), req.body.size() > kBodyLimit};

  // Locked only now, so the hashing and copying above do not hold up other threads. Numbering and
  // appending under one lock keeps the log sorted by seq.
  std::lock_guard lock(mutex_);
  const std::int64_t seq = nextSeq_++;
  logged.entry["seq"] = seq;
  logBodyBytes_ += logged.body.size();
  log_.push_back(std::move(logged));
  // The new entry itself stays, since its body is far below the total limit. logBodyBytes_ must be
  // reduced before the pop, while the body still exists.
  while (log_.size() > kLogLimit || logBodyBytes_ > kLogBodyBytes) {
    logBodyBytes_ -= log_.front().body.size();
    log_.pop_front();
  }
  return seq;
}

void Controls::complete(std::int64_t seq, int status) {
  std::lock_guard lock(mutex_);
  // Searched from the newest end, where a request that just finished usually is. If the entry was
  // already dropped or cleared, nothing happens.
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->entry["seq"] == seq) {
      it->entry["status"] = status;
      return;
    }
  }
}

Json Controls::requests(std::int64_t since) const {
  std::lock_guard lock(mutex_);
  Json result = Json::array();
  for (const Logged& logged : log_) {
    if (logged.entry["seq"].get<std::int64_t>() <= since) {
      continue;
    }
    Json entry = logged.entry;
    if (!logged.body.empty()) {
      Json body = logged.cut ? Json(Json::value_t::discarded) : storedJson(logged.body);
      if (!body.is_discarded()) {
        maskSecrets(body);
        entry["body"] = std::move(body);
      } else {
        entry["bodyText"] = maskDigitRuns(logged.body);
      }
    }
    result.push_back(std::move(entry));
  }
  return result;
}

void Controls::clearRequests() {
  std::lock_guard lock(mutex_);
  log_.clear();
  // nextSeq_ is left alone: a late complete() then cannot hit a newer entry, and a caller's since
  // value stays valid.
  logBodyBytes_ = 0;
}

bool Controls::sleepFor(int millis) {
  std::unique_lock lock(mutex_);
  // The wait releases the mutex, so other calls go on during the sleep. The predicate absorbs
  // spurious wake-ups and ends the wait at once if shutdown came earlier.
  return !wake_.wait_for(lock, std::chrono::milliseconds(millis), [this] { return shutdown_; });
}

void Controls::shutdown() {
  {
    // Set under the mutex, so a sleeper cannot miss it between checking the flag and starting to
    // wait.
    std::lock_guard lock(mutex_);
    shutdown_ = true;
  }
  wake_.notify_all();
}

}  // namespace kivo::dev
