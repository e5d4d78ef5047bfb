// One synchronisation round as the device settles it: a JSON text holding
// "queued" (the outbox's events), "cursor" (the cursor entry sent) and
// "reply" (the service's answer). Checks what must hold whatever the
// service says:
//  - a bad reply fails only as FormatError or DecodingException;
//  - the events that stay are the queued ones minus the acknowledged ids,
//    in their order, and every unacknowledged event stays;
//  - every merged record has a name of a known kind;
//  - another round follows only a round that made progress (an event of the
//    batch acknowledged or the cursor moved), so a run always ends;
//  - the cursor entry keeps everything but its "cursor".

#include "data/sync_round.h"
#include "domain/errors.h"
#include "domain/json_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using kivo::Json;

constexpr int kBatch = 40;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

bool knownRecordName(const QString& name) {
  for (const char* prefix : {"reading:", "video:", "self:", "round:", "answer:"}) {
    if (name.startsWith(QLatin1String(prefix)) && name.size() > qsizetype(std::strlen(prefix))) {
      return true;
    }
  }
  return false;
}

void settle(const Json& input) {
  Json::array_t queued;
  if (const auto found = input.find("queued"); found != input.end() && found->is_array()) {
    queued = found->get<Json::array_t>();
  }
  Json cursorEntry = {{"deviceId", "device"}, {"cursor", 0}};
  if (const auto found = input.find("cursor"); found != input.end() && found->is_object()) {
    cursorEntry = *found;
  }
  const auto replyAt = input.find("reply");
  const Json reply = replyAt == input.end() ? Json() : *replyAt;

  const kivo::SyncReply read = kivo::readSyncReply(reply, cursorEntry);

  // The cursor entry: only "cursor" may differ.
  Json expected = cursorEntry;
  expected.erase("cursor");
  Json left = read.cursorEntry;
  left.erase("cursor");
  check(expected == left);

  // What stays queued.
  const Json::array_t remaining = kivo::remainingEvents(queued, read.acknowledged);
  std::size_t next = 0;
  for (const Json& event : queued) {
    const std::string* id = kivo::syncEventId(event);
    const bool delivered = id != nullptr && read.acknowledged.contains(*id);
    if (!delivered) {
      check(next < remaining.size() && remaining[next] == event);
      ++next;
    }
  }
  check(next == remaining.size());

  // Another round only after progress.
  Json::array_t batch(queued.begin(),
                      queued.begin() + std::min<std::ptrdiff_t>(std::ssize(queued), kBatch));
  if (kivo::anotherSyncRound(batch, kBatch, cursorEntry, read)) {
    bool taken = false;
    for (const Json& event : batch) {
      const std::string* id = kivo::syncEventId(event);
      taken = taken || (id != nullptr && read.acknowledged.contains(*id));
    }
    check(taken || read.cursorEntry.value("cursor", Json()) != cursorEntry.value("cursor", Json()));
  }

  // The records the changes replace.
  const std::vector<kivo::MergedRecord> records = kivo::mergedRecords(read.changes);
  check(records.size() <= read.changes.size());
  for (const kivo::MergedRecord& record : records) {
    check(knownRecordName(record.name) && record.content.is_object());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json input;
  try {
    input = kivo::parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size),
                                "fuzz input");
  } catch (const kivo::DecodingException&) {
    return 0;
  }
  if (!input.is_object()) {
    return 0;
  }
  try {
    settle(input);
  } catch (const kivo::FormatError&) {
  } catch (const kivo::DecodingException&) {
  }
  return 0;
}
