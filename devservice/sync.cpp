/*
 * Applies the study events a device uploads and returns the changes it has not seen yet, all in
 * one POST /sync. Each event passes through applyEvent to the function for its kind, which checks
 * the payload, writes its tables and appends to the student's change stream; the reply then reads
 * that stream from the device's cursor. The request runs under the service mutex in one
 * transaction, with a savepoint for each event, so a rejected event undoes only its own writes.
 * Events are applied in the order sent, so a round's start must come before its answers.
 */
#include "sync.h"

#include "auth.h"
#include "database.h"
#include "grading.h"
#include "http.h"
#include "progress.h"
#include "service.h"

#include <algorithm>

namespace kivo::dev {

namespace {

// Exactly 200 events still pass; one more refuses the whole request with 413 before anything is
// written.
constexpr std::size_t kMaxEvents = 200;
// In bytes, for device ids and event ids alike.
constexpr std::size_t kMaxIdLength = 128;
// Also bytes: 4000 hold 1333 characters of three UTF-8 bytes each.
constexpr std::size_t kMaxAnswerBytes = 4000;

// An event turned away only for now may be sent again this many times;
// then it is rejected for good, so that no device resends it for ever.
constexpr std::int64_t kMaxDeferrals = 20;

// A stored payload comes back to every device inside a sync reply, under
// five levels ({"data": {"changes": [{"payload": …}]}}), and must stay within
// the devices' JSON nesting limit there. Real payloads are flat records.
constexpr int kMaxPayloadDepth = 16;

// Why an event is not applied. A rejected event is acknowledged, so that the
// device stops sending it; an event deferred for a reason that may pass (an
// answer whose round has not arrived yet) is neither stored nor
// acknowledged, and the device sends it again.
class Rejected : public std::runtime_error {
 public:
  // The text goes back to the device as the entry's "reason".
  explicit Rejected(const std::string& why, bool temporary = false)
      : std::runtime_error(why), temporary_(temporary) {}
  bool temporary() const { return temporary_; }

