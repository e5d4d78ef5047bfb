#pragma once

// Reading the demo content's data files. Nothing in them is trusted: sizes
// and depths are bounded, and every fault is refused with the file's name and
// the place inside it, e.g. "chinese-g1t1.json: units[0].lessons[1].points[2].title:
// missing".

#include "content.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo::dev {

class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds of one data file.
inline constexpr std::size_t kMaxContentFileBytes = 1 << 20;
inline constexpr int kMaxContentDepth = 12;
inline constexpr std::size_t kMaxContentText = 2000;  // bytes of one string
inline constexpr std::size_t kMaxContentItems = 200;  // entries of one array

// A character a Chinese lesson teaches.
struct Hanzi {
  std::string ch;
  std::string py;  // numbered pinyin, e.g. "tian1"
  int strokes = 0;
  std::string word1;     // used in the word-choice question
  std::string word2;     // used in the fill-in question, with the pinyin as hint
  std::string sentence;  // an example sentence using the character
};

struct Poem {
  std::string title;
  std::vector<std::string> lines;
};

// A Chinese lesson as written in its data file: the points and their cards,
// the characters the generated questions are made from, and the questions
// written by hand (knowledgeId holds the point's local id, "k3").
struct ChineseLessonData {
  std::string title;
  std::vector<Hanzi> chars;
  std::optional<Poem> poem;
  std::vector<Card> points;
  std::vector<Question> questions;
};

struct ChineseUnitData {
  std::string label;
  std::vector<ChineseLessonData> lessons;
};

struct ChineseVolumeData {
  int grade = 1;
  int term = 1;
  std::vector<ChineseUnitData> units;
};

// The generator of a mathematics lesson's questions: its kind ("carry") and
// the numbers and switches the kind takes, checked against the kind's bounds.
struct MathTopicSpec {
  std::string kind;
  std::map<std::string, int> numbers;
  std::map<std::string, bool> flags;
};

// A mathematics lesson as written in its data file: its two points (a card
// without examples gets a worked example generated) and its topic.
struct MathLessonData {
  std::string title;
  std::vector<Card> points;
  MathTopicSpec topic;
};

struct MathUnitData {
  std::string label;
  std::vector<MathLessonData> lessons;
};

struct MathVolumeData {
  int grade = 1;
  int term = 1;
  std::vector<MathUnitData> units;
};

// One volume's file; `fileName` names it in messages. Throws ContentError.
ChineseVolumeData parseChineseVolume(const std::string& fileName, const std::string& text);
MathVolumeData parseMathVolume(const std::string& fileName, const std::string& text);
// Every volume of grades 1–3 from `folder` ("chinese-g1t1.json" …,
// "math-g1t1.json" …), in catalogue order. Throws ContentError.
std::vector<ChineseVolumeData> loadChineseVolumes(const std::string& folder);
std::vector<MathVolumeData> loadMathVolumes(const std::string& folder);

}  // namespace kivo::dev
