#pragma once

// The rules of a round that need no screen: composing a practice round by
// level, the weak points of a round's record and the accuracy shown at its
// end.

#include "domain/json.h"
#include "domain/learning.h"

#include <QStringList>

#include <vector>

namespace kivo {

// Puts questions in a random order. Tests replace it to fix the order.
class QuestionShuffle {
 public:
  virtual ~QuestionShuffle() = default;
  virtual void shuffle(std::vector<LearningQuestion>& questions) = 0;
};

class RandomQuestionShuffle final : public QuestionShuffle {
 public:
  void shuffle(std::vector<LearningQuestion>& questions) override;
};

// How many questions of each level a composed practice round takes, in this
// order: basic 7, applied 2, extension 1.
struct LevelQuota {
  QuestionLevel level;
  int count;
};
inline constexpr LevelQuota kPracticeQuota[] = {
    {QuestionLevel::basic, 7}, {QuestionLevel::applied, 2}, {QuestionLevel::extension, 1}};

// The round of a practice pool: per level of the quota, that level's
// questions shuffled and cut to the quota, level after level.
std::vector<LearningQuestion> composePracticeRound(const std::vector<LearningQuestion>& pool,
                                                   QuestionShuffle& shuffle);

// The "label" texts of the objects in a record's "weakPoints" list; other
// elements, and objects without a text label, are skipped.
QStringList weakPointLabels(const Json& record);

// Correct answers over questions as a whole percentage, halves rounded up.
int accuracyPercent(int correct, int questions);

}  // namespace kivo
