#pragma once

#include "content.h"

#include <optional>
#include <string>

namespace kivo::dev {

// The app's comparison form of an answer: lower case, every white-space
// character removed. Nothing else is folded.
std::string normalizeAnswer(const std::string& text);

// Choice and text questions compare normalised texts; a subjective answer is
// what the student judged it to be. A verdict set for the question through
// the test controls comes first.
bool gradeAnswer(const Question& question, const std::string& answer,
                 std::optional<bool> selfCorrect);

// Test controls: every later answer to `questionId` is graded `verdict`
// (none: graded as usual again). Safe to call from the admin listener.
void setGradingVerdict(const std::string& questionId, std::optional<bool> verdict);
void clearGradingVerdicts();

// Points for the first correct answer to a question.
int questionPoints(const Question& question);
// Points for checking off a knowledge card the first time.
inline constexpr int kSelfPoints = 1;

// Mastery status of a knowledge point from its answer history.
std::string masteryStatus(std::int64_t correct, std::int64_t errors, std::int64_t streak,
                          bool selfDone);

// A random version-4 UUID in text form.
std::string uuid4();

}  // namespace kivo::dev
