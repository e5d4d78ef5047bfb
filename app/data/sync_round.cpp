/*
 * Turns a sync reply into decisions about local state, keeping nothing between calls. A reply is
 * first read into acknowledged ids, changes and a new cursor entry; the ids then filter the queue,
 * the changes become named records, and the whole result decides whether to go round again. Events
 * are matched by id throughout, and malformed input surfaces as an exception from the reading
 * helpers instead of a partial result.
 */
#include "data/sync_round.h"

#include "data/study_records.h"

#include "domain/errors.h"
#include "domain/json_reading.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kivo {

namespace {

QString textOf(const Json& object, const char* key, const char* record) {
  return reading::requiredText(object, key, record);
}

// Takes the object by value, so the change it was copied from stays untouched; a key already
// present is overwritten.
Json withKey(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

// The payload is checked before the kind, so even a change of an unknown kind fails when its
// payload is not an object.
std::optional<MergedRecord> mergedRecord(const Json& change) {
  constexpr const char* record = "sync change";
  const Json& payload = reading::member(change, "payload");
  if (!payload.is_object()) {
    reading::fail(record, "payload", "is not an object");
  }
  const Json& kindValue = reading::member(change, "kind");
  const std::string kind = kindValue.is_string() ? kindValue.get<std::string>() : std::string();
  if (kind == records::kinds::kReading || kind == records::kinds::kVideo) {
    // The revision comes from the change itself and replaces one the payload may carry.
    return MergedRecord{
        records::lessonPosition(toQString(kind), textOf(payload, "lessonId", record)),
        withKey(payload, "revision", reading::member(change, "revision"))};
  }
  if (kind == records::kinds::kSelf) {
    Json done = Json::object();
    done["done"] = true;
    return MergedRecord{records::selfCheck(textOf(payload, "knowledgeId", record)),
                        std::move(done)};
  }
  if (kind == records::kinds::kStart) {
    return MergedRecord{
        records::round(textOf(payload, "mode", record), textOf(payload, "lessonId", record)),
        payload};
  }
  if (kind == records::kinds::kAnswer) {
    const Json& result = reading::member(change, "result");
    if (!result.is_object()) {
      reading::fail(record, "result", "is not an object");
    }
    // The stored answer is the service's result, with the submitted answer added from the payload
    // as "text".
    return MergedRecord{records::answer(textOf(payload, "attemptId", record),
                                        textOf(payload, "questionId", record)),
                        withKey(result, "text", reading::member(payload, "answer"))};
  }
  return std::nullopt;
}

}  // namespace

const std::string* syncEventId(const Json& event) {
  if (!event.is_object()) {
    return nullptr;
  }
  const auto id = event.find("id");
  // get_ptr yields null for an id that is not a string, where get would throw. The pointer refers
  // into the event, so it must not outlive it.
  return id == event.end() ? nullptr : id->get_ptr<const std::string*>();
}

SyncReply readSyncReply(const Json& data, const Json& sentCursorEntry) {
  // The service client answers an object for any reply; anything else reads
  // as the empty reply it stands for.
  static const Json kEmpty = Json::object();
  const Json& reply = data.is_object() ? data : kEmpty;
  SyncReply read;
  reading::forEachObject(reading::member(reply, "results"), "results", "sync reply",
                         [&read](const Json& result) {
                           if (const std::string* id = syncEventId(result)) {
                             read.acknowledged.insert(*id);
                           }
                         });
  reading::forEachObject(reading::member(reply, "changes"), "changes", "sync reply",
                         [&read](const Json& change) { read.changes.push_back(change); });
  read.cursorEntry = sentCursorEntry;
  const auto cursor = reply.find("cursor");
  // A reply without a cursor stores null here, while the other keys of the sent entry are kept.
  read.cursorEntry["cursor"] = cursor == reply.end() ? Json() : *cursor;
  const Json& hasMore = reading::member(reply, "hasMore");
  read.hasMore = hasMore.is_boolean() && hasMore.get<bool>();
  return read;
}

Json::array_t remainingEvents(Json::array_t queued, const EventIdSet& acknowledged) {
  // Events without a text id can never be acknowledged, so they stay queued.
  std::erase_if(queued, [&acknowledged](const Json& event) {
    const std::string* id = syncEventId(event);
    return id != nullptr && acknowledged.contains(*id);
  });
  return queued;
}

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

bool anotherSyncRound(const Json::array_t& batch, int batchLimit, const Json& sentCursorEntry,
                      const SyncReply& reply) {
  const bool anyTaken = std::any_of(batch.begin(), batch.end(), [&reply](const Json& event) {
    const std::string* id = syncEventId(event);
    return id != nullptr && reply.acknowledged.contains(*id);
  });
  const bool full = std::ssize(batch) == batchLimit;
  const auto sent = sentCursorEntry.find("cursor");
  // A missing cursor counts as null on both sides, so absent before and after means it has not
  // moved.
  const Json sentCursor = sent == sentCursorEntry.end() ? Json() : *sent;
  const bool moved = reply.cursorEntry.value("cursor", Json()) != sentCursor;
  // With a limit of 50, a full batch with one acknowledged event is followed even if hasMore is
  // false, since more may be queued. An empty batch has nothing taken, so it needs both a moved
  // cursor and hasMore.
  return anyTaken ? reply.hasMore || full : moved && reply.hasMore;
}

}  // namespace kivo
