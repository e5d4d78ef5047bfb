// The study event outbox and its synchronisation with the school service.

#include "data/kivo_api.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/sync_round.h"
#include "data/uuid_generator.h"
#include "domain/errors.h"
#include "domain/json_reading.h"
#include "domain/json_text.h"

#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

const QString kOutbox = u"outbox"_s;
const QString kCursor = u"cursor"_s;

// The queued events of an outbox entry: a missing entry or "events" key is
// an empty queue, and list items that are not objects are dropped.
Json::array_t queuedEvents(std::optional<Json> entry) {
  if (!entry) {
    return {};
  }
  const auto events = entry->find("events");
  if (events == entry->end() || events->is_null()) {
    return {};
  }
  auto* list = events->get_ptr<Json::array_t*>();
  if (list == nullptr) {
    reading::fail("outbox", "events", "is not a list");
  }
  Json::array_t queued = std::move(*list);
  std::erase_if(queued, [](const Json& item) { return !item.is_object(); });
  return queued;
}

Json outboxEntry(Json::array_t events) {
  Json entry = Json::object();
  entry["events"] = Json::array();
  entry["events"].get_ref<Json::array_t&>() = std::move(events);
  return entry;
}

Json eventObject(const QString& id, const QString& kind, Json payload) {
  if (!payload.is_object()) {
    throw FormatError("study event payload must be a JSON object");
  }
  Json event = Json::object();
  event["id"] = toStdString(id);
  event["kind"] = toStdString(kind);
  event["payload"] = std::move(payload);
  return event;
}

Json newCursorEntry(const QString& deviceId) {
  Json entry = Json::object();
  entry["deviceId"] = toStdString(deviceId);
  entry["cursor"] = 0;
  return entry;
}

// The oldest queued events, at most one batch.
Json::array_t firstBatch(Json::array_t queued) {
  if (std::ssize(queued) > StudyRepository::kSyncBatch) {
    queued.resize(StudyRepository::kSyncBatch);
  }
  return queued;
}

// A copy of the cursor entry, so that every key it holds is sent, plus the batch.
Json syncBody(const Json& cursorEntry, const Json::array_t& batch) {
  Json body = cursorEntry;
  body["events"] = Json::array();
  body["events"].get_ref<Json::array_t&>() = batch;
  return body;
}

QByteArray jsonText(const Json& value) {
  return QByteArray::fromStdString(jsonTextWithinLimit(value, "study record"));
}

// Transaction bodies take everything by value: they may run after the
// repository that started them has gone. (Awaits stay out of conditions and
// call arguments: GCC 12 mishandles temporaries there.) The scope alone is a
// reference: the transaction that owns it outlives the body by construction
// (see StudyStore::transaction).

// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<void> appendEvent(StudyStore::Scope& scope, QString owner, Json event,
                              QString recordName, Json record) {
  auto reading = scope.json(owner, kOutbox);
  std::optional<Json> outbox = co_await std::move(reading);
  Json::array_t events = queuedEvents(std::move(outbox));
  events.push_back(std::move(event));
  auto queueing = scope.save(owner, kOutbox, outboxEntry(std::move(events)));
  co_await std::move(queueing);
  auto recording = scope.save(owner, std::move(recordName), std::move(record));
  co_await std::move(recording);
}

// The outbox as this run last wrote it: its JSON text and its events. A read
// that finds that same text takes the events from here instead of parsing
// them again, which keeps a long queue from being parsed twice a round.
struct OutboxCopy {
  bool valid = false;
  QByteArray text;
  Json::array_t events;
};

std::optional<Json> parsedEntry(const std::optional<QByteArray>& bytes) {
  if (!bytes) {
    return std::nullopt;
  }
  Json value =
      parseJsonText(std::string_view(bytes->constData(), std::size_t(bytes->size())), "outbox");
  if (!value.is_object()) {
    throw FormatError("outbox is not a JSON object");
  }
  return value;
}

bool holds(const OutboxCopy& copy, const std::optional<QByteArray>& stored) {
  return copy.valid && stored && *stored == copy.text;
}

Json::array_t batchOf(const std::optional<QByteArray>& stored, const OutboxCopy& copy) {
  if (!holds(copy, stored)) {
    return firstBatch(queuedEvents(parsedEntry(stored)));
  }
  const auto end = copy.events.begin() +
                   std::min<std::ptrdiff_t>(std::ssize(copy.events), StudyRepository::kSyncBatch);
  return Json::array_t(copy.events.begin(), end);
}

// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<void> commitRound(StudyStore::Scope& scope, QString owner, EventIdSet acknowledged,
                              Json::array_t changes, Json cursorEntry,
                              std::shared_ptr<OutboxCopy> copy) {
  // Events recorded while the request was out are in this fresh read; only
  // acknowledged ids leave, never positions.
  auto reading = scope.get(owner, kOutbox);
  std::optional<QByteArray> stored = co_await std::move(reading);
  Json::array_t events = remainingEvents(
      holds(*copy, stored) ? std::move(copy->events) : queuedEvents(parsedEntry(stored)),
      acknowledged);
  copy->valid = false;
  Json entry = outboxEntry(std::move(events));
  QByteArray text = jsonText(entry);
  auto trimming = scope.put(owner, kOutbox, text);
  co_await std::move(trimming);
  const std::vector<MergedRecord> records = mergedRecords(changes);
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto merging = scope.put(owner, records[i].name, jsonText(records[i].content));
    co_await std::move(merging);
  }
  auto advancing = scope.save(owner, kCursor, std::move(cursorEntry));
  co_await std::move(advancing);
  copy->text = std::move(text);
  copy->events = std::move(entry["events"].get_ref<Json::array_t&>());
  copy->valid = true;
}

}  // namespace

QCoro::Task<void> StudyRepository::event(SchoolSession session, QString kind, Json payload,
                                         QString recordName, Json record) {
  const std::shared_ptr<bool> alive = alive_;
  Json queued = eventObject(uuids_.generate(), kind, std::move(payload));
  auto body = [owner = session.subjectId, queued = std::move(queued),
               recordName = std::move(recordName),
               record = std::move(record)](StudyStore::Scope& scope) mutable {
    return appendEvent(scope, owner, std::move(queued), std::move(recordName), std::move(record));
  };
  auto recording = detail::namingStoreFailures(
      store_.transaction(session.subjectId, std::move(body)), kRecordNotSaved);
  co_await std::move(recording);
  // Started from the event loop, so that recording does not also pay for
  // the first steps of a synchronisation.
  QTimer::singleShot(0, [this, alive, session = std::move(session)] {
    if (*alive) {
      detail::ignoreFailure(sync(session));
    }
  });
}

QCoro::Task<void> StudyRepository::sync(SchoolSession session) {
  std::shared_ptr<detail::SharedTask> run = syncs_.value(session.subjectId);
  if (!run) {
    run = detail::SharedTask::start(
        drain(session), [this, alive = alive_, owner = session.subjectId](const auto& ended) {
          if (*alive) {
            if (const auto found = syncs_.constFind(owner);
                found != syncs_.cend() && found->get() == &ended) {
              syncs_.erase(found);
            }
          }
        });
    if (!run->done()) {
      syncs_.insert(session.subjectId, run);
    }
  }
  auto waiting = run->wait();
  co_await std::move(waiting);
}

QCoro::Task<void> StudyRepository::drain(SchoolSession session) {
  const std::shared_ptr<bool> alive = alive_;
  StudyStore& store = store_;
  const QString owner = session.subjectId;

  auto readingCursor = store.json(owner, kCursor);
  std::optional<Json> stored = co_await std::move(readingCursor);
  detail::ensureAlive(alive);
  Json cursorEntry = stored ? std::move(*stored) : newCursorEntry(uuids_.generate());
  auto savingCursor = store.save(owner, kCursor, cursorEntry);
  co_await std::move(savingCursor);

  // Valid only while this run's last transaction stands; a failed one ends the run.
  const auto copy = std::make_shared<OutboxCopy>();
  bool more = true;
  while (more) {
    detail::ensureAlive(alive);
    auto readingOutbox = store.get(owner, kOutbox);
    std::optional<QByteArray> outbox = co_await std::move(readingOutbox);
    const Json::array_t batch = batchOf(outbox, *copy);
    detail::ensureAlive(alive);

    auto sending =
        api_.send(u"POST"_s, u"/sync"_s, std::nullopt, syncBody(cursorEntry, batch), session.token);
    Json reply = co_await std::move(sending);
    detail::ensureAlive(alive);

    SyncReply read = readSyncReply(reply, cursorEntry);
    const bool another = anotherSyncRound(batch, kSyncBatch, cursorEntry, read);
    Json next = read.cursorEntry;

    auto body = [owner, acknowledged = std::move(read.acknowledged),
                 changes = std::move(read.changes), next, copy](StudyStore::Scope& scope) mutable {
      return commitRound(scope, owner, std::move(acknowledged), std::move(changes), next, copy);
    };
    auto committing = store.transaction(owner, std::move(body));
    co_await std::move(committing);
    cursorEntry = std::move(next);

    // A round that made no progress ends the run (see anotherSyncRound);
    // its events stay queued for the next synchronisation.
    more = another;
  }
}

}  // namespace kivo
