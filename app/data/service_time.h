#pragma once

#include "domain/json.h"

#include <QDateTime>

#include <optional>

namespace kivo::detail {

// A service time at whole milliseconds plus the nanoseconds below them, so
// that a lease is truncated rather than rounded.
struct ServiceTime {
  QDateTime atMs;
  qint64 belowMsNs = 0;
};

// An ISO-8601 date-time given as JSON text; without a zone designator it is
// local time. None for anything else.
std::optional<ServiceTime> parseServiceTime(const Json& value);

// Whole milliseconds from `from` to `to`, truncated toward zero.
qint64 millisBetween(const ServiceTime& from, const ServiceTime& to);

}  // namespace kivo::detail
