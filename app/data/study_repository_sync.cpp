// The study event outbox and its synchronisation with the school service.

#include "data/api_client.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/uuid_generator.h"
#include "domain/errors.h"
#include "domain/json_reading.h"
#include "domain/json_text.h"

#include <QTimer>

#include <algorithm>
#include <memory>
#include <unordered_set>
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


using IdSet = std::unordered_set<std::string>;

const std::string* eventId(const Json& event) {
  const auto id = event.find("id");
  return id == event.end() ? nullptr : id->get_ptr<const std::string*>();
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

bool anyAcknowledged(const Json::array_t& batch, const IdSet& acknowledged) {
  return std::any_of(batch.begin(), batch.end(), [&acknowledged](const Json& event) {
    const std::string* id = eventId(event);
    return id != nullptr && acknowledged.contains(*id);
  });
}

IdSet acknowledgedIds(const Json& reply) {
  IdSet ids;
  reading::forEachObject(reading::member(reply, "results"), "results", "sync reply",
                         [&ids](const Json& result) {
                           if (const std::string* id = eventId(result)) {
                             ids.insert(*id);
                           }
                         });
  return ids;
}

// A local record written from one change of the service's stream.
struct MergedRecord {
  QString name;
  Json content;
};

QString textOf(const Json& object, const char* key, const char* record) {
  return reading::requiredText(object, key, record);
}

Json withKey(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

// The record a change replaces, or none for a kind this version does not
// know. A change without a payload object (or an "answer" without a result
// object) throws FormatError, which fails the round's transaction.
std::optional<MergedRecord> mergedRecord(const Json& change) {
  constexpr const char* record = "sync change";
  const Json& payload = reading::member(change, "payload");
  if (!payload.is_object()) {
    reading::fail(record, "payload", "is not an object");
  }
  const Json& kindValue = reading::member(change, "kind");
  const std::string kind = kindValue.is_string() ? kindValue.get<std::string>() : std::string();
  if (kind == "reading" || kind == "video") {
    return MergedRecord{toQString(kind) + u':' + textOf(payload, "lessonId", record),
                        withKey(payload, "revision", reading::member(change, "revision"))};
  }
  if (kind == "self") {
    Json done = Json::object();
    done["done"] = true;
    return MergedRecord{u"self:"_s + textOf(payload, "knowledgeId", record), std::move(done)};
  }
  if (kind == "start") {
    return MergedRecord{u"round:"_s + textOf(payload, "mode", record) + u':' +
                            textOf(payload, "lessonId", record),
                        payload};
  }
  if (kind == "answer") {
    const Json& result = reading::member(change, "result");
    if (!result.is_object()) {
      reading::fail(record, "result", "is not an object");
    }
    return MergedRecord{u"answer:"_s + textOf(payload, "attemptId", record) + u':' +
                            textOf(payload, "questionId", record),
                        withKey(result, "text", reading::member(payload, "answer"))};
  }
  return std::nullopt;
}

QByteArray jsonText(const Json& value) {
  return QByteArray::fromStdString(jsonTextWithinLimit(value, "study record"));
}

// The records a reply's changes replace, in order (see mergedRecord).
std::vector<MergedRecord> mergedRecords(const Json::array_t& changes) {
  std::vector<MergedRecord> records;
  records.reserve(changes.size());
  for (const Json& change : changes) {
    if (std::optional<MergedRecord> merged = mergedRecord(change)) {
      records.push_back(std::move(*merged));
    }
  }
  return records;
}

// Transaction bodies take everything by value: they may run after the
// repository that started them has gone. (Awaits stay out of conditions and
// call arguments: GCC 12 mishandles temporaries there.)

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

QCoro::Task<void> commitRound(StudyStore::Scope& scope, QString owner, IdSet acknowledged,
                              Json::array_t changes, Json cursorEntry,
                              std::shared_ptr<OutboxCopy> copy) {
  // Events recorded while the request was out are in this fresh read; only
  // acknowledged ids leave, never positions.
  auto reading = scope.get(owner, kOutbox);
  std::optional<QByteArray> stored = co_await std::move(reading);
  Json::array_t events =
      holds(*copy, stored) ? std::move(copy->events) : queuedEvents(parsedEntry(stored));
  copy->valid = false;
  std::erase_if(events, [&acknowledged](const Json& event) {
    const std::string* id = eventId(event);
    return id != nullptr && acknowledged.contains(*id);
  });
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
  co_await run->wait();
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

    auto sending = api_.send(u"POST"_s, u"/sync"_s, std::nullopt, syncBody(cursorEntry, batch),
                             session.token);
    Json reply = co_await std::move(sending);
    detail::ensureAlive(alive);

    IdSet acknowledged = acknowledgedIds(reply);
    Json next = cursorEntry;
    const auto replyCursor = reply.find("cursor");
    next["cursor"] = replyCursor == reply.end() ? Json() : *replyCursor;
    Json::array_t changes;
    reading::forEachObject(reading::member(reply, "changes"), "changes", "sync reply",
                           [&changes](const Json& change) { changes.push_back(change); });
    const bool full = std::ssize(batch) == kSyncBatch;
    const bool anyTaken = anyAcknowledged(batch, acknowledged);
    const bool moved = next["cursor"] != cursorEntry["cursor"];
    const Json& hasMoreValue = reading::member(reply, "hasMore");
    const bool hasMore = hasMoreValue.is_boolean() && hasMoreValue.get<bool>();

    auto body = [owner, acknowledged = std::move(acknowledged), changes = std::move(changes),
                 next, copy](StudyStore::Scope& scope) mutable {
      return commitRound(scope, owner, std::move(acknowledged), std::move(changes), next, copy);
    };
    auto committing = store.transaction(owner, std::move(body));
    co_await std::move(committing);
    cursorEntry = std::move(next);

    // Another round only follows one that made progress: a service that
    // acknowledges none of the batch and keeps its cursor where it was would
    // otherwise be sent the same request for ever, whatever it says of
    // "hasMore". The run ends there; the events stay queued for the next
    // synchronisation.
    more = anyTaken ? hasMore || full : moved && hasMore;
  }
}

}  // namespace kivo
