#pragma once

// What one synchronisation round's reply means for the device: which queued
// events leave the outbox, which local records the service's changes
// replace, where the cursor goes and whether another round follows. Plain
// functions over JSON values, without the store or the network, so that the
// rules can be checked on their own.

#include "domain/json.h"

#include <QString>

#include <string>
#include <unordered_set>
#include <vector>

namespace kivo {

using EventIdSet = std::unordered_set<std::string>;

// A local record written from one change of the service's stream.
struct MergedRecord {
  QString name;
  Json content;
};

// The implicit special members are what the check sees: the members' own
// (the set's and nlohmann's) throw only on allocation failure.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct SyncReply {
  // Ids of "results" items: delivered, whatever each result says.
  EventIdSet acknowledged;
  // The object items of "changes", in order.
  Json::array_t changes;
  // The cursor entry sent, with the reply's "cursor" in place of its own.
  Json cursorEntry;
  bool hasMore = false;
};

// The id of a queued event, or null when it has none that is text.
const std::string* syncEventId(const Json& event);

// Reads a /sync reply (already unwrapped from its envelope) against the
// cursor entry the round sent; a reply that is not an object reads as {}.
// A "results" or "changes" that is not a list throws FormatError.
SyncReply readSyncReply(const Json& reply, const Json& sentCursorEntry);

// The events that stay queued after a round: every one whose id was not
// acknowledged, in their order. Only ids leave, never positions: events
// recorded while the request was out are kept.
Json::array_t remainingEvents(Json::array_t queued, const EventIdSet& acknowledged);

// The records the changes replace, in order; a change of a kind this version
// does not know replaces nothing. A change without a payload object (or an
// "answer" without a result object) throws FormatError, which fails the
// round's transaction.
std::vector<MergedRecord> mergedRecords(const Json::array_t& changes);

// Whether another round follows one that sent `batch` (with `batchLimit`
// events at most) under `sentCursorEntry` and got `reply`. Only a round that
// made progress is followed: a service that acknowledges none of the batch
// and keeps its cursor where it was would otherwise be sent the same request
// for ever, whatever it says of "hasMore".
bool anotherSyncRound(const Json::array_t& batch, int batchLimit, const Json& sentCursorEntry,
                      const SyncReply& reply);

}  // namespace kivo
