// Chinese for grades 1–3. The lessons, their points and cards, the
// characters they teach and the questions written by hand are read from the
// data files of the content folder (chinese-g1t1.json …); the questions whose
// answers follow from a lesson's characters are made here.

#include "content.h"
#include "content_build.h"
#include "content_loader.h"
#include "pinyin.h"

#include <optional>

namespace kivo::dev {

namespace {

using build::Rng;

// Wraps a text in Chinese quotation marks; the builders below use it for each character, word or
// line they quote.
std::string q(const std::string& text) { return "“" + text + "”"; }

// Tones 1 to 4 map to their own names. Whatever falls outside that range, such as a neutral tone
// written as 5, lands on entry 0, 轻声, so the array is never read out of bounds.
const char* toneName(int tone) {
  static const char* const names[] = {"轻声", "第一声", "第二声", "第三声", "第四声"};
  return names[tone >= 1 && tone <= 4 ? tone : 0];
}

std::string blank(const std::string& word, const std::string& ch) {
  return build::replaceFirst(word, ch, "（　）");
}

std::vector<std::string> charsOf(const ChineseLessonData& spec) {
  std::vector<std::string> out;
  for (const Hanzi& h : spec.chars) {
    out.push_back(h.ch);
  }
  return out;
}

// ---- questions -----------------------------------------------------------------

Question readingChoice(Rng& rng, const Hanzi& h) {
  // The choices are one syllable in its four tones, so for tian1 only the tone mark tells them
  // apart. The syllable's own tone digit is replaced for each choice.
  std::vector<std::string> options;
  for (int tone = 1; tone <= 4; ++tone) {
    options.push_back(pinyinMarked(withTone(h.py, tone)));
  }
  rng.shuffle(options);
  const std::string marked = pinyinMarked(h.py);
  return build::question("k1", "choice", "basic", q(h.ch) + "字的正确读音是哪一个？", marked,
                         q(h.ch) + "读作 " + marked + "，是" + toneName(toneOf(h.py)) + "。",
                         options);
}

Question pinyinText(const Hanzi& h) {
  const std::string marked = pinyinMarked(h.py);
  return build::question(
      "k1", "text", "basic", "看拼音，写出本课的生字：" + marked, h.ch,
      marked + " 是" + q(h.ch) + "的读音，" + q(h.word1) + "的" + q(h.ch) + "。");
}

// The choices are all the lesson's characters. `chars` is taken by value, so the shuffle reorders
// a private copy and the caller's list keeps its lesson order for the next question.
Question wordChoice(Rng& rng, const Hanzi& h, std::vector<std::string> chars, const char* level) {
  rng.shuffle(chars);
  return build::question("k2", "choice", level, "选字填空：" + blank(h.word1, h.ch), h.ch,
                         q(h.word1) + "是一个词语，括号里填" + q(h.ch) + "。", chars);
}

// Uses word2 where wordChoice uses word1, so the typed question does not repeat the entry already
// seen as a choice. The pinyin hint narrows the blank down to the intended character.
Question wordText(const Hanzi& h) {
  return build::question(
      "k2", "text", "applied",
      "补全词语：" + blank(h.word2, h.ch) + "（提示：" + pinyinMarked(h.py) + "）", h.ch,
      q(h.word2) + "里缺的是" + q(h.ch) + "，读作 " + pinyinMarked(h.py) + "。");
}

// The lesson's own sentence serves as the model answer. The empty braces stand for the options,
// which have to be passed so that the scoring notes reach the parameter after them.
Question sentenceQuestion(const Hanzi& h) {
  return build::question("k3", "subjective", "extension",
                         "用" + q(h.ch) + "字说一句完整的话，把它写下来。", h.sentence,
                         "例句：" + h.sentence + "句子通顺，用上了" + q(h.ch) + "字就可以。", {},
                         "句子意思完整、读起来通顺，并且用上了" + q(h.ch) + "字，就算做到了。");
}

// Warm-up questions ask about the lesson in other ways than the practice
// pool does, so the round after the video is not a preview of the practice.
Question charForReading(Rng& rng, const Hanzi& h, std::vector<std::string> chars) {
  rng.shuffle(chars);
  const std::string marked = pinyinMarked(h.py);
  return build::question("k1", "choice", "basic", "下面哪个字读作 " + marked + "？", h.ch,
                         q(h.ch) + "读作 " + marked + "，" + q(h.word1) + "的" + q(h.ch) + "。",
                         chars);
}

Question toneNumber(const Hanzi& h) {
  const int tone = toneOf(h.py);
  return build::question(
      "k1", "text", "basic",
      q(h.ch) + "读作 " + pinyinMarked(h.py) + "，是第几声？填数字 1、2、3 或 4。",
      std::to_string(tone),
      "声调符号标在 " + pinyinMarked(h.py) + " 上，是" + toneName(tone) + "，填 " +
          std::to_string(tone) + "。");
}

// Which sentence uses the character; the other choices are sentences that
// do not contain it. None when the lesson has too few of those.
std::optional<Question> sentenceChoice(Rng& rng, const Hanzi& h, const std::vector<Hanzi>& all) {
  std::vector<std::string> options = {h.sentence};
  for (const Hanzi& other : all) {
    // A sentence that happens to contain the character would be a second right answer, so it is
    // left out.
    if (other.ch != h.ch && other.sentence.find(h.ch) == std::string::npos) {
      options.push_back(other.sentence);
    }
  }
  // Needs the right sentence and at least two others; in a lesson of three characters both other
  // sentences must lack the character. Returning before the shuffle means a failed try draws
  // nothing from the generator.
  if (options.size() < 3) {
    return std::nullopt;
  }
  rng.shuffle(options);
  return build::question("k3", "choice", "applied", "哪一句话用上了" + q(h.ch) + "字？", h.sentence,
                         q(h.sentence) + "里有" + q(h.ch) + "字。", options);
}

Question strokeCount(const Hanzi& h) {
  const std::string n = std::to_string(h.strokes);
  return build::question("k1", "text", "basic", q(h.ch) + "字一共有几画？填数字。", n,
                         q(h.ch) + "一共 " + n + " 画，写的时候按笔顺一笔一笔地数。");
}

// Makes one question for each pair of neighbouring lines, so four lines give three questions.
// Writing the bound as i + 1 < size also keeps an empty poem from wrapping around.
std::vector<Question> poemQuestions(Rng& rng, const Poem& poem) {
  std::vector<Question> out;
  for (std::size_t i = 0; i + 1 < poem.lines.size(); ++i) {
    std::vector<std::string> options = poem.lines;
    // Removes the line being asked about. The line after it stays, so the answer remains among the
    // choices.
    options.erase(options.begin() + static_cast<std::ptrdiff_t>(i));
    rng.shuffle(options);
    out.push_back(build::question(
        "k3", "choice", "applied", "《" + poem.title + "》中，" + q(poem.lines[i]) + "的下一句是？",
        poem.lines[i + 1], q(poem.lines[i]) + "后面接着是" + q(poem.lines[i + 1]) + "。", options));
  }
  return out;
}

// ---- lessons -------------------------------------------------------------------

Lesson makeLesson(const ChineseLessonData& spec, const std::string& seed) {
  // All shuffles of a lesson draw from this one generator in a fixed order. Adding, removing or
  // moving a call that uses rng changes the option order of the questions after it, and with it
  // the generated content.
  Rng rng(seed);
  Lesson lesson;
  lesson.title = spec.title;
  lesson.cards = spec.points;

  const std::vector<std::string> chars = charsOf(spec);
  // The warm-up indexes characters 0, 1 and 2 without a check; the loader guarantees at least
  // three per lesson.
  lesson.warmup.push_back(charForReading(rng, spec.chars[0], chars));
  lesson.warmup.push_back(toneNumber(spec.chars[1]));
  std::optional<Question> third;
  // Tries each character once, starting with the third and wrapping around: with five characters
  // the order is 2, 3, 4, 0, 1. It stops at the first one that yields a sentence question; if none
  // does, the third character gets a reading question instead.
  for (std::size_t i = 2; i < spec.chars.size() + 2 && !third; ++i) {
    third = sentenceChoice(rng, spec.chars[i % spec.chars.size()], spec.chars);
  }
  lesson.warmup.push_back(third ? *third : charForReading(rng, spec.chars[2], chars));

  // The pool is grouped by kind of question, not by character. Each character adds six questions,
  // so five characters, a four-line poem and two written questions give 30 + 3 + 2 = 35.
  for (const Hanzi& h : spec.chars) {
    lesson.practice.push_back(readingChoice(rng, h));
  }
  for (const Hanzi& h : spec.chars) {
    lesson.practice.push_back(pinyinText(h));
  }
  for (const Hanzi& h : spec.chars) {
    lesson.practice.push_back(wordChoice(rng, h, chars, "applied"));
  }
  for (const Hanzi& h : spec.chars) {
    lesson.practice.push_back(wordText(h));
  }
  if (spec.poem) {
    for (Question& pq : poemQuestions(rng, *spec.poem)) {
      lesson.practice.push_back(std::move(pq));
    }
  }
  for (const Hanzi& h : spec.chars) {
    lesson.practice.push_back(sentenceQuestion(h));
  }
  for (const Hanzi& h : spec.chars) {
    lesson.practice.push_back(strokeCount(h));
  }
  for (const Question& written : spec.questions) {
    lesson.practice.push_back(written);
  }
  return lesson;
}

}  // namespace

// Loads all volumes before building any, so a ContentError from the loader leaves no partial
// result. Unit, lesson and question ids are still empty in what is returned.
std::vector<Volume> chineseVolumes(const std::string& folder) {
  std::vector<Volume> out;
  for (const ChineseVolumeData& data : loadChineseVolumes(folder)) {
    Volume volume{"chinese", data.grade, data.term, {}};
    int u = 0;
    for (const ChineseUnitData& unitData : data.units) {
      ++u;
      Unit unit;
      unit.label = unitData.label;
      int l = 0;
      for (const ChineseLessonData& spec : unitData.lessons) {
        ++l;
        // The seed is the lesson's position, counted from 1, such as chinese-1-2-3-4 for grade 1,
        // term 2, unit 3, lesson 4. Moving a lesson therefore reshuffles its options, while
        // rewording its text does not.
        unit.lessons.push_back(makeLesson(spec, "chinese-" + std::to_string(data.grade) + "-" +
                                                    std::to_string(data.term) + "-" +
                                                    std::to_string(u) + "-" + std::to_string(l)));
      }
      volume.units.push_back(std::move(unit));
    }
    out.push_back(std::move(volume));
  }
  return out;
}

}  // namespace kivo::dev
