#pragma once

#include "http.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kivo::dev {

// A canned answer for the next requests of a path.
struct Fault {
  std::string method;  // empty: any method
  std::string path;    // full path; a trailing "*" matches by prefix
  int remaining = 1;
  int status = 500;
  std::string body;  // sent as it is
  std::string contentType = "application/json; charset=utf-8";
};

// Fault and latency injection and the log of received requests. Thread-safe:
// the API listener reads it while the admin listener changes it.
class Controls {
 public:
  // Paths may be given relative to the API base ("/sync") or in full.
  static std::string fullPath(const std::string& path);

  void setLatency(const std::string& path, int millis);  // path "*": every request
  int latencyFor(const std::string& path) const;
  void clearLatency();
  Json latencies() const;

  void addFault(Fault fault);
  // The fault that answers this request, counted as used.
  std::optional<Fault> takeFault(const std::string& method, const std::string& path);
  void clearFaults();
  Json faults() const;

  std::int64_t record(const httplib::Request& req);
  void complete(std::int64_t seq, int status);
  Json requests(std::int64_t since) const;
  void clearRequests();

  // Sleeps unless shutdown() comes first; false when it did.
  bool sleepFor(int millis);
  void shutdown();

 private:
  static bool matches(const std::string& pattern, const std::string& path);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool shutdown_ = false;
  std::map<std::string, int> latency_;
  std::vector<Fault> faults_;
  // A request as received; its body is kept as text (cut after a limit) and
  // read as JSON only when the log is asked for.
  struct Logged {
    Json entry;
    std::string body;
    bool cut = false;
  };
  std::deque<Logged> log_;
  std::size_t logBodyBytes_ = 0;
  std::int64_t nextSeq_ = 1;
};

}  // namespace kivo::dev
