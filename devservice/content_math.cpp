// Mathematics for grades 1–3. Each lesson has two knowledge points: the
// calculation itself (k1) and using it in everyday problems (k2). The
// knowledge cards are written by hand; the questions are generated from the
// lesson's topic, so every reference answer is computed, not typed.

#include "content.h"
#include "content_build.h"

#include <algorithm>
#include <functional>
#include <set>

namespace kivo::dev {

namespace {

using build::num;
using build::Rng;

// One generated problem in a form that cards and all question kinds share: makeCard reads prompt
// and steps, textOf reads prompt, answer and explanation, and subjectiveOf prefers solution.
// Several makers fill it by position, so swapping two fields of the same type would still compile
// but put text in the wrong place.
struct Item {
  std::string prompt;
  // Text rather than int because it can be a sign such as ">". When options is empty, choiceOf
  // sends it through numericOptions and std::stoi, so it must then be a bare integer; units belong
  // in explanation and solution.
  std::string answer;
  std::string explanation;
  std::vector<Step> steps;
  // A non-empty list is handed on in the order given here, whereas generated numbers are shuffled.
  std::vector<std::string> options;  // fixed choices; empty: numbers near the answer
  // When this is empty, subjectiveOf uses the bare answer as the reference.
  std::string solution;              // a full written solution (extension items)
};
using Maker = std::function<Item(Rng&)>;

// A topic is three generators that makeLesson calls repeatedly: ten basic, six applied and three
// extension items for one lesson, counting the two offered to the cards. Prompts should differ
// within a lesson, so ranges that yield fewer distinct prompts than that lead to repeats. Topics
// are built by position, in this order.
struct Topic {
  Maker basic;      // a calculation
  Maker applied;    // an everyday problem with one step
  Maker extension;  // a problem with two steps
};

// The hand-written half of a knowledge card. makeCard copies it into a Card and adds the key k1 or
// k2, which ties the card to the questions tagged with the same key.
struct CardText {
  std::string title;
  std::string text;
  std::string illustration;
  std::vector<Term> terms;
  std::vector<Example> examples;  // empty: a worked example is generated
};

// Two cards and one topic. The basic maker supplies the fallback example for the skill card and
// the applied maker the one for the use card, so the card texts and the topic have to cover the
// same material.
struct LessonSpec {
  std::string title;
  CardText skill;   // k1
  CardText use;     // k2
  Topic topic;
};

// The order of lessons matters beyond display: makeVolume puts each lesson's position into its
// random seed.
struct UnitSpec {
  std::string label;
  std::vector<LessonSpec> lessons;
};

// ---- words and numbers ------------------------------------------------------

struct Thing {
  // Stories join number, unit and name into phrases like "3 个苹果", so the unit must be the measure
  // word that fits this name.
  std::string name;
  std::string unit;       // measure word
  // mulStory uses it both after "每" and after a number, as in "每盘有 4 个苹果，3 盘", so it has to work
  // as a measure word by itself.
  std::string container;  // what holds several of them
};

// Built on the first call and then shared by reference. twoNames needs at least two different
// entries here, or its loop would not end.
const std::vector<std::string>& names() {
  static const std::vector<std::string> n = {"小明", "小红", "乐乐", "朵朵", "小刚",
                                             "小丽", "明明", "小华", "丁丁", "冬冬"};
  return n;
}

const std::vector<Thing>& things() {
  static const std::vector<Thing> t = {
      {"苹果", "个", "盘"}, {"铅笔", "支", "盒"}, {"故事书", "本", "层"},
      {"气球", "个", "束"}, {"小红花", "朵", "束"}, {"贴纸", "张", "袋"},
      {"橘子", "个", "袋"}, {"彩笔", "支", "盒"}, {"小鱼", "条", "缸"}};
  return t;
}

// Draws two different children. The second name is redrawn until it differs from the first,
// because a story such as "小明 gives 小明 3 pencils" would make no sense.
std::pair<std::string, std::string> twoNames(Rng& rng) {
  const std::string a = rng.pick(names());
  std::string b = rng.pick(names());
  while (b == a) {
    b = rng.pick(names());
  }
  return {a, b};
}

// Handles 0 to 99: n / 10 is used as an index into the ten digit words, so 100 would read past the
// table. Examples: 7 gives "七", 14 gives "十四", 42 gives "四十二", and 40 gives "四十" because a zero
// ones digit adds nothing.
std::string chineseNumber(int n) {
  static const char* const digits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  if (n < 10) {
    return digits[n];
  }
  if (n < 20) {
    return std::string("十") + (n % 10 ? digits[n % 10] : "");
  }
  return std::string(digits[n / 10]) + "十" + (n % 10 ? digits[n % 10] : "");
}

// The multiplication rhyme of a × b, the smaller factor first: "三四十二".
std::string rhyme(int a, int b) {
  // The rhymes are learnt with the smaller factor first, so 7 × 3 has to come out as "三七二十一", not
  // "七三二十一".
  if (a > b) {
    std::swap(a, b);
  }
  // Products below ten take a "得", as in "二三得六" for 2 × 3, while 3 × 4 gives "三四十二" without it.
  // Both factors must be from 1 to 9; the product is then at most 81, which chineseNumber can
  // spell.
  const int c = a * b;
  return chineseNumber(a) + chineseNumber(b) + (c < 10 ? "得" : "") + chineseNumber(c);
}

// Appends whole strings because a symbol such as ★ takes several bytes in UTF-8, so the
// std::string constructor that repeats one char cannot be used. With n = 0 the result is empty.
std::string stars(int n, const std::string& symbol) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += symbol;
  }
  return s;
}

// ---- makers -------------------------------------------------------------------

Item addItem(int a, int b) {
  // The worked steps follow one of three methods: making ten when two one-digit numbers pass 10,
  // column addition when either number has two or more digits, and counting on for the rest, which
  // includes sums of exactly 10. The general explanation set here survives only in the counting
  // case; the other two branches replace it.
  const int c = a + b;
  Item it{"计算：" + num(a) + " + " + num(b) + " = （　）", num(c),
          num(a) + " 和 " + num(b) + " 合起来是 " + num(c) + "。", {}, {}, {}};
  // How far a is from ten. For 9 + 4 it is 1, so 4 splits into 1 and 3, and the steps read 9 + 1 =
  // 10, 10 + 3 = 13. The branch below requires a sum above 10, so b is larger than need and the
  // leftover part is at least 1.
  const int need = 10 - a % 10;
  if (a < 10 && b < 10 && c > 10) {
    it.steps = {{"把 " + num(b) + " 分成 " + num(need) + " 和 " + num(b - need),
                 num(a) + " 和 " + num(need) + " 正好凑成 10"},
                {num(a) + " + " + num(need) + " = 10", ""},
                {"10 + " + num(b - need) + " = " + num(c), "这就是“凑十法”"}};
    it.explanation = "用凑十法：" + num(a) + " + " + num(need) + " = 10，10 + " +
                     num(b - need) + " = " + num(c) + "。";
  } else if (a >= 10 || b >= 10) {
    // The sum of the ones digits decides which hint appears: 38 + 25 gives 8 + 5 = 13, so the step
    // mentions a carry, while 31 + 25 gives 6 and does not.
    const int ones = a % 10 + b % 10;
    it.steps = {{"个位相加：" + num(a % 10) + " + " + num(b % 10) + " = " + num(ones),
                 ones >= 10 ? "满十，向十位进 1" : "个位没有满十"},
                {"十位相加：" + num(a / 10 % 10) + " + " + num(b / 10 % 10) +
                     (ones >= 10 ? " + 1" : "") + " = " + num(c / 10),
                 "别忘了加上进上来的 1"},
                {"所以 " + num(a) + " + " + num(b) + " = " + num(c), ""}};
    it.explanation = "相同数位对齐，从个位加起：" + num(a) + " + " + num(b) + " = " + num(c) + "。";
  } else {
    it.steps = {{"从 " + num(a) + " 往后数 " + num(b) + " 个", "可以用小棒或手指帮忙"},
                {num(a) + " + " + num(b) + " = " + num(c), ""}};
  }
  return it;
}

Item subItem(int a, int b) {
  // Callers keep b no larger than a, so the result is not negative; nothing here checks it. As in
  // addItem, the size of the numbers selects the method and the first explanation stays only for
  // the counting case.
  const int c = a - b;
  Item it{"计算：" + num(a) + " − " + num(b) + " = （　）", num(c),
          "从 " + num(a) + " 里去掉 " + num(b) + "，还剩 " + num(c) + "。", {}, {}, {}};
  // Break-ten applies to 11 to 19 minus a one-digit number that the ones digit cannot cover. For
  // 15 − 9: 5 is less than 9, so 10 − 9 = 1 and 1 + 5 = 6. The number 10 is left out because it
  // has no ones to split off; it goes to the column branch.
  if (a > 10 && a < 20 && b < 10 && a % 10 < b) {
    const int first = 10 - b;
    it.steps = {{"把 " + num(a) + " 分成 10 和 " + num(a - 10), "个位的 " + num(a - 10) + " 不够减 " + num(b)},
                {"10 − " + num(b) + " = " + num(first), "先用 10 减"},
                {num(first) + " + " + num(a - 10) + " = " + num(c), "这就是“破十法”"}};
    it.explanation = "用破十法：10 − " + num(b) + " = " + num(first) + "，" + num(first) + " + " +
                     num(a - 10) + " = " + num(c) + "。";
  } else if (a >= 10) {
    // Only the ones digits are compared, as only the ones step is worked out in numbers. For 52 −
    // 27, 2 is less than 7, so the step shows 12 − 7 = 5 and its hint says the tens digit drops by
    // one.
    const bool borrow = a % 10 < b % 10;
    it.steps = {{"个位相减：" + std::string(borrow ? "不够减，从十位退 1 当 10，" : "") +
                     num(a % 10 + (borrow ? 10 : 0)) + " − " + num(b % 10) + " = " +
                     num(a % 10 + (borrow ? 10 : 0) - b % 10),
                 borrow ? "退位后十位要少 1" : "个位够减"},
                {"再算十位和更高的数位", ""},
                {"所以 " + num(a) + " − " + num(b) + " = " + num(c), "可以用加法验算"}};
    it.explanation = "相同数位对齐，从个位减起：" + num(a) + " − " + num(b) + " = " + num(c) +
                     "。验算：" + num(c) + " + " + num(b) + " = " + num(a) + "。";
  } else {
    it.steps = {{"从 " + num(a) + " 往前数 " + num(b) + " 个", "想一想：几加 " + num(b) + " 等于 " + num(a)},
                {num(a) + " − " + num(b) + " = " + num(c), ""}};
  }
  return it;
}

// Stories about a class or a school, for numbers too big for one child's things.
struct BigStory {
  // Each text must hold {a} and {b} exactly once, since fill replaces one occurrence of each. The
  // compare text names a as the larger amount, so it suits only a > b.
  std::string add;      // {a} and {b} stand for the numbers
  std::string compare;  // how many more {a} than {b}
  std::string unit;
};

// The unit of an entry goes into the explanation and the answer sentence of both its texts, so the
// two texts of one entry must count the same kind of thing.
const std::vector<BigStory>& bigStories() {
  static const std::vector<BigStory> s = {
      {"学校图书室原有 {a} 本故事书，又买来 {b} 本，现在一共有多少本？",
       "图书室有故事书 {a} 本，科技书 {b} 本，故事书比科技书多多少本？", "本"},
      {"果园里有苹果树 {a} 棵，梨树 {b} 棵，两种树一共有多少棵？",
       "果园里有苹果树 {a} 棵，梨树 {b} 棵，苹果树比梨树多多少棵？", "棵"},
      {"同学们折纸鹤，一班折了 {a} 只，二班折了 {b} 只，两个班一共折了多少只？",
       "一班折了 {a} 只纸鹤，二班折了 {b} 只，一班比二班多折了多少只？", "只"},
  };
  return s;
}

// Takes the template by value, so the shared table stays unchanged. The digits put in for {a}
// contain no braces and cannot disturb the second replacement.
std::string fill(std::string text, int a, int b) {
  text = build::replaceFirst(text, "{a}", num(a));
  return build::replaceFirst(text, "{b}", num(b));
}

// "9 + （　）= 15": subtraction thought of as addition.
Item missingAddendItem(int a, int b) {
  const int c = a + b;
  return {num(a) + " + （　）= " + num(c),
          num(b),
          "想：" + num(a) + " 加几等于 " + num(c) + "？" + num(c) + " − " + num(a) + " = " + num(b) + "，所以填 " +
              num(b) + "。",
          {{"想：" + num(a) + " 加几等于 " + num(c), "想加算减"},
           {num(c) + " − " + num(a) + " = " + num(b), ""},
           {"括号里填 " + num(b), "再算一遍检查：" + num(a) + " + " + num(b) + " = " + num(c)}},
          {},
          {}};
}

// A one-step addition story. Names and thing are drawn before the size check, so these draws
// happen even when the large-number story does not use them; moving them would shift the items
// made later from the same seed.
Item addStory(Rng& rng, int a, int b) {
  const auto [n1, n2] = twoNames(rng);
  const Thing& t = rng.pick(things());
  Item it;
  // The sum decides, not the single numbers: 12 + 8 = 20 is still told with a child's things,
  // while 12 + 9 = 21 switches to a school-sized story.
  if (a + b > 20) {
    const BigStory& story = rng.pick(bigStories());
    it.prompt = fill(story.add, a, b);
    it.answer = num(a + b);
    it.explanation = "求一共有多少，用加法：" + num(a) + " + " + num(b) + " = " + num(a + b) + "（" +
                     story.unit + "）。";
    it.steps = {{"找出已知的两个数：" + num(a) + " 和 " + num(b), "题目问的是“一共”"},
                {"合起来用加法：" + num(a) + " + " + num(b) + " = " + num(a + b), "相同数位对齐"},
                {"答：一共有 " + num(a + b) + " " + story.unit + "。", "别忘了写单位"}};
    return it;
  }
  // Two wordings of the same sum, one where things are given to the first child and one where both
  // children's things are counted together. Answer, explanation and steps below fit both.
  if (rng.range(0, 1) == 0) {
    it.prompt = n1 + "有 " + num(a) + " " + t.unit + t.name + "，" + n2 + "又送给" + n1 + " " +
                num(b) + " " + t.unit + "，现在" + n1 + "一共有多少" + t.unit + "？";
  } else {
    it.prompt = n1 + "有 " + num(a) + " " + t.unit + t.name + "，" + n2 + "有 " + num(b) + " " +
                t.unit + t.name + "，两人一共有多少" + t.unit + "？";
  }
  it.answer = num(a + b);
  it.explanation = "求一共有多少，用加法：" + num(a) + " + " + num(b) + " = " + num(a + b) +
                   "（" + t.unit + "）。";
  it.steps = {{"找出已知的两个数：" + num(a) + " 和 " + num(b), "题目问的是“一共”"},
              {"合起来用加法：" + num(a) + " + " + num(b) + " = " + num(a + b), ""},
              {"答：一共有 " + num(a + b) + " " + t.unit + "。", "别忘了写单位"}};
  return it;
}

