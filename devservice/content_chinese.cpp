// Chinese for grades 1–3. Every lesson teaches four characters; its
// questions are built from the characters' readings, words and sentences
// written below. The first unit of each volume also has hand-written cards.

#include "content.h"
#include "content_build.h"
#include "pinyin.h"

#include <optional>

namespace kivo::dev {

namespace {

using build::Rng;

// One character to learn. The question builders and the generated cards read everything they say
// about a character from this row, so a slip here reaches several questions at once. ch has to
// occur in word1, word2 and sentence: blank() cuts it out of the words, and the sentence is
// offered as the one that uses it.
struct Hanzi {
  // Serves as the expected answer in most question kinds and as the search text in blank() and
  // sentenceChoice(), so it must be written exactly as it appears in the words and the sentence.
  std::string ch;
  // The digit must be 1 to 4. readingChoice() offers just those four tones and toneNumber() asks
  // the pupil to type one of them. Two characters of one lesson must not share a reading, or
  // "which character is read this way" would have two right answers.
  std::string py;        // numbered pinyin, e.g. "tian1"
  std::string word1;     // used in the word-choice question
  std::string word2;     // used in the fill-in question, with the pinyin as hint
  // Must end with its own punctuation, since speakingCard() and sentenceQuestion() put more text
  // straight after it without adding a mark.
  std::string sentence;  // an example sentence using the character
};

// A card whose whole text is written by hand. When a lesson has one, it replaces the generated
// card for that place completely; nothing is merged from the characters. It holds no key, because
// the place it fills in LessonSpec decides that.
struct HandCard {
  std::string title;
  std::string text;
  std::string illustration;
  std::vector<Term> terms;
  std::vector<Example> examples;
};

// A poem for recital. It feeds two things: poemCard(), which takes the lesson's third card, and
// poemQuestions(), which adds "what is the next line" questions to the practice.
struct Poem {
  std::string title;
  std::string author;
  // Lines carry no punctuation, because poemCard() adds commas and full stops by position and the
  // questions quote the lines bare. Use an even number of lines, and no line twice, so that each
  // has one next line.
  std::vector<std::string> lines;
  std::string illustration;
  std::vector<Term> terms;
};

// The source of one lesson, filled in by position in the tables below, so the order of these
// fields is part of the data format. An empty k1, k2 or k3 means that makeLesson() generates the
// card from chars instead.
struct LessonSpec {
  std::string title;
  // Opening words of the generated k1 card, put directly before its list of characters, so it
  // should end with a full stop. A lesson with a hand-written k1 does not show it, which is why
  // 天地人 leaves it empty.
  std::string intro;
  // At least three are needed: makeLesson() takes the first, second and third by index, and a
  // sentence choice needs two distractors. The order matters too, since it decides which character
  // each warm-up question and each card example uses.
  std::vector<Hanzi> chars;
  std::optional<HandCard> k1;
  std::optional<HandCard> k2;
  // Used only when the lesson has no poem, because a poem takes the third card first.
  std::optional<HandCard> k3;
  std::optional<Poem> poem;
};

// A labelled group of lessons. The position of a unit, and of a lesson inside it, goes into the
// lesson's random seed in makeVolume(), so moving either one reshuffles the answer options of the
// lessons that change place.
struct UnitSpec {
  std::string label;
  std::vector<LessonSpec> lessons;
};

// Puts the text in full-width Chinese quotation marks, so the prompts and explanations quote
// characters, words and lines in one style.
std::string q(const std::string& text) { return "“" + text + "”"; }

const char* toneName(int tone) {
  static const char* const names[] = {"轻声", "第一声", "第二声", "第三声", "第四声"};
  // Index 0 is the neutral tone and also catches every value outside 1 to 4, so the lookup stays
  // inside the array whatever number comes in.
  return names[tone >= 1 && tone <= 4 ? tone : 0];
}

std::string blank(const std::string& word, const std::string& ch) {
  return build::replaceFirst(word, ch, "（　）");
}

// Collects the bare characters in lesson order as the choice list. The builders that shuffle it
// take it by value, so each of them starts from the same order and this list is never disturbed.
std::vector<std::string> charsOf(const LessonSpec& spec) {
  std::vector<std::string> out;
  for (const Hanzi& h : spec.chars) {
    out.push_back(h.ch);
  }
  return out;
}

// ---- questions -----------------------------------------------------------------

Question readingChoice(Rng& rng, const Hanzi& h) {
  std::vector<std::string> options;
  // The same syllable is offered in all four tones, so the pupil has to know the tone and not just
  // the sound. For tian1 the choices are tiān, tián, tiǎn and tiàn, and the right one is always
  // among them as long as the reading has a tone from 1 to 4.
  for (int tone = 1; tone <= 4; ++tone) {
    options.push_back(pinyinMarked(withTone(h.py, tone)));
  }
  // Without the shuffle the options would stand in tone order, and their position alone would give
  // the tone away.
  rng.shuffle(options);
  const std::string marked = pinyinMarked(h.py);
  return build::question("k1", "choice", "basic", q(h.ch) + "字的正确读音是哪一个？", marked,
                         q(h.ch) + "读作 " + marked + "，是" + toneName(toneOf(h.py)) + "。", options);
}

// The reverse of readingChoice(): the pinyin is given and the character is typed. Many characters
// share a reading, 目 and 木 for example, so the prompt limits the answer to this lesson's
// characters. This is why readings must be unique within a lesson, though not across lessons.
Question pinyinText(const Hanzi& h) {
  const std::string marked = pinyinMarked(h.py);
  return build::question("k1", "text", "basic", "看拼音，写出本课的生字：" + marked, h.ch,
                         marked + " 是" + q(h.ch) + "的读音，" + q(h.word1) + "的" + q(h.ch) + "。");
}

// Asks which of the lesson's characters completes word1. The wrong choices are simply the other
// characters of the lesson, so the question is only fair if none of them also forms a word in the
// gap.
Question wordChoice(Rng& rng, const Hanzi& h, std::vector<std::string> chars, const char* level) {
  rng.shuffle(chars);
  return build::question("k2", "choice", level, "选字填空：" + blank(h.word1, h.ch), h.ch,
                         q(h.word1) + "是一个词语，括号里填" + q(h.ch) + "。", chars);
}

Question wordText(const Hanzi& h) {
  return build::question("k2", "text", "applied",
                         "补全词语：" + blank(h.word2, h.ch) + "（提示：" + pinyinMarked(h.py) + "）",
                         h.ch, q(h.word2) + "里缺的是" + q(h.ch) + "，读作 " + pinyinMarked(h.py) + "。");
}

// An open question with no single right answer. The example sentence stands in as the answer, and
// this is the one builder here that fills scoringNotes, which say what counts as done: a complete,
// fluent sentence that uses the character. The empty braces before the notes are the options,
// which must be passed to reach the last parameter.
Question sentenceQuestion(const Hanzi& h) {
  return build::question("k3", "subjective", "extension", "用" + q(h.ch) + "字说一句完整的话，把它写下来。",
                         h.sentence, "例句：" + h.sentence + "句子通顺，用上了" + q(h.ch) + "字就可以。",
                         {}, "句子意思完整、读起来通顺，并且用上了" + q(h.ch) + "字，就算做到了。");
}

// Warm-up questions ask about the lesson in other ways than the practice
// pool does, so the round after the video is not a preview of the practice.
Question charForReading(Rng& rng, const Hanzi& h, std::vector<std::string> chars) {
  // chars is this function's own copy, so shuffling it leaves the caller's list in lesson order
  // for the next question.
  rng.shuffle(chars);
  const std::string marked = pinyinMarked(h.py);
  return build::question("k1", "choice", "basic", "下面哪个字读作 " + marked + "？", h.ch,
                         q(h.ch) + "读作 " + marked + "，" + q(h.word1) + "的" + q(h.ch) + "。", chars);
}

// Asks for the tone as a digit, which is the answer stored as text: for 地, di4, the prompt shows
// dì and the answer is "4". It needs no random numbers, so adding or removing it does not affect
// the shuffles of other questions.
Question toneNumber(const Hanzi& h) {
  const int tone = toneOf(h.py);
  return build::question("k1", "text", "basic",
                         q(h.ch) + "读作 " + pinyinMarked(h.py) + "，是第几声？填数字 1、2、3 或 4。",
                         std::to_string(tone),
                         "声调符号标在 " + pinyinMarked(h.py) + " 上，是" + toneName(tone) + "，填 " +
                             std::to_string(tone) + "。");
}

// Which sentence uses the character; the other choices are sentences that
// do not contain it. None when the lesson has too few of those.
std::optional<Question> sentenceChoice(Rng& rng, const Hanzi& h, const std::vector<Hanzi>& all) {
  // The right sentence goes in first, so it is present whatever the filter below leaves out.
  std::vector<std::string> options = {h.sentence};
  for (const Hanzi& other : all) {
    // A sentence that happens to contain the character would be a second right answer. When 河 is
    // asked, the sentence for 鸭, "小鸭在河里游来游去。", is dropped for this reason, and the question keeps
    // three choices instead of four.
    if (other.ch != h.ch && other.sentence.find(h.ch) == std::string::npos) {
      options.push_back(other.sentence);
    }
  }
  // At least two wrong choices are required. The check comes before the shuffle, so a rejected
  // character uses up no random numbers and the caller can try the next one without side effects.
  if (options.size() < 3) {
    return std::nullopt;
  }
  rng.shuffle(options);
  return build::question("k3", "choice", "applied", "哪一句话用上了" + q(h.ch) + "字？", h.sentence,
                         q(h.sentence) + "里有" + q(h.ch) + "字。", options);
}

std::vector<Question> poemQuestions(Rng& rng, const Poem& poem) {
  std::vector<Question> out;
  // Each line except the last gets a question, so a poem of four lines gives three. The test is
  // written as i + 1 < size because size() is unsigned, and size() - 1 would wrap round to a huge
  // number for an empty poem.
  for (std::size_t i = 0; i + 1 < poem.lines.size(); ++i) {
    std::vector<std::string> options = poem.lines;
    // The line being asked about cannot follow itself, so it is taken out of the choices. The next
    // line stays in, which leaves three options for a poem of four lines, with the answer among
    // them.
    options.erase(options.begin() + static_cast<std::ptrdiff_t>(i));
    rng.shuffle(options);
    out.push_back(build::question("k3", "choice", "applied",
                                  "《" + poem.title + "》中，" + q(poem.lines[i]) + "的下一句是？",
                                  poem.lines[i + 1],
                                  q(poem.lines[i]) + "后面接着是" + q(poem.lines[i + 1]) + "。",
                                  options));
  }
  return out;
}

// ---- cards ---------------------------------------------------------------------

Card fromHand(const char* key, const HandCard& hand) {
  // The key comes from the caller because the same kind of hand-written card can fill any of the
  // three places. The keys k1, k2 and k3 are the same strings the question builders use for
  // reading, word and sentence questions.
  return Card{key, hand.title, hand.text, hand.illustration, hand.terms, hand.examples};
}

// Generated k1 card: the intro, a list of all characters with their readings, one term per
// character with both its words, and a worked example for the first character. The list must not
// be empty, since front() is taken without a check.
Card readingCard(const LessonSpec& spec) {
  std::string list;
  std::vector<Term> terms;
  for (const Hanzi& h : spec.chars) {
    // The separator is added before every entry but the first, giving "日（rì）、月（yuè）" with no mark
    // left over at the end.
    list += (list.empty() ? "" : "、") + h.ch + "（" + pinyinMarked(h.py) + "）";
    terms.push_back({h.ch, "读作 " + pinyinMarked(h.py) + "，可以组词" + q(h.word1) + q(h.word2) + "。"});
  }
  const Hanzi& first = spec.chars.front();
  const std::string marked = pinyinMarked(first.py);
  return Card{"k1",
              "认读生字",
              spec.intro + "本课要认识的生字有：" + list + "。先读准字音，注意声调，再看看每个字可以组成哪些词语。",
              "插图：四张生字卡片摆成一排，正面写着汉字，背面写着拼音。",
              terms,
              {{"看拼音写汉字", marked,
                {{"先拼一拼：" + marked, "声调是" + std::string(toneName(toneOf(first.py)))},
                 {"想一想本课哪个字读 " + marked, "它在" + q(first.word1) + "这个词里"},
                 {"写出：" + first.ch, "写完再读一读"}}}}};
}

// Generated k2 card: both words of every character in one running list, then a worked example of
// filling a gap.
Card wordsCard(const LessonSpec& spec) {
  std::string words;
  for (const Hanzi& h : spec.chars) {
    words += (words.empty() ? "" : "、") + h.word1 + "、" + h.word2;
  }
  // Takes the second character, so the example differs from the one on the reading card. The
  // remainder falls back to the first character if a lesson has only one. The example shows word1
  // of this character solved, which is also what wordChoice() asks later in the practice.
  const Hanzi& h = spec.chars[1 % spec.chars.size()];
  return Card{"k2",
              "词语积累",
              "用本课的生字组成词语：" + words + "。读一读，记一记，再找找生活中还在哪里见过它们。",
              "插图：词语卡片贴在教室的小黑板上，小朋友正在认读。",
              {},
              {{"补全词语", blank(h.word1, h.ch),
                {{"读一读括号外面的字", "想想哪个生字能和它组成词语"},
                 {"试着把每个生字放进去读一读", "读起来是一个常用的词语就对了"},
                 {"填" + q(h.ch) + "，组成" + q(h.word1), ""}}}}};
}

// Generated k3 card for lessons without a poem. It shows every example sentence and then builds
// the first character's sentence in steps, from word1 to the full sentence.
Card speakingCard(const LessonSpec& spec) {
  std::string sentences;
  for (const Hanzi& h : spec.chars) {
    // Joined without a separator, because each sentence already ends with its own full stop or
    // exclamation mark.
    sentences += h.sentence;
  }
  const Hanzi& h = spec.chars.front();
  return Card{"k3",
              "我会说话",
              "用上本课的生字，说一句完整的话。比如：" + sentences + "说的时候要说清楚谁、在哪里、做什么。",
              "插图：小朋友站起来举手发言，老师微笑着听。",
              {},
              {{"用" + q(h.ch) + "说一句话", "用" + q(h.ch) + "字说一句完整的话。",
                {{"先想一个带" + q(h.ch) + "的词语：" + h.word1, "从学过的词语里找"},
                 {"把词语放进句子里", "说清楚谁、在哪里、做什么"},
                 {"说一说：" + h.sentence, "最后别忘了句号"}}}}};
}

// The third card of a poem lesson. It prints the poem with punctuation added and uses the first
// line for the worked example, so the poem must have at least one line.
Card poemCard(const Poem& poem) {
  std::string text = "《" + poem.title + "》" + poem.author + "\n";
  for (std::size_t i = 0; i < poem.lines.size(); ++i) {
    // Lines are paired: even positions end with a comma, odd ones with a full stop and a line
    // break. 山行 starts as "远上寒山石径斜，白云生处有人家。" and then a new line. An odd number of lines would end
    // on a comma, with the closing advice running on in the same row.
    text += poem.lines[i] + (i % 2 == 0 ? "，" : "。\n");
  }
  text += "先跟着读，读准字音；再说说诗里写了哪些景物。";
  return Card{"k3",
              "诵读古诗《" + poem.title + "》",
              text,
              poem.illustration,
              poem.terms,
              {{"理解诗句", q(poem.lines[0]) + "写了什么？",
                {{"找出诗句里的景物", "一个词一个词地看"},
                 {"借助注释理解难懂的字词", "看看上面的词语解释"},
                 {"用自己的话说一说这句诗的意思", "说完再有感情地读一遍"}}}}};
}

// Builds a whole lesson: three cards, three warm-up questions and the practice pool. One generator
// serves the lesson and each shuffle moves it on, so the order of the calls below is part of the
// result. Adding, removing or reordering a shuffling call changes the option order of every
// question after it in this lesson, but not in other lessons, which have their own seeds.
Lesson makeLesson(const LessonSpec& spec, const std::string& seed) {
  Rng rng(seed);
  Lesson lesson;
  lesson.title = spec.title;
  // Each place is decided on its own, so a lesson may mix hand-written and generated cards.
  lesson.cards.push_back(spec.k1 ? fromHand("k1", *spec.k1) : readingCard(spec));
  lesson.cards.push_back(spec.k2 ? fromHand("k2", *spec.k2) : wordsCard(spec));
  // The poem wins over k3, so a lesson always ends up with exactly three cards. A k3 given next to
  // a poem would not be shown.
  if (spec.poem) {
    lesson.cards.push_back(poemCard(*spec.poem));
  } else {
    lesson.cards.push_back(spec.k3 ? fromHand("k3", *spec.k3) : speakingCard(spec));
  }

  const std::vector<std::string> chars = charsOf(spec);
  // The warm-up spreads over the lesson: the first character by its reading, the second by its
  // tone, and normally the third by its sentence.
  lesson.warmup.push_back(charForReading(rng, spec.chars[0], chars));
  lesson.warmup.push_back(toneNumber(spec.chars[1]));
  std::optional<Question> third;
  // Starts at the third character and wraps round, so with four characters the order tried is
  // third, fourth, first, second. The first two come last because they already have a warm-up
  // question. The loop ends at the first character with enough distractor sentences.
  for (std::size_t i = 2; i < spec.chars.size() + 2 && !third; ++i) {
    third = sentenceChoice(rng, spec.chars[i % spec.chars.size()], spec.chars);
  }
  // If no character allows a sentence question, a second reading question takes its place, so the
  // warm-up still has three questions.
  lesson.warmup.push_back(third ? *third : charForReading(rng, spec.chars[2], chars));

  // The practice runs by question kind rather than by character, from recognising a reading to
  // writing a sentence. Each of the five kinds gives one question per character, so four
  // characters make 20, and a poem of four lines raises that to 23.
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
    // The list is a temporary that lives until the loop ends, so its questions can be moved out
    // instead of copied.
    for (Question& pq : poemQuestions(rng, *spec.poem)) {
      lesson.practice.push_back(std::move(pq));
    }
  }
  for (const Hanzi& h : spec.chars) {
    lesson.practice.push_back(sentenceQuestion(h));
  }
  return lesson;
}

// ---- the volumes ---------------------------------------------------------------

std::vector<UnitSpec> grade1Term1() {
  // Each character row reads: character, numbered pinyin, word for the choice question, word for
  // the typed question, sentence. After the rows come k1, k2, k3 and the poem, with nullopt
  // holding the place of whatever a lesson lacks. The lessons of the second unit have an intro and
  // no cards of their own, so all three are generated.
  return {
      {"第一单元 识字（一）",
       {{"天地人", "",
         {{"天", "tian1", "天空", "今天", "天上飘着白白的云朵。"},
          {"地", "di4", "地图", "大地", "春天来了，大地变绿了。"},
          {"人", "ren2", "人民", "大人", "公园里有很多人在散步。"},
          {"你", "ni3", "你好", "你们", "你好，很高兴认识你！"}},
         HandCard{"认读生字",
                  "抬头看，是蓝蓝的天（tiān）；低头看，是宽宽的地（dì）；我们都是人（rén）。见到新朋友，要说一声“你（nǐ）好”。读的时候，声调要读准：天是第一声，地是第四声，人是第二声，你是第三声。",
                  "插图：小朋友站在草地上，头顶是蓝天白云，身边的新朋友向他挥手。",
                  {{"天", "读 tiān，头顶上的天空。"},
                   {"地", "读 dì，我们脚下的大地。"},
                   {"人", "读 rén，像一个人迈开两条腿走路。"},
                   {"你", "读 nǐ，称呼和自己说话的人。"}},
                  {{"读准声调", "tiān dì rén nǐ",
                    {{"先读 tiān，声音平平的", "第一声像小汽车开在平路上"},
                     {"再读 dì，声音从高往下降", "第四声像滑滑梯"},
                     {"然后读 rén 和 nǐ", "第二声往上扬，第三声先降后升"}}}}},
         HandCard{"词语积累",
                  "一个字可以和别的字组成词语：天——天空、今天；地——地图、大地；人——人民、大人；你——你好、你们。多读几遍，词语就记住了。",
                  "插图：词语花朵，花心是生字，花瓣上写着组成的词语。",
                  {{"今天", "说话的这一天。"}, {"大地", "广阔的土地。"}},
                  {{"组词", "（　）空",
                    {{"读一读：“（　）空”", "天上有什么？"},
                     {"把“天”放进去：天空", "读起来很通顺"},
                     {"所以填“天”", ""}}}}},
         HandCard{"我会说话",
                  "用上学过的字说一句话，比如：“天上飘着白白的云朵。”“你好，很高兴认识你！”说话时声音响亮，把话说完整。",
                  "插图：小朋友们围坐成一圈，轮流介绍自己。",
                  {},
                  {{"用“你”说一句话", "用“你”字说一句完整的话。",
                    {{"想一想什么时候会说“你”", "和别人说话的时候"},
                     {"说一说：你好，很高兴认识你！", "说话要有礼貌"}}}}},
         std::nullopt},
        {"金木水火土", "",
         {{"金", "jin1", "金子", "金色", "秋天的稻田是金色的。"},
          {"木", "mu4", "木头", "树木", "爷爷用木头做了一张小板凳。"},
          {"水", "shui3", "喝水", "河水", "我每天都要多喝水。"},
          {"火", "huo3", "火苗", "火车", "火车呜呜地开过来了。"}},
         HandCard{"认读生字",
                  "“金木水火土”是我们常说的五样东西。金（jīn）闪闪发亮，木（mù）是树木，水（shuǐ）会流动，火（huǒ）又红又热。读一读，再找一找生活中它们都在哪里。",
                  "插图：一块金子、一截木头、一杯水和一盏小油灯放在桌上。",
                  {{"金", "读 jīn，一种黄色、闪亮的金属。"},
                   {"木", "读 mù，树木，也指木头。"},
                   {"水", "读 shuǐ，我们每天都要喝。"},
                   {"火", "读 huǒ，能发光发热，要注意安全。"}},
                  {{"找规律", "金木水火",
                    {{"数一数有几个字", "一共 4 个"},
                     {"读一读它们的声调", "jīn 第一声、mù 第四声、shuǐ 第三声、huǒ 第三声"},
                     {"连起来读：金木水火", "读得又准又响亮"}}}}},
         HandCard{"词语积累",
                  "金——金子、金色；木——木头、树木；水——喝水、河水；火——火苗、火车。有些词语是生活中常常用到的，比如“喝水”。",
                  "插图：田野里的金色稻穗、河边的树木和一列小火车。",
                  {{"树木", "各种树的总称。"}, {"火苗", "火焰，像小苗一样往上窜。"}},
                  {{"组词", "喝（　）",
                    {{"读一读：“喝（　）”", "我们口渴时要做什么？"},
                     {"填“水”：喝水", ""}}}}},
         HandCard{"我会说话",
                  "用“水”说一句话：“我每天都要多喝水。”用“火”说一句话：“火车呜呜地开过来了。”你也来试一试！",
                  "插图：小朋友端着水杯喝水，窗外开过一列火车。",
                  {},
                  {{"用“木”说一句话", "用“木”字说一句完整的话。",
                    {{"先想词语：木头", ""},
                     {"说一说：爷爷用木头做了一张小板凳。", "说清楚谁做了什么"}}}}},
         std::nullopt}}},
      {"第二单元 识字（二）",
       {{"日月山石", "太阳、月亮、高山和石头，都是我们身边常见的景物。",
         {{"日", "ri4", "生日", "日出", "今天是我的生日。"},
          {"月", "yue4", "月亮", "月光", "晚上，月亮挂在天上。"},
          {"山", "shan1", "山羊", "高山", "山上有很多树。"},
          {"石", "shi2", "石桥", "石头", "小河边有很多圆圆的石头。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"口耳目手", "我们的身体会帮我们做很多事：嘴巴说，耳朵听，眼睛看，小手做。",
         {{"口", "kou3", "门口", "人口", "我家门口有一棵大树。"},
          {"耳", "er3", "耳朵", "木耳", "小兔子有一对长长的耳朵。"},
          {"目", "mu4", "题目", "目光", "这道题目我会做。"},
          {"手", "shou3", "手指", "小手", "饭前便后要洗手。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt}}}};
}

std::vector<UnitSpec> grade1Term2() {
  return {
      {"第一单元 识字",
       {{"春夏秋冬", "",
         {{"春", "chun1", "春联", "春天", "春风吹绿了柳树。"},
          {"夏", "xia4", "华夏", "夏天", "夏天可以去游泳。"},
          {"秋", "qiu1", "秋千", "秋天", "秋天树叶变黄了。"},
          {"冬", "dong1", "冬瓜", "冬天", "冬天下起了大雪。"}},
         HandCard{"认读生字",
                  "一年有四个季节：春（chūn）、夏（xià）、秋（qiū）、冬（dōng）。春天花开，夏天炎热，秋天丰收，冬天下雪。这四个字都可以和“天”组成词语。",
                  "插图：一棵大树画了四次，分别开花、长满绿叶、叶子变黄、落满白雪。",
                  {{"春", "读 chūn，一年的第一个季节。"},
                   {"夏", "读 xià，一年中最热的季节。"},
                   {"秋", "读 qiū，收获的季节。"},
                   {"冬", "读 dōng，一年中最冷的季节。"}},
                  {{"按顺序读", "春 夏 秋 冬",
                    {{"四季的顺序是春、夏、秋、冬", "从春天开始"},
                     {"读准：chūn xià qiū dōng", "夏是第四声，其余是第一声"}}}}},
         HandCard{"词语积累",
                  "春——春联、春天；夏——华夏、夏天；秋——秋千、秋天；冬——冬瓜、冬天。过年时家家户户贴春联，公园里的秋千荡得高高的。",
                  "插图：大门两边贴着红红的春联，院子里有一架秋千。",
                  {{"春联", "过春节时贴在门上的对联。"}, {"华夏", "我们国家古老的名字。"}},
                  {{"组词", "（　）千",
                    {{"读一读：“（　）千”", "公园里能荡来荡去的是什么？"},
                     {"填“秋”：秋千", ""}}}}},
         HandCard{"我会说话",
                  "说说你喜欢的季节：“春风吹绿了柳树。”“冬天下起了大雪。”想一想，这个季节里你最喜欢做什么？",
                  "插图：小朋友们在雪地里堆雪人。",
                  {},
                  {{"用“冬”说一句话", "用“冬”字说一句完整的话。",
                    {{"想一想冬天有什么", "下雪、堆雪人"},
                     {"说一说：冬天下起了大雪。", ""}}}}},
         std::nullopt},
        {"姓氏歌", "",
         {{"姓", "xing4", "姓名", "百家姓", "我姓王，你姓什么？"},
          {"王", "wang2", "大王", "王子", "小王子住在很远的星球上。"},
          {"李", "li3", "行李", "李子", "李子又大又甜。"},
          {"张", "zhang1", "张开", "一张纸", "小鸟张开翅膀飞走了。"}},
         HandCard{"认读生字",
                  "每个人都有自己的姓（xìng）。王（wáng）、李（lǐ）、张（zhāng）都是常见的姓。问别人姓什么，要有礼貌地说：“请问您贵姓？”",
                  "插图：同学们胸前别着姓名牌，上面写着王、李、张。",
                  {{"姓", "读 xìng，表示家族的名称。"},
                   {"王", "读 wáng，一个常见的姓。"},
                   {"李", "读 lǐ，一个常见的姓，也是一种水果。"},
                   {"张", "读 zhāng，一个常见的姓，也可以说“一张纸”。"}},
                  {{"问姓氏", "你姓什么？",
                    {{"有礼貌地问：请问你姓什么？", ""},
                     {"回答：我姓王，三横一竖王。", "可以说说字是怎么写的"}}}}},
         HandCard{"词语积累",
                  "姓——姓名、百家姓；王——大王、王子；李——行李、李子；张——张开、一张纸。同一个字在不同的词语里，意思可能不一样。",
                  "插图：一只箱子（行李）旁边放着一盘李子。",
                  {{"行李", "出门时带的箱子、包裹。"}, {"百家姓", "一本记着很多姓氏的古书。"}},
                  {{"组词", "行（　）",
                    {{"出门旅行要带什么？", "箱子、包裹"},
                     {"填“李”：行李", "“李”也是一种水果"}}}}},
         HandCard{"我会说话",
                  "向新同学介绍自己：“我姓王，叫王小明。”说的时候看着对方，声音要响亮。",
                  "插图：新学期第一天，小朋友在讲台前自我介绍。",
                  {},
                  {{"用“张”说一句话", "用“张”字说一句完整的话。",
                    {{"先想词语：张开", ""},
                     {"说一说：小鸟张开翅膀飞走了。", ""}}}}},
         std::nullopt}}},
      {"第二单元 课文",
       {{"小公鸡和小鸭子", "小公鸡和小鸭子一起出去玩，在小河边互相帮助。",
         {{"鸡", "ji1", "鸡冠", "公鸡", "公鸡每天早上喔喔叫。"},
          {"鸭", "ya1", "鸭子", "小鸭", "小鸭在河里游来游去。"},
          {"河", "he2", "河水", "小河", "小河里的水清清的。"},
          {"说", "shuo1", "说话", "听说", "妈妈说明天去公园。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"树和喜鹊", "一棵树、一个鸟窝，有了邻居以后，树和喜鹊都快乐起来了。",
         {{"树", "shu4", "树叶", "大树", "门前有一棵大树。"},
          {"鸟", "niao3", "鸟窝", "小鸟", "树上有一个鸟窝。"},
          {"快", "kuai4", "快乐", "很快", "祝你生日快乐！"},
          {"乐", "le4", "乐园", "快乐", "我们在乐园里玩得很开心。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt}}}};
}

// The sentence for 舰 also contains 军, so it is left out of the choices when the warm-up asks about
// 军. Three choices remain, the smallest number sentenceChoice() accepts; another sentence with 军
// in this lesson would make the warm-up move on to a different character.
std::vector<UnitSpec> grade2Term1() {
  return {
      {"第一单元 识字",
       {{"场景歌", "",
         {{"帆", "fan1", "船帆", "帆船", "海上有一只白色的帆船。"},
          {"船", "chuan2", "轮船", "小船", "小船在湖面上慢慢地划。"},
          {"军", "jun1", "军人", "军舰", "海面上开来一艘军舰。"},
          {"舰", "jian4", "军舰", "舰队", "军舰在大海上航行。"}},
         HandCard{"认读生字",
                  "海边的景色真美：一只帆（fān）船，一艘军（jūn）舰（jiàn），还有一条条小船（chuán）。“帆、船、舰”都和水上的交通工具有关，“船”和“舰”都是“舟”字旁。",
                  "插图：蓝色的海面上，白帆船、灰色军舰和小渔船从远到近排开。",
                  {{"帆", "读 fān，挂在船上借风力前进的布篷。"},
                   {"船", "读 chuán，水上的交通工具。"},
                   {"军", "读 jūn，军队。"},
                   {"舰", "读 jiàn，大型的军用船只。"}},
                  {{"认偏旁", "船 舰",
                    {{"看看两个字的左边", "都是“舟”字旁"},
                     {"“舟”就是船", "所以它们都和船有关"}}}}},
         HandCard{"词语积累",
                  "数量词能让景物更具体：一只帆船、一艘军舰、一条小船。帆——船帆、帆船；船——轮船、小船；军——军人、军舰；舰——军舰、舰队。",
                  "插图：港口里停着好几艘轮船和一支舰队。",
                  {{"一艘", "用来说大船的数量。"}, {"舰队", "许多军舰编在一起的队伍。"}},
                  {{"组词", "轮（　）",
                    {{"什么大船有轮机、能载很多人？", ""},
                     {"填“船”：轮船", ""}}}}},
         HandCard{"我会说话",
                  "用“一（　）什么”说一说你看到的景物：“海上有一只白色的帆船。”“军舰在大海上航行。”",
                  "插图：小朋友站在海边的礁石上，指着远处的帆船。",
                  {},
                  {{"用“船”说一句话", "用“船”字说一句完整的话。",
                    {{"先用数量词：一条小船", ""},
                     {"说一说：小船在湖面上慢慢地划。", "说清楚在哪里、怎么样"}}}}},
         std::nullopt},
        {"树之歌", "",
         {{"杨", "yang2", "杨柳", "杨树", "路边的杨树长得又高又直。"},
          {"桐", "tong2", "梧桐", "梧桐树", "梧桐树的叶子像一只只手掌。"},
          {"枫", "feng1", "枫糖", "枫叶", "秋天，枫叶红得像火。"},
          {"松", "song1", "松鼠", "松树", "小松鼠抱着松果跑了。"}},
         HandCard{"认读生字",
                  "杨（yáng）、桐（tóng）、枫（fēng）、松（sōng）都是树的名字，所以它们都是“木”字旁。认字时看偏旁，能猜出字的意思和什么有关。",
                  "插图：树林里有高高的杨树、大叶子的梧桐、红色的枫树和四季常青的松树。",
                  {{"杨", "读 yáng，杨树，树干高而直。"},
                   {"桐", "读 tóng，梧桐，叶子大，像手掌。"},
                   {"枫", "读 fēng，枫树，秋天叶子变红。"},
                   {"松", "读 sōng，松树，一年四季都是绿的。"}},
                  {{"认偏旁", "杨 桐 枫 松",
                    {{"看左边的偏旁", "都是“木”字旁"},
                     {"想一想它们有什么共同点", "都是树的名字"}}}}},
         HandCard{"词语积累",
                  "杨——杨柳、杨树；桐——梧桐、梧桐树；枫——枫糖、枫叶；松——松鼠、松树。秋天的枫叶像一团团火，松鼠最爱在松树上跳来跳去。",
                  "插图：一只松鼠抱着松果蹲在松树枝上。",
                  {{"枫糖", "用枫树的汁熬成的糖。"}, {"杨柳", "杨树和柳树，也常指柳树。"}},
                  {{"组词", "（　）鼠",
                    {{"哪种小动物尾巴大大的，爱吃松果？", ""},
                     {"填“松”：松鼠", ""}}}}},
         HandCard{"我会说话",
                  "说说你认识的树：“秋天，枫叶红得像火。”用上“像”字，句子会更生动。",
                  "插图：小朋友捡起一片红枫叶，对着阳光看。",
                  {},
                  {{"用“枫”说一句话", "用“枫”字说一句完整的话。",
                    {{"想一想枫叶是什么颜色", "秋天是红色的"},
                     {"说一说：秋天，枫叶红得像火。", "用上“像”会更生动"}}}}},
         std::nullopt}}},
      {"第二单元 课文",
       {{"小蝌蚪找妈妈", "池塘里的小蝌蚪到处找妈妈，最后长成了小青蛙。",
         {{"塘", "tang2", "池塘", "鱼塘", "池塘里的荷叶绿油油的。"},
          {"脑", "nao3", "电脑", "大脑", "爸爸在用电脑工作。"},
          {"袋", "dai4", "口袋", "脑袋", "袋鼠妈妈把宝宝放在口袋里。"},
          {"灰", "hui1", "灰色", "灰尘", "天上飘着一朵灰色的云。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"我是什么", "水会变成云、雨、冰雹和雪，它一会儿温和，一会儿脾气很大。",
         {{"晒", "shai4", "晒太阳", "晒衣服", "小猫躺在窗台上晒太阳。"},
          {"极", "ji2", "南极", "北极", "这幅画美极了。"},
          {"洗", "xi3", "洗手", "洗脸", "吃饭前要先洗手。"},
          {"淹", "yan1", "淹没", "淹水", "大水淹没了小路。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt}}}};
}

std::vector<UnitSpec> grade2Term2() {
  return {
      {"第一单元 课文",
       {{"找春天", "",
         {{"寻", "xun2", "寻找", "寻人", "我们去田野里寻找春天。"},
          {"遮", "zhe1", "遮阳", "遮住", "乌云遮住了太阳。"},
          {"掩", "yan3", "遮掩", "掩住", "她用手掩住嘴偷偷地笑。"},
          {"探", "tan4", "探头", "探险", "小草从地下探出头来。"}},
         HandCard{"认读生字",
                  "春天像个害羞的小姑娘，遮（zhē）遮掩（yǎn）掩，躲躲藏藏。孩子们到田野里寻（xún）找春天，看见小草探（tàn）出头来。读这几个字时注意：“遮”是第一声，“掩”是第三声。",
                  "插图：孩子们在田野里弯腰寻找，小草从泥土里探出嫩绿的头。",
                  {{"寻", "读 xún，找。"},
                   {"遮", "读 zhē，挡住。"},
                   {"掩", "读 yǎn，盖住、挡住。"},
                   {"探", "读 tàn，伸出去。"}},
                  {{"读准字音", "遮遮掩掩",
                    {{"“遮”读 zhē，翘舌音", "舌尖翘起来"},
                     {"“掩”读 yǎn，第三声", "先降后升"},
                     {"连起来读：遮遮掩掩", "形容躲躲藏藏的样子"}}}}},
         HandCard{"词语积累",
                  "寻——寻找、寻人；遮——遮阳、遮住；掩——遮掩、掩住；探——探头、探险。“遮遮掩掩”“躲躲藏藏”这样的词语，读起来很有意思。",
                  "插图：一把遮阳伞下，小朋友正在看探险故事书。",
                  {{"遮掩", "遮盖、掩藏。"}, {"探险", "到没去过的地方去考察。"}},
                  {{"组词", "（　）头",
                    {{"小草从土里伸出头来，叫什么？", ""},
                     {"填“探”：探头", ""}}}}},
         HandCard{"我会说话",
                  "说说你找到的春天：“小草从地下探出头来。”“我们去田野里寻找春天。”用上拟人的说法，句子会更有趣。",
                  "插图：柳枝发芽，桃花开了，小燕子飞回来了。",
                  {},
                  {{"用“寻”说一句话", "用“寻”字说一句完整的话。",
                    {{"先想词语：寻找", ""},
                     {"说一说：我们去田野里寻找春天。", ""}}}}},
         std::nullopt},
        {"开满鲜花的小路", "",
         {{"鲜", "xian1", "海鲜", "鲜花", "妈妈买了新鲜的水果。"},
          {"店", "dian4", "商店", "书店", "街角有一家小书店。"},
          {"礼", "li3", "礼貌", "礼物", "我给奶奶准备了一份礼物。"},
          {"物", "wu4", "动物", "礼物", "动物园里有很多小动物。"}},
         HandCard{"认读生字",
                  "鼹鼠先生收到一包礼（lǐ）物，里面是花籽。花籽撒在路上，开出了一路鲜（xiān）花。读准“鲜”“店（diàn）”“物（wù）”，它们在生活中很常用。",
                  "插图：一条弯弯的小路两旁开满了五颜六色的鲜花。",
                  {{"鲜", "读 xiān，新鲜。"},
                   {"店", "读 diàn，商店、小铺子。"},
                   {"礼", "读 lǐ，礼物、礼貌。"},
                   {"物", "读 wù，东西。"}},
                  {{"读一读", "礼物",
                    {{"“礼”读 lǐ，第三声", ""},
                     {"“物”读 wù，第四声", ""},
                     {"连起来读：lǐ wù", "送给别人的东西"}}}}},
         HandCard{"词语积累",
                  "鲜——海鲜、鲜花；店——商店、书店；礼——礼貌、礼物；物——动物、礼物。收到礼物要说“谢谢”，这是有礼貌的表现。",
                  "插图：小朋友双手接过礼物，笑着说谢谢。",
                  {{"礼貌", "对人谦虚恭敬的态度和言行。"}, {"海鲜", "可以吃的海里的鱼虾等。"}},
                  {{"组词", "动（　）",
                    {{"猫、狗、小兔都是什么？", ""},
                     {"填“物”：动物", ""}}}}},
         HandCard{"我会说话",
                  "说说你送给别人或收到的礼物：“我给奶奶准备了一份礼物。”说清楚是什么礼物、送给谁。",
                  "插图：生日会上，桌上摆着包好的礼物盒。",
                  {},
                  {{"用“礼”说一句话", "用“礼”字说一句完整的话。",
                    {{"先想词语：礼物", ""},
                     {"说一说：我给奶奶准备了一份礼物。", ""}}}}},
         std::nullopt}}},
      {"第二单元 识字",
       {{"神州谣", "我们的祖国叫神州，有长江黄河、高山海峡，还有五十六个民族。",
         {{"州", "zhou1", "神州", "杭州", "杭州的西湖非常美丽。"},
          {"湾", "wan1", "港湾", "海湾", "小船停在海湾里。"},
          {"峡", "xia2", "峡谷", "海峡", "峡谷里的风景很美。"},
          {"民", "min2", "人民", "民族", "我们的国家有五十六个民族。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"传统节日", "春节贴春联，端午赛龙舟，中秋一家人团圆，传统节日真热闹。",
         {{"节", "jie2", "节日", "春节", "春节是我们最重要的节日。"},
          {"街", "jie1", "街道", "大街", "街上挂满了红灯笼。"},
          {"舟", "zhou1", "龙舟", "小舟", "端午节，河上有人划龙舟。"},
          {"团", "tuan2", "团圆", "团结", "中秋节一家人团圆。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt}}}};
}

// The two poem lessons in the second unit have no hand-written cards. Their first two cards come
// from the character rows, and the poem supplies the third card and three extra practice
// questions.
std::vector<UnitSpec> grade3Term1() {
  return {
      {"第一单元 课文",
       {{"大青树下的小学", "",
         {{"绒", "rong2", "绒毛", "毛绒", "小猫在玩一个毛绒球。"},
          {"球", "qiu2", "足球", "皮球", "我们在操场上踢足球。"},
          {"汉", "han4", "汉字", "汉语", "我们每天都学写汉字。"},
          {"艳", "yan4", "鲜艳", "艳丽", "校园里的花开得很鲜艳。"}},
         HandCard{"认读生字",
                  "边疆的小学里，同学们穿着鲜艳（yàn）的民族服装，一起读汉（hàn）字、做游戏。注意“绒（róng）”是第二声，“球（qiú）”也是第二声。",
                  "插图：一棵大青树下，穿着不同民族服装的同学走进校园。",
                  {{"绒", "读 róng，细小柔软的毛。"},
                   {"球", "读 qiú，圆形的玩具或运动用品。"},
                   {"汉", "读 hàn，汉字、汉语。"},
                   {"艳", "读 yàn，颜色鲜明好看。"}},
                  {{"读准后鼻音", "róng",
                    {{"“绒”的韵母是 ong", "后鼻音，舌根往后缩"},
                     {"读 róng，第二声", "声音往上扬"}}}}},
         HandCard{"词语积累",
                  "绒——绒毛、毛绒；球——足球、皮球；汉——汉字、汉语；艳——鲜艳、艳丽。描写颜色时，可以用“鲜艳”“艳丽”。",
                  "插图：操场上，同学们穿着鲜艳的衣服踢足球。",
                  {{"鲜艳", "颜色鲜明而美丽。"}, {"汉语", "我们说的普通话就是汉语。"}},
                  {{"组词", "鲜（　）",
                    {{"描写花的颜色好看，可以用什么词？", ""},
                     {"填“艳”：鲜艳", ""}}}}},
         HandCard{"我会说话",
                  "说说你们的校园：“校园里的花开得很鲜艳。”“我们在操场上踢足球。”可以说说你最喜欢校园的哪个地方。",
                  "插图：校园一角，花坛里开满了花。",
                  {},
                  {{"用“汉”说一句话", "用“汉”字说一句完整的话。",
                    {{"先想词语：汉字", ""},
                     {"说一说：我们每天都学写汉字。", ""}}}}},
         std::nullopt},
        {"花的学校", "",
         {{"狂", "kuang2", "狂风", "狂欢", "窗外狂风呼呼地吹。"},
          {"笛", "di2", "笛子", "汽笛", "哥哥会吹笛子。"},
          {"荒", "huang1", "荒地", "荒野", "爷爷把荒地变成了菜园。"},
          {"假", "jia4", "放假", "假期", "暑假我去了海边。"}},
         HandCard{"认读生字",
                  "雷雨来了，狂（kuáng）风吹过荒（huāng）野，花儿们像放假（jià）的孩子一样跳起舞来。注意：“假”在“放假”“假期”里读第四声 jià。",
                  "插图：雨中的草地上，花朵们好像在跳舞。",
                  {{"狂", "读 kuáng，猛烈。"},
                   {"笛", "读 dí，一种用嘴吹的乐器。"},
                   {"荒", "读 huāng，没有人耕种的。"},
                   {"假", "读 jià，放假、假期。"}},
                  {{"多音字", "假",
                    {{"“放假”的“假”读 jià", "表示休息的日子"},
                     {"“真假”的“假”读 jiǎ", "表示不真实"},
                     {"要根据词语来读", ""}}}}},
         HandCard{"词语积累",
                  "狂——狂风、狂欢；笛——笛子、汽笛；荒——荒地、荒野；假——放假、假期。“狂风”写出了风很大，“荒野”写出了地方很偏僻。",
                  "插图：火车鸣着汽笛，驶过一片荒野。",
                  {{"汽笛", "轮船、火车上用蒸汽发出响声的装置。"}, {"荒野", "没有人住、也没有人种地的地方。"}},
                  {{"组词", "（　）风",
                    {{"很大很猛的风叫什么风？", ""},
                     {"填“狂”：狂风", ""}}}}},
         HandCard{"我会说话",
                  "说说你的假期：“暑假我去了海边。”说清楚什么时候、去了哪里、做了什么。",
                  "插图：小朋友在海边捡贝壳。",
                  {},
                  {{"用“假”说一句话", "用“假”字说一句完整的话。",
                    {{"先想词语：放假、暑假", ""},
                     {"说一说：暑假我去了海边。", ""}}}}},
         std::nullopt}}},
      {"第二单元 古诗",
       {{"山行", "杜牧的《山行》写了深秋山林的美景，枫叶比二月的花还要红。",
         {{"寒", "han2", "寒冷", "寒假", "寒假里我学会了滑冰。"},
          {"径", "jing4", "路径", "小径", "花园里有一条弯弯的小径。"},
          {"斜", "xie2", "斜坡", "斜线", "小路斜斜地伸向山顶。"},
          {"霜", "shuang1", "冰霜", "霜叶", "早上的草地上结了一层白霜。"}},
         std::nullopt, std::nullopt, std::nullopt,
         Poem{"山行", "［唐］杜牧",
              {"远上寒山石径斜", "白云生处有人家", "停车坐爱枫林晚", "霜叶红于二月花"},
              "插图：弯弯的石头小路通向山顶，白云深处有几户人家，满山枫叶火红。",
              {{"径", "小路。"},
               {"斜", "这里指山路弯弯曲曲地伸向远方。"},
               {"坐", "因为。"},
               {"霜叶", "经过秋霜的枫叶。"}}}},
        {"赠刘景文", "苏轼的《赠刘景文》告诉我们：初冬虽然荷花谢了，却正是橙黄橘绿的好时节。",
         {{"荷", "he2", "荷叶", "荷花", "池塘里的荷花开了。"},
          {"擎", "qing2", "擎起", "擎天柱", "大树擎起了绿色的大伞。"},
          {"菊", "ju2", "雏菊", "菊花", "秋天，菊花开得正旺。"},
          {"橙", "cheng2", "橙子", "橙色", "橙子是橙色的。"}},
         std::nullopt, std::nullopt, std::nullopt,
         Poem{"赠刘景文", "［宋］苏轼",
              {"荷尽已无擎雨盖", "菊残犹有傲霜枝", "一年好景君须记", "最是橙黄橘绿时"},
              "插图：池塘里荷叶已经枯了，岸边的菊花还挺立着，树上挂满金黄的橙子和绿色的橘子。",
              {{"擎", "举，向上托。"},
               {"雨盖", "这里把荷叶比作遮雨的伞。"},
               {"傲霜", "不怕霜冻寒冷。"},
               {"君", "你。"}}}}}}};
}

// In the first unit the poem lessons have hand-written k1 and k2 cards but nullopt for k3, since
// the poem takes that place. The nullopt cannot be left out: the fields are filled by position,
// and the poem would land in k3, which has another type.
std::vector<UnitSpec> grade3Term2() {
  return {
      {"第一单元 古诗",
       {{"绝句", "杜甫的《绝句》写了春天的江山、花草、燕子和鸳鸯。",
         {{"融", "rong2", "融化", "融雪", "春天到了，冰雪融化了。"},
          {"燕", "yan4", "燕尾", "燕子", "燕子从南方飞回来了。"},
          {"泥", "ni2", "泥巴", "泥土", "小燕子衔泥做窝。"},
          {"沙", "sha1", "沙发", "沙子", "我们在沙滩上堆城堡。"}},
         HandCard{"认读生字",
                  "春天的阳光暖暖的，冰雪融（róng）化，泥（ní）土变软，燕（yàn）子飞来飞去，沙（shā）滩上暖洋洋的。“燕”在“燕子”里读第四声。",
                  "插图：江边春光明媚，燕子衔泥，沙滩上两只鸳鸯在睡觉。",
                  {{"融", "读 róng，冰雪化成水。"},
                   {"燕", "读 yàn，燕子，一种候鸟。"},
                   {"泥", "读 ní，含水的土。"},
                   {"沙", "读 shā，细小的石粒。"}},
                  {{"读准字音", "泥融飞燕子",
                    {{"“泥”读 ní，“融”读 róng", "都是第二声"},
                     {"“燕”读 yàn", "第四声"},
                     {"连起来读：ní róng fēi yàn zi", "“子”读轻声"}}}}},
         HandCard{"词语积累",
                  "融——融化、融雪；燕——燕尾、燕子；泥——泥巴、泥土；沙——沙发、沙子。燕子的尾巴像剪刀，所以有一种礼服叫“燕尾服”。",
                  "插图：一只燕子张开剪刀似的尾巴掠过水面。",
                  {{"融化", "冰、雪等变成水。"}, {"燕尾", "燕子的尾巴，像张开的剪刀。"}},
                  {{"组词", "（　）化",
                    {{"冰雪在阳光下变成水，叫什么？", ""},
                     {"填“融”：融化", ""}}}}},
         std::nullopt,
         Poem{"绝句", "［唐］杜甫",
              {"迟日江山丽", "春风花草香", "泥融飞燕子", "沙暖睡鸳鸯"},
              "插图：春日的江边，山清水秀，花草繁茂，燕子飞舞，鸳鸯在沙滩上睡觉。",
              {{"迟日", "春天的太阳。"},
               {"泥融", "泥土变得湿润松软。"},
               {"鸳鸯", "一种水鸟，常常成对生活。"}}}},
        {"惠崇春江晚景", "",
         {{"竹", "zhu2", "竹笋", "竹子", "熊猫最爱吃竹子。"},
          {"桃", "tao2", "桃花", "桃子", "桃花开得红红的。"},
          {"芽", "ya2", "发芽", "嫩芽", "柳树发出了嫩芽。"},
          {"暖", "nuan3", "温暖", "暖和", "春天的阳光暖暖的。"}},
         HandCard{"认读生字",
                  "竹（zhú）林外，几枝桃（táo）花开了；江水变暖（nuǎn），鸭子最先知道；芦苇冒出了新芽（yá）。“暖”是第三声，韵母是 uan。",
                  "插图：竹林边桃花盛开，江面上几只鸭子在游，岸边芦芽刚刚冒头。",
                  {{"竹", "读 zhú，竹子。"},
                   {"桃", "读 táo，桃树、桃花。"},
                   {"芽", "读 yá，植物刚长出来的部分。"},
                   {"暖", "读 nuǎn，不冷也不热。"}},
                  {{"读准字音", "春江水暖鸭先知",
                    {{"“暖”读 nuǎn，第三声", "鼻音 n 开头"},
                     {"一句一句读，读出节奏", "春江/水暖/鸭先知"}}}}},
         HandCard{"词语积累",
                  "竹——竹笋、竹子；桃——桃花、桃子；芽——发芽、嫩芽；暖——温暖、暖和。这些词语都能让人想到春天。",
                  "插图：雨后竹林里冒出了许多竹笋。",
                  {{"嫩芽", "刚长出来的、很嫩的芽。"}, {"竹笋", "竹子刚长出的嫩芽，可以吃。"}},
                  {{"组词", "温（　）",
                    {{"春天的阳光让人觉得怎么样？", ""},
                     {"填“暖”：温暖", ""}}}}},
         std::nullopt,
         Poem{"惠崇春江晚景", "［宋］苏轼",
              {"竹外桃花三两枝", "春江水暖鸭先知", "蒌蒿满地芦芽短", "正是河豚欲上时"},
              "插图：竹林外三两枝桃花，江上鸭子游水，岸边蒌蒿遍地，芦芽刚冒出来。",
              {{"蒌蒿", "一种草，嫩茎可以吃。"},
               {"芦芽", "芦苇的嫩芽。"},
               {"欲上", "将要游上来。"}}}}}},
      {"第二单元 课文",
       {{"燕子", "春天来了，活泼机灵的小燕子从南方飞回来，给春天增添了许多生机。",
         {{"俊", "jun4", "英俊", "俊俏", "小燕子长得俊俏又活泼。"},
          {"聚", "ju4", "聚会", "团聚", "过年时全家人团聚在一起。"},
          {"闲", "xian2", "空闲", "休闲", "爷爷空闲时喜欢下棋。"},
          {"纤", "xian1", "纤细", "纤维", "纤细的柳条在风中摇摆。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"荷花", "清早的荷花池里，荷花一朵朵开放，有的才展开两三片花瓣，有的全都展开了。",
         {{"蓬", "peng2", "莲蓬", "蓬松", "小狗的毛蓬蓬松松的。"},
          {"胀", "zhang4", "膨胀", "胀大", "吃得太饱，肚子胀胀的。"},
          {"裂", "lie4", "裂开", "破裂", "石榴熟了，裂开了嘴。"},
          {"仿", "fang3", "模仿", "仿佛", "鹦鹉会模仿人说话。"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt}}}};
}

// Turns the tables of one volume into finished units and lessons, keeping their order.
Volume makeVolume(int grade, int term, const std::vector<UnitSpec>& units) {
  Volume volume{"chinese", grade, term, {}};
  int u = 0;
  for (const UnitSpec& unitSpec : units) {
    // Counting starts at 1 for units, and again at 1 for the lessons of each unit. 日月山石, the first
    // lesson of the second unit in grade 1 term 1, therefore gets the seed "chinese-1-1-2-1".
    ++u;
    Unit unit;
    unit.label = unitSpec.label;
    int l = 0;
    for (const LessonSpec& spec : unitSpec.lessons) {
      ++l;
      // The seed names the lesson's position, not its title or content. Correcting a word keeps
      // the shuffles as they were, while inserting a lesson renumbers the later ones in that unit
      // and so gives them new option orders.
      unit.lessons.push_back(makeLesson(spec, "chinese-" + std::to_string(grade) + "-" +
                                                  std::to_string(term) + "-" + std::to_string(u) +
                                                  "-" + std::to_string(l)));
    }
    volume.units.push_back(std::move(unit));
  }
  return volume;
}

}  // namespace

// Builds all six volumes from scratch on each call, with the same result every time, as nothing
// but the tables and the seeds goes in. The grade and term numbers must match the table passed
// beside them: they label the volume and also go into every seed.
std::vector<Volume> chineseVolumes() {
  return {makeVolume(1, 1, grade1Term1()), makeVolume(1, 2, grade1Term2()),
          makeVolume(2, 1, grade2Term1()), makeVolume(2, 2, grade2Term2()),
          makeVolume(3, 1, grade3Term1()), makeVolume(3, 2, grade3Term2())};
}

}  // namespace kivo::dev
