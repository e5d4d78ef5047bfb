#pragma once

// Helpers shared by the builders of the demo content.

#include "content.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kivo::dev::build {

// A small deterministic generator: the same lesson always gets the same
// questions, so the catalogue's version stays put between runs.
class Rng {
 public:
  explicit Rng(const std::string& seed) {
    state_ = 1469598103934665603ull;
    for (const unsigned char c : seed) {
      state_ = (state_ ^ c) * 1099511628211ull;
    }
  }
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number from lo to hi, both included.
  int range(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[next() % items.size()];
  }
  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      std::swap(items[i - 1], items[next() % i]);
    }
  }

 private:
  std::uint64_t state_;
};

inline Question question(const std::string& knowledgeKey, const char* type, const char* level,
                         std::string prompt, std::string answer, std::string explanation,
                         std::vector<std::string> options = {},
                         std::optional<std::string> scoringNotes = std::nullopt) {
  Question q;
  q.knowledgeId = knowledgeKey;
  q.type = type;
  q.level = level;
  q.prompt = std::move(prompt);
  q.answer = std::move(answer);
  q.explanation = std::move(explanation);
  q.options = std::move(options);
  q.scoringNotes = std::move(scoringNotes);
  return q;
}

inline std::string num(long long n) { return std::to_string(n); }

// Replaces the first occurrence of `part` in `text`.
inline std::string replaceFirst(std::string text, const std::string& part, const std::string& by) {
  const auto at = text.find(part);
  if (at != std::string::npos) {
    text.replace(at, part.size(), by);
  }
  return text;
}

}  // namespace kivo::dev::build