// A one-step subtraction story that needs a > b: the comparison wording asks how many more the
// first has, and a difference of zero would make the question odd. The topics keep b at a − 1 or
// less.
Item subStory(Rng& rng, int a, int b) {
  const auto [n1, n2] = twoNames(rng);
  const Thing& t = rng.pick(things());
  Item it;
  // Here the larger number alone decides, so 25 − 20 uses a large-number story although its result
  // is small. These stories all ask for a comparison; giving away occurs only in the small-number
  // wording.
  if (a > 20) {
    const BigStory& story = rng.pick(bigStories());
    it.prompt = fill(story.compare, a, b);
    it.answer = num(a - b);
    it.explanation = "求一个数比另一个数多多少，用减法：" + num(a) + " − " + num(b) + " = " +
                     num(a - b) + "（" + story.unit + "）。";
    it.steps = {{"大数是 " + num(a) + "，小数是 " + num(b), "比多少，要从大数里去掉小数"},
                {"用减法：" + num(a) + " − " + num(b) + " = " + num(a - b), "可以用加法验算"},
                {"答：多 " + num(a - b) + " " + story.unit + "。", "别忘了写单位"}};
    return it;
  }
  // Kept in a variable because the choice is needed twice: for the prompt and explanation here,
  // and again for the hint of the first step, which has to match the wording.
  const bool compare = rng.range(0, 1) == 0;
  if (compare) {
    it.prompt = n1 + "有 " + num(a) + " " + t.unit + t.name + "，" + n2 + "有 " + num(b) + " " +
                t.unit + t.name + "，" + n1 + "比" + n2 + "多多少" + t.unit + "？";
    it.explanation = "求一个数比另一个数多多少，用减法：" + num(a) + " − " + num(b) + " = " +
                     num(a - b) + "（" + t.unit + "）。";
  } else {
    it.prompt = n1 + "有 " + num(a) + " " + t.unit + t.name + "，送给" + n2 + " " + num(b) + " " +
                t.unit + "，还剩多少" + t.unit + "？";
    it.explanation = "求还剩多少，用减法：" + num(a) + " − " + num(b) + " = " + num(a - b) + "（" +
                     t.unit + "）。";
  }
  it.answer = num(a - b);
  it.steps = {{"找出已知的两个数：" + num(a) + " 和 " + num(b),
               compare ? "比多少，要从大数里去掉小数" : "送出去就变少了"},
              {"用减法：" + num(a) + " − " + num(b) + " = " + num(a - b), ""},
              {"答：" + num(a - b) + " " + t.unit + "。", "别忘了写单位"}};
  return it;
}

// Passengers getting off and on: a − b + c.
Item busStory(int a, int b, int c) {
  // Leaving comes first, so b must not exceed a or the middle result a − b would be a negative
  // head count. For 12, 5 and 3 the steps show 12 − 5 = 7 and then 7 + 3 = 10.
  const int d = a - b + c;
  Item it;
  // More than 40 people would be a strange load for a bus, so larger numbers move to a sports
  // hall. The steps and the answer sentence avoid naming the place and serve both.
  if (a > 40) {
    it.prompt = "体育馆里原来有 " + num(a) + " 人在看比赛，走了 " + num(b) + " 人，又来了 " + num(c) +
                " 人。现在体育馆里有多少人？";
  } else {
    it.prompt = "公交车上原来有 " + num(a) + " 人，到站后下去 " + num(b) + " 人，又上来 " + num(c) +
                " 人。现在车上有多少人？";
  }
  it.answer = num(d);
  it.explanation = "先算下车后剩下的人数，再加上上车的人数：" + num(a) + " − " + num(b) + " + " +
                   num(c) + " = " + num(d) + "（人）。";
  it.steps = {{"走了 " + num(b) + " 人：" + num(a) + " − " + num(b) + " = " + num(a - b), "离开用减法"},
              {"又来了 " + num(c) + " 人：" + num(a - b) + " + " + num(c) + " = " + num(d), "来了用加法"}};
  it.solution = num(a) + " − " + num(b) + " + " + num(c) + " = " + num(d) + "（人）\n答：现在有 " +
                num(d) + " 人。";
  return it;
}

// Two purchases from a sum of money: a − b − c.
Item shopStory(Rng& rng, int a, int b, int c, const std::string& unit) {
  // The caller must choose b + c no larger than a. In moneyTopic the tightest case is 15 − 8 − 6,
  // which leaves 1; with 50 to spend at least 15 remains. The unit is a parameter and appears in
  // each amount of the story.
  const std::string name = rng.pick(names());
  const int d = a - b - c;
  Item it;
  it.prompt = name + "带了 " + num(a) + " " + unit + "，买一本笔记本用去 " + num(b) + " " + unit +
              "，买一支笔用去 " + num(c) + " " + unit + "，还剩多少" + unit + "？";
  it.answer = num(d);
  it.explanation = "可以先算一共用去多少：" + num(b) + " + " + num(c) + " = " + num(b + c) +
                   "，再算还剩多少：" + num(a) + " − " + num(b + c) + " = " + num(d) + "（" + unit + "）。";
  it.steps = {{"一共用去：" + num(b) + " + " + num(c) + " = " + num(b + c), "两样东西的钱合起来"},
              {"还剩：" + num(a) + " − " + num(b + c) + " = " + num(d), ""}};
  it.solution = num(b) + " + " + num(c) + " = " + num(b + c) + "（" + unit + "）\n" + num(a) + " − " +
                num(b + c) + " = " + num(d) + "（" + unit + "）\n答：还剩 " + num(d) + " " + unit + "。";
  return it;
}

// New books handed out to two grades: a − b − c.
Item booksStory(int a, int b, int c) {
  // The explanation and the steps add the two handouts first, while the written solution subtracts
  // them one after the other. For 500, 120 and 80 the first way gives 500 − 200 and the second 500
  // − 120 − 80, both 300.
  const int d = a - b - c;
  Item it;
  it.prompt = "学校运来 " + num(a) + " 本新书，一年级领走 " + num(b) + " 本，二年级领走 " + num(c) +
              " 本，还剩多少本？";
  it.answer = num(d);
  it.explanation = "可以先算两个年级一共领走多少：" + num(b) + " + " + num(c) + " = " + num(b + c) +
                   "，再算还剩：" + num(a) + " − " + num(b + c) + " = " + num(d) + "（本）。";
  it.steps = {{"一共领走：" + num(b) + " + " + num(c) + " = " + num(b + c), "也可以连续减两次"},
              {"还剩：" + num(a) + " − " + num(b + c) + " = " + num(d), ""}};
  it.solution = num(a) + " − " + num(b) + " − " + num(c) + " = " + num(d) + "（本）\n答：还剩 " + num(d) + " 本。";
  return it;
}

// Wraps the stories that topics write inline. Options and solution stay empty, so a choice
// question gets generated numbers. The answer comes in as an int and is turned into text here,
// which keeps it parseable by numericOptions.
Item storyItem(std::string prompt, int answer, std::string explanation, std::vector<Step> steps) {
  Item it;
  it.prompt = std::move(prompt);
  it.answer = num(answer);
  it.explanation = std::move(explanation);
  it.steps = std::move(steps);
  return it;
}

// For one-digit factors only, because rhyme has no wording for larger ones. The prompt keeps the
// given order while the rhyme sorts it: 7 × 3 is asked as such but explained with "三七二十一".
Item mulItem(int a, int b) {
  const int c = a * b;
  Item it{"计算：" + num(a) + " × " + num(b) + " = （　）", num(c),
          "想乘法口诀“" + rhyme(a, b) + "”，" + num(a) + " × " + num(b) + " = " + num(c) + "。",
          {{"想口诀：" + rhyme(a, b), "口诀里先说小的数"},
           {num(a) + " × " + num(b) + " = " + num(c), "表示 " + num(b) + " 个 " + num(a) + " 相加"}},
          {},
          {}};
  return it;
}

// Here a is the size of one group and b the number of groups. The wording follows their size, and
// b is tested first: 24 × 18 becomes rows in a hall, 30 × 3 becomes boxes of exercise books, and 4
// × 3 becomes plates or bags of small things.
Item mulStory(Rng& rng, int a, int b) {
  const Thing& t = rng.pick(things());
  const std::string& box = t.container;
  Item it;
  if (b > 10) {
    it.prompt = "礼堂里每排有 " + num(a) + " 个座位，一共有 " + num(b) + " 排，一共有多少个座位？";
    it.answer = num(a * b);
    it.explanation = "求 " + num(b) + " 个 " + num(a) + " 是多少，用乘法：" + num(a) + " × " + num(b) +
                     " = " + num(a * b) + "（个）。";
    it.steps = {{"每排 " + num(a) + " 个，有 " + num(b) + " 排", "求几个几是多少用乘法"},
                {num(a) + " × " + num(b) + " = " + num(a * b), ""}};
    return it;
  }
  // Reached only with b up to 10. More than 20 things would not fit on a plate or in a small bag,
  // so the story uses boxes of books instead.
  if (a > 20) {
    it.prompt = "每箱有 " + num(a) + " 本练习本，" + num(b) + " 箱一共有多少本？";
    it.answer = num(a * b);
    it.explanation = "求 " + num(b) + " 个 " + num(a) + " 是多少，用乘法：" + num(a) + " × " + num(b) +
                     " = " + num(a * b) + "（本）。";
    it.steps = {{"每箱 " + num(a) + " 本，有 " + num(b) + " 箱", "求几个几是多少用乘法"},
                {num(a) + " × " + num(b) + " = " + num(a * b), ""}};
    return it;
  }
  it.prompt = "每" + box + "有 " + num(a) + " " + t.unit + t.name + "，" + num(b) + " " + box +
              "一共有多少" + t.unit + "？";
  it.answer = num(a * b);
  it.explanation = "求 " + num(b) + " 个 " + num(a) + " 是多少，用乘法：" + num(a) + " × " + num(b) +
                   " = " + num(a * b) + "（" + t.unit + "）。";
  it.steps = {{"每" + box + " " + num(a) + " " + t.unit + "，有 " + num(b) + " " + box, "几个相同的数相加，可以用乘法"},
              {num(a) + " × " + num(b) + " = " + num(a * b), ""}};
  return it;
}

// Rows of flowers plus some left over: a × b + c.
Item rowsStory(int a, int b, int c) {
  // With 6, 4 and 5 the steps show 6 × 4 = 24 and then 24 + 5 = 29. The solution writes both
  // operations in one line, 6 × 4 + 5, which works without parentheses because multiplication goes
  // first.
  const int d = a * b + c;
  Item it;
  it.prompt = "花坛里每排摆 " + num(a) + " 盆花，摆了 " + num(b) + " 排，还有 " + num(c) +
              " 盆没有摆。一共有多少盆花？";
  it.answer = num(d);
  it.explanation = "先算摆好的：" + num(a) + " × " + num(b) + " = " + num(a * b) + "，再加上没摆的：" +
                   num(a * b) + " + " + num(c) + " = " + num(d) + "（盆）。";
  it.steps = {{"摆好的：" + num(a) + " × " + num(b) + " = " + num(a * b), "先算乘法"},
              {"一共：" + num(a * b) + " + " + num(c) + " = " + num(d), "再算加法"}};
  it.solution = num(a) + " × " + num(b) + " + " + num(c) + " = " + num(d) + "（盆）\n答：一共有 " +
                num(d) + " 盆花。";
  return it;
}

Item divItem(int c, int a) {
  // c is the dividend and a the divisor, which must not be zero. Integer division drops a
  // remainder without notice, so c has to be a multiple of a; divTopic builds it that way. For 42
  // and 7 the quotient is 6 and the rhyme is "六七四十二".
  const int b = c / a;
  return {"计算：" + num(c) + " ÷ " + num(a) + " = （　）",
          num(b),
          "想乘法口诀“" + rhyme(a, b) + "”，所以 " + num(c) + " ÷ " + num(a) + " = " + num(b) + "。",
          {{"想：" + num(a) + " 乘几等于 " + num(c) + "？", "用乘法口诀求商"},
           {"口诀“" + rhyme(a, b) + "”", ""},
           {num(c) + " ÷ " + num(a) + " = " + num(b), ""}},
          {},
          {}};
}

