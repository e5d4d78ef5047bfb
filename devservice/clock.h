#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kivo::dev {

// Seconds since the Unix epoch.
using Seconds = std::int64_t;

// The service's notion of "now". It follows the system clock, shifted when a
// start time was given, or stands still when frozen; tests move it through
// the admin endpoint instead of sleeping.
class ServiceClock {
 public:
  Seconds now() const;
  void setNow(Seconds value, bool frozen);
  void advance(Seconds delta);
  void useSystemTime();
  bool frozen() const;

 private:
  mutable std::mutex mutex_;
  Seconds offset_ = 0;
  std::optional<Seconds> frozenAt_;
};

// The school calendar runs on China Standard Time (UTC+8, no daylight time).
inline constexpr Seconds kChinaOffset = 8 * 3600;

// "2025-03-03T09:00:00+08:00".
std::string isoTime(Seconds t);
// Parses an ISO-8601 date-time with seconds and a zone ("Z" or ±hh:mm); a
// value without zone is read as China time.
std::optional<Seconds> parseIsoTime(const std::string& text);
// "2025-03-03": the China-time calendar day of t.
std::string chinaDay(Seconds t);
// Minutes since China-time midnight.
int chinaMinuteOfDay(Seconds t);
// The China-time midnight that begins the Monday-based week of t.
Seconds chinaWeekStart(Seconds t);
// "22:00" -> 1320; none for anything else.
std::optional<int> parseClockTime(const std::string& text);
std::string formatClockTime(int minuteOfDay);

}  // namespace kivo::dev
