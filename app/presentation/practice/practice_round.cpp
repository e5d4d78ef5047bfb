#include "presentation/practice/practice_round.h"

#include "domain/lenient_json.h"

#include <QRandomGenerator>

#include <algorithm>
#include <iterator>
#include <optional>

namespace kivo {

void RandomQuestionShuffle::shuffle(std::vector<LearningQuestion>& questions) {
  std::shuffle(questions.begin(), questions.end(), *QRandomGenerator::global());
}

std::vector<LearningQuestion> composePracticeRound(const std::vector<LearningQuestion>& pool,
                                                   QuestionShuffle& shuffle) {
  std::vector<LearningQuestion> round;
  for (const LevelQuota& quota : kPracticeQuota) {
    std::vector<LearningQuestion> level;
    std::copy_if(pool.begin(), pool.end(), std::back_inserter(level),
                 [&quota](const LearningQuestion& each) { return each.level == quota.level; });
    shuffle.shuffle(level);
    if (static_cast<int>(level.size()) > quota.count) {
      level.resize(static_cast<std::size_t>(quota.count));
    }
    std::move(level.begin(), level.end(), std::back_inserter(round));
  }
  return round;
}

QStringList weakPointLabels(const Json& record) {
  QStringList labels;
  if (!record.is_object()) {
    return labels;
  }
  const Json& list = lenient::member(record, "weakPoints");
  if (!list.is_array()) {
    return labels;
  }
  for (const Json& point : list) {
    if (!point.is_object()) {
      continue;
    }
    if (const std::optional<QString> label = lenient::text(point, "label")) {
      labels << *label;
    }
  }
  return labels;
}

int accuracyPercent(int correct, int questions) {
  if (questions <= 0 || correct <= 0) {
    return 0;
  }
  return (200 * correct + questions) / (2 * questions);
}

}  // namespace kivo