// Needs a dividend that a divides exactly, like divItem, since the stories have no room for a
// remainder.
Item divStory(Rng& rng, int c, int a) {
  const Thing& t = rng.pick(things());
  Item it;
  // Above 50 the story becomes books on shelves, as a large number of small things per child reads
  // oddly. Quotients there may pass ten, so the steps do not rely on a rhyme.
  if (c > 50) {
    it.prompt = "把 " + num(c) + " 本书平均放到 " + num(a) + " 个书架上，每个书架放几本？";
    it.answer = num(c / a);
    it.explanation = "平均分，用除法：" + num(c) + " ÷ " + num(a) + " = " + num(c / a) + "（本）。";
    it.steps = {{"把 " + num(c) + " 平均分成 " + num(a) + " 份", "平均分用除法"},
                {num(c) + " ÷ " + num(a) + " = " + num(c / a), "可以用乘法验算"}};
    return it;
  }
  // The same division read in two ways. For 18 and 6, sharing among 6 children gives 3 things
  // each, while packing 6 to a bag gives 3 bags. The number is equal but the unit in the
  // explanation differs, which is why each branch writes its own.
  if (rng.range(0, 1) == 0) {
    it.prompt = "把 " + num(c) + " " + t.unit + t.name + "平均分给 " + num(a) + " 个小朋友，每人分到几" +
                t.unit + "？";
    it.explanation = "平均分，用除法：" + num(c) + " ÷ " + num(a) + " = " + num(c / a) + "（" + t.unit + "）。";
  } else {
    it.prompt = "有 " + num(c) + " " + t.unit + t.name + "，每 " + num(a) + " " + t.unit +
                "装一袋，可以装几袋？";
    it.explanation = "求 " + num(c) + " 里面有几个 " + num(a) + "，用除法：" + num(c) + " ÷ " + num(a) +
                     " = " + num(c / a) + "（袋）。";
  }
  it.answer = num(c / a);
  it.steps = {{"把 " + num(c) + " 按每份 " + num(a) + " 来分", "平均分用除法"},
              {num(c) + " ÷ " + num(a) + " = " + num(c / a), ""}};
  return it;
}

// Packing then giving some away: c ÷ a − d.
Item packStory(int c, int a, int d) {
  // c must be a multiple of a, and d smaller than the number of bags, so that some bags remain.
  // For 24, 4 and 2 the steps give 24 ÷ 4 = 6 and 6 − 2 = 4.
  const int bags = c / a;
  Item it;
  it.prompt = "老师把 " + num(c) + " 个橘子每 " + num(a) + " 个装一袋，送给一年级 " + num(d) +
              " 袋，还剩几袋？";
  it.answer = num(bags - d);
  it.explanation = "先算装了几袋：" + num(c) + " ÷ " + num(a) + " = " + num(bags) + "，再算还剩：" +
                   num(bags) + " − " + num(d) + " = " + num(bags - d) + "（袋）。";
  it.steps = {{"装了几袋：" + num(c) + " ÷ " + num(a) + " = " + num(bags), "先算除法"},
              {"还剩：" + num(bags) + " − " + num(d) + " = " + num(bags - d), "再算减法"}};
  it.solution = num(c) + " ÷ " + num(a) + " = " + num(bags) + "（袋）\n" + num(bags) + " − " + num(d) +
                " = " + num(bags - d) + "（袋）\n答：还剩 " + num(bags - d) + " 袋。";
  return it;
}

// The one maker whose answer is not a number. It has to fill options itself, because std::stoi in
// numericOptions would throw on ">" or "<". The three signs are the complete set of possible
// answers.
Item compareItem(int a, int b) {
  const std::string sign = a > b ? ">" : a < b ? "<" : "=";
  Item it;
  it.prompt = "在（　）里填上“>”“<”或“=”：" + num(a) + "（　）" + num(b);
  it.answer = sign;
  it.options = {">", "<", "="};
  it.explanation = num(a) + (a > b ? " 比 " + num(b) + " 大" : a < b ? " 比 " + num(b) + " 小" : " 和 " + num(b) + " 同样大") +
                   "，所以填“" + sign + "”。";
  it.steps = {{"先看位数，位数多的数大", "位数相同，就从最高位比起"},
              {num(a) + " " + sign + " " + num(b), "开口朝着大的数"}};
  return it;
}

// The range lo to hi must contain at least three integers; with fewer, the loop below could not
// collect three different values and would not end.
Item largestItem(Rng& rng, int lo, int hi) {
  // A set ignores repeated draws, so the loop runs until three different numbers are in it. Equal
  // numbers would leave no single largest one.
  std::set<int> picked;
  while (picked.size() < 3) {
    picked.insert(rng.range(lo, hi));
  }
  std::vector<int> v(picked.begin(), picked.end());
  // The set hands its values over in ascending order. Without this shuffle the answer would always
  // be the last number in the prompt.
  rng.shuffle(v);
  const int big = std::max({v[0], v[1], v[2]});
  const int small = std::min({v[0], v[1], v[2]});
  // What remains of the sum after taking off both ends is the middle value: for 53, 85 and 58 it
  // is 196 − 85 − 53 = 58.
  const int mid = v[0] + v[1] + v[2] - big - small;
  Item it;
  it.prompt = "在 " + num(v[0]) + "、" + num(v[1]) + "、" + num(v[2]) + " 这三个数中，最大的数是几？";
  it.answer = num(big);
  it.explanation = "按从小到大排：" + num(small) + " < " + num(mid) + " < " + num(big) + "，最大的是 " +
                   num(big) + "。";
  it.steps = {{"两个两个地比较", "先比最高位"}, {num(small) + " < " + num(mid) + " < " + num(big), ""}};
  it.solution = num(small) + " < " + num(mid) + " < " + num(big) + "\n答：最大的数是 " + num(big) + "。";
  return it;
}

// Counting starts at 1, so the row of symbols is not empty. Five shapes times max numbers give the
// distinct prompts: with max = 5 there are 25, enough for the ten basic items of a lesson.
Item countItem(Rng& rng, int max) {
  // The second part begins with the measure word, so it can directly follow a number, "3颗星星", or
  // the question word, "几颗星星".
  static const std::vector<std::pair<std::string, std::string>> shapes = {
      {"★", "颗星星"}, {"●", "个圆点"}, {"▲", "个三角形"}, {"■", "个正方形"}, {"◆", "个菱形"}};
  const auto& [symbol, word] = rng.pick(shapes);
  const int n = rng.range(1, max);
  Item it;
  it.prompt = "数一数：" + stars(n, symbol) + "，一共有几" + word + "？";
  it.answer = num(n);
  it.explanation = "从左往右一个一个地数，数到最后一个是 " + num(n) + "，所以有 " + num(n) + word + "。";
  it.steps = {{"用手指着，从左往右数", "每个只数一次，不漏数也不重数"},
              {"最后数到的数就是总数：" + num(n), ""}};
  return it;
}

// max must be at least 3, the shortest queue used here. The place stops one before the end, so at
// least one child stands behind. For 5 children and place 2 the answer is 5 − 2 = 3.
Item queueStory(Rng& rng, int max) {
  const std::string name = rng.pick(names());
  const int total = rng.range(3, max);
  const int place = rng.range(1, total - 1);
  Item it;
  it.prompt = num(total) + " 个小朋友排成一队，从前往后数，" + name + "排在第 " + num(place) + " 个。" +
              name + "后面有几个小朋友？";
  it.answer = num(total - place);
  it.explanation = "一共 " + num(total) + " 个，" + name + "和前面的一共 " + num(place) + " 个，后面有 " +
                   num(total) + " − " + num(place) + " = " + num(total - place) + "（个）。";
  it.steps = {{"画一画：用 ○ 表示小朋友，画出 " + num(total) + " 个", "把第 " + num(place) + " 个圈起来"},
              {"数一数圈后面的 ○：" + num(total - place) + " 个", ""}};
  return it;
}

// Builds a number from its digits, so the digits in the prompt and the answer cannot disagree. In
// the two-digit form the tens digit starts at 1, while the ones digit may be 0: 4 tens and 0 ones
// give 40.
Item placeItem(Rng& rng, bool big) {
  Item it;
  if (!big) {
    const int t = rng.range(1, 9);
    const int o = rng.range(0, 9);
    it.prompt = num(t) + " 个十和 " + num(o) + " 个一组成的数是多少？";
    it.answer = num(t * 10 + o);
    it.explanation = num(t) + " 个十是 " + num(t * 10) + "，再加 " + num(o) + " 个一，是 " + num(t * 10 + o) + "。";
    it.steps = {{num(t) + " 个十是 " + num(t * 10), "十位上写 " + num(t)},
                {num(o) + " 个一写在个位上", ""},
                {"组成的数是 " + num(t * 10 + o), ""}};
  } else {
    // Only the thousands digit excludes 0, which keeps the number at four digits. Zeros in the
    // other places are wanted, as the hint is about writing 0 as a placeholder: 3, 0, 5 and 2 make
    // 3052.
    const int th = rng.range(1, 9);
    const int h = rng.range(0, 9);
    const int t = rng.range(0, 9);
    const int o = rng.range(0, 9);
    const int n = th * 1000 + h * 100 + t * 10 + o;
    it.prompt = num(th) + " 个千、" + num(h) + " 个百、" + num(t) + " 个十和 " + num(o) +
                " 个一组成的数是多少？";
    it.answer = num(n);
    it.explanation = "从千位写起，千位 " + num(th) + "、百位 " + num(h) + "、十位 " + num(t) + "、个位 " +
                     num(o) + "，组成 " + num(n) + "。";
    it.steps = {{"按数位顺序表从高位写起", "哪一位一个也没有，就写 0 占位"},
                {"组成的数是 " + num(n), ""}};
  }
  return it;
}

// The everyday version of placeItem, with bundles in place of digits. Small answers run from 21 to
// 99.
Item bundleStory(Rng& rng, bool big) {
  Item it;
  if (!big) {
    const int t = rng.range(2, 9);
    const int o = rng.range(1, 9);
    it.prompt = "一捆小棒有 10 根。" + num(t) + " 捆和 " + num(o) + " 根，一共有多少根小棒？";
    it.answer = num(t * 10 + o);
    it.explanation = num(t) + " 捆是 " + num(t) + " 个十，也就是 " + num(t * 10) + " 根，再加 " + num(o) +
                     " 根，一共 " + num(t * 10 + o) + " 根。";
  } else {
    // Between 11 and 60 boxes of 100 plus at most 99 loose clips give answers from 1101 to 6099.
    // The loose part never fills another box, so its digits appear unchanged at the end: 23 boxes
    // and 7 clips make 2307.
    const int h = rng.range(11, 60);
    const int o = rng.range(1, 99);
    it.prompt = "一盒回形针有 100 个。" + num(h) + " 盒和 " + num(o) + " 个，一共有多少个回形针？";
    it.answer = num(h * 100 + o);
    it.explanation = num(h) + " 个一百是 " + num(h * 100) + "，再加 " + num(o) + "，一共 " + num(h * 100 + o) + " 个。";
  }
  // Shared by both sizes, so the wording names bundles as well as boxes and leaves out the
  // numbers; the explanation carries them.
  it.steps = {{"先算整捆（整盒）的数量", "几个十就是几十，几个百就是几百"}, {"再加上零散的", ""}};
  return it;
}

Item digitsStory(Rng& rng) {
  const int a = rng.range(1, 9);
  int b = rng.range(1, 9);
  // Two equal cards would make only one number, leaving nothing to compare. Both digits are also
  // at least 1, so either order gives a real two-digit number.
  while (b == a) {
    b = rng.range(1, 9);
  }
  // Larger digit in the tens place, then the reverse. Cards 3 and 7 give 73 and 37, and the steps
  // compare exactly these two.
  const int big = std::max(a, b) * 10 + std::min(a, b);
  const int small = std::min(a, b) * 10 + std::max(a, b);
  Item it;
  it.prompt = "用数字卡片 " + num(a) + " 和 " + num(b) + " 摆两位数，能摆出的最大的数是几？";
  it.answer = num(big);
  it.explanation = "能摆出 " + num(big) + " 和 " + num(small) + "，大的数放在十位上，最大的是 " + num(big) + "。";
  it.steps = {{"一张卡片放十位，另一张放个位", "交换位置可以摆出两个数"},
              {"比较 " + num(big) + " 和 " + num(small), "十位大的数就大"}};
  it.solution = "能摆出 " + num(big) + " 和 " + num(small) + "。\n答：最大的数是 " + num(big) + "。";
  return it;
}

// Converts from the larger unit to the smaller, which is a multiplication and so keeps the answer
// whole: 3 米 at rate 100 gives 300 厘米. The pair of names must be passed in that direction.
Item convertItem(int value, int rate, const std::string& from, const std::string& to) {
  Item it;
  it.prompt = num(value) + " " + from + " = （　）" + to;
  it.answer = num(value * rate);
  it.explanation = "1 " + from + " = " + num(rate) + " " + to + "，" + num(value) + " " + from + " 就是 " +
                   num(value) + " 个 " + num(rate) + "，等于 " + num(value * rate) + " " + to + "。";
  it.steps = {{"记住：1 " + from + " = " + num(rate) + " " + to, "大单位换小单位，数变大"},
              {num(value) + " × " + num(rate) + " = " + num(value * rate), ""}};
  return it;
}

// The small part should stay below rate, as in 2 元 5 角 = 20 + 5 = 25 角. The function does not
// check this; unitTopic draws it from 1 to rate − 1.
Item mixedConvertItem(int big, int small, int rate, const std::string& bigUnit,
                      const std::string& smallUnit) {
  Item it;
  it.prompt = num(big) + " " + bigUnit + " " + num(small) + " " + smallUnit + " = （　）" + smallUnit;
  it.answer = num(big * rate + small);
  it.explanation = num(big) + " " + bigUnit + " = " + num(big * rate) + " " + smallUnit + "，再加 " +
                   num(small) + " " + smallUnit + "，一共 " + num(big * rate + small) + " " + smallUnit + "。";
  it.steps = {{"先把 " + num(big) + " " + bigUnit + " 换成 " + num(big * rate) + " " + smallUnit, ""},
              {num(big * rate) + " + " + num(small) + " = " + num(big * rate + small), ""}};
  return it;
}

Item elapsedStory(Rng& rng) {
  const std::string name = rng.pick(names());
  // Starts lie between 7:05 and 16:55 and reading lasts 15 to 50 minutes, so the latest end is
  // 17:45. No story crosses midnight, and at most one full hour is passed.
  const int startH = rng.range(7, 16);
  const int startM = rng.range(1, 11) * 5;
  const int minutes = rng.range(3, 10) * 5;
  // Counting in minutes since midnight lets the change of hour work itself out: 8:55 is 535, plus
  // 20 is 555, and 555 / 60 with remainder 15 reads as 9:15.
  const int endTotal = startH * 60 + startM + minutes;
  // Minutes below ten need a leading zero, or 545 would be shown as "9:5" instead of "9:05". The
  // hour is left without padding.
  auto clock = [](int total) {
    const int m = total % 60;
    return num(total / 60) + ":" + (m < 10 ? "0" : "") + num(m);
  };
  Item it;
  it.prompt = name + "从 " + clock(startH * 60 + startM) + " 开始读书，读到 " + clock(endTotal) +
              "。" + name + "读了多少分钟？";
  it.answer = num(minutes);
  it.explanation = "从 " + clock(startH * 60 + startM) + " 到 " + clock(endTotal) + " 经过了 " + num(minutes) +
                   " 分钟。";
  it.steps = {{"看分针走了多少个小格", "分针走 1 小格是 1 分钟"},
              {"经过的时间是 " + num(minutes) + " 分钟", "结束时刻 − 开始时刻"}};
  return it;
}

