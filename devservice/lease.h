#pragma once

#include "clock.h"

#include <optional>
#include <string>

namespace kivo::dev {

class Router;
class Service;

// Screen-time rules of every student.
struct LeaseRules {
  int dailyLimitSeconds = 120 * 60;
  // Quiet hours, minutes after China-time midnight; none when both are unset
  // or equal. A start after the end spans midnight.
  std::optional<int> quietStart = 22 * 60;
  std::optional<int> quietEnd = 6 * 60;
  int leaseSeconds = 90;
  // Continuous study after which the rest reminder falls due.
  int reminderSeconds = 20 * 60;
};

// The lease of one student. Time under a lease counts as study time.
struct LeaseState {
  std::string holder;  // session holding the lease; empty when free
  Seconds leaseUntil = 0;
  Seconds lastBeat = 0;    // study time is counted up to here
  Seconds studySince = 0;  // start of the current continuous stretch
};

struct LeaseDecision {
  bool allowed = false;
  std::string reason;  // "daily_limit", "quiet_hours", "other_device" or empty
  Seconds leaseUntil = 0;
  std::optional<int> reminderAfterSeconds;
};

bool inQuietHours(const LeaseRules& rules, Seconds now);

// Applies one heartbeat of `session`. `usedToday` holds the study seconds
// already counted today and is increased by the time the lease ran since the
// last beat.
LeaseDecision applyHeartbeat(const LeaseRules& rules, LeaseState& state, int& usedToday,
                             Seconds now, const std::string& session, bool active);

// Ends the lease of `session` (sign-out), counting the time it ran.
void releaseLease(LeaseState& state, int& usedToday, Seconds now, const std::string& session);

// POST /screen-time/heartbeat.
void registerLeaseRoutes(Router& router, Service& service);
// Releases the lease a session holds; used by sign-out.
void releaseSessionLease(Service& service, const std::string& studentId,
                         const std::string& session);

}  // namespace kivo::dev
