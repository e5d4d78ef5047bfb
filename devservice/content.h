#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo::dev {

using Json = nlohmann::ordered_json;

struct Term {
  std::string name;
  std::string definition;
};

struct Step {
  std::string text;
  std::string hint;
};

struct Example {
  std::string title;
  std::string prompt;
  std::vector<Step> steps;
};

// One knowledge point: its catalogue node and its knowledge card share the id.
struct Card {
  std::string id;
  std::string title;
  std::string text;
  std::string illustration;
  std::vector<Term> terms;
  std::vector<Example> examples;
};

struct Question {
  std::string id;
  std::string lessonId;
  std::string knowledgeId;
  std::string prompt;
  std::string type;   // "choice", "text", "subjective"
  std::string level;  // "basic", "applied", "extension"
  std::vector<std::string> options;
  std::string answer;
  std::string explanation;
  std::optional<std::string> scoringNotes;
};

struct Lesson {
  std::string id;
  std::string title;
  std::vector<Card> cards;
  std::vector<Question> warmup;
  std::vector<Question> practice;
};

struct Unit {
  std::string id;
  std::string label;
  std::vector<Lesson> lessons;
};

// One textbook volume: a subject, a grade (1–3) and a term (1 上册, 2 下册).
struct Volume {
  std::string subject;  // "math" or "chinese"
  int grade = 1;
  int term = 1;
  std::vector<Unit> units;
};

// The demo content of both subjects. Built once per catalogue revision.
class Content {
 public:
  // Revision 0 is the shipped content; each later revision adds a review unit
  // to every volume, so the catalogue's version changes with it.
  // The lessons are read from the data files of `folder`; a fault in them
  // throws ContentError (content_loader.h).
  static std::shared_ptr<const Content> build(int revision, const std::string& folder);
  static std::shared_ptr<const Content> build(int revision) {
    return build(revision, defaultFolder());
  }
  // The content folder the build names: the data files of the source tree.
  static std::string defaultFolder();

  const std::vector<Volume>& volumes() const { return volumes_; }
  // {"versionId", "subject", "nodes"}; none for an unknown subject.
  std::optional<Json> catalog(const std::string& subject) const;
  std::string versionId(const std::string& subject) const;

  struct LessonRef {
    const Volume* volume;
    const Unit* unit;
    const Lesson* lesson;
  };
  std::optional<LessonRef> lesson(const std::string& id) const;
  const Question* question(const std::string& id) const;
  struct KnowledgeRef {
    const Card* card;
    const Lesson* lesson;
  };
  std::optional<KnowledgeRef> knowledge(const std::string& id) const;
  // The lessons of a volume, in catalogue order.
  std::vector<LessonRef> lessonsOf(const std::string& subject, int grade, int term) const;

  Json lessonNode(const LessonRef& ref) const;
  Json bundle(const LessonRef& ref) const;
  static Json questionJson(const Question& question);

  // Path of a lesson's preview video below the service host.
  static std::string videoPath(const std::string& lessonId);

 private:
  void index();
  std::vector<Volume> volumes_;
  std::map<std::string, LessonRef> lessons_;
  std::map<std::string, const Question*> questions_;
  std::map<std::string, KnowledgeRef> knowledge_;
  std::map<std::string, std::string> versions_;
};

// The volumes of each subject, read from the content folder by
// content_math.cpp and content_chinese.cpp.
std::vector<Volume> mathVolumes(const std::string& folder);
std::vector<Volume> chineseVolumes(const std::string& folder);

// Chinese numeral of a grade: 1 -> "一".
std::string gradeNumeral(int grade);

}  // namespace kivo::dev
