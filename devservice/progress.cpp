/*
 * Reports a student's study progress and hands out recommended practice rounds. The stored rows
 * hold only ids and counts; each request joins them with the lesson content and works out states,
 * the lesson in focus and the weak points afresh. Ids that the content doesn't know are skipped.
 * The route handlers hold the service mutex for the whole request, while the helpers, including
 * the two offered to other code, take no lock themselves. markStudy() writes the activity that the
 * overview and the choice of questions later read.
 */
#include "progress.h"

#include "auth.h"
#include "database.h"
#include "grading.h"
#include "service.h"

#include <algorithm>
#include <map>
#include <set>

namespace kivo::dev {

namespace {

// The most questions one round gets; a small lesson may give fewer.
constexpr std::size_t kRecommendedQuestions = 5;

// One row of the knowledge table. The status is not stored but computed from the counts at each
// call, so it follows them at once.
struct Mastery {
  std::int64_t correct = 0;
  std::int64_t errors = 0;
  std::int64_t streak = 0;
  bool selfDone = false;
  Seconds lastAt = 0;
  std::string status() const { return masteryStatus(correct, errors, streak, selfDone); }
};

std::map<std::string, Mastery> loadMastery(Service& service, const std::string& student) {
  Statement q(service.db(),
              "SELECT knowledge_id, correct, errors, streak, self_done, last_at FROM knowledge "
              "WHERE student_id=?");
  q.bind(1, student);
  std::map<std::string, Mastery> result;
  while (q.step()) {
    // The values fill the fields by position, so the order of the SELECT columns and of the fields
    // in Mastery must change together.
    result[q.text(0)] = {q.integer(1), q.integer(2), q.integer(3), q.integer(4) != 0, q.integer(5)};
  }
  return result;
}

struct LessonProgress {
  bool warmup = false;
  bool reading = false;
  bool practice = false;
};

// A round counts once every question has an answer; a practice round also
// needs 60 % correct, the mark below which the app offers another round.
LessonProgress lessonProgress(Service& service, const std::string& student, const Lesson& lesson) {
  LessonProgress p;
  // The LEFT JOIN keeps rounds without any answer. For these COUNT(s.question_id) is 0 and SUM is
  // null, which COALESCE turns into 0.
  Statement attempts(service.db(),
                     "SELECT a.mode, a.question_ids, COUNT(s.question_id), "
                     "COALESCE(SUM(s.correct), 0) FROM attempts a LEFT JOIN answers s "
                     "ON s.student_id=a.student_id AND s.attempt_id=a.attempt_id "
                     "WHERE a.student_id=? AND a.lesson_id=? AND a.mode IN ('warmup','practice') "
                     "GROUP BY a.attempt_id");
  attempts.bind(1, student).bind(2, lesson.id);
  while (attempts.step()) {
    const Json ids = storedJson(attempts.text(1));
    // Stored ids that are not an array give a total of 0, and the round is skipped below.
    const auto total = ids.is_array() ? static_cast<std::int64_t>(ids.size()) : 0;
    const std::int64_t answered = attempts.integer(2);
    const std::int64_t correct = attempts.integer(3);
    if (total == 0 || answered < total) {
      continue;
    }
    if (attempts.text(0) == "warmup") {
      p.warmup = true;
    } else if (correct * 10 >= total * 6) {
      p.practice = true;
    }
  }
  const auto mastery = loadMastery(service, student);
  // all_of is true for an empty list, so a lesson without cards needs the first test to stay
  // unread.
  p.reading = !lesson.cards.empty() &&
              std::all_of(lesson.cards.begin(), lesson.cards.end(), [&](const Card& card) {
                const auto it = mastery.find(card.id);
                return it != mastery.end() && it->second.selfDone;
              });
  return p;
}

Json progressJson(const Lesson& lesson, const LessonProgress& p) {
  return {{"id", lesson.id},
          {"title", lesson.title},
          {"warmup", p.warmup},
          {"reading", p.reading},
          {"practice", p.practice}};
}

struct Target {
  std::string knowledgeId;
  std::string label;
  const Lesson* lesson = nullptr;
};

// The weak point with the most errors, the most recent first among equals.
std::optional<Target> weakTarget(Service& service, const std::string& student) {
  std::optional<Target> best;
  // Points into the map that the loop iterates over, which is gone after the loop; `best`
  // therefore holds its own copies of the id and label.
  const Mastery* bestM = nullptr;
  for (const auto& [id, m] : loadMastery(service, student)) {
    if (m.status() != "weak") {
      continue;
    }
    const auto ref = service.content().knowledge(id);
    if (!ref) {
      continue;
    }
    // Both comparisons are strict and the map is sorted by id, so points equal in errors and time
    // leave the one with the lowest id. With errors 2, 4, 4 the choice is between the last two, by
    // lastAt.
    if (!bestM || m.errors > bestM->errors ||
        (m.errors == bestM->errors && m.lastAt > bestM->lastAt)) {
      best = Target{id, ref->card->title, ref->lesson};
      bestM = &m;
    }
  }
  return best;
}

// Counts rounds from the moment they are created, whether answered or not. COUNT gives one row
// even when nothing matches, so the result of step() needs no test.
std::int64_t roundsToday(Service& service, const std::string& student, const std::string& day) {
  Statement q(
      service.db(),
      "SELECT COUNT(*) FROM attempts WHERE student_id=? AND mode='recommendation' AND day=?");
  q.bind(1, student).bind(2, day);
  q.step();
  return q.integer(0);
}

// Builds the start page data in one go. "resume" is the lesson studied last and "focus" the one to
// do now: the same lesson while a part of it is open, else the next in its volume.
Json overview(Service& service, const Account& account) {
  Database& db = service.db();
  const Content& content = service.content();
  const Seconds now = service.clock().now();
  const std::string today = chinaDay(now);

  Json weekDays = Json::array();
  // The comparison is between day strings, so it relies on chinaDay() giving text that sorts by
  // date.
  Statement days(db, "SELECT day FROM study_days WHERE student_id=? AND day>=? ORDER BY day");
  days.bind(1, account.id).bind(2, chinaDay(chinaWeekStart(now)));
  while (days.step()) {
    weekDays.push_back(days.text(0));
  }

  Json lessons = Json::array();
  Json resume = nullptr;
  Json focus = nullptr;
  // The newest activity comes first, which the resume choice below depends on; the lesson id keeps
  // the order stable when times are equal.
  Statement activity(db,
                     "SELECT lesson_id, last_study, last_mode FROM lesson_activity "
                     "WHERE student_id=? ORDER BY last_study DESC, lesson_id");
  activity.bind(1, account.id);
  while (activity.step()) {
    const auto ref = content.lesson(activity.text(0));
    if (!ref) {
      continue;
    }
    const LessonProgress p = lessonProgress(service, account.id, *ref->lesson);
    Json entry = progressJson(*ref->lesson, p);
    entry["lastStudy"] = isoTime(activity.integer(1));
    lessons.push_back(entry);
    // True only for the first row whose lesson is known, so older rows just add to the list.
    if (resume.is_null()) {
      resume = {{"id", ref->lesson->id},
                {"unit", ref->unit->label},
                {"title", ref->lesson->title},
                {"lastMode", activity.text(2)}};
      if (!(p.warmup && p.reading && p.practice)) {
        focus = progressJson(*ref->lesson, p);
      } else {
        // Done: today's lesson is the next one of the same volume.
        const auto volume =
            content.lessonsOf(ref->volume->subject, ref->volume->grade, ref->volume->term);
        // The bound i + 1 < size keeps the next lesson in range. After the last lesson of a volume
        // nothing matches, and the focus stays null.
        for (std::size_t i = 0; i + 1 < volume.size(); ++i) {
          if (volume[i].lesson == ref->lesson) {
            const Lesson& next = *volume[i + 1].lesson;
            focus = progressJson(next, lessonProgress(service, account.id, next));
          }
        }
      }
    }
  }
  // A student with no known activity starts at the first math lesson of their grade and term, with
  // all three parts open. If either value is missing there is no focus.
  if (focus.is_null() && resume.is_null() && account.grade && account.term) {
    const auto volume = content.lessonsOf("math", *account.grade, *account.term);
    if (!volume.empty()) {
      focus = progressJson(*volume.front().lesson, {});
    }
  }

  std::int64_t weakCount = 0;
  for (const auto& [id, m] : loadMastery(service, account.id)) {
    // The same two conditions as in weakTarget(), so the count is above zero exactly when a target
    // is found.
    if (m.status() == "weak" && content.knowledge(id)) {
      ++weakCount;
    }
  }

  Json result = {{"kivoValue", account.points},
                 {"weekDays", weekDays},
                 {"weekGoal", service.settings().weekGoal}};
  // Without a value the key is left out of the reply, not sent as null.
  if (!focus.is_null()) {
    result["focus"] = focus;
  }
  if (!resume.is_null()) {
    result["resume"] = resume;
  }
  result["weakCount"] = weakCount;
  result["lessons"] = lessons;
  result["recommendationRounds"] = roundsToday(service, account.id, today);
  result["recommendationLimit"] = service.settings().recommendationLimit;
  if (const auto target = weakTarget(service, account.id)) {
    result["weakTarget"] = target->label;
  }
  return result;
}

Json mastery(Service& service, const Account& account) {
  Json items = Json::array();
  for (const auto& [id, m] : loadMastery(service, account.id)) {
    const auto ref = service.content().knowledge(id);
    // Points that are still "new" are left out, so the list shows just those with some result.
    if (!ref || m.status() == "new") {
      continue;
    }
    items.push_back({{"knowledgeId", id},
                     {"label", ref->card->title},
                     {"status", m.status()},
                     {"errors", m.errors},
                     {"correct", m.correct}});
  }
  return {{"items", items}};
}

std::set<std::string> solvedQuestions(Service& service, const std::string& student) {
  Statement q(service.db(), "SELECT question_id FROM solved WHERE student_id=?");
  q.bind(1, student);
  std::set<std::string> result;
  while (q.step()) {
    result.insert(q.text(0));
  }
  return result;
}

// Questions of a new recommended round: those of the target point first,
// unsolved before solved; without a target, the harder questions of the
// lessons studied most recently.
std::vector<const Question*> composeRound(Service& service, const Account& account,
                                          const std::optional<Target>& target) {
  const Content& content = service.content();
  const auto solved = solvedQuestions(service, account.id);
  std::vector<const Question*> pool;
  if (target) {
    // Two passes over the same lesson: first the questions on the weak point, then the others to
    // fill up the round.
    for (const Question& q : target->lesson->practice) {
      if (q.knowledgeId == target->knowledgeId) {
        pool.push_back(&q);
      }
    }
    for (const Question& q : target->lesson->practice) {
      if (q.knowledgeId != target->knowledgeId) {
        pool.push_back(&q);
      }
    }
  } else {
    Statement recent(service.db(),
                     "SELECT lesson_id FROM lesson_activity WHERE student_id=? "
                     "ORDER BY last_study DESC LIMIT 3");
    recent.bind(1, account.id);
    std::vector<const Lesson*> lessons;
    while (recent.step()) {
      if (const auto ref = content.lesson(recent.text(0))) {
        lessons.push_back(ref->lesson);
      }
    }
    // Without a usable recent lesson the first math lesson serves, with grade 1 and term 1
    // standing in for values the account lacks.
    if (lessons.empty()) {
      const auto volume =
          content.lessonsOf("math", account.grade.value_or(1), account.term.value_or(1));
      if (!volume.empty()) {
        lessons.push_back(volume.front().lesson);
      }
    }
    // The level is the outer loop, so the extension questions of all the lessons come before any
    // applied one. A question with another level is not picked.
    for (const char* level : {"extension", "applied", "basic"}) {
      for (const Lesson* lesson : lessons) {
        for (const Question& q : lesson->practice) {
          if (q.level == level) {
            pool.push_back(&q);
          }
        }
      }
    }
  }
  // The stable version keeps the order built above within both halves: solved A, open B, solved C,
  // open D becomes B, D, A, C. An open question on another point thus goes before a solved one on
  // the target. The cut must come after this step, or open questions could be lost.
  std::stable_partition(pool.begin(), pool.end(),
                        [&](const Question* q) { return !solved.contains(q->id); });
  if (pool.size() > kRecommendedQuestions) {
    pool.resize(kRecommendedQuestions);
  }
  return pool;
}

// Writes the reply for new and resumed rounds alike. Answers are read back from the database, so a
// resumed round shows which questions are done and whether each was correct.
Json roundJson(Service& service, const std::string& student, const std::string& attemptId,
               const Json& questionIds, const Json& topic, std::int64_t round) {
  const Content& content = service.content();
  Json questions = Json::array();
  for (const auto& id : questionIds) {
    if (const Question* q = content.question(id.get<std::string>())) {
      questions.push_back(Content::questionJson(*q));
    }
  }
  Json answered = Json::object();
  Statement q(service.db(),
              "SELECT question_id, correct FROM answers WHERE student_id=? AND attempt_id=?");
  q.bind(1, student).bind(2, attemptId);
  while (q.step()) {
    answered[q.text(0)] = q.integer(1) != 0;
  }
  Json result = {{"attemptId", attemptId}, {"mode", "recommendation"}};
  if (!topic.is_null()) {
    result["topic"] = topic;
  }
  // contains() is false for a null topic too, so a round without a topic gets the general message.
  if (topic.contains("knowledgeId")) {
    result["message"] =
        "针对「" + topic["label"].get<std::string>() + "」准备了几道题，做完记得看看解析。";
  } else {
    result["message"] = "目前没有需要补的内容，来挑战几道拓展题吧！";
  }
  result["questions"] = questions;
  result["answered"] = answered;
  result["round"] = round;
  result["limit"] = service.settings().recommendationLimit;
  return result;
}

// Returns today's newest round while it has open questions, else creates the next one. It writes
// to the database, so the route wraps it in a transaction.
Json recommend(Service& service, const Account& account) {
  Database& db = service.db();
  const Seconds now = service.clock().now();
  const std::string today = chinaDay(now);
  const std::int64_t rounds = roundsToday(service, account.id, today);

  // An unfinished round of today is handed out again rather than counted twice.
  Statement latest(db,
                   "SELECT a.attempt_id, a.question_ids, a.topic, COUNT(s.question_id) "
                   "FROM attempts a LEFT JOIN answers s ON s.student_id=a.student_id AND "
                   "s.attempt_id=a.attempt_id WHERE a.student_id=? AND a.mode='recommendation' "
                   "AND a.day=? GROUP BY a.attempt_id ORDER BY a.created_at DESC, a.rowid DESC "
                   "LIMIT 1");
  latest.bind(1, account.id).bind(2, today);
  // This comes before the limit check, so the last round of the day can still be resumed: with a
  // limit of 3 and the third round half done, that round is returned and no error raised.
  if (latest.step()) {
    const Json ids = storedJson(latest.text(1));
    if (ids.is_array() && latest.integer(3) < static_cast<std::int64_t>(ids.size())) {
      const Json topic = storedJson(latest.optionalText(2).value_or("null"));
      // A missing topic is read as the text "null", and one that can't be parsed becomes null as
      // well, so roundJson() has just one case to handle.
      return roundJson(service, account.id, latest.text(0), ids,
                       topic.is_discarded() ? Json() : topic, rounds);
    }
  }
  // With a limit of 3, counts of 0, 1 and 2 allow a new round and 3 is refused. A limit of 0
  // refuses the first.
  if (rounds >= service.settings().recommendationLimit) {
    throw ApiError(409, "recommendation_limit", "今天的推荐练习已经做完啦，明天再来吧。");
  }
  const auto target = weakTarget(service, account.id);
  const auto questions = composeRound(service, account, target);
  if (questions.empty()) {
    throw ApiError(404, "no_questions", "暂时没有可以推荐的题目。");
  }
  Json ids = Json::array();
  for (const Question* q : questions) {
    ids.push_back(q->id);
  }
  Json topic = target ? Json{{"knowledgeId", target->knowledgeId}, {"label", target->label}}
                      : Json{{"label", "拓展练习"}};
  const std::string attemptId = uuid4();
  // The row itself is what counts against the daily limit. The ids are stored in the order shown,
  // and their number later tells whether the round is finished.
  Statement(db,
            "INSERT INTO attempts(student_id, attempt_id, mode, lesson_id, question_ids, day, "
            "created_at, topic) VALUES(?,?,'recommendation',?,?,?,?,?)")
      .bind(1, account.id)
      .bind(2, attemptId)
      .bind(3, target ? target->lesson->id : questions.front()->lessonId)
      .bind(4, ids.dump())
      .bind(5, today)
      .bind(6, now)
      .bind(7, topic.dump())
      .run();
  // `rounds` was read before the insert, so the new round is one more.
  return roundJson(service, account.id, attemptId, ids, topic, rounds + 1);
}

}  // namespace

// Lists the lesson's weak points in the order of its cards. An unknown lesson gives an empty
// array, not an error.
Json weakPointsOf(Service& service, const std::string& studentId, const std::string& lessonId) {
  Json result = Json::array();
  const auto ref = service.content().lesson(lessonId);
  if (!ref) {
    return result;
  }
  const auto mastery = loadMastery(service, studentId);
  for (const Card& card : ref->lesson->cards) {
    const auto it = mastery.find(card.id);
    if (it != mastery.end() && it->second.status() == "weak") {
      result.push_back({{"knowledgeId", card.id}, {"label", card.title}});
    }
  }
  return result;
}

// Keeps one row per student and lesson with just the latest time and mode, and notes the day as
// studied. It opens no transaction, so a caller that needs both writes to succeed or fail together
// must hold one.
void markStudy(Service& service, const std::string& studentId, const std::string& lessonId,
               const std::string& mode) {
  Database& db = service.db();
  const Seconds now = service.clock().now();
  Statement(db,
            "INSERT INTO lesson_activity(student_id, lesson_id, last_study, last_mode) "
            "VALUES(?,?,?,?) ON CONFLICT(student_id, lesson_id) DO UPDATE SET "
            "last_study=excluded.last_study, last_mode=excluded.last_mode")
      .bind(1, studentId)
      .bind(2, lessonId)
      .bind(3, now)
      .bind(4, mode)
      .run();
  // A second study on the same day is ignored, so the day shows once in the overview's week.
  Statement(db, "INSERT OR IGNORE INTO study_days(student_id, day) VALUES(?,?)")
      .bind(1, studentId)
      .bind(2, chinaDay(now))
      .run();
}

void registerProgressRoutes(Router& router, Service& service) {
  router.add(
      "GET", "/study/overview",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        std::lock_guard lock(service.mutex());
        sendData(res, overview(service, requireStudent(service, req)));
      },
      Access::Session);
  router.add(
      "GET", "/mastery",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        std::lock_guard lock(service.mutex());
        sendData(res, mastery(service, requireStudent(service, req)));
      },
      Access::Session);
  router.add(
      "POST", "/recommendations",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        std::lock_guard lock(service.mutex());
        const Account account = requireStudent(service, req);
        // Called for its check alone; the parsed body is not used.
        parseObjectBody(req);
        // If recommend() throws, commit() is not reached. The reply is sent after the commit, so a
        // client gets a new round's id only once the round is stored.
        Transaction tx(service.db());
        const Json round = recommend(service, account);
        tx.commit();
        sendData(res, round);
      },
      Access::Session);
}

}  // namespace kivo::dev
