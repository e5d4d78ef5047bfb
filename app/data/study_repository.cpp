#include "data/study_repository.h"

#include "data/resume_later.h"

#include "data/api_client.h"
#include "data/study_store.h"
#include "data/uuid_generator.h"
#include "domain/errors.h"
#include "domain/json_reading.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>

namespace kivo {

namespace detail {

std::shared_ptr<SharedTask> SharedTask::start(QCoro::Task<void> task,
                                              std::function<void(const SharedTask&)> ended) {
  std::shared_ptr<SharedTask> shared(new SharedTask());
  follow(std::move(task), shared, std::move(ended));
  return shared;
}

QCoro::Task<void> SharedTask::follow(QCoro::Task<void> task, std::shared_ptr<SharedTask> self,
                                     std::function<void(const SharedTask&)> ended) {
  try {
    co_await std::move(task);
  } catch (...) {
    self->failure_ = std::current_exception();
  }
  self->done_ = true;
  ended(*self);
  resumeLater(std::exchange(self->waiters_, {}));
}

void Stopwatch::restart() {
  startMs_ = clock_.elapsedMs();
  running_ = true;
}

void Stopwatch::stop() {
  if (running_) {
    stoppedAtMs_ = clock_.elapsedMs() - startMs_;
    running_ = false;
  }
}

qint64 Stopwatch::elapsedMs() const {
  return running_ ? clock_.elapsedMs() - startMs_ : stoppedAtMs_;
}

void rethrowNamed(std::exception_ptr failure, const QString& otherwise) {
  try {
    std::rethrow_exception(failure);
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

void ensureAlive(const std::shared_ptr<bool>& alive) {
  if (!*alive) {
    throw std::runtime_error("the study repository has closed");
  }
}

}  // namespace detail

namespace {

using namespace Qt::StringLiterals;

constexpr qint64 kNanosPerMs = 1'000'000;

// A service time at whole milliseconds plus the nanoseconds below them, so
// that a lease is truncated rather than rounded.
struct ServiceTime {
  QDateTime atMs;
  qint64 belowMsNs = 0;
};

// An ISO-8601 date-time; without a zone designator it is local time. Qt
// rounds a fraction of a second to milliseconds, so the digits past the
// third are taken apart here first.
std::optional<ServiceTime> parseServiceTime(const Json& value) {
  const auto* utf8 = value.get_ptr<const std::string*>();
  if (utf8 == nullptr) {
    return std::nullopt;
  }
  QString text = toQString(*utf8);
  qint64 belowMsNs = 0;
  static const QRegularExpression fraction(uR"(^(.*[0-9]{2}:[0-9]{2}:[0-9]{2})[.,]([0-9]+)(.*)$)"_s);
  if (const QRegularExpressionMatch match = fraction.match(text); match.hasMatch()) {
    const QString digits = match.captured(2);
    const QString ms = digits.left(3).leftJustified(3, u'0');
    belowMsNs = digits.mid(3, 6).leftJustified(6, u'0').toLongLong();
    text = match.captured(1) + u'.' + ms + match.captured(3);
  }
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    return std::nullopt;
  }
  return ServiceTime{std::move(parsed), belowMsNs};
}

// Whole milliseconds from `from` to `to`, truncated toward zero.
qint64 millisBetween(const ServiceTime& from, const ServiceTime& to) {
  const qint64 ms = from.atMs.msecsTo(to.atMs);
  const qint64 belowNs = to.belowMsNs - from.belowMsNs;  // within one millisecond either way
  if (ms > 0 && belowNs < 0) {
    return ms - 1;
  }
  if (ms < 0 && belowNs > 0) {
    return ms + 1;
  }
  if (ms == 0) {
    return 0;
  }
  return ms;
}

std::optional<qint64> reminderMillisOf(const Json& reply) {
  const Json& seconds = reading::member(reply, "reminderAfterSeconds");
  if (seconds.is_null()) {
    return std::nullopt;
  }
  if (!seconds.is_number_integer()) {
    reading::fail("heartbeat reply", "reminderAfterSeconds", "is not a whole number");
  }
  constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
  if (seconds.is_number_unsigned() && seconds.get<std::uint64_t>() > std::uint64_t(kLimit)) {
    return kLimit * 1000;
  }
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
    reply = co_await api_.send(u"POST"_s, u"/screen-time/heartbeat"_s, std::nullopt,
                               heartbeatBody(active), session.token);
  } catch (const SchoolException& failure) {
    if (failure.status() || !active) {
      throw;
    }
    unreachable = std::current_exception();
  }
  if (unreachable) {
    if (*alive && canStudy(session)) {
      co_return allowedReply();
    }
    std::rethrow_exception(unreachable);
  }
  if (!*alive) {
    co_return reply;
  }

  const std::optional<ServiceTime> until = parseServiceTime(reading::member(reply, "leaseUntil"));
  const std::optional<ServiceTime> now = parseServiceTime(reading::member(reply, "serverTime"));
  std::optional<qint64> reminder = reminderMillisOf(reply);
  leaseOwner_ = session.subjectId;
  leaseMillis_ = until && now ? millisBetween(*now, *until) : 0;
  reminderMillis_ = reminder;
  leaseClock_.restart();
  co_return reply;
}

bool StudyRepository::canStudy(const SchoolSession& session) const {
  return leaseOwner_ == session.subjectId && leaseClock_.isRunning() &&
         leaseClock_.elapsedMs() < leaseMillis_;
}

bool StudyRepository::reminderDue(const SchoolSession& session) const {
  return canStudy(session) && reminderMillis_ && leaseClock_.elapsedMs() >= *reminderMillis_;
}

}  // namespace kivo