 private:
  bool temporary_;
};

// handleSync merges `extra` into the event's result entry after setting the status, so a key named
// "id" or "status" in it would overwrite the entry's own.
struct Outcome {
  std::string status = "accepted";  // "accepted", "stale" (an older position)
  Json extra = Json::object();
};

// What the handlers of one request share. `account` is a copy read at the start; addPoints keeps
// its points in step with the table.
struct Context {
  Service& service;
  Account account;
  std::string deviceId;
};

// Returns a reference into `payload`, so it must not outlive it. A key holding null counts as
// present and is left to the caller's type check.
const Json& field(const Json& payload, const char* key) {
  const auto it = payload.find(key);
  if (it == payload.end()) {
    throw Rejected(std::string("missing ") + key);
  }
  return *it;
}

std::string textField(const Json& payload, const char* key) {
  const Json& v = field(payload, key);
  if (!v.is_string()) {
    throw Rejected(std::string(key) + " must be text");
  }
  return v.get<std::string>();
}

// Zero is allowed; a negative number gets the same reason as a non-integer.
std::int64_t countField(const Json& payload, const char* key) {
  const Json& v = field(payload, key);
  if (!isInteger(v) || v.get<std::int64_t>() < 0) {
    throw Rejected(std::string(key) + " must be a whole number");
  }
  return v.get<std::int64_t>();
}

Content::LessonRef knownLesson(Context& c, const Json& payload) {
  const auto ref = c.service.content().lesson(textField(payload, "lessonId"));
  if (!ref) {
    throw Rejected("unknown lesson");
  }
  return *ref;
}

// Appends to the student's stream, from which the reply of this same request is read, so a device
// also gets its own changes back. An empty revision or a null result is stored as NULL, and
// changeJson then leaves the key out.
void addChange(Context& c, const std::string& kind, const Json& payload,
               std::optional<std::int64_t> revision, const Json& result) {
  Statement(c.service.db(),
            "INSERT INTO changes(student_id, device_id, kind, payload, revision, result) "
            "VALUES(?,?,?,?,?,?)")
      .bind(1, c.account.id)
      .bind(2, c.deviceId)
      .bind(3, kind)
      .bind(4, dumpJson(payload))
      .bind(5, revision)
      .bind(6, result.is_null() ? std::optional<std::string>() : dumpJson(result))
      .run();
}

// Reading and video positions carry the revision the device last saw. A
// position based on an older revision than the service holds lost the race
// to another device and is dropped; a device's own consecutive positions
// always apply.
Outcome applyPosition(Context& c, const std::string& kind, const Json& payload) {
  const Content::LessonRef lesson = knownLesson(c, payload);
  // Only checked here: the positions table keeps revisions, and the position itself travels in the
  // payload stored by addChange.
  countField(payload, "position");
  const std::int64_t base = countField(payload, "baseRevision");
  if (kind == "reading") {
    const std::string knowledgeId = textField(payload, "knowledgeId");
    const auto ref = c.service.content().knowledge(knowledgeId);
    // Compares addresses, which works because both references come from the same Content object
    // while the mutex is held.
    if (!ref || ref->lesson != lesson.lesson) {
      throw Rejected("unknown knowledge point");
    }
  }
  Database& db = c.service.db();
  Statement find(db,
                 "SELECT revision, device_id FROM positions "
                 "WHERE student_id=? AND kind=? AND lesson_id=?");
  find.bind(1, c.account.id).bind(2, kind).bind(3, lesson.lesson->id);
  // With no row yet, current is 0 and any valid base applies.
  std::int64_t current = 0;
  std::string lastDevice;
  if (find.step()) {
    current = find.integer(0);
    lastDevice = find.text(1);
  }
  // Say device A wrote revision 5. Device B sending base 3 is stale and learns that 5 is current;
  // A sending base 3 passes, since the newer revision is its own.
  if (base < current && lastDevice != c.deviceId) {
    return {"stale", {{"revision", current}}};
  }
  // Taking the larger of the two keeps revisions rising for the sender too: current 5 with base 3
  // gives 6, and current 5 with base 7 gives 8.
  const std::int64_t revision = std::max(current, base) + 1;
  Statement(db,
            "INSERT INTO positions(student_id, kind, lesson_id, revision, device_id) "
            "VALUES(?,?,?,?,?) ON CONFLICT(student_id, kind, lesson_id) DO UPDATE SET "
            "revision=excluded.revision, device_id=excluded.device_id")
      .bind(1, c.account.id)
      .bind(2, kind)
      .bind(3, lesson.lesson->id)
      .bind(4, revision)
      .bind(5, c.deviceId)
      .run();
  addChange(c, kind, payload, revision, nullptr);
  markStudy(c.service, c.account.id, lesson.lesson->id, kind);
  return {"accepted", {{"revision", revision}}};
}

// A savepoint rollback would not restore the copy in `c`, so callers must finish the checks that
// throw Rejected before they add points.
void addPoints(Context& c, int points) {
  Statement(c.service.db(), "UPDATE accounts SET points=points+? WHERE id=?")
      .bind(1, points)
      .bind(2, c.account.id)
      .run();
  c.account.points += points;
}

Outcome applySelf(Context& c, const Json& payload) {
  const Content::LessonRef lesson = knownLesson(c, payload);
  const auto ref = c.service.content().knowledge(textField(payload, "knowledgeId"));
  if (!ref || ref->lesson != lesson.lesson) {
    throw Rejected("unknown knowledge point");
  }
  Database& db = c.service.db();
  // Makes sure there is a row for the UPDATE to hit; an existing row keeps its counters.
  Statement(db, "INSERT OR IGNORE INTO knowledge(student_id, knowledge_id) VALUES(?,?)")
      .bind(1, c.account.id)
      .bind(2, ref->card->id)
      .run();
  // The self_done=0 condition makes a second marking change no row, so the points are given once
  // per knowledge point.
  Statement mark(db,
                 "UPDATE knowledge SET self_done=1 WHERE student_id=? AND knowledge_id=? "
                 "AND self_done=0");
  mark.bind(1, c.account.id).bind(2, ref->card->id).run();
  // Refers to the UPDATE just run; another write in between would replace the count.
  if (db.changes() > 0) {
    addPoints(c, kSelfPoints);
  }
  // Recorded even when the point was already marked and earned nothing.
  addChange(c, "self", payload, std::nullopt, nullptr);
  markStudy(c.service, c.account.id, lesson.lesson->id, "reading");
  return {};
}

Outcome applyStart(Context& c, const Json& payload) {
  const std::string attemptId = textField(payload, "attemptId");
  const std::string mode = textField(payload, "mode");
  // Rounds in "recommendation" mode, which applyAnswer knows, cannot be started through an event.
  if (mode != "warmup" && mode != "practice") {
    throw Rejected("mode must be warmup or practice");
  }
  const Content::LessonRef lesson = knownLesson(c, payload);
  const Json& ids = field(payload, "questionIds");
  if (!ids.is_array()) {
    throw Rejected("questionIds must be a list");
  }
  const auto& pool = mode == "warmup" ? lesson.lesson->warmup : lesson.lesson->practice;
  // Each id must belong to the lesson's list for this mode. An empty list passes, but then no
  // answer can belong to the round.
  for (const Json& id : ids) {
    const bool known =
        id.is_string() && std::any_of(pool.begin(), pool.end(), [&](const Question& q) {
          return q.id == id.get<std::string>();
        });
    if (!known) {
      throw Rejected("questionIds name a question outside the lesson's " + mode + " list");
    }
  }
  const Seconds now = c.service.clock().now();
  Statement insert(c.service.db(),
                   "INSERT OR IGNORE INTO attempts(student_id, attempt_id, mode, lesson_id, "
                   "question_ids, day, created_at) VALUES(?,?,?,?,?,?,?)");
  insert.bind(1, c.account.id).bind(2, attemptId).bind(3, mode).bind(4, lesson.lesson->id);
  insert.bind(5, ids.dump()).bind(6, chinaDay(now)).bind(7, now).run();
  // No inserted row means the student already has this attempt id. A resend of the same event does
  // not get this far, because handleSync answers it as a duplicate; this catches a different event
  // reusing the id.
  if (c.service.db().changes() == 0) {
    throw Rejected("attempt id already used");
  }
  addChange(c, "start", payload, std::nullopt, nullptr);
  markStudy(c.service, c.account.id, lesson.lesson->id, mode);
  return {};
}

// Grades the answer here rather than taking the device's word, then updates the answer, points and
// knowledge counters. All Rejected checks of its own come before the first write.
Outcome applyAnswer(Context& c, const Json& payload) {
  const std::string attemptId = textField(payload, "attemptId");
  const std::string questionId = textField(payload, "questionId");
  const std::string answer = textField(payload, "answer");
  if (answer.size() > kMaxAnswerBytes) {
    throw Rejected("answer too long");
  }
  // Three states: empty when the device sent none, otherwise its own verdict, which is handed to
  // gradeAnswer to weigh.
  std::optional<bool> selfCorrect;
  if (const auto it = payload.find("selfCorrect"); it != payload.end()) {
    if (!it->is_boolean()) {
      throw Rejected("selfCorrect must be true or false");
    }
    selfCorrect = it->get<bool>();
  }
  const Question* question = c.service.content().question(questionId);
  if (!question) {
    throw Rejected("unknown question");
  }
  Database& db = c.service.db();
  Statement attempt(db,
                    "SELECT mode, question_ids FROM attempts WHERE student_id=? AND attempt_id=?");
  attempt.bind(1, c.account.id).bind(2, attemptId);
  if (!attempt.step()) {
    // Its "start" may still be on the way from another device.
    throw Rejected("unknown attempt", true);
  }
  const std::string mode = attempt.text(0);
  const Json ids = storedJson(attempt.text(1));
  // The list saved at the start of the round decides, so a question that exists in the content but
  // was not drawn for this round is refused.
  if (!ids.is_array() || std::find(ids.begin(), ids.end(), Json(questionId)) == ids.end()) {
    throw Rejected("the question is not part of this attempt");
  }

  const bool correct = gradeAnswer(*question, answer, selfCorrect);
  const Seconds now = c.service.clock().now();
  // A second answer to the same question in a round replaces the first, while the knowledge
  // counters below go up with each answer event.
  Statement(db,
            "INSERT INTO answers(student_id, attempt_id, question_id, answer, correct, at) "
            "VALUES(?,?,?,?,?,?) ON CONFLICT(student_id, attempt_id, question_id) DO UPDATE SET "
            "answer=excluded.answer, correct=excluded.correct, at=excluded.at")
      .bind(1, c.account.id)
      .bind(2, attemptId)
      .bind(3, questionId)
      .bind(4, answer)
      .bind(5, correct)
      .bind(6, now)
      .run();
  if (correct) {
    // Points come with the first correct answer to a question, once.
    Statement(db, "INSERT OR IGNORE INTO solved(student_id, question_id) VALUES(?,?)")
        .bind(1, c.account.id)
        .bind(2, questionId)
        .run();
    // Zero when the question was solved before, in this round or another, so a repeat earns
    // nothing.
    if (db.changes() > 0) {
      addPoints(c, questionPoints(*question));
    }
  }
  Statement(db, "INSERT OR IGNORE INTO knowledge(student_id, knowledge_id) VALUES(?,?)")
      .bind(1, c.account.id)
      .bind(2, question->knowledgeId)
      .run();
  // A wrong answer resets only the streak: right, right, wrong leaves correct 2, errors 1, streak
  // 0 on a fresh row.
  Statement(db, correct ? "UPDATE knowledge SET correct=correct+1, streak=streak+1, last_at=? "
                          "WHERE student_id=? AND knowledge_id=?"
                        : "UPDATE knowledge SET errors=errors+1, streak=0, last_at=? "
                          "WHERE student_id=? AND knowledge_id=?")
      .bind(1, now)
      .bind(2, c.account.id)
      .bind(3, question->knowledgeId)
      .run();
  if (mode != "recommendation") {
    markStudy(c.service, c.account.id, question->lessonId, mode);
  } else {
    // A recommendation round counts as a study day but skips markStudy, so it does not record work
    // on the question's lesson.
    Statement(db, "INSERT OR IGNORE INTO study_days(student_id, day) VALUES(?,?)")
        .bind(1, c.account.id)
        .bind(2, chinaDay(now))
        .run();
  }

  // Built after the updates above, so the points and weak points already include this answer. The
  // same object goes to the sender and, through the change stream, to the student's other devices.
  const Json result = {{"correct", correct},
                       {"explanation", question->explanation},
                       {"kivoValue", c.account.points},
                       {"weakPoints", weakPointsOf(c.service, c.account.id, question->lessonId)},
                       {"reference", question->answer}};
  addChange(c, "answer", payload, std::nullopt, result);
  return {"accepted", {{"result", result}}};
}

Outcome applyEvent(Context& c, const std::string& kind, const Json& payload) {
  // An event without a payload arrives here as null and is refused.
  if (!payload.is_object()) {
    throw Rejected("payload must be an object");
  }
  if (jsonDepth(payload) > kMaxPayloadDepth) {
    throw Rejected("payload is nested too deeply");
  }
  if (kind == "reading" || kind == "video") {
    return applyPosition(c, kind, payload);
  }
  if (kind == "self") {
    return applySelf(c, payload);
  }
  if (kind == "start") {
    return applyStart(c, payload);
  }
  if (kind == "answer") {
    return applyAnswer(c, payload);
  }
  // Not temporary, so the event is stored as rejected and a resend is answered as a duplicate.
  throw Rejected("unknown kind");
}

// Counts one more deferral of the event; false once it has had its share.
bool deferAgain(Context& c, const std::string& id) {
  // Must run after the event's savepoint is rolled back, or the count would be undone with it. The
  // first deferral stores 1 and the twentieth 20, both within the limit; the twenty-first makes 21
  // and returns false.
  Database& db = c.service.db();
  Statement(db,
            "INSERT INTO deferrals(student_id, event_id, times) VALUES(?,?,1) "
            "ON CONFLICT(student_id, event_id) DO UPDATE SET times=times+1")
      .bind(1, c.account.id)
      .bind(2, id)
      .run();
  Statement times(db, "SELECT times FROM deferrals WHERE student_id=? AND event_id=?");
  times.bind(1, c.account.id).bind(2, id);
  times.step();
  return times.integer(0) <= kMaxDeferrals;
}

// The column numbers follow the SELECT in handleSync: seq, kind, payload, revision, result. Change
// both together.
Json changeJson(Statement& row) {
  Json change = {
      {"seq", row.integer(0)}, {"kind", row.text(1)}, {"payload", storedJson(row.text(2))}};
  if (const auto revision = row.optionalInteger(3)) {
    change["revision"] = *revision;
  }
  if (const auto result = row.optionalText(4)) {
    change["result"] = storedJson(*result);
  }
  return change;
}

void handleSync(Service& service, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(service.mutex());
  Account account = requireStudent(service, req);
  const Json body = parseObjectBody(req);
  const std::string deviceId = requireText(body, "deviceId", "缺少设备标识。");
  if (deviceId.empty() || deviceId.size() > kMaxIdLength) {
    throw ApiError(400, "bad_request", "设备标识不正确。");
  }
  // Missing or null events mean a sync that only fetches changes.
  Json events = Json::array();
  if (const auto it = body.find("events"); it != body.end() && !it->is_null()) {
    if (!it->is_array()) {
      throw ApiError(400, "bad_request", msg::kBadJson);
    }
    events = *it;
  }
  if (events.size() > kMaxEvents) {
    throw ApiError(413, "too_many_events", "一次同步的学习记录太多。");
  }
  // The cursor is the last change seen; anything else starts from the beginning.
  std::int64_t cursor = 0;
  if (const auto it = body.find("cursor"); it != body.end() && isInteger(*it)) {
    // A negative cursor is raised to 0, below the first seq.
    cursor = std::max<std::int64_t>(0, it->get<std::int64_t>());
  }

  // `account` is moved from here; use c.account afterwards.
  Context c{service, std::move(account), deviceId};
  Database& db = service.db();
  const Seconds now = service.clock().now();
  Transaction tx(db);
  Json results = Json::array();
  for (const Json& event : events) {
    if (!event.is_object() || !event.contains("id") || !event["id"].is_string() ||
        event["id"].get<std::string>().empty() ||
        event["id"].get<std::string>().size() > kMaxIdLength) {
      continue;  // nothing to acknowledge it by
    }
    const std::string id = event["id"].get<std::string>();
    Statement seen(db, "SELECT status FROM events WHERE student_id=? AND event_id=?");
    seen.bind(1, c.account.id).bind(2, id);
    // Matches whatever outcome was stored, stale and rejected included, and also an id repeated
    // within this request, since the earlier copy has been inserted by then.
    if (seen.step()) {
      results.push_back({{"id", id}, {"status", "duplicate"}});
      continue;
    }
    const std::string kind = event.value("kind", "");
    Json entry = {{"id", id}};
    // Lets one event fail without losing those already applied in the surrounding transaction.
    db.exec("SAVEPOINT event");
    try {
      const Outcome outcome = applyEvent(c, kind, event.value("payload", Json()));
      db.exec("RELEASE event");
      entry["status"] = outcome.status;
      entry.update(outcome.extra);
    } catch (const Rejected& e) {
      // ROLLBACK TO undoes the writes but leaves the savepoint open; the RELEASE after it closes
      // it, so that savepoints do not pile up over the loop.
      db.exec("ROLLBACK TO event");
      db.exec("RELEASE event");
      // The count is touched only for temporary reasons. Once the limit is passed, control falls
      // through and the event is rejected for good.
      if (e.temporary() && deferAgain(c, id)) {
        continue;  // not stored, not acknowledged: the device sends it again
      }
      entry["status"] = "rejected";
      entry["reason"] = e.what();
    }
    // Stores accepted, stale and rejected events alike, which is what makes a resend a duplicate.
    // The kind is cut to 32 bytes because a rejected event may carry any text there.
    Statement(db,
              "INSERT INTO events(student_id, event_id, kind, device_id, received_at, status) "
              "VALUES(?,?,?,?,?,?)")
        .bind(1, c.account.id)
        .bind(2, id)
        .bind(3, kind.substr(0, 32))
        .bind(4, deviceId)
        .bind(5, now)
        .bind(6, entry["status"].get<std::string>())
        .run();
    results.push_back(entry);
  }

  // A student without changes gives 0 instead of NULL.
  Statement last(db, "SELECT COALESCE(MAX(seq), 0) FROM changes WHERE student_id=?");
  last.bind(1, c.account.id);
  last.step();
  // With the last change at 12, a cursor of 50 restarts from 0 and the device gets the stream
  // again.
  if (cursor > last.integer(0)) {
    cursor = 0;  // a cursor from before the stream was reset
  }
  const int page = service.settings().syncPageSize;
  Statement rows(db,
                 "SELECT seq, kind, payload, revision, result FROM changes "
                 "WHERE student_id=? AND seq>? ORDER BY seq LIMIT ?");
  // Asks for one row more than a page to learn whether more follow: with a page of 100 and 101
  // rows waiting, 100 are sent and hasMore is true.
  rows.bind(1, c.account.id).bind(2, cursor).bind(3, page + 1);
  Json changes = Json::array();
  bool hasMore = false;
  std::int64_t next = cursor;
  while (rows.step()) {
    if (static_cast<int>(changes.size()) == page) {
      hasMore = true;
      break;
    }
    changes.push_back(changeJson(rows));
    // Moves only with rows actually sent, so the extra row opens the next page. With no rows, the
    // device gets its cursor back unchanged.
    next = rows.integer(0);
  }
  // Commits before the reply is set, so an event is acknowledged only once its effects are stored.
  tx.commit();
  sendData(res,
           {{"results", results}, {"changes", changes}, {"cursor", next}, {"hasMore", hasMore}});
}

}  // namespace

// Access::Session lets the listener check the token before it reads the body; handleSync checks
// the caller again under its own lock to get the account.
void registerSyncRoutes(Router& router, Service& service) {
  router.add(
      "POST", "/sync",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        handleSync(service, req, res);
      },
      Access::Session);
}

}  // namespace kivo::dev