Item scheduleStory(Rng& rng) {
  // Multiples of five: 15 to 40, 10 to 30 and 5 to 20 minutes. The total lies between 30 and 90
  // and is still given in minutes when it passes an hour, as the prompt asks for minutes.
  const int a = rng.range(3, 8) * 5;
  const int b = rng.range(2, 6) * 5;
  const int c = rng.range(1, 4) * 5;
  Item it;
  it.prompt = "放学后，" + rng.pick(names()) + "先写作业用了 " + num(a) + " 分钟，又练字用了 " + num(b) +
              " 分钟，中间休息了 " + num(c) + " 分钟。一共用了多少分钟？";
  it.answer = num(a + b + c);
  it.explanation = "把三段时间加起来：" + num(a) + " + " + num(b) + " + " + num(c) + " = " + num(a + b + c) +
                   "（分钟）。";
  it.steps = {{num(a) + " + " + num(b) + " = " + num(a + b), "先加前两段"},
              {num(a + b) + " + " + num(c) + " = " + num(a + b + c), "再加第三段"}};
  it.solution = num(a) + " + " + num(b) + " + " + num(c) + " = " + num(a + b + c) + "（分钟）\n答：一共用了 " +
                num(a + b + c) + " 分钟。";
  return it;
}

// Without parentheses the item trains multiplication before addition or subtraction; with them, a
// sum is divided. Both avoid results the grade has not met: no negative numbers and no remainders.
Item mixedItem(Rng& rng, bool parens) {
  Item it;
  if (!parens) {
    const int b = rng.range(2, 9);
    const int c = rng.range(2, 9);
    const int a = rng.range(2, 40);
    // Subtraction is allowed only when the product fits into a. With a = 10, b = 3 and c = 5 the
    // product 15 is too large, so the item becomes 10 + 3 × 5 = 25 whatever the coin shows.
    const bool plus = rng.range(0, 1) == 0 || a < b * c;
    const int d = plus ? a + b * c : a - b * c;
    it.prompt = "计算：" + num(a) + (plus ? " + " : " − ") + num(b) + " × " + num(c) + " = （　）";
    it.answer = num(d);
    it.explanation = "先算乘法 " + num(b) + " × " + num(c) + " = " + num(b * c) + "，再算" +
                     (plus ? "加法" : "减法") + "，得 " + num(d) + "。";
    it.steps = {{"先算乘法：" + num(b) + " × " + num(c) + " = " + num(b * c), "先乘除，后加减"},
                {"再算" + std::string(plus ? "加法：" : "减法：") + num(a) + (plus ? " + " : " − ") + num(b * c) +
                     " = " + num(d),
                 ""}};
  } else {
    // Works backwards: divisor and quotient are drawn first and the sum is their product, so the
    // division comes out even.
    const int c = rng.range(2, 9);
    const int q = rng.range(2, 9);
    // Splits the product into two addends. Starting just above half keeps a larger than b, and
    // stopping one short keeps b at 1 or more. For c = 4 and q = 6 the sum is 24, a runs from 13
    // to 23, and a = 18 gives（18 + 6）÷ 4 = 6. With c = q = 2 only a = 3 remains.
    const int a = rng.range(c * q / 2 + 1, c * q - 1);
    const int b = c * q - a;
    it.prompt = "计算：（" + num(a) + " + " + num(b) + "）÷ " + num(c) + " = （　）";
    it.answer = num(q);
    it.explanation = "先算小括号里的 " + num(a) + " + " + num(b) + " = " + num(c * q) + "，再算 " + num(c * q) +
                     " ÷ " + num(c) + " = " + num(q) + "。";
    it.steps = {{"先算小括号里面：" + num(a) + " + " + num(b) + " = " + num(c * q), "有小括号先算括号里的"},
                {"再算除法：" + num(c * q) + " ÷ " + num(c) + " = " + num(q), ""}};
  }
  return it;
}

// Two steps: several equal prices, then one more purchase. The price is written as the first
// factor, matching mulStory's group size times number of groups: 3 books at 4 元 and a pen for 9 元
// give 4 × 3 + 9 = 21.
Item buyStory(Rng& rng) {
  const std::string name = rng.pick(names());
  const int n = rng.range(2, 6);
  const int price = rng.range(2, 9);
  const int pen = rng.range(3, 12);
  const int total = n * price + pen;
  Item it;
  it.prompt = name + "买了 " + num(n) + " 本练习本，每本 " + num(price) + " 元，又买了一支 " + num(pen) +
              " 元的钢笔。一共花了多少元？";
  it.answer = num(total);
  it.explanation = "先算练习本：" + num(price) + " × " + num(n) + " = " + num(n * price) + "（元），再加钢笔：" +
                   num(n * price) + " + " + num(pen) + " = " + num(total) + "（元）。";
  it.steps = {{"练习本的钱：" + num(price) + " × " + num(n) + " = " + num(n * price), "先算乘法"},
              {"一共：" + num(n * price) + " + " + num(pen) + " = " + num(total), "再算加法"}};
  it.solution = num(price) + " × " + num(n) + " + " + num(pen) + " = " + num(total) + "（元）\n答：一共花了 " +
                num(total) + " 元。";
  return it;
}

Item mulTwoPartItem(int a, int b) {
  // a has two digits, b one digit: split a into tens and ones.
  const int tens = a / 10 * 10;
  // For 24 × 3 the parts are 20 and 4, so the steps show 20 × 3 = 60, 4 × 3 = 12 and 60 + 12 = 72.
  // Because the tens part is 20 and not the digit 2, the partial results can simply be added.
  const int ones = a % 10;
  Item it{"计算：" + num(a) + " × " + num(b) + " = （　）", num(a * b),
          "把 " + num(a) + " 分成 " + num(tens) + " 和 " + num(ones) + "：" + num(tens) + " × " + num(b) + " = " +
              num(tens * b) + "，" + num(ones) + " × " + num(b) + " = " + num(ones * b) + "，合起来是 " + num(a * b) + "。",
          {{num(tens) + " × " + num(b) + " = " + num(tens * b), "先算整十数乘一位数"},
           {num(ones) + " × " + num(b) + " = " + num(ones * b), "再算个位"},
           {num(tens * b) + " + " + num(ones * b) + " = " + num(a * b), "最后合起来"}},
          {},
          {}};
  return it;
}

// Only the ones step is shown with numbers, since a may have two or three digits and the remaining
// places follow the same rule. For 128 × 3 that step is 8 × 3 = 24; the modulo is applied before
// the multiplication.
Item mulColumnItem(int a, int b) {
  Item it{"计算：" + num(a) + " × " + num(b) + " = （　）", num(a * b),
          "用一位数 " + num(b) + " 依次去乘 " + num(a) + " 的每一位，哪一位满几十就向前一位进几：" + num(a) +
              " × " + num(b) + " = " + num(a * b) + "。",
          {{"个位：" + num(a % 10) + " × " + num(b) + " = " + num(a % 10 * b), "满几十就向十位进几"},
           {"十位、百位依次去乘，加上进上来的数", ""},
           {"积是 " + num(a * b), "可以估一估看结果对不对"}},
          {},
          {}};
  return it;
}

// Splits the second factor, in the order of written multiplication: ones row first, then tens row.
// For 36 × 24 the rows are 36 × 4 = 144 and 36 × 20 = 720, together 864. The tens row holds the
// full value 720, not 72 shifted by one place.
Item mul2x2Item(int a, int b) {
  const int ones = b % 10;
  const int tens = b / 10 * 10;
  Item it{"计算：" + num(a) + " × " + num(b) + " = （　）", num(a * b),
          num(a) + " × " + num(ones) + " = " + num(a * ones) + "，" + num(a) + " × " + num(tens) + " = " + num(a * tens) +
              "，" + num(a * ones) + " + " + num(a * tens) + " = " + num(a * b) + "。",
          {{"先用个位乘：" + num(a) + " × " + num(ones) + " = " + num(a * ones), ""},
           {"再用十位乘：" + num(a) + " × " + num(tens) + " = " + num(a * tens), "十位乘得的数末尾对齐十位"},
           {"两次的积相加：" + num(a * ones) + " + " + num(a * tens) + " = " + num(a * b), ""}},
          {},
          {}};
  return it;
}

// Takes the quotient and the divisor, not the dividend. Multiplying them gives a dividend that
// divides without remainder, and the answer is known before the question is written.
Item divSplitItem(int q, int b) {
  const int c = q * b;
  // The split follows the quotient's tens, not the dividend's digits, so both parts divide evenly.
  // For q = 16 and b = 3 the dividend 48 splits into 30 and 18, giving 10 + 6; splitting it into
  // 40 and 8 would leave remainders. Quotients should be at least 10, or this part is zero.
  const int high = q / 10 * 10 * b;
  const int low = q % 10 * b;
  Item it{"计算：" + num(c) + " ÷ " + num(b) + " = （　）", num(q),
          "把 " + num(c) + " 分成 " + num(high) + " 和 " + num(low) + "，分别除以 " + num(b) + " 再合起来，商是 " + num(q) + "。",
          {{num(high) + " ÷ " + num(b) + " = " + num(high / b), "先分整十（整百）的部分"},
           {num(low) + " ÷ " + num(b) + " = " + num(low / b), "再分剩下的部分"},
           {num(high / b) + " + " + num(low / b) + " = " + num(q), "商的每一位要对齐被除数的数位"}},
          {},
          {}};
  // A quotient of whole tens has nothing left to divide. For 60 ÷ 3 the first step already says 60
  // ÷ 3 = 20, so the steps with zero are removed.
  if (low == 0) {
    it.steps.erase(it.steps.begin() + 1, it.steps.end());
  }
  return it;
}

// One maker for both shapes, so areaTopic can ask for rectangles only or mix the two. Sides are in
// 厘米 and the answer in 平方厘米.
Item areaItem(Rng& rng, bool square) {
  Item it;
  if (square) {
    const int a = rng.range(2, 12);
    it.prompt = "一个正方形的边长是 " + num(a) + " 厘米，它的面积是多少平方厘米？";
    it.answer = num(a * a);
    it.explanation = "正方形的面积 = 边长 × 边长 = " + num(a) + " × " + num(a) + " = " + num(a * a) + "（平方厘米）。";
    it.steps = {{"正方形的面积 = 边长 × 边长", ""}, {num(a) + " × " + num(a) + " = " + num(a * a), "面积单位是平方厘米"}};
  } else {
    const int a = rng.range(4, 15);
    // The width stays below the length, so the word 长 names the longer side and a rectangle is
    // never accidentally a square.
    const int b = rng.range(2, a - 1);
    it.prompt = "一个长方形长 " + num(a) + " 厘米、宽 " + num(b) + " 厘米，它的面积是多少平方厘米？";
    it.answer = num(a * b);
    it.explanation = "长方形的面积 = 长 × 宽 = " + num(a) + " × " + num(b) + " = " + num(a * b) + "（平方厘米）。";
    it.steps = {{"长方形的面积 = 长 × 宽", "面积是平面的大小，不是周长"},
                {num(a) + " × " + num(b) + " = " + num(a * b), "面积单位是平方厘米"}};
  }
  return it;
}

Item tileStory(Rng& rng) {
  const int a = rng.range(3, 9);
  const int b = rng.range(2, 6);
  // At least one tile is missing because the upper bound is one below the area. The smallest area
  // is 3 × 2 = 6, which leaves exactly one possible value, 5; a smaller side or a higher lower
  // bound would make this range empty. As a tile covers 1 平方米, area and number of tiles are the
  // same figure.
  const int have = rng.range(5, a * b - 1);
  Item it;
  it.prompt = "教室墙角要铺一块长 " + num(a) + " 米、宽 " + num(b) + " 米的地垫区域，每块地垫正好 1 平方米。已经铺了 " +
              num(have) + " 块，还要铺多少块？";
  it.answer = num(a * b - have);
  it.explanation = "先算面积：" + num(a) + " × " + num(b) + " = " + num(a * b) + "（平方米），需要 " + num(a * b) +
                   " 块，还要 " + num(a * b) + " − " + num(have) + " = " + num(a * b - have) + "（块）。";
  it.steps = {{"面积：" + num(a) + " × " + num(b) + " = " + num(a * b), "1 平方米铺 1 块"},
              {"还要：" + num(a * b) + " − " + num(have) + " = " + num(a * b - have), ""}};
  it.solution = num(a) + " × " + num(b) + " = " + num(a * b) + "（平方米）\n" + num(a * b) + " − " + num(have) +
                " = " + num(a * b - have) + "（块）\n答：还要铺 " + num(a * b - have) + " 块。";
  return it;
}

// ---- topics -------------------------------------------------------------------

Topic addSubTopic(int max) {
  // Keeps operands and results within max, so a lesson on numbers up to 5 does not ask for 4 + 3.
  // The range of the second number therefore depends on the first: with max = 5 and a = 3, an
  // addition may draw 0 to 2. Zero is allowed in bare calculations, not in the stories.
  return {[max](Rng& r) {
            if (r.range(0, 1) == 0) {
              const int a = r.range(0, max);
              return addItem(a, r.range(0, max - a));
            }
            const int a = r.range(1, max);
            return subItem(a, r.range(0, a));
          },
          [max](Rng& r) {
            // Stops at max − 1 so that at least 1 can still be added. The subtraction story draws
            // its own pair instead, with the larger number from 2 up, so that something is both
            // taken and left.
            const int a = r.range(1, max - 1);
            if (r.range(0, 1) == 0) {
              return addStory(r, a, r.range(1, max - a));
            }
            const int big = r.range(2, max);
            return subStory(r, big, r.range(1, big - 1));
          },
          [max](Rng& r) {
            // The number who get on is limited by the free places: with max = 5, a = 5 and b = 2,
            // three stay and at most 2 may join. Since at least one person leaves, that last range
            // is not empty.
            const int a = r.range(std::max(2, max / 2), max);
            const int b = r.range(1, a - 1);
            return busStory(a, b, r.range(1, max - (a - b)));
          }};
}

