/*
 * Grades answers, assigns points, derives a mastery status and makes UUIDs. Grading first looks
 * for a verdict set for the question, then takes the student's own judgement or compares
 * normalised texts, which are decoded to code points, stripped of white space, lower-cased and
 * encoded again. The verdicts live in one map in memory, shared by all threads under a mutex.
 */
#include "grading.h"

#include "crypto.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kivo::dev {

namespace {

std::vector<char32_t> decode(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow: 0xC4 >> 5 is 6, so one. For C4 80 the mask 0x1F
    // leaves 4, and 4 << 6 | 0 gives U+0100.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A stray or cut-off sequence yields U+FFFD and moves on by one byte, so decoding picks up
    // again at the next valid lead byte.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// Lower case of the Latin letters our content and answers use (ASCII,
// Latin-1 and Latin Extended-A, which hold the pinyin vowels) and Greek.
char32_t lower(char32_t c) {
  // The two gaps are the multiplication sign (0xD7) and an unassigned code (0x3A2).
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2)) {
    return c + 0x20;
  }
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    // Capitals here have odd codes, elsewhere in the block even ones: 0x139 becomes 0x13A, 0x100
    // becomes 0x101.
    const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddPairs ? (c % 2 == 1) : (c % 2 == 0)) {
      return c + 1;
    }
  }
  return c;
}

}  // namespace

// White space goes from inside the text too: " A b" becomes "ab".
std::string normalizeAnswer(const std::string& text) {
  std::string out;
  for (const char32_t c : decode(text)) {
    if (!isSpace(c)) {
      encode(lower(c), out);
    }
  }
  return out;
}

namespace {

std::mutex verdictsMutex;
std::map<std::string, bool> verdicts;

// Returns a copy, so the lock is not held while the answer is graded.
std::optional<bool> verdictFor(const std::string& questionId) {
  std::lock_guard lock(verdictsMutex);
  const auto found = verdicts.find(questionId);
  return found == verdicts.end() ? std::nullopt : std::optional<bool>(found->second);
}

}  // namespace

void setGradingVerdict(const std::string& questionId, std::optional<bool> verdict) {
  std::lock_guard lock(verdictsMutex);
  if (verdict) {
    verdicts[questionId] = *verdict;
  } else {
    verdicts.erase(questionId);
  }
}

void clearGradingVerdicts() {
  std::lock_guard lock(verdictsMutex);
  verdicts.clear();
}

bool gradeAnswer(const Question& question, const std::string& answer,
                 std::optional<bool> selfCorrect) {
  if (const std::optional<bool> verdict = verdictFor(question.id)) {
    return *verdict;
  }
  if (question.type == "subjective") {
    // Without a judgement from the student the answer counts as wrong; its text is not looked at.
    return selfCorrect.value_or(false);
  }
  return normalizeAnswer(answer) == normalizeAnswer(question.answer);
}

int questionPoints(const Question& question) {
  if (question.level == "extension") {
    return 5;
  }
  // Any level other than "extension" and "applied" earns 2.
  return question.level == "applied" ? 3 : 2;
}

// The order of the checks decides: 3 correct, 4 errors and a streak of 3 is "mastered" despite the
// errors, while 5 correct, 1 error and a streak of 0 is "weak". selfDone matters only before the
// first answer.
std::string masteryStatus(std::int64_t correct, std::int64_t errors, std::int64_t streak,
                          bool selfDone) {
  if (correct + errors == 0) {
    return selfDone ? "pending" : "new";
  }
  if (streak >= 3) {
    return "mastered";
  }
  if (streak == 0 && errors > 0) {
    return "weak";
  }
  return "pending";
}

std::string uuid4() {
  std::string hex = randomHex(16);
  hex[12] = '4';
  static const char variant[] = "89ab";
  // Digit 16 carries the UUID variant and must be 8, 9, a or b: a random "e" is 14, 14 % 4 is 2,
  // giving "a". Each of the four comes from four digits, so they stay equally likely.
  hex[16] = variant[std::stoi(hex.substr(16, 1), nullptr, 16) % 4];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace kivo::dev
