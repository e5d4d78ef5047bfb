#pragma once

#include "clock.h"
#include "content.h"
#include "database.h"
#include "lease.h"
#include "previews.h"

#include <memory>
#include <mutex>
#include <string>

namespace kivo::dev {

// Rules the service applies; the command line sets them at start and the
// admin endpoint changes them while it runs.
struct Settings {
  LeaseRules lease;
  int otpIntervalSeconds = 60;  // between two codes for one number
  int otpDailyLimit = 10;       // codes per number and day
  std::string parentPhone = "13900000000";
  int syncPageSize = 100;       // changes per /sync reply
  int recommendationLimit = 3;  // recommended rounds per day
  int weekGoal = 5;             // study days aimed at per week
  int catalogRevision = 0;
};

// State shared by all routes. Every route runs under mutex(): the service is
// small and serialising keeps each request's reads and writes consistent.
class Service {
 public:
  // The preview videos come from `videoFolder`, or all from `videoFile` when
  // it is given (see PreviewVideos).
  Service(const std::string& dataDir, Settings settings, std::string videoFolder,
          std::string videoFile);

  std::mutex& mutex() { return mutex_; }
  Database& db() { return db_; }
  ServiceClock& clock() { return clock_; }
  Settings& settings() { return settings_; }
  const Content& content() const { return *content_; }
  void setCatalogRevision(int revision);
  PreviewVideos& previews() { return previews_; }

 private:
  void migrate();

  std::mutex mutex_;
  Database db_;
  ServiceClock clock_;
  Settings settings_;
  std::shared_ptr<const Content> content_;
  PreviewVideos previews_;
};

}  // namespace kivo::dev
