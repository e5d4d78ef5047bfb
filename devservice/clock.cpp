/*
 * Keeps an adjustable "now" and converts between epoch seconds and China-time text, days, minutes
 * and weeks. The clock is either frozen at a fixed value or runs as system time plus an offset,
 * and a mutex guards both settings. The conversions hold no state: they shift by the fixed China
 * offset, split the result into whole days and a remainder with floorDiv, and turn days into dates
 * with the two civil-date functions. Parsing goes the other way and yields no value for text that
 * does not fit its format.
 */
#include "clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace kivo::dev {

namespace {

Seconds systemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end. 1970-01-01 becomes day 306 of year 1969, and the result is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days; 719468 is the number of days from 0000-03-01 to
  // 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of daysFromCivil, also for days before 1970.
Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days passed so far in the era, so that dividing by 365 gives
  // the exact year, even on the era's last day.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// Rounds down where plain division rounds towards zero: -1 / 86400 gives -1 here, so a moment
// before the epoch falls on the previous day. b must not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

Seconds ServiceClock::now() const {
  std::lock_guard lock(mutex_);
  if (frozenAt_) {
    return *frozenAt_;
  }
  return systemNow() + offset_;
}

// Without freezing, the clock starts at value and goes on running, because only the distance to
// system time is stored. The offset left over from before a freeze never returns: both ways out of
// a freeze overwrite it.
void ServiceClock::setNow(Seconds value, bool frozen) {
  std::lock_guard lock(mutex_);
  if (frozen) {
    frozenAt_ = value;
  } else {
    frozenAt_.reset();
    offset_ = value - systemNow();
  }
}

// Moves a frozen clock without setting it going. A negative delta moves the time back.
void ServiceClock::advance(Seconds delta) {
  std::lock_guard lock(mutex_);
  if (frozenAt_) {
    *frozenAt_ += delta;
  } else {
    offset_ += delta;
  }
}

void ServiceClock::useSystemTime() {
  std::lock_guard lock(mutex_);
  frozenAt_.reset();
  offset_ = 0;
}

bool ServiceClock::frozen() const {
  std::lock_guard lock(mutex_);
  return frozenAt_.has_value();
}

// Time 0 gives "1970-01-01T08:00:00+08:00".
std::string isoTime(Seconds t) {
  const Seconds local = t + kChinaOffset;
  const Civil c = civilFromDays(floorDiv(local, 86400));
  const Seconds sod = local - floorDiv(local, 86400) * 86400;
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld+08:00",
                static_cast<long long>(c.year), c.month, c.day, static_cast<long long>(sod / 3600),
                static_cast<long long>(sod / 60 % 60), static_cast<long long>(sod % 60));
  return buffer;
}

namespace {

// Reads exactly `count` ASCII digits at `at`, moving past them.
std::optional<int> digitsAt(std::string_view text, std::size_t& at, std::size_t count) {
  // The min() keeps the unsigned subtraction from wrapping should at lie past the end. After a
  // failure at may already have moved, so callers must give up on the text.
  if (text.size() - std::min(at, text.size()) < count) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = 0; i < count; ++i, ++at) {
    if (text[at] < '0' || text[at] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

bool charAt(std::string_view text, std::size_t& at, char expected) {
  if (at < text.size() && text[at] == expected) {
    ++at;
    return true;
  }
  return false;
}

}  // namespace

// YYYY-MM-DD, "T" or " ", hh:mm:ss, an optional fraction (ignored), then
// "Z", ±hh:mm, ±hhmm or nothing (China time). Read by hand: the text may
// come from a caller of the admin API.
std::optional<Seconds> parseIsoTime(const std::string& text) {
  // The fields are read in sequence and checked together below; one failed read is enough to
  // reject the text.
  std::size_t at = 0;
  const auto year = digitsAt(text, at, 4);
  const bool dash1 = charAt(text, at, '-');
  const auto month = digitsAt(text, at, 2);
  const bool dash2 = charAt(text, at, '-');
  const auto day = digitsAt(text, at, 2);
  const bool separator = charAt(text, at, 'T') || charAt(text, at, ' ');
  const auto hour = digitsAt(text, at, 2);
  const bool colon1 = charAt(text, at, ':');
  const auto minute = digitsAt(text, at, 2);
  const bool colon2 = charAt(text, at, ':');
  const auto second = digitsAt(text, at, 2);
  if (!year || !dash1 || !month || !dash2 || !day || !separator || !hour || !colon1 || !minute ||
      !colon2 || !second) {
    return std::nullopt;
  }
  if (charAt(text, at, '.')) {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      ++at;
    }
    // A point needs at least one digit after it. The fraction is cut off, not rounded.
    if (at == start) {
      return std::nullopt;
    }
  }
  Seconds zone = kChinaOffset;
  if (charAt(text, at, 'Z')) {
    zone = 0;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at++] == '-' ? -1 : 1;
    const auto zh = digitsAt(text, at, 2);
    // The result is ignored because the colon is optional: +08:00 and +0800 both give 28800.
    charAt(text, at, ':');
    const auto zm = digitsAt(text, at, 2);
    if (!zh || !zm) {
      return std::nullopt;
    }
    zone = sign * (*zh * 3600 + *zm * 60);
  }
  if (at != text.size()) {
    return std::nullopt;
  }
  // Second 60 is accepted for leap seconds and equals second 0 of the next minute.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }
  const std::int64_t days =
      daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  // The zone is subtracted to reach UTC: 09:00:00+08:00 is 01:00:00 UTC.
  return days * 86400 + *hour * 3600 + *minute * 60 + *second - zone;
}

std::string chinaDay(Seconds t) {
  const Civil c = civilFromDays(floorDiv(t + kChinaOffset, 86400));
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month,
                c.day);
  return buffer;
}

int chinaMinuteOfDay(Seconds t) {
  const Seconds local = t + kChinaOffset;
  return static_cast<int>((local - floorDiv(local, 86400) * 86400) / 60);
}

Seconds chinaWeekStart(Seconds t) {
  const std::int64_t days = floorDiv(t + kChinaOffset, 86400);
  // 1970-01-01 was a Thursday: Monday-based weekday index is (days + 3) mod 7.
  const std::int64_t weekday = ((days + 3) % 7 + 7) % 7;
  return (days - weekday) * 86400 - kChinaOffset;
}

std::optional<int> parseClockTime(const std::string& text) {
  // h:mm or hh:mm.
  std::size_t at = 0;
  const std::size_t hourDigits = text.find(':');
  // find() returns npos when there is no colon, which this test rejects as well.
  if (hourDigits != 1 && hourDigits != 2) {
    return std::nullopt;
  }
  const auto hour = digitsAt(text, at, hourDigits);
  const bool colon = charAt(text, at, ':');
  const auto minute = digitsAt(text, at, 2);
  if (!hour || !colon || !minute || at != text.size() || *hour > 23 || *minute > 59) {
    return std::nullopt;
  }
  return *hour * 60 + *minute;
}

// Hours do not wrap: 425 gives "07:05", but 1440 gives "24:00", which parseClockTime refuses.
std::string formatClockTime(int minuteOfDay) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
  return buffer;
}

}  // namespace kivo::dev