Topic carryTopic(int lo, int hi) {
  // Starting b at 11 − a makes each sum at least 11, which is what forces a carry: for a = 7, b
  // runs from 4 to 9. With both numbers below ten, addItem then explains these sums by making ten.
  // lo must be at least 2, or the range for b would be empty.
  return {[lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            const int b = r.range(11 - a, 9);
            // Both orders: the bigger number need not come first.
            return r.range(0, 1) == 0 ? addItem(a, b) : addItem(b, a);
          },
          [lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            return addStory(r, a, r.range(11 - a, 9));
          },
          [lo, hi](Rng& r) {
            // The carry sum becomes the starting number of a bus story. It is at least 11 and at
            // most 5 people leave, so the count stays positive.
            const int a = r.range(lo, hi);
            const int b = r.range(11 - a, 9);
            return busStory(a + b, r.range(1, 5), r.range(2, 9));
          }};
}

Topic borrowTopic(int lo, int hi) {
  // For a subtrahend b, a runs from 11 to b + 9. The ones digit of a is then always smaller than
  // b, so each subtraction has to break the ten, and the difference has one digit. For b = 8 that
  // is 11 to 17, with differences 3 to 9.
  return {[lo, hi](Rng& r) {
            const int b = r.range(lo, hi);
            const int a = r.range(11, b + 9);
            return r.range(0, 2) == 0 ? missingAddendItem(b, a - b) : subItem(a, b);
          },
          [lo, hi](Rng& r) {
            const int b = r.range(lo, hi);
            return subStory(r, r.range(11, b + 9), b);
          },
          [lo, hi](Rng& r) {
            const int b = r.range(lo, hi);
            const int a = r.range(11, b + 9);
            return busStory(a, b, r.range(1, 9));
          }};
}

Topic compareTopic(int max) {
  return {[max](Rng& r) {
            const int a = r.range(0, max);
            // About a third of the draws reuse a on purpose. Two independent numbers up to 9999
            // would almost never be equal, and "=" would hardly ever be the right answer.
            return compareItem(a, r.range(0, 2) == 0 ? a : r.range(0, max));
          },
          [max](Rng& r) {
            // Both amounts stay of similar size, b between a third of a and a − 1: for a = 60 that
            // is 20 to 59. The lower limit of 1 matters when a is below 3, where a / 3 would be 0.
            const int a = r.range(max / 2, max);
            return subStory(r, a, r.range(std::max(1, a / 3), a - 1));
          },
          [max](Rng& r) { return largestItem(r, 1, max); }};
}

Topic countTopic(int max) {
  // max must be at least 3 for queueStory. The bus story uses the same limit as in addSubTopic, so
  // no head count passes max.
  return {[max](Rng& r) { return countItem(r, max); },
          [max](Rng& r) { return queueStory(r, max); },
          [max](Rng& r) {
            const int a = r.range(2, max);
            const int b = r.range(1, a - 1);
            return busStory(a, b, r.range(1, max - (a - b)));
          }};
}

Topic placeTopic(bool big) {
  // The flag switches between two-digit and four-digit numbers for all three makers. digitsStory
  // has only two cards, so the four-digit lessons use the largest of three numbers from 1000 to
  // 9999 as their extension.
  return {[big](Rng& r) { return placeItem(r, big); },
          [big](Rng& r) { return bundleStory(r, big); },
          [big](Rng& r) {
            if (!big) {
              return digitsStory(r);
            }
            return largestItem(r, 1000, 9999);
          }};
}

Topic unitTopic(int rate, std::string bigUnit, std::string smallUnit, int maxBig, Maker story,
                Maker extension) {
  // Captures by copy because the lambda lives on inside the Topic after the parameters of this
  // function are gone. rate must be at least 2: the small part runs from 1 to rate − 1, so a
  // prompt never shows something like 2 元 10 角.
  return {[=](Rng& r) {
            if (r.range(0, 1) == 0) {
              return convertItem(r.range(2, maxBig), rate, bigUnit, smallUnit);
            }
            return mixedConvertItem(r.range(1, maxBig), r.range(1, rate - 1), rate, bigUnit, smallUnit);
          },
          std::move(story), std::move(extension)};
}

Topic mulTopic(int lo, int hi) {
  // lo to hi is the row of the table being learnt, the other factor runs through 1 to 9, and both
  // must be one digit for the rhyme. The stories start at 2 groups, as a single group is no reason
  // to multiply.
  return {[lo, hi](Rng& r) { return mulItem(r.range(lo, hi), r.range(1, 9)); },
          [lo, hi](Rng& r) { return mulStory(r, r.range(lo, hi), r.range(2, 9)); },
          [lo, hi](Rng& r) { return rowsStory(r.range(lo, hi), r.range(2, 9), r.range(1, 9)); }};
}

Topic divTopic(int lo, int hi) {
  // Each dividend is built as divisor times quotient, so nothing is left over. Quotients up to 9
  // keep divItem within the multiplication rhymes.
  return {[lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            return divItem(a * r.range(1, 9), a);
          },
          [lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            return divStory(r, a * r.range(2, 9), a);
          },
          [lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            // The number of bags is drawn first and the total follows from it. Giving away at most
            // bags − 1 leaves one or more for the answer.
            const int bags = r.range(4, 9);
            return packStory(a * bags, a, r.range(1, bags - 1));
          }};
}

Topic mixedTopic(bool parens) {
  // The flag affects only the bare calculation. Stories are the same for both lessons: a one-step
  // multiplication as the applied problem and a purchase in two steps as the extension.
  return {[parens](Rng& r) { return mixedItem(r, parens); },
          [](Rng& r) {
            const int a = r.range(3, 9);
            return mulStory(r, a, r.range(3, 9));
          },
          [](Rng& r) { return buyStory(r); }};
}

Topic bigAddSubTopic() {
  return {[](Rng& r) {
            if (r.range(0, 1) == 0) {
              const int a = r.range(100, 899);
              // The sum is held to 999 so that it keeps three digits. At the top of the range, a =
              // 899 leaves exactly one choice, b = 100; a larger upper bound for a would make this
              // range empty.
              return addItem(a, r.range(100, 999 - a));
            }
            const int a = r.range(300, 999);
            // The difference is at least 50, as b ends at a − 50. With a = 300 the subtrahend runs
            // from 100 to 250.
            return subItem(a, r.range(100, a - 50));
          },
          [](Rng& r) {
            const int a = r.range(120, 600);
            return r.range(0, 1) == 0 ? addStory(r, a, r.range(100, 399)) : subStory(r, a + 200, a);
          },
          [](Rng& r) {
            const int a = r.range(500, 900);
            // Holding the first handout to half of a leaves room for the second. In the tightest
            // case, a = 500 and b = 250, c still runs from 50 to 230, and at least 20 books
            // remain.
            const int b = r.range(100, a / 2);
            return booksStory(a, b, r.range(50, a - b - 20));
          }};
}

Topic twoDigitAddSubTopic() {
  return {[](Rng& r) {
            if (r.range(0, 1) == 0) {
              const int a = r.range(15, 79);
              // Sums stay at 99 or below: for a = 79, b runs from 11 to 20. Both addends have two
              // digits, so addItem takes its column branch.
              return addItem(a, r.range(11, 99 - a));
            }
            const int a = r.range(40, 99);
            return subItem(a, r.range(11, a - 5));
          },
          [](Rng& r) {
            const int a = r.range(20, 60);
            // Adding gives at most 60 + 39 = 99. For subtraction, a + 30 minus at most a leaves 30
            // or more. Sums start at 32 and the larger number at 50, so both kinds use the
            // school-sized stories.
            return r.range(0, 1) == 0 ? addStory(r, a, r.range(12, 39)) : subStory(r, a + 30, r.range(12, a));
          },
          [](Rng& r) {
            const int a = r.range(40, 90);
            // At least 20 people stay, and after up to 20 arrivals the count is at most 90 − 10 +
            // 20 = 100. A start of exactly 40 is still told as a bus, anything above as a sports
            // hall.
            const int b = r.range(10, a - 20);
            return busStory(a, b, r.range(5, 20));
          }};
}

Topic lengthTopic() {
  // Conversions run from 米 to 厘米 with rate 100, whereas both stories stay in 厘米, so a pupil needs
  // only one operation at a time there.
  return unitTopic(100, "米", "厘米", 9,
                   [](Rng& r) {
                     const int a = r.range(20, 95);
                     // At least 5 厘米 are cut off and at least 5 are left, even for the shortest
                     // ribbon of 20.
                     const int b = r.range(5, a - 5);
                     return storyItem("一根彩带长 " + num(a) + " 厘米，剪去 " + num(b) + " 厘米做花，还剩多少厘米？",
                                      a - b,
                                      "求还剩多少，用减法：" + num(a) + " − " + num(b) + " = " + num(a - b) + "（厘米）。",
                                      {{"原来的长度减去剪去的长度", ""},
                                       {num(a) + " − " + num(b) + " = " + num(a - b), "单位是厘米"}});
                   },
                   [](Rng& r) {
                     const int desk = r.range(60, 90);
                     const int diff = r.range(10, 30);
                     // The chair's height has to be found first and then added to the desk's. For
                     // a desk of 80 and a difference of 10 this gives 70 and then 150, not 90, the
                     // mistake of adding the two printed numbers. The chair is never below 30.
                     const int chair = desk - diff;
                     Item it;
                     it.prompt = "一张书桌高 " + num(desk) + " 厘米，椅子比书桌矮 " + num(diff) +
                                 " 厘米。书桌和椅子的高度一共是多少厘米？";
                     it.answer = num(desk + chair);
                     it.explanation = "先算椅子高：" + num(desk) + " − " + num(diff) + " = " + num(chair) +
                                      "（厘米），再算一共：" + num(desk) + " + " + num(chair) + " = " +
                                      num(desk + chair) + "（厘米）。";
                     it.steps = {{"椅子高：" + num(desk) + " − " + num(diff) + " = " + num(chair), "矮就是少"},
                                 {"一共：" + num(desk) + " + " + num(chair) + " = " + num(desk + chair), ""}};
                     it.solution = num(desk) + " − " + num(diff) + " = " + num(chair) + "（厘米）\n" + num(desk) +
                                   " + " + num(chair) + " = " + num(desk + chair) + "（厘米）\n答：一共是 " +
                                   num(desk + chair) + " 厘米。";
                     return it;
                   });
}

Topic moneyTopic(bool calc) {
  if (!calc) {
    // The introductory form: converting 元 to 角, one small sum in 角, and a purchase in whole 元.
    // Amounts in a story share one unit, so no conversion hides inside it.
    return unitTopic(10, "元", "角", 9,
                     [](Rng& r) {
                       const int a = r.range(2, 9);
                       const int b = r.range(1, 9);
                       return storyItem("一块橡皮 " + num(a) + " 角，一把尺子 " + num(b) + " 角，买这两样一共要多少角？",
                                        a + b,
                                        "合起来用加法：" + num(a) + " + " + num(b) + " = " + num(a + b) + "（角）。",
                                        {{"橡皮和尺子的钱合起来", "单位都是角"},
                                         {num(a) + " + " + num(b) + " = " + num(a + b), "答：一共要 " + num(a + b) + " 角"}});
                     },
                     [](Rng& r) { return shopStory(r, r.range(15, 20), r.range(3, 8), r.range(2, 6), "元"); });
  }
  return {[](Rng& r) {
            // Sums are held to 99. The subtraction starts from a + 20 and takes off at most a, so
            // 20 or more remains; for a = 5 that is 25 minus 3 to 5.
            const int a = r.range(5, 60);
            if (r.range(0, 1) == 0) {
              return addItem(a, r.range(3, 99 - a));
            }
            return subItem(a + 20, r.range(3, a));
          },
          [](Rng& r) {
            const int price = r.range(12, 45);
            // Pays with the smaller of two amounts that is more than the price: 18 is paid with 20
            // and gives 2 back, while 20 is paid with 50 and gives 30. Prices end at 45, so there
            // is always change to work out.
            const int paid = price < 20 ? 20 : 50;
            return storyItem("一个文具盒 " + num(price) + " 元，付了 " + num(paid) + " 元，应找回多少元？",
                             paid - price,
                             "找回的钱 = 付的钱 − 价钱：" + num(paid) + " − " + num(price) + " = " +
                                 num(paid - price) + "（元）。",
                             {{"找回的钱 = 付的钱 − 价钱", ""},
                              {num(paid) + " − " + num(price) + " = " + num(paid - price), "答：应找回 " + num(paid - price) + " 元"}});
          },
          [](Rng& r) { return shopStory(r, 50, r.range(12, 20), r.range(8, 15), "元"); }};
}

Topic timeTopic(bool calc) {
  // Both forms share the reading-time and schedule stories; the flag changes only the basic items,
  // from 分 and 秒 to 时 and 分 mixed with plain additions.
  if (!calc) {
    return unitTopic(60, "分", "秒", 5, [](Rng& r) { return elapsedStory(r); },
                     [](Rng& r) { return scheduleStory(r); });
  }
  return {[](Rng& r) {
            if (r.range(0, 1) == 0) {
              return convertItem(r.range(2, 5), 60, "时", "分");
            }
            const int a = r.range(5, 30);
            // At most 30 + 29 = 59, so a sum of minutes stays below a full hour and needs no
            // conversion.
            return addItem(a, r.range(5, 29));
          },
          [](Rng& r) { return elapsedStory(r); },
          [](Rng& r) { return scheduleStory(r); }};
}

Topic mulOneDigitTopic(bool column) {
  // The flag picks the method taught: splitting a two-digit number into tens and ones for mental
  // work, or column multiplication of a three-digit number. In the second form products go up to
  // 399 × 3 = 1197.
  return {[column](Rng& r) {
            if (!column) {
              return mulTwoPartItem(r.range(11, 49), r.range(2, 9));
            }
            return mulColumnItem(r.range(102, 399), r.range(2, 3));
          },
          [column](Rng& r) { return mulStory(r, column ? r.range(105, 250) : r.range(12, 40), r.range(2, 4)); },
          [](Rng& r) { return rowsStory(r.range(12, 25), r.range(3, 6), r.range(5, 20)); }};
}

