#pragma once

#include "domain/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kivo {

enum class StudyMode { warmup, practice, recommendation };
// The order of the values is part of their meaning: the question view labels
// levels by index.
enum class QuestionType { choice, text, subjective };
enum class QuestionLevel { basic, applied, extension };

QString name(StudyMode mode);
QString label(StudyMode mode);
QString name(QuestionType type);
QString name(QuestionLevel level);

// An unknown name is a programming error (FormatError).
StudyMode studyModeFromName(QStringView name);
QuestionType questionTypeFromName(QStringView name);
QuestionLevel questionLevelFromName(QStringView name);

// The object elements of a list, in order; absent (null) gives none, any
// other non-list value throws FormatError.
std::vector<Json> studyObjects(const Json& value);

// Readers throw FormatError when a required key is missing, a key holds a
// value of another kind, or a name is unknown; a failure inside a nested
// record fails the whole outer record.

struct StudyStep {
  QString text;
  QString hint;

  static StudyStep fromJson(const Json& object);
};

struct StudyExample {
  QString title;
  QString prompt;
  std::vector<StudyStep> steps;

  static StudyExample fromJson(const Json& object);
};

struct StudyTerm {
  QString name;
  QString definition;
};

struct StudyKnowledge {
  QString id;
  QString title;
  QString text;  // the body of the card, also what is read aloud
  QString illustration;
  // In list order; a repeated name keeps its first place and its last
  // definition, so names are unique.
  std::vector<StudyTerm> terms;
  std::vector<StudyExample> examples;

  std::optional<QString> definition(QStringView term) const;

  static StudyKnowledge fromJson(const Json& object);
};

struct LearningQuestion {
  QString id;
  QString lessonId;  // "math-…" marks a mathematics question
  QString prompt;
  QuestionType type = QuestionType::choice;
  QStringList options;
  QString answer;  // the reference answer; for a choice, the option's text
  QString explanation;
  QuestionLevel level = QuestionLevel::basic;
  std::optional<QString> scoringNotes;

  // A subjective question is graded by the student's own verdict (false when
  // none is given); the others by comparing normalised texts.
  bool grade(const QString& given, std::optional<bool> selfCorrect = std::nullopt) const;

  static LearningQuestion fromJson(const Json& object);
};

struct LessonBundle {
  QString lessonId;
  QString title;
  std::optional<QString> videoUrl;
  std::vector<StudyKnowledge> knowledge;
  std::vector<LearningQuestion> warmup;
  std::vector<LearningQuestion> practice;

  static LessonBundle fromJson(const Json& object);
};

struct StudyAnswer {
  QString text;
  bool correct = false;
  QString explanation;
  std::optional<qint64> kivoValue;
  QStringList weakPoints;

  static StudyAnswer fromJson(const Json& object);
  // Exactly the keys text, correct, explanation, kivoValue (null when none)
  // and weakPoints, in that order.
  Json toJson() const;
};

}  // namespace kivo
