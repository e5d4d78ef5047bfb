/*
 * Builds the course content of one revision and serves it as JSON and by id lookup. build() loads
 * the volumes, optionally adds a review unit to each, gives everything its global id and then
 * indexes it; this order matters, because the ids depend on positions and the index keeps pointers
 * into the volumes. The finished object is handed out as const. Lookups return pointers or
 * references into it, so callers must keep it alive while they use them. The catalog gives the
 * tree of grades, terms, units, lessons and knowledge points, and a bundle gives one lesson in
 * full.
 */
#include "content.h"

#include "crypto.h"

namespace kivo::dev {

namespace {

// Any term other than 1 gets the second label.
const char* termLabel(int term) { return term == 1 ? "上册" : "下册"; }

// For example "math-g3t1". All ids below a volume start with this, so two volumes with the same
// subject, grade and term would collide in the index.
std::string volumeId(const Volume& v) {
  return v.subject + "-g" + std::to_string(v.grade) + "t" + std::to_string(v.term);
}

// The builders name knowledge points locally ("k1"); ids become global here,
// and every question learns its lesson and its own id.
void assignIds(Volume& volume) {
  const std::string vid = volumeId(volume);
  int u = 0;
  for (Unit& unit : volume.units) {
    unit.id = vid + "-u" + std::to_string(++u);
    int l = 0;
    for (Lesson& lesson : unit.lessons) {
      lesson.id = unit.id + "-l" + std::to_string(++l);
      for (Card& card : lesson.cards) {
        card.id = lesson.id + "-" + card.id;
      }
      auto fix = [&lesson](std::vector<Question>& list, const char* prefix) {
        int n = 0;
        for (Question& q : list) {
          q.id = lesson.id + prefix + std::to_string(++n);
          q.lessonId = lesson.id;
          // Built just like the card ids above, so the question's reference still finds its card.
          q.knowledgeId = lesson.id + "-" + q.knowledgeId;
        }
      };
      fix(lesson.warmup, "-w");
      fix(lesson.practice, "-p");
    }
  }
}

// A review unit made of a copy of the volume's first lesson.
Unit reviewUnit(const Volume& volume, int revision) {
  Unit unit;
  unit.label = "整理和复习";
  Lesson lesson = volume.units.front().lessons.front();
  lesson.title = "总复习（第" + std::to_string(revision) + "版）";
  // Keeps the part after the last dash, so assignIds can add the new lesson's prefix. An id
  // without a dash stays whole, because npos + 1 is 0.
  auto localize = [](std::string& id) { id = id.substr(id.rfind('-') + 1); };
  for (Card& card : lesson.cards) {
    localize(card.id);
  }
  for (auto* list : {&lesson.warmup, &lesson.practice}) {
    for (Question& q : *list) {
      localize(q.knowledgeId);
    }
  }
  unit.lessons.push_back(std::move(lesson));
  return unit;
}

// The fields common to all tree nodes; callers add grade, term and children where they apply.
Json node(const std::string& id, const char* kind, const std::string& label, int position) {
  return Json{{"id", id}, {"kind", kind}, {"label", label}, {"position", position}};
}

Json cardJson(const Card& card) {
  Json terms = Json::array();
  for (const Term& t : card.terms) {
    terms.push_back({{"name", t.name}, {"definition", t.definition}});
  }
  Json examples = Json::array();
  for (const Example& e : card.examples) {
    Json steps = Json::array();
    for (const Step& s : e.steps) {
      Json step = {{"text", s.text}};
      // A step without a hint has no "hint" key at all, rather than an empty one.
      if (!s.hint.empty()) {
        step["hint"] = s.hint;
      }
      steps.push_back(step);
    }
    examples.push_back({{"title", e.title}, {"prompt", e.prompt}, {"steps", steps}});
  }
  return Json{{"id", card.id},     {"title", card.title},
              {"text", card.text}, {"illustration", card.illustration},
              {"terms", terms},    {"examples", examples}};
}

}  // namespace

std::string gradeNumeral(int grade) {
  static const char* const numerals[] = {"一", "二", "三", "四", "五", "六"};
  // Grades outside 1 to 6 are written in digits, so 7 gives "7".
  return grade >= 1 && grade <= 6 ? numerals[grade - 1] : std::to_string(grade);
}

std::string Content::defaultFolder() {
#ifdef KIVO_DEVSERVICE_DEFAULT_CONTENT
  return KIVO_DEVSERVICE_DEFAULT_CONTENT;
#else
  // A relative path, so it depends on the directory the service is started in.
  return "content";
#endif
}

std::shared_ptr<const Content> Content::build(int revision, const std::string& folder) {
  auto content = std::make_shared<Content>();
  content->volumes_ = mathVolumes(folder);
  for (Volume& v : chineseVolumes(folder)) {
    content->volumes_.push_back(std::move(v));
  }
  for (Volume& volume : content->volumes_) {
    // Revision 0 has no review unit. For higher ones it goes at the end, so the ids of the other
    // units stay as they are, and its title carries the revision number, which changes the version
    // id.
    if (revision > 0) {
      volume.units.push_back(reviewUnit(volume, revision));
    }
    assignIds(volume);
  }
  content->index();
  return content;
}

// volumes_ must not change after this: the maps hold addresses inside its vectors, which growing
// or moving elements would invalidate.
void Content::index() {
  for (const Volume& volume : volumes_) {
    for (const Unit& unit : volume.units) {
      for (const Lesson& lesson : unit.lessons) {
        lessons_[lesson.id] = {&volume, &unit, &lesson};
        for (const Card& card : lesson.cards) {
          knowledge_[card.id] = {&card, &lesson};
        }
        for (const auto* list : {&lesson.warmup, &lesson.practice}) {
          for (const Question& q : *list) {
            questions_[q.id] = &q;
          }
        }
      }
    }
  }
  // These names must be ones catalog() accepts, as its result is used below without a check.
  for (const char* subject : {"math", "chinese"}) {
    // The version covers everything the app may keep: the tree and every bundle.
    std::string text = catalog(subject)->at("nodes").dump();
    for (const Volume& volume : volumes_) {
      if (volume.subject != subject) {
        continue;
      }
      for (const Unit& unit : volume.units) {
        for (const Lesson& lesson : unit.lessons) {
          text += bundle({&volume, &unit, &lesson}).dump();
        }
      }
    }
    // The first 16 hex digits keep the id short. Equal content gives the same id after a restart,
    // while a change to a title, question or card gives another.
    versions_[subject] = "v-" + sha256Hex(text).substr(0, 16);
  }
}

std::string Content::versionId(const std::string& subject) const {
  const auto it = versions_.find(subject);
  return it == versions_.end() ? std::string() : it->second;
}

std::optional<Json> Content::catalog(const std::string& subject) const {
  if (subject != "math" && subject != "chinese") {
    return std::nullopt;
  }
  Json grades = Json::array();
  // All three grades appear even without volumes, then with empty children. A volume of another
  // grade would be found by id but would not show in this tree.
  for (int grade = 1; grade <= 3; ++grade) {
    Json gradeNode =
        node(subject + "-g" + std::to_string(grade), "grade", gradeNumeral(grade) + "年级", grade);
    gradeNode["grade"] = grade;
    Json terms = Json::array();
    for (const Volume& volume : volumes_) {
      if (volume.subject != subject || volume.grade != grade) {
        continue;
      }
      Json termNode = node(volumeId(volume), "term", termLabel(volume.term), volume.term);
      termNode["grade"] = grade;
      termNode["term"] = volume.term;
      Json units = Json::array();
      int position = 0;
      for (const Unit& unit : volume.units) {
        Json unitNode = node(unit.id, "unit", unit.label, ++position);
        unitNode["grade"] = grade;
        unitNode["term"] = volume.term;
        Json lessons = Json::array();
        for (const Lesson& lesson : unit.lessons) {
          lessons.push_back(lessonNode({&volume, &unit, &lesson}));
        }
        // Assigned only once the list is complete, because the JSON value stores a copy; the same
        // holds for terms and grades below.
        unitNode["children"] = lessons;
        units.push_back(unitNode);
      }
      termNode["children"] = units;
      terms.push_back(termNode);
    }
    gradeNode["children"] = terms;
    grades.push_back(gradeNode);
  }
  Json result = {{"versionId", versionId(subject)}, {"subject", subject}, {"nodes", grades}};
  if (result["versionId"] == "") {
    result.erase("versionId");  // still being indexed
  }
  return result;
}

// The lesson's position is found by comparing addresses, so ref.lesson must point into ref.unit's
// own list. A copy would match no sibling and be placed one past the last.
Json Content::lessonNode(const LessonRef& ref) const {
  const Lesson& lesson = *ref.lesson;
  int position = 1;
  for (const Lesson& sibling : ref.unit->lessons) {
    if (&sibling == ref.lesson) {
      break;
    }
    ++position;
  }
  Json result = node(lesson.id, "lesson", lesson.title, position);
  result["grade"] = ref.volume->grade;
  result["term"] = ref.volume->term;
  Json children = Json::array();
  int k = 0;
  for (const Card& card : lesson.cards) {
    Json child = node(card.id, "knowledge", card.title, ++k);
    child["grade"] = ref.volume->grade;
    child["term"] = ref.volume->term;
    children.push_back(child);
  }
  result["children"] = children;
  return result;
}

std::optional<Content::LessonRef> Content::lesson(const std::string& id) const {
  const auto it = lessons_.find(id);
  if (it == lessons_.end()) {
    return std::nullopt;
  }
  return it->second;
}

// Null for an unknown id; otherwise the pointer lasts as long as this Content.
const Question* Content::question(const std::string& id) const {
  const auto it = questions_.find(id);
  return it == questions_.end() ? nullptr : it->second;
}

std::optional<Content::KnowledgeRef> Content::knowledge(const std::string& id) const {
  const auto it = knowledge_.find(id);
  if (it == knowledge_.end()) {
    return std::nullopt;
  }
  return it->second;
}

// Lessons come in the order of the units, so a review lesson is last. The result is empty when no
// volume matches.
std::vector<Content::LessonRef> Content::lessonsOf(const std::string& subject, int grade,
                                                   int term) const {
  std::vector<LessonRef> result;
  for (const Volume& volume : volumes_) {
    if (volume.subject != subject || volume.grade != grade || volume.term != term) {
      continue;
    }
    for (const Unit& unit : volume.units) {
      for (const Lesson& lesson : unit.lessons) {
        result.push_back({&volume, &unit, &lesson});
      }
    }
  }
  return result;
}

Json Content::questionJson(const Question& q) {
  Json result = {{"id", q.id},         {"lessonId", q.lessonId}, {"knowledgeId", q.knowledgeId},
                 {"prompt", q.prompt}, {"type", q.type},         {"level", q.level}};
  // Only choice questions carry options, so readers must look at the type first.
  if (q.type == "choice") {
    result["options"] = q.options;
  }
  result["answer"] = q.answer;
  result["explanation"] = q.explanation;
  if (q.scoringNotes) {
    result["scoringNotes"] = *q.scoringNotes;
  }
  return result;
}

// index() hashes this output, so adding or renaming a field here changes the version id of each
// subject that has lessons.
Json Content::bundle(const LessonRef& ref) const {
  const Lesson& lesson = *ref.lesson;
  Json knowledge = Json::array();
  for (const Card& card : lesson.cards) {
    knowledge.push_back(cardJson(card));
  }
  Json warmup = Json::array();
  for (const Question& q : lesson.warmup) {
    warmup.push_back(questionJson(q));
  }
  Json practice = Json::array();
  for (const Question& q : lesson.practice) {
    practice.push_back(questionJson(q));
  }
  return Json{{"lessonId", lesson.id},
              {"title", lesson.title},
              {"subject", ref.volume->subject},
              {"unit", ref.unit->label},
              {"video", {{"url", videoPath(lesson.id)}}},  // the server adds the clip's length
              {"knowledge", knowledge},
              {"warmup", warmup},
              {"practice", practice}};
}

// A path without host, derived from the id alone: "math-g1t1-u1-l1" gives
// "/kivo/media/lessons/math-g1t1-u1-l1.mp4". Whether the clip exists is not checked here.
std::string Content::videoPath(const std::string& lessonId) {
  return "/kivo/media/lessons/" + lessonId + ".mp4";
}

}  // namespace kivo::dev