Topic divOneDigitTopic(bool column) {
  return {[column](Rng& r) {
            const int b = r.range(2, column ? 9 : 4);
            // Mental items have quotients whose tens and ones are both at most 3, so 10 to 33. For
            // written division the upper limit falls as the divisor grows: 99 / 2 + 20 = 69 for b
            // = 2, but 99 / 9 + 20 = 31 for b = 9. The largest dividend for b = 9 is then 279.
            const int q = column ? r.range(12, 99 / b + 20) : r.range(1, 3) * 10 + r.range(0, 3);
            return divSplitItem(q, b);
          },
          [](Rng& r) {
            const int b = r.range(2, 6);
            // Dividends run from 22 to 180, across divStory's limit of 50, so sharing, packing and
            // bookshelf stories can all occur.
            return divStory(r, b * r.range(11, 30), b);
          },
          [](Rng& r) {
            const int a = r.range(3, 6);
            const int bags = r.range(12, 20);
            return packStory(a * bags, a, r.range(2, 9));
          }};
}

Topic mul2x2Topic(bool column) {
  // The mental form multiplies by 10, 20, 30 or 40; the written form takes a second factor from 12
  // to 29, which may also be 20. The applied story has at least 11 groups, so mulStory always
  // tells it as rows in a hall.
  return {[column](Rng& r) {
            if (!column) {
              const int a = r.range(11, 40);
              return mul2x2Item(a, r.range(1, 4) * 10);
            }
            return mul2x2Item(r.range(12, 49), r.range(12, 29));
          },
          [](Rng& r) { return mulStory(r, r.range(12, 30), r.range(11, 25)); },
          [](Rng& r) { return rowsStory(r.range(11, 20), r.range(11, 15), r.range(10, 30)); }};
}

Topic areaTopic(bool calc) {
  // The first form pairs conversions at rate 100 with rectangle areas; the second asks for areas
  // directly, of squares as well as rectangles. Both end with the tile story.
  if (!calc) {
    return unitTopic(100, "平方分米", "平方厘米", 9,
                     [](Rng& r) { return areaItem(r, false); }, [](Rng& r) { return tileStory(r); });
  }
  return {[](Rng& r) { return areaItem(r, r.range(0, 1) == 0); },
          [](Rng& r) {
            const int a = r.range(4, 15);
            // Same rule as in areaItem: the width is at least one less than the length. Only the
            // setting and the unit change, from 厘米 to 米.
            const int b = r.range(2, a - 1);
            return storyItem("一块长方形菜地长 " + num(a) + " 米、宽 " + num(b) + " 米，它的面积是多少平方米？",
                             a * b,
                             "长方形的面积 = 长 × 宽 = " + num(a) + " × " + num(b) + " = " + num(a * b) + "（平方米）。",
                             {{"长方形的面积 = 长 × 宽", ""},
                              {num(a) + " × " + num(b) + " = " + num(a * b), "单位是平方米"}});
          },
          [](Rng& r) { return tileStory(r); }};
}

// ---- cards ---------------------------------------------------------------------

Card makeCard(const std::string& key, const CardText& text, const std::vector<Item>& worked) {
  // Card is filled by position, so the order here must match its declaration in the header.
  Card card{key, text.title, text.text, text.illustration, text.terms, text.examples};
  // Hand-written examples win. Only a card without them shows the generated items, titled "例1",
  // "例2" and so on, with the item's prompt and its steps; the answer is not copied separately, so
  // the steps have to lead to it.
  if (card.examples.empty()) {
    int n = 0;
    for (const Item& it : worked) {
      card.examples.push_back({"例" + num(++n), it.prompt, it.steps});
    }
  }
  return card;
}

// Wrong choices close to the answer: small slips, and for bigger numbers a
// slip in the tens (a forgotten carry).
std::vector<std::string> numericOptions(Rng& rng, const std::string& answer) {
  // Throws if the answer is not a number, which is why items with other answers must bring their
  // own options.
  const int n = std::stoi(answer);
  // For 7 these are 8, 6, 9, 5 and 10. All five are needed at the low end: with n = 0 the negative
  // ones are dropped later and only 1, 2 and 3 remain, just enough for three wrong choices.
  std::vector<int> near = {n + 1, n - 1, n + 2, n - 2, n + 3};
  // For 32 this adds 42, 22, 41 and 43. Below ten a slip in the tens is not plausible, and n − 10
  // would be negative.
  if (n >= 10) {
    near.insert(near.end(), {n + 10, n - 10, n + 9, n + 11});
  }
  // Shuffling before the selection varies which wrong numbers are taken. The second shuffle, after
  // it, is needed because the right answer was put in first.
  rng.shuffle(near);
  std::vector<std::string> options = {answer};
  for (const int v : near) {
    // Stops adding at four options, skips negative numbers, which these grades do not use, and
    // keeps each option unique so that two choices can never both be right.
    if (v >= 0 && options.size() < 4 &&
        std::find(options.begin(), options.end(), num(v)) == options.end()) {
      options.push_back(num(v));
    }
  }
  rng.shuffle(options);
  return options;
}

// Turns an item into a multiple-choice question. Items with options of their own keep their prompt
// as it is; the others get number choices near the answer.
Question choiceOf(Rng& rng, const Item& it, const char* knowledge, const char* level) {
  std::string prompt = it.prompt;
  if (it.options.empty()) {
    prompt = build::replaceFirst(prompt, "= （　）", "= ？");
  }
  std::vector<std::string> options = it.options.empty() ? numericOptions(rng, it.answer) : it.options;
  return build::question(knowledge, "choice", level, prompt, it.answer, it.explanation, options);
}

// Leaves the blank in the prompt, since the pupil types into it, and drops any options. The answer
// is the bare number or sign, without a unit.
Question textOf(const Item& it, const char* knowledge, const char* level) {
  return build::question(knowledge, "text", level, it.prompt, it.answer, it.explanation);
}

Question subjectiveOf(const Item& it) {
  // Knowledge point and level are fixed because makeLesson sends only extension items here. The
  // prompt gains a request for the calculation and an answer sentence, so the reference should be
  // a full solution in that form.
  std::string reference = it.solution.empty() ? it.answer : it.solution;
  return build::question("k2", "subjective", "extension", it.prompt + "写出算式和答句。", reference,
                         it.explanation, {},
                         "算式列对、结果算对，再写上单位和答句，就算做到了。");
}

// One generator feeds the whole lesson, so the order of the draws below is part of the result:
// adding or moving a question changes those that come after it, even though the seed stays the
// same.
Lesson makeLesson(const LessonSpec& spec, const std::string& seed) {
  Rng rng(seed);
  // Prompts used so far, across cards, warm-up and practice, so a worked example does not return
  // as a question. Only the exact text counts: "9 + 4" and "4 + 9" are different entries.
  std::set<std::string> seen;
  auto fresh = [&](const Maker& maker) {
    Item it = maker(rng);
    // insert reports false for a prompt already used, and the item is then redrawn. The limit of
    // 60 keeps a topic with few prompts from looping forever; it accepts a repeat instead, because
    // the last redraw is returned without another check.
    for (int i = 0; i < 60 && !seen.insert(it.prompt).second; ++i) {
      it = maker(rng);
    }
    return it;
  };
  const Topic& t = spec.topic;
  Lesson lesson;
  lesson.title = spec.title;
  // An item is drawn even if the card has hand-written examples and makeCard ignores it. Its
  // prompt still counts as used and the generator still advances, so adding or removing examples
  // in a card text does not alter the lesson's questions.
  lesson.cards.push_back(makeCard("k1", spec.skill, {fresh(t.basic)}));
  lesson.cards.push_back(makeCard("k2", spec.use, {fresh(t.applied)}));

  // Three warm-up questions: the calculation once as a choice and once typed, then one story, so
  // both knowledge points are touched before practice.
  lesson.warmup.push_back(choiceOf(rng, fresh(t.basic), "k1", "basic"));
  lesson.warmup.push_back(textOf(fresh(t.basic), "k1", "basic"));
  lesson.warmup.push_back(textOf(fresh(t.applied), "k2", "applied"));

  // Practice has 14 questions in rising difficulty: seven calculations for k1, four one-step
  // stories and three two-step problems for k2.
  for (int i = 0; i < 4; ++i) {
    lesson.practice.push_back(choiceOf(rng, fresh(t.basic), "k1", "basic"));
  }
  for (int i = 0; i < 3; ++i) {
    lesson.practice.push_back(textOf(fresh(t.basic), "k1", "basic"));
  }
  lesson.practice.push_back(textOf(fresh(t.applied), "k2", "applied"));
  lesson.practice.push_back(choiceOf(rng, fresh(t.applied), "k2", "applied"));
  lesson.practice.push_back(textOf(fresh(t.applied), "k2", "applied"));
  lesson.practice.push_back(textOf(fresh(t.applied), "k2", "applied"));
  // Two extension problems ask for a full written solution; the last one is a choice, so the
  // hardest level also has a question with one exact answer.
  lesson.practice.push_back(subjectiveOf(fresh(t.extension)));
  lesson.practice.push_back(subjectiveOf(fresh(t.extension)));
  lesson.practice.push_back(choiceOf(rng, fresh(t.extension), "k2", "extension"));
  return lesson;
}

// Lets the tables below leave out the examples, in which case makeCard shows a generated one. A
// closing {} in those calls is the empty list of terms, not of examples.
CardText card(std::string title, std::string text, std::string illustration,
              std::vector<Term> terms, std::vector<Example> examples = {}) {
  return {std::move(title), std::move(text), std::move(illustration), std::move(terms),
          std::move(examples)};
}

// ---- the volumes ---------------------------------------------------------------

std::vector<UnitSpec> grade1Term1() {
  // The braces nest as unit label, then lessons, each with a title, the k1 card, the k2 card and
  // the topic. The limits grow with the lessons: numbers to 5, then to 10, then sums past ten,
  // first with 9 and then with 6 to 8. Raising a limit would bring in numbers the cards have not
  // explained.
  return {
      {"第一单元 1～5的认识和加减法",
       {{"1～5的认识",
         card("数一数", "数东西的时候，用手指着一个一个地数，每个只数一次。最后数到几，就是有几个。1、2、3、4、5 这几个数，可以表示有几个东西，也可以表示排第几。",
              "插图：草地上有 3 只小兔、5 朵小花和 1 棵大树，小朋友正用手指着数。",
              {{"个数", "一共有多少个东西。"}, {"第几", "从某一头数起，排在哪个位置。"}},
              {{"数小兔", "草地上有一排小兔，一共有几只？",
                {{"用手指着第一只，说“1”", "从左边开始数"},
                 {"接着数“2、3”", "每只只数一次"},
                 {"最后数到 3，草地上有 3 只小兔", ""}}}}),
         card("几个和第几", "“几个”说的是数量，“第几”说的是位置。5 个小朋友排队，小明排第 2 个，说的是小明的位置；从前往后数，他后面还有 3 个小朋友。",
              "插图：5 个小朋友排队买票，小明排在第 2 个，头上有一颗小星星。",
              {{"前面", "排队时朝着的方向。"}, {"后面", "和前面相反的方向。"}},
              {{"排队", "5 个小朋友排队，小明排第 2 个，他后面有几个人？",
                {{"画 5 个 ○ 表示 5 个小朋友", "从前往后画"},
                 {"把第 2 个 ○ 涂上颜色", "这就是小明"},
                 {"数一数涂色的 ○ 后面还有 3 个", "所以小明后面有 3 个人"}}}}),
         countTopic(5)},
        {"5以内的加法和减法",
         card("加法的含义", "把两部分合在一起，求一共有多少，用加法。“+”读作“加号”。例如 2 个苹果和 3 个苹果合起来是 5 个，写成 2 + 3 = 5，读作“2 加 3 等于 5”。",
              "插图：左手拿着 2 个苹果，右手拿着 3 个苹果，合到一个篮子里。",
              {{"加号", "“+”，表示把两部分合起来。"}, {"等号", "“=”，表示两边同样多。"}},
              {{"合起来", "树上有 2 只小鸟，又飞来 1 只，现在有几只？",
                {{"原来有 2 只，又飞来 1 只", "“又飞来”是把两部分合起来"},
                 {"列式：2 + 1 = 3", ""},
                 {"现在有 3 只小鸟", ""}}}}),
         card("减法的含义", "从一共有多少里去掉一部分，求还剩多少，用减法。“−”读作“减号”。例如 5 个气球飞走了 2 个，还剩 3 个，写成 5 − 2 = 3。",
              "插图：小熊手里拿着 5 个气球，有 2 个正飘向天空。",
              {{"减号", "“−”，表示从总数里去掉一部分。"}, {"还剩", "去掉一部分以后留下的数量。"}},
              {{"飞走了", "小熊有 5 个气球，飞走了 2 个，还剩几个？",
                {{"一共 5 个，飞走 2 个", "“飞走”是去掉一部分"},
                 {"列式：5 − 2 = 3", ""},
                 {"还剩 3 个气球", ""}}}}),
         addSubTopic(5)}}},
      {"第二单元 6～10的认识和加减法",
       {{"6～10的认识",
         card("比大小", "比较两个数，可以想它们在数数时的顺序：后数到的数大。5 比 7 小，写成 5 < 7；8 比 6 大，写成 8 > 6。开口朝着大的数。", "插图：一条从 0 到 10 的数轴，小青蛙从 6 跳到 8。",
              {{"大于号", "“>”，左边的数比右边的大。"}, {"小于号", "“<”，左边的数比右边的小。"}}),
         card("比多少", "比较两样东西谁多谁少时，可以一个对一个地排好，多出来的就是多的部分。求多几个，用减法。", "插图：上面一排 8 只小猫，下面一排 6 条小鱼，一只对一条。",
              {{"同样多", "一个对一个，正好没有多出来。"}}),
         compareTopic(10)},
        {"10以内的加减法",
         card("10以内的加法", "算 10 以内的加法，可以想数的分与合：比如 6 和 4 合成 10，所以 6 + 4 = 10。交换两个加数的位置，和不变。", "插图：10 颗珠子串成一串，6 颗红色、4 颗黄色。",
              {{"加数", "加法算式中相加的数。"}, {"和", "加法算式的得数。"}}),
         card("10以内的减法", "算减法可以想加法：8 − 3 = ？想 3 加几得 8，3 + 5 = 8，所以 8 − 3 = 5。", "插图：盘子里有 8 块饼干，小狗叼走了 3 块。",
              {{"被减数", "减号前面的数。"}, {"差", "减法算式的得数。"}}),
         addSubTopic(10)}}},
      {"第三单元 20以内的进位加法",
       {{"9加几",
         card("凑十法", "9 加几时，先把另一个数分出 1 给 9，凑成 10，再加剩下的数。比如 9 + 4：把 4 分成 1 和 3，9 + 1 = 10，10 + 3 = 13。", "插图：一个十格盒子里放了 9 个桃，外面还有 4 个，小猴拿起 1 个放进空格。",
              {{"凑十", "把一个数和另一个数的一部分合成 10。"}}),
         card("用9加几解决问题", "题目问“一共”的时候用加法。列式后用凑十法计算，最后别忘了写单位。", "插图：左边一箱 9 瓶牛奶，右边又搬来 5 瓶。", {}),
         carryTopic(9, 9)},
        {"8、7、6加几",
         card("看大数，分小数", "8、7、6 加几时，看大数缺几凑成 10，就把小数分出几。比如 7 + 5：7 缺 3 凑成 10，把 5 分成 3 和 2，10 + 2 = 12。", "插图：7 只小鸭在池塘里，5 只在岸上，3 只正跳下水。",
              {{"进位", "个位相加满十，向十位进一。"}}),
         card("解决问题", "读题时先找到两个已知的数，再想问题要求什么。求一共有多少用加法。", "插图：图书角有 8 本故事书，又放进 6 本。", {}),
         carryTopic(6, 8)}}}};
}

