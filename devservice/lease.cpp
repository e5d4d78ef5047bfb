/*
 * Decides which of a student's sessions may study now and counts the seconds spent. The rule
 * functions work on a LeaseState and a usage count passed in by reference and touch neither clock
 * nor database; the heartbeat route and the sign-out helper load both, apply a rule function and
 * save both back. Elapsed time is settled before a rule looks at the count or the holder, so the
 * limits see current numbers. A granted lease is cut so that it ends no later than the daily limit
 * or the next start of quiet hours.
 */
#include "lease.h"

#include "auth.h"
#include "database.h"
#include "http.h"
#include "service.h"

#include <algorithm>

namespace kivo::dev {

namespace {

bool quietConfigured(const LeaseRules& rules) {
  return rules.quietStart && rules.quietEnd && *rules.quietStart != *rules.quietEnd;
}

// Seconds from now until quiet hours next begin; none without quiet hours.
std::optional<Seconds> untilQuietStart(const LeaseRules& rules, Seconds now) {
  if (!quietConfigured(rules)) {
    return std::nullopt;
  }
  const Seconds sod = (now + kChinaOffset) % 86400;
  Seconds delta = static_cast<Seconds>(*rules.quietStart) * 60 - sod;
  // At 21:59:30 China time sod is 79170, so a 22:00 start gives 79200 - 79170 = 30. At 23:00 the
  // difference is -3600, and the added day leads to tomorrow's start.
  if (delta <= 0) {
    delta += 86400;
  }
  return delta;
}

// Counts the time the current lease ran since the last beat; frees it when
// it has run out.
void settle(LeaseState& state, int& usedToday, Seconds now) {
  if (state.holder.empty()) {
    return;
  }
  // Time after the lease end is not study time. With lastBeat 1000, leaseUntil 1090 and now 1200,
  // 90 seconds are added and the lease is freed; at now 1030 it is 30 seconds and the lease goes
  // on.
  const Seconds end = std::min(now, state.leaseUntil);
  if (end > state.lastBeat) {
    usedToday += static_cast<int>(end - state.lastBeat);
    // Without this step the next call would count the same span again.
    state.lastBeat = end;
  }
  if (state.leaseUntil <= now) {
    state.holder.clear();
  }
}

LeaseDecision refuse(LeaseState& state, const std::string& session, Seconds now,
                     const char* reason) {
  // Only the caller's own lease ends here; one held by another session stays as it is.
  if (state.holder == session) {
    state.holder.clear();
  }
  return {false, reason, now, std::nullopt};
}

}  // namespace

bool inQuietHours(const LeaseRules& rules, Seconds now) {
  if (!quietConfigured(rules)) {
    return false;
  }
  const int minute = chinaMinuteOfDay(now);
  const int start = *rules.quietStart;
  const int end = *rules.quietEnd;
  // The end minute is already outside. For 22:00-06:00 (1320 and 360) the span wraps, so 23:00
  // (1380) passes the first test, 05:59 (359) the second, and 06:00 neither.
  return start < end ? (minute >= start && minute < end) : (minute >= start || minute < end);
}

LeaseDecision applyHeartbeat(const LeaseRules& rules, LeaseState& state, int& usedToday,
                             Seconds now, const std::string& session, bool active) {
  // Must come first: it brings usedToday up to now and frees a lease that has run out, and the
  // checks below rely on both.
  settle(state, usedToday, now);
  if (!active) {
    if (state.holder == session) {
      state.holder.clear();
    }
    // An inactive beat is refused with an empty reason, which tells it apart from a refusal by a
    // rule.
    return {false, "", now, std::nullopt};
  }
  if (inQuietHours(rules, now)) {
    return refuse(state, session, now, "quiet_hours");
  }
  const Seconds remaining = static_cast<Seconds>(rules.dailyLimitSeconds) - usedToday;
  if (remaining <= 0) {
    return refuse(state, session, now, "daily_limit");
  }
  if (!state.holder.empty() && state.holder != session) {
    return {false, "other_device", now, std::nullopt};
  }
  // With 7150 of 7200 seconds used, a 90-second lease shrinks to 50, so a client that stops
  // sending beats cannot run past the limit.
  Seconds length = std::min<Seconds>(rules.leaseSeconds, remaining);
  if (const auto quiet = untilQuietStart(rules, now)) {
    length = std::min(length, *quiet);
  }
  // The remaining time and the span to quiet hours are both positive here, so only a leaseSeconds
  // below 1 gets this far.
  if (length <= 0) {
    return refuse(state, session, now, "daily_limit");
  }
  // A beat at leaseUntil or later finds the holder cleared by settle, so the continuous stretch
  // starts over; an earlier beat from the holder keeps it.
  if (state.holder != session) {
    state.studySince = now;
  }
  state.holder = session;
  state.lastBeat = now;
  state.leaseUntil = now + length;
  const Seconds studied = now - state.studySince;
  // With a 1200-second reminder, 500 seconds of study leave 700; once the reminder is due the
  // value stays 0.
  const int reminder = static_cast<int>(std::max<Seconds>(0, rules.reminderSeconds - studied));
  return {true, "", state.leaseUntil, reminder};
}

void releaseLease(LeaseState& state, int& usedToday, Seconds now, const std::string& session) {
  // Settling before the holder is cleared keeps the time since the last beat in the count.
  settle(state, usedToday, now);
  if (state.holder == session) {
    state.holder.clear();
  }
}

namespace {

LeaseState loadLease(Database& db, const std::string& student) {
  Statement q(db,
              "SELECT holder, lease_until, last_beat, study_since FROM leases WHERE student_id=?");
  q.bind(1, student);
  LeaseState state;
  if (q.step()) {
    state.holder = q.text(0);
    state.leaseUntil = q.integer(1);
    state.lastBeat = q.integer(2);
    state.studySince = q.integer(3);
  }
  return state;
}

void saveLease(Database& db, const std::string& student, const LeaseState& state) {
  Statement q(db,
              "INSERT INTO leases(student_id, holder, lease_until, last_beat, study_since) "
              "VALUES(?,?,?,?,?) ON CONFLICT(student_id) DO UPDATE SET holder=excluded.holder, "
              "lease_until=excluded.lease_until, last_beat=excluded.last_beat, "
              "study_since=excluded.study_since");
  q.bind(1, student).bind(2, state.holder).bind(3, state.leaseUntil).bind(4, state.lastBeat);
  q.bind(5, state.studySince).run();
}

int loadUsage(Database& db, const std::string& student, const std::string& day) {
  Statement q(db, "SELECT used_seconds FROM screen_time WHERE student_id=? AND day=?");
  q.bind(1, student).bind(2, day);
  // Usage is kept per day, so the first beat of a new day finds no row and starts from 0.
  return q.step() ? static_cast<int>(q.integer(0)) : 0;
}

void saveUsage(Database& db, const std::string& student, const std::string& day, int used) {
  Statement q(db,
              "INSERT INTO screen_time(student_id, day, used_seconds) VALUES(?,?,?) "
              "ON CONFLICT(student_id, day) DO UPDATE SET used_seconds=excluded.used_seconds");
  q.bind(1, student).bind(2, day).bind(3, used).run();
}

}  // namespace

// Does not lock the service mutex or open a transaction here; a caller that needs these reads and
// writes to stand together has to provide both.
void releaseSessionLease(Service& service, const std::string& studentId,
                         const std::string& session) {
  Database& db = service.db();
  const Seconds now = service.clock().now();
  const std::string day = chinaDay(now);
  LeaseState state = loadLease(db, studentId);
  int used = loadUsage(db, studentId, day);
  releaseLease(state, used, now, session);
  saveLease(db, studentId, state);
  saveUsage(db, studentId, day, used);
}

void registerLeaseRoutes(Router& router, Service& service) {
  router.add(
      "POST", "/screen-time/heartbeat",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        std::lock_guard lock(service.mutex());
        const Account account = requireStudent(service, req);
        const Json body = parseObjectBody(req);
        const auto active = body.find("active");
        if (active == body.end() || !active->is_boolean()) {
          throw ApiError(400, "bad_request", "请说明是否正在学习。");
        }
        Database& db = service.db();
        const Seconds now = service.clock().now();
        const std::string day = chinaDay(now);
        Transaction tx(db);
        LeaseState state = loadLease(db, account.id);
        int used = loadUsage(db, account.id, day);
        const LeaseRules rules = service.settings().lease;
        const LeaseDecision decision =
            applyHeartbeat(rules, state, used, now, account.session, active->get<bool>());
        // Saved after a refusal too, because settling may have added time or freed the lease.
        saveLease(db, account.id, state);
        saveUsage(db, account.id, day, used);
        tx.commit();

        Json data = {{"allowed", decision.allowed},
                     {"serverTime", isoTime(now)},
                     {"leaseUntil", isoTime(decision.leaseUntil)}};
        if (decision.reminderAfterSeconds) {
          data["reminderAfterSeconds"] = *decision.reminderAfterSeconds;
        }
        if (!decision.reason.empty()) {
          data["reason"] = decision.reason;
        }
        data["usedSeconds"] = used;
        data["dailyLimitSeconds"] = rules.dailyLimitSeconds;
        sendData(res, data);
      },
      Access::Session);
}

}  // namespace kivo::dev
