/*
 * Holds the screen-time lease in memory and passes record access on to the study store.
 * heartbeat() is where a lease is granted: its length is the gap between two times the service
 * sent, and it runs down on a monotonic clock, so changing the device's date does not stretch it.
 * canStudy() and reminderDue() only read that state. The helpers in detail also serve coroutines
 * that go on after a wait, when the repository may be gone.
 */
#include "data/study_repository.h"

#include "async/resume_later.h"

#include "data/kivo_api.h"
#include "data/service_time.h"
#include "data/study_records.h"
#include "data/study_store.h"
#include "data/uuid_generator.h"
#include "domain/errors.h"
#include "domain/json_reading.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kivo {

namespace detail {

void Stopwatch::restart() {
  startMs_ = clock_.elapsedMs();
  running_ = true;
}

// A second stop keeps the first reading.
void Stopwatch::stop() {
  if (running_) {
    stoppedAtMs_ = clock_.elapsedMs() - startMs_;
    running_ = false;
  }
}

qint64 Stopwatch::elapsedMs() const {
  return running_ ? clock_.elapsedMs() - startMs_ : stoppedAtMs_;
}

// The first matching clause wins, so a full disk is tested before StorageException in general.
// What no clause names leaves with its own type. The pointer must hold an exception.
void rethrowNamed(std::exception_ptr failure, const QString& otherwise) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const StorageFullException&) {
    throw SchoolException(StudyRepository::kCacheFull);
  } catch (const SecretStoreException&) {
    throw SchoolException(StudyRepository::kSecretsUnavailable);
  } catch (const StorageException&) {
    throw SchoolException(otherwise);
  } catch (const CipherException&) {
    throw SchoolException(otherwise);
  } catch (const RandomSourceException&) {
    throw SchoolException(otherwise);
  } catch (const DecodingException&) {
    throw SchoolException(otherwise);
  }
}

// Callers pass their own copy of the pointer, taken before the first wait; the member itself goes
// with the repository.
void ensureAlive(const std::shared_ptr<bool>& alive) {
  if (!*alive) {
    throw std::runtime_error("the study repository has closed");
  }
}

}  // namespace detail

namespace {

using namespace Qt::StringLiterals;

std::optional<qint64> reminderMillisOf(const Json& reply) {
  const Json& seconds = reading::member(reply, "reminderAfterSeconds");
  if (seconds.is_null()) {
    return std::nullopt;
  }
  if (!seconds.is_number_integer()) {
    reading::fail("heartbeat reply", "reminderAfterSeconds", "is not a whole number");
  }
  constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
  // Compared while still unsigned: a value above the signed range would turn negative in the
  // conversion below and be clamped to the wrong end.
  if (seconds.is_number_unsigned() && seconds.get<std::uint64_t>() > std::uint64_t(kLimit)) {
    return kLimit * 1000;
  }
  // Clamped before multiplying so that the product fits: 90 gives 90000. A negative value is kept
  // and makes the reminder due as soon as the lease starts.
  return std::clamp(seconds.get<qint64>(), -kLimit, kLimit) * 1000;
}

Json heartbeatBody(bool active) {
  Json body = Json::object();
  body["active"] = active;
  return body;
}

Json allowedReply() {
  Json reply = Json::object();
  reply["allowed"] = true;
  return reply;
}

}  // namespace

StudyRepository::StudyRepository(KivoApi& api, StudyStore& store, UuidGenerator& uuids,
                                 MonotonicClock& leaseClock)
    : api_(api), store_(store), uuids_(uuids), leaseClock_(leaseClock) {}

StudyRepository::~StudyRepository() { *alive_ = false; }

QCoro::Task<Json> StudyRepository::heartbeat(SchoolSession session, bool active) {
  const std::shared_ptr<bool> alive = alive_;
  if (!active) {
    // canStudy answers no from here on, whatever the reply.
    leaseClock_.stop();
    leaseMillis_ = 0;
  }
  Json reply;
  std::exception_ptr unreachable;
  try {
    auto sending = api_.send(u"POST"_s, u"/screen-time/heartbeat"_s, std::nullopt,
                             heartbeatBody(active), session.token);
    reply = co_await std::move(sending);
  } catch (const SchoolException& failure) {
    // A status means the service did answer, so its refusal stands even while a lease is left.
    if (failure.status() || !active) {
      throw;
    }
    unreachable = std::current_exception();
  }
  if (unreachable) {
    // The clock is not restarted here, so repeated offline heartbeats cannot extend a lease: one
    // of 60000 ms still allows study at 59999 and no longer at 60000.
    if (*alive && canStudy(session)) {
      co_return allowedReply();
    }
    std::rethrow_exception(unreachable);
  }
  if (!*alive) {
    co_return reply;
  }

  const std::optional<detail::ServiceTime> until =
      detail::parseServiceTime(reading::member(reply, "leaseUntil"));
  const std::optional<detail::ServiceTime> now =
      detail::parseServiceTime(reading::member(reply, "serverTime"));
  // Worked out before any field is set, so a throw here does not leave a half-updated lease.
  std::optional<qint64> reminder = reminderMillisOf(reply);
  leaseOwner_ = session.subjectId;
  // From 10:00:00 to 10:05:00 gives 300000. If either time is absent or unreadable the lease is 0,
  // which canStudy() never accepts.
  leaseMillis_ = until && now ? detail::millisBetween(*now, *until) : 0;
  reminderMillis_ = reminder;
  leaseClock_.restart();
  co_return reply;
}

bool StudyRepository::canStudy(const SchoolSession& session) const {
  return leaseOwner_ == session.subjectId && leaseClock_.isRunning() &&
         leaseClock_.elapsedMs() < leaseMillis_;
}

// With a reminder at 240000 ms in a lease of 300000 ms this holds from 240000 to 299999, then ends
// with the lease.
bool StudyRepository::reminderDue(const SchoolSession& session) const {
  return canStudy(session) && reminderMillis_ && leaseClock_.elapsedMs() >= *reminderMillis_;
}

// Plain functions handing back the store's tasks: those take their
// arguments by value, and the store outlives the repository.
QCoro::Task<std::optional<Json>> StudyRepository::record(const SchoolSession& session,
                                                         QString name) {
  return store_.json(session.subjectId, std::move(name));
}

QCoro::Task<void> StudyRepository::keepLocally(const SchoolSession& session, QString name,
                                               Json object) {
  return store_.save(session.subjectId, std::move(name), std::move(object));
}

// The name is built before the task is handed back, so `lessonId` need not outlive the call.
QCoro::Task<bool> StudyRepository::streamVideo(QString owner, const QString& lessonId,
                                               std::function<void(QByteArrayView slice)> sink) {
  return store_.stream(std::move(owner), records::media(lessonId), std::move(sink));
}

}  // namespace kivo