std::vector<UnitSpec> grade1Term2() {
  // The first unit splits subtraction by the number taken away: 9 alone, then 6 to 8, the same
  // division as for addition in the first term. Numbers up to 100 and money follow, with
  // moneyTopic first in its conversion form and then as calculation.
  return {
      {"第一单元 20以内的退位减法",
       {{"十几减9",
         card("破十法", "十几减 9 时，个位不够减，可以把十几分成 10 和几，先用 10 减 9 得 1，再把 1 和几合起来。比如 15 − 9：10 − 9 = 1，1 + 5 = 6。", "插图：一捆 10 根小棒和 5 根散的小棒，小朋友从整捆里拿走 9 根。",
              {{"破十法", "把十几分成 10 和几，先用 10 去减。"}, {"想加算减", "想 9 加几等于十几。"}},
              {{"拿走小棒", "有 13 根小棒，拿走 9 根，还剩几根？",
                {{"把 13 分成 10 和 3", "个位 3 不够减 9"},
                 {"10 − 9 = 1", "从整捆里拿走 9 根"},
                 {"1 + 3 = 4，还剩 4 根", ""}}}}),
         card("用减法解决问题", "“还剩多少”“多多少”“少多少”的问题都用减法。列式时大数写在前面。", "插图：书架上有 16 本书，小明借走了 9 本。",
              {{"还剩", "从总数里去掉一部分后留下的。"}},
              {{"借书", "书架上有 16 本书，借走 9 本，还剩几本？",
                {{"一共 16 本，借走 9 本", "求还剩用减法"},
                 {"16 − 9 = 7", "可以想 9 + 7 = 16"},
                 {"答：还剩 7 本。", ""}}}}),
         borrowTopic(9, 9)},
        {"十几减8、7、6",
         card("想加算减", "算十几减 8、7、6，可以想加法：14 − 8 = ？想 8 + 6 = 14，所以 14 − 8 = 6。也可以用破十法。", "插图：一张加减法对照表，8 + 6 = 14 和 14 − 8 = 6 用箭头连着。",
              {{"想加算减", "利用加法算式来算减法。"}},
              {{"想一想", "12 − 7 = ？",
                {{"想：7 加几等于 12？", "7 + 5 = 12"}, {"所以 12 − 7 = 5", ""}}}}),
         card("比多比少", "求一个数比另一个数多多少或少多少，都是从大数里去掉小数，用减法。", "插图：红花 13 朵，黄花 7 朵，排成两行对齐。",
              {{"多多少", "两个数相差的部分。"}},
              {{"比一比", "红花 13 朵，黄花 7 朵，红花比黄花多几朵？",
                {{"大数 13，小数 7", ""}, {"13 − 7 = 6", ""}, {"答：红花比黄花多 6 朵。", ""}}}}),
         borrowTopic(6, 8)}}},
      {"第二单元 100以内数的认识",
       {{"数的组成",
         card("十个十个地数", "10 个一是 1 个十，10 个十是 1 个百。一个两位数，左边是十位，表示几个十；右边是个位，表示几个一。比如 46 是由 4 个十和 6 个一组成的。", "插图：4 捆小棒（每捆 10 根）和 6 根散的小棒，旁边写着 46。",
              {{"十位", "从右边起第二位，表示几个十。"}, {"个位", "从右边起第一位，表示几个一。"}}),
         card("用数表示数量", "数数量多的东西时，可以十个十个地捆起来数，先数整捆，再数零散的。", "插图：彩带把小棒扎成一捆一捆。", {}),
         placeTopic(false)},
        {"比较大小",
         card("两位数比大小", "两位数比大小，先比十位，十位大的数就大；十位相同，再比个位。比如 58 > 53，因为十位都是 5，个位 8 比 3 大。", "插图：两列火车车厢上写着 58 和 53。",
              {{"数位", "数字所在的位置，如个位、十位。"}}),
         card("谁多谁少", "生活中比较数量，也是比较两个数的大小；求多多少，用大数减小数。", "插图：一班种了 46 棵树，二班种了 38 棵树。", {}),
         compareTopic(100)}}},
      {"第三单元 认识人民币",
       {{"认识元和角",
         card("人民币的单位", "人民币的单位有元、角、分。1 元 = 10 角，1 角 = 10 分。换算时，1 元可以换 10 个 1 角。", "插图：1 元硬币、5 角硬币、1 角硬币和 1 元纸币放在一起。",
              {{"元", "人民币的单位，1 元 = 10 角。"}, {"角", "人民币的单位，1 角 = 10 分。"}},
              {{"换一换", "2 元 5 角 = （　）角",
                {{"2 元 = 20 角", "1 元是 10 角"}, {"20 角 + 5 角 = 25 角", ""}}}}),
         card("付钱和找钱", "买东西付的钱比价钱多时，要找回钱：找回的钱 = 付的钱 − 价钱。", "插图：小卖部里，小朋友拿着 1 元硬币买 6 角的铅笔。",
              {{"找回", "多付的钱还给你。"}},
              {{"买铅笔", "一支铅笔 6 角，付 1 元，应找回几角？",
                {{"1 元 = 10 角", "先换成同一个单位"}, {"10 − 6 = 4", ""}, {"找回 4 角", ""}}}}),
         moneyTopic(false)},
        {"简单的计算",
         card("元的加减", "计算价钱时，单位相同才能直接相加减。几元加几元，还是几元。", "插图：文具店的价签：书包 45 元、文具盒 18 元。", {}),
         card("购物问题", "先想清楚要算“一共要多少钱”还是“还剩多少钱”，再列式计算。", "插图：小红拿着 50 元去买文具。", {}),
         moneyTopic(true)}}}};
}

std::vector<UnitSpec> grade2Term1() {
  // Both lessons of the length unit use the same topic, as do both lessons of the addition and
  // subtraction unit; their questions differ through the seed. Since these topics mix kinds of
  // problems, a change to one of them reaches both lessons. The rhymes are split into 2 to 5 and 6
  // to 9.
  return {
      {"第一单元 长度单位",
       {{"认识厘米和米",
         card("厘米和米", "量比较短的东西用厘米，量比较长的东西用米。1 米 = 100 厘米。用尺子量的时候，要把物体的一端对准 0 刻度。", "插图：一把直尺量橡皮，橡皮的左端对着 0，右端对着 4。",
              {{"厘米", "长度单位，量较短的物体，写作 cm。"}, {"米", "长度单位，量较长的物体，写作 m。"}},
              {{"换一换", "3 米 = （　）厘米",
                {{"1 米 = 100 厘米", ""}, {"3 米就是 3 个 100 厘米", ""}, {"3 米 = 300 厘米", ""}}}}),
         card("量一量", "量长度时，尺子要放正，起点对准 0；物体的另一端对着几，长度就是几厘米。", "插图：小朋友用米尺量黑板的长。",
              {{"刻度", "尺子上一小格一小格的线。"}},
              {{"剪彩带", "一根彩带长 50 厘米，剪去 18 厘米，还剩多少厘米？",
                {{"原来 50 厘米，剪去 18 厘米", "求还剩用减法"}, {"50 − 18 = 32", ""}, {"答：还剩 32 厘米。", ""}}}}),
         lengthTopic()},
        {"线段与长度计算",
         card("线段", "线段是直直的，有两个端点，可以量出长度。画线段时，从 0 刻度开始画到要画的长度。", "插图：尺子旁画着一条 6 厘米的线段，两端各有一个小点。",
              {{"线段", "直的、有两个端点的线。"}, {"端点", "线段两头的点。"}}),
         card("长度的计算", "长度相加减时，单位要相同。米和厘米混在一起时，先换成同一个单位。", "插图：两根绳子接在一起，一根 35 厘米，一根 40 厘米。", {}),
         lengthTopic()}}},
      {"第二单元 100以内的加法和减法",
       {{"两位数加两位数",
         card("笔算加法", "笔算两位数加两位数，相同数位要对齐，从个位加起；个位满十，向十位进 1。", "插图：竖式 38 + 25 写在方格纸上，个位上方有一个小小的进位 1。",
              {{"竖式", "把数位对齐上下排列的算式。"}, {"进位", "某一位满十，向前一位进一。"}}),
         card("解决问题", "求两部分一共有多少用加法；数比较大时，可以先估一估结果大约是多少。", "插图：二年级一班 36 人，二班 38 人，一起去看电影。",
              {{"估算", "先大概算一算结果在什么范围。"}}),
         twoDigitAddSubTopic()},
        {"两位数减两位数",
         card("笔算减法", "笔算两位数减两位数，相同数位对齐，从个位减起；个位不够减，从十位退 1，在个位上加 10 再减。", "插图：竖式 52 − 27，十位 5 上面点了一个小圆点表示退位。",
              {{"退位", "个位不够减时从十位借 1 当 10。"}}),
         card("验算", "减法可以用加法验算：差 + 减数 = 被减数。算完检查一下，更放心。", "插图：小朋友在草稿本上写着 25 + 27 = 52。",
              {{"验算", "用另一种方法检查计算结果。"}}),
         twoDigitAddSubTopic()}}},
      {"第三单元 表内乘法",
       {{"2～5的乘法口诀",
         card("乘法的含义", "几个相同的数相加，可以用乘法表示。3 个 4 相加，写成 4 × 3 或 3 × 4，读作“4 乘 3”。", "插图：3 个盘子，每盘 4 个桃。",
              {{"乘号", "“×”，表示几个相同的数相加。"}, {"因数", "乘法算式中相乘的数。"}, {"积", "乘法算式的得数。"}},
              {{"数桃子", "每盘 4 个桃，3 盘一共多少个？",
                {{"3 个 4 相加：4 + 4 + 4 = 12", ""}, {"用乘法：4 × 3 = 12", "口诀“三四十二”"}}}}),
         card("用口诀解决问题", "求几个几是多少，用乘法。先想口诀，再写得数和单位。", "插图：5 只小兔，每只拔了 2 个萝卜。",
              {{"口诀", "帮助记住乘法得数的顺口句子，如“二五一十”。"}},
              {{"拔萝卜", "5 只小兔每只拔 2 个萝卜，一共拔了几个？",
                {{"求 5 个 2 是多少", ""}, {"2 × 5 = 10", "口诀“二五一十”"}, {"答：一共拔了 10 个。", ""}}}}),
         mulTopic(2, 5)},
        {"6～9的乘法口诀",
         card("6～9的口诀", "6～9 的乘法口诀可以从前一句推出来：比如“六六三十六”，再加一个 6 就是“六七四十二”。", "插图：一张乘法口诀表，6～9 这几行用不同颜色标出。", {}),
         card("解决问题", "一共有几个相同的部分、每部分有多少，求总数用乘法。", "插图：7 排座位，每排 8 个。", {}),
         mulTopic(6, 9)}}}};
}

std::vector<UnitSpec> grade2Term2() {
  // Division follows the same split of the tables as multiplication did. The flags of mixedTopic
  // and placeTopic matter here: false and true separate sums without and with parentheses, and
  // true selects four-digit numbers. Card examples such as 42 ÷ 7 = 6 are typed by hand, so they
  // need checking when edited.
  return {
      {"第一单元 表内除法",
       {{"平均分",
         card("什么是平均分", "把一些东西分成几份，每份分得同样多，叫平均分。把 12 个桃平均分给 3 只小猴，每只分 4 个，写成 12 ÷ 3 = 4。", "插图：3 只小猴站成一排，每只面前有 4 个桃。",
              {{"平均分", "每份分得同样多。"}, {"除号", "“÷”，表示平均分。"}, {"商", "除法算式的得数。"}},
              {{"分桃", "12 个桃平均分给 3 只小猴，每只几个？",
                {{"平均分用除法：12 ÷ 3", ""}, {"想口诀“三四十二”", ""}, {"12 ÷ 3 = 4，每只 4 个", ""}}}}),
         card("两种分法", "平均分有两种问法：一种知道分成几份，求每份几个；另一种知道每份几个，求能分成几份。都用除法。", "插图：18 块饼干，每 6 块装一盒。",
              {{"被除数", "除号前面的数，表示要分的总数。"}, {"除数", "除号后面的数。"}},
              {{"装盒", "18 块饼干，每 6 块装一盒，能装几盒？",
                {{"求 18 里面有几个 6", ""}, {"18 ÷ 6 = 3", "口诀“三六十八”"}, {"答：能装 3 盒。", ""}}}}),
         divTopic(2, 5)},
        {"用乘法口诀求商",
         card("想口诀求商", "算除法时，想除数乘几等于被除数。比如 42 ÷ 7，想“六七四十二”，商是 6。", "插图：口诀卡片“六七四十二”和算式 42 ÷ 7 = 6 连在一起。", {}),
         card("解决问题", "先判断是不是平均分，再列除法算式；得数后面写上单位。", "插图：56 名同学平均分成 8 组做游戏。", {}),
         divTopic(6, 9)}}},
      {"第二单元 混合运算",
       {{"先乘除后加减",
         card("运算顺序", "一个算式里既有乘除又有加减，要先算乘除，再算加减。比如 20 + 3 × 5，先算 3 × 5 = 15，再算 20 + 15 = 35。", "插图：算式下面画着两条弧线，标出先算的一步和后算的一步。",
              {{"运算顺序", "算式里先算什么、后算什么的规定。"}, {"脱式计算", "一步一步写出计算过程。"}}),
         card("两步计算的问题", "遇到两步才能解决的问题，先想第一步求什么，再想第二步。可以分步列式，也可以列综合算式。", "插图：文具店里，笔记本每本 4 元，钢笔每支 9 元。", {}),
         mixedTopic(false)},
        {"有小括号的算式",
         card("小括号", "算式里有小括号，要先算小括号里面的。比如（18 + 6）÷ 4，先算 18 + 6 = 24，再算 24 ÷ 4 = 6。", "插图：一对小括号像两只小手，把要先算的部分抱在中间。",
              {{"小括号", "“（ ）”，括号里的部分要先算。"}}),
         card("列综合算式", "两步计算的问题，如果要先算加减再算乘除，就要添上小括号。", "插图：两箱苹果倒在一起再平均分装。", {}),
         mixedTopic(true)}}},
      {"第三单元 万以内数的认识",
       {{"数的读写与组成",
         card("千和万", "10 个一百是一千，10 个一千是一万。四位数从左往右是千位、百位、十位、个位。写数时，哪一位一个也没有，就写 0 占位。", "插图：数位顺序表，千位、百位、十位、个位依次排开，下面摆着计数器。",
              {{"千位", "从右边起第四位。"}, {"数位顺序表", "按个、十、百、千、万排列的表。"}}),
         card("整百整千地数", "数量大的东西可以一百一百地数，或一千一千地数。几个一百就是几百。", "插图：一盒盒回形针，每盒 100 个。", {}),
         placeTopic(true)},
        {"比较大小",
         card("万以内数比大小", "位数多的数大；位数相同时，从最高位比起，最高位大的数就大，相同就比下一位。", "插图：两块写着 3506 和 3560 的牌子。", {}),
         card("排排序", "几个数排顺序时，可以两个两个地比较，再按从小到大或从大到小写出来。", "插图：四座山的高度标在山顶上。", {}),
         compareTopic(9999)}}}};
}

std::vector<UnitSpec> grade3Term1() {
  // The conversion rates named in the card texts, 60 秒 to a 分 and 60 分 to a 时, must agree with the
  // 60 that timeTopic uses. The two addition and subtraction lessons share bigAddSubTopic, which
  // mixes both operations.
  return {
      {"第一单元 时、分、秒",
       {{"认识秒",
         card("时、分、秒", "钟面上走得最快的针是秒针。秒针走 1 小格是 1 秒，走 1 圈是 60 秒，也就是 1 分。分针走 1 圈是 60 分，也就是 1 时。", "插图：一个大钟面，时针、分针、秒针用三种颜色画出来。",
              {{"秒", "比分小的时间单位，1 分 = 60 秒。"}, {"时", "1 时 = 60 分。"}},
              {{"换一换", "3 分 = （　）秒",
                {{"1 分 = 60 秒", ""}, {"3 分就是 3 个 60 秒", ""}, {"3 分 = 180 秒", ""}}}}),
         card("经过的时间", "求经过了多长时间，可以数分针走了多少个小格，也可以用结束时刻减开始时刻。", "插图：两只钟表，一只是 8:10，另一只是 8:35。",
              {{"时刻", "某一个时间点，比如 8:10。"}, {"经过时间", "两个时刻之间的时间长短。"}},
              {{"做作业", "从 8:10 写到 8:35，写了多少分钟？",
                {{"分针从 10 走到 35", ""}, {"35 − 10 = 25", ""}, {"写了 25 分钟", ""}}}}),
         timeTopic(false)},
        {"时间的计算",
         card("时间的换算与计算", "计算时间时单位要统一。几时换成分，就是几个 60 分。", "插图：火车时刻表的一部分。", {}),
         card("安排时间", "把几件事用的时间加起来，就是一共用的时间。合理安排时间，做事更有条理。", "插图：小明的周末时间安排表。", {}),
         timeTopic(true)}}},
      {"第二单元 万以内的加法和减法",
       {{"三位数加三位数",
         card("笔算三位数加法", "相同数位对齐，从个位加起；哪一位满十，就向前一位进 1。", "插图：竖式 356 + 278，个位和十位上方都有小小的进位 1。",
              {{"连续进位", "几个数位都满十，要依次进位。"}},
              {{"算一算", "356 + 278 = ？",
                {{"个位：6 + 8 = 14，写 4 进 1", ""}, {"十位：5 + 7 + 1 = 13，写 3 进 1", ""}, {"百位：3 + 2 + 1 = 6，得 634", ""}}}}),
         card("估算", "算之前可以先估一估：把数看成接近的整百数，得数大约是多少，算完再对照。", "插图：商店里电饭锅 298 元，电风扇 185 元。",
              {{"估算", "用接近的整百、整十数粗略计算。"}},
              {{"买电器", "电饭锅 298 元，电风扇 185 元，一共大约多少元？",
                {{"298 看成 300，185 看成 200", ""}, {"300 + 200 = 500", "大约 500 元"}}}}),
         bigAddSubTopic()},
        {"三位数减三位数",
         card("笔算三位数减法", "相同数位对齐，从个位减起；哪一位不够减，从前一位退 1 当 10。被减数中间有 0 时要连续退位。", "插图：竖式 503 − 248，十位的 0 上点着退位点。", {}),
         card("验算减法", "减法可以用加法验算，也可以用被减数减差看是不是等于减数。", "插图：草稿纸上的验算竖式。", {}),
         bigAddSubTopic()}}},
      {"第三单元 多位数乘一位数",
       {{"口算乘法",
         card("整十、整百数乘一位数", "口算 30 × 4，可以想 3 × 4 = 12，再在后面添一个 0，是 120。两位数乘一位数，可以把两位数拆成整十数和一位数分别去乘。", "插图：一捆一捆的小棒，每捆 10 根，摆成 4 组。", {}),
         card("解决问题", "求几个几是多少用乘法；数大一些时先拆开再算。", "插图：每辆车坐 24 人，有 3 辆车。", {}),
         mulOneDigitTopic(false)},
        {"笔算乘法",
         card("笔算多位数乘一位数", "用一位数依次去乘多位数的每一位，从个位乘起；哪一位乘得的积满几十，就向前一位进几。", "插图：竖式 128 × 3，各位上写着小小的进位数字。", {}),
         card("估一估", "算之前把多位数看成整百数估一估，能发现算得对不对。", "插图：一箱书 198 本，3 箱大约多少本。", {}),
         mulOneDigitTopic(true)}}}};
}

std::vector<UnitSpec> grade3Term2() {
  // In each unit the first lesson passes false and the second true. For division and
  // multiplication this moves from mental to written methods, and for area from converting units
  // to computing areas.
  return {
      {"第一单元 除数是一位数的除法",
       {{"口算除法",
         card("整十、整百数除以一位数", "口算 60 ÷ 3，想 6 ÷ 3 = 2，60 ÷ 3 = 20。两位数除以一位数，可以把被除数拆开，分别去除再合起来。", "插图：6 捆小棒平均分成 3 份。",
              {{"拆分", "把一个数分成几个容易计算的部分。"}},
              {{"分小棒", "48 ÷ 4 = ？",
                {{"把 48 分成 40 和 8", ""}, {"40 ÷ 4 = 10，8 ÷ 4 = 2", ""}, {"10 + 2 = 12", ""}}}}),
         card("平均分的问题", "把一个数量平均分成几份，求每份是多少，用除法。", "插图：图书管理员把 84 本书平均放到 4 个书架上。",
              {{"每份数", "平均分后每一份的数量。"}},
              {{"放书", "84 本书平均放到 4 个书架上，每个书架放几本？",
                {{"84 ÷ 4", "把 84 分成 80 和 4"}, {"80 ÷ 4 = 20，4 ÷ 4 = 1", ""}, {"答：每个书架放 21 本。", ""}}}}),
         divOneDigitTopic(false)},
        {"笔算除法",
         card("笔算除法", "从被除数的最高位除起；最高位不够除，就看前两位。除到哪一位，商就写在哪一位上面。", "插图：一个写好的除法竖式，商写在被除数上面。", {}),
         card("验算除法", "没有余数的除法可以用乘法验算：商 × 除数 = 被除数。", "插图：草稿纸上写着 32 × 4 = 128。", {}),
         divOneDigitTopic(true)}}},
      {"第二单元 两位数乘两位数",
       {{"口算乘法",
         card("两位数乘整十数", "口算 23 × 30，先算 23 × 3 = 69，再在末尾添一个 0，是 690。", "插图：每盒 23 支彩笔，摆了 30 盒。",
              {{"整十数", "个位是 0 的两位数，如 30。"}},
              {{"算一算", "23 × 30 = ？",
                {{"先算 23 × 3 = 69", ""}, {"再在末尾添 0", ""}, {"23 × 30 = 690", ""}}}}),
         card("解决问题", "每份数和份数都比较大时，用乘法求总数更快。", "插图：学校礼堂每排 24 个座位，有 18 排。",
              {{"总数", "一共有多少。"}},
              {{"礼堂座位", "每排 24 个座位，有 18 排，一共多少个座位？",
                {{"24 × 8 = 192", "先用个位乘"}, {"24 × 10 = 240", "再用十位乘"}, {"192 + 240 = 432，一共 432 个", ""}}}}),
         mul2x2Topic(false)},
        {"笔算乘法",
         card("笔算两位数乘两位数", "先用第二个因数个位上的数去乘，再用十位上的数去乘，乘得的数末位要和十位对齐，最后把两次乘得的积加起来。", "插图：竖式 36 × 24，第二行向左错开一位。", {}),
         card("估算与检查", "把两个因数看成整十数估一估，积大约是多少，可以检查笔算的结果。", "插图：36 看成 40，24 看成 20。", {}),
         mul2x2Topic(true)}}},
      {"第三单元 面积",
       {{"面积和面积单位",
         card("什么是面积", "物体表面或封闭图形的大小，叫作它们的面积。常用的面积单位有平方厘米、平方分米和平方米。1 平方分米 = 100 平方厘米。", "插图：一个边长 1 厘米的小正方形和一个边长 1 分米的正方形放在一起比较。",
              {{"面积", "物体表面或封闭图形的大小。"}, {"平方厘米", "边长 1 厘米的正方形的面积。"}},
              {{"换一换", "3 平方分米 = （　）平方厘米",
                {{"1 平方分米 = 100 平方厘米", ""}, {"3 × 100 = 300", ""}, {"3 平方分米 = 300 平方厘米", ""}}}}),
         card("用面积单位量", "用边长 1 米的正方形去铺，铺了几个就是几平方米。", "插图：地面上画着一格一格的正方形。",
              {{"平方米", "边长 1 米的正方形的面积。"}},
              {{"铺地垫", "一块地长 4 米、宽 3 米，需要几块 1 平方米的地垫？",
                {{"面积：4 × 3 = 12（平方米）", ""}, {"1 平方米铺 1 块", ""}, {"需要 12 块", ""}}}}),
         areaTopic(false)},
        {"长方形、正方形面积的计算",
         card("面积公式", "长方形的面积 = 长 × 宽；正方形的面积 = 边长 × 边长。计算时单位要统一。", "插图：一个长 5 厘米、宽 3 厘米的长方形被分成 15 个小方格。", {}),
         card("生活中的面积", "求菜地、桌面、墙面有多大，就是求它们的面积。", "插图：一块长方形菜地，旁边标着长和宽。", {}),
         areaTopic(true)}}}};
}

Volume makeVolume(int grade, int term, const std::vector<UnitSpec>& units) {
  // Numbers units and lessons from 1 in table order. Those numbers go only into the seeds; the
  // labels that readers see come from the tables.
  Volume volume{"math", grade, term, {}};
  int u = 0;
  for (const UnitSpec& unitSpec : units) {
    ++u;
    Unit unit;
    unit.label = unitSpec.label;
    // Starts again for each unit, so the seed needs the unit number as well to stay different
    // between lessons.
    int l = 0;
    for (const LessonSpec& lessonSpec : unitSpec.lessons) {
      ++l;
      // The first lesson of the second unit in grade 1, term 2 gets "math-1-2-2-1". The seed
      // depends on position, not on title: renaming a lesson keeps its questions, while inserting
      // one in front of it gives it, and the lessons behind it in that unit, a new seed and other
      // questions.
      unit.lessons.push_back(makeLesson(lessonSpec, "math-" + num(grade) + "-" + num(term) + "-" +
                                                        num(u) + "-" + num(l)));
    }
    volume.units.push_back(std::move(unit));
  }
  return volume;
}

}  // namespace

// Generates all six volumes anew on each call, in order of grade and term. The grade and term
// numbers are passed separately from the table function, so each pair has to match; a mix-up would
// mislabel the volume and change its seeds.
std::vector<Volume> mathVolumes() {
  return {makeVolume(1, 1, grade1Term1()), makeVolume(1, 2, grade1Term2()),
          makeVolume(2, 1, grade2Term1()), makeVolume(2, 2, grade2Term2()),
          makeVolume(3, 1, grade3Term1()), makeVolume(3, 2, grade3Term2())};
}

}  // namespace kivo::dev
