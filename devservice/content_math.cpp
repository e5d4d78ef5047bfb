// Mathematics for grades 1–3. Each lesson has two knowledge points: the
// calculation itself (k1) and using it in everyday problems (k2). The
// lessons and their knowledge cards are read from the data files of the
// content folder (math-g1t1.json …); the questions are generated here from
// the topic a lesson names, so every reference answer is computed, not typed.

#include "content.h"
#include "content_build.h"
#include "content_loader.h"

#include <algorithm>
#include <functional>
#include <set>

namespace kivo::dev {

namespace {

using build::num;
using build::Rng;

// One generated exercise, later turned into a choice, text or written question, or a worked
// example on a card. An item that leaves options empty must have a plain integer as its answer,
// because choiceOf then passes the answer to std::stoi to build the wrong choices.
struct Item {
  std::string prompt;
  std::string answer;
  std::string explanation;
  std::vector<Step> steps;
  std::vector<std::string> options;  // fixed choices; empty: numbers near the answer
  // subjectiveOf uses this as the reference and falls back to the bare answer when it is empty. It
  // holds the equations first, then a line starting with 答.
  std::string solution;              // a full written solution (extension items)
};
using Maker = std::function<Item(Rng&)>;

// The three makers are called many times over by makeLesson, all drawing from one Rng. They are
// kept after the function that built the topic has returned, so their lambdas must capture by
// value.
struct Topic {
  Maker basic;      // a calculation
  Maker applied;    // an everyday problem with one step
  Maker extension;  // a problem with two steps
};

// ---- words and numbers ------------------------------------------------------

struct Thing {
  // The three strings are joined around numbers without further grammar, as in 3 个苹果, so name must
  // not carry a measure word of its own.
  std::string name;
  std::string unit;       // measure word
  // mulStory uses this twice in one sentence, after 每 and after the number of groups: 每盘有 4 个苹果，3
  // 盘. It therefore has to work as a counting word too.
  std::string container;  // what holds several of them
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. twoNames relies on it holding at least two different names.
const std::vector<std::string>& names() {
  static const std::vector<std::string> n = {"小明", "小红", "乐乐", "朵朵", "小刚",
                                             "小丽", "明明", "小华", "丁丁", "冬冬"};
  return n;
}

const std::vector<Thing>& things() {
  static const std::vector<Thing> t = {
      {"苹果", "个", "盘"}, {"铅笔", "支", "盒"},   {"故事书", "本", "层"},
      {"气球", "个", "束"}, {"小红花", "朵", "束"}, {"贴纸", "张", "袋"},
      {"橘子", "个", "袋"}, {"彩笔", "支", "盒"},   {"小鱼", "条", "缸"}};
  return t;
}

// The second name is redrawn until it differs from the first, so a story never has a child giving
// things to himself. The number of draws varies, and each one advances the shared rng.
std::pair<std::string, std::string> twoNames(Rng& rng) {
  const std::string a = rng.pick(names());
  std::string b = rng.pick(names());
  while (b == a) {
    b = rng.pick(names());
  }
  return {a, b};
}

// Works for 0 to 99 only, since digits has ten entries and n / 10 indexes it directly. Teens drop
// the leading 一 and whole tens drop the final digit: 15 gives 十五, 20 gives 二十, 42 gives 四十二.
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
  // a and b are copies, so swapping them leaves the caller's order alone: 7 × 3 is still printed
  // that way while its rhyme reads 三七二十一.
  if (a > b) {
    std::swap(a, b);
  }
  // Products below ten take 得 between factors and result, so 2 × 3 gives 二三得六 and 3 × 4 gives
  // 三四十二. The product must stay below 100 for chineseNumber.
  const int c = a * b;
  return chineseNumber(a) + chineseNumber(b) + (c < 10 ? "得" : "") + chineseNumber(c);
}

// The symbol is a string rather than a char because the shapes used take several bytes each in
// UTF-8, so the fill constructor of std::string could not repeat them. Zero or less gives an empty
// string.
std::string stars(int n, const std::string& symbol) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += symbol;
  }
  return s;
}

// ---- makers -------------------------------------------------------------------

Item addItem(int a, int b) {
  // The item starts with a general explanation, and the branches below pick the steps by the size
  // of the numbers. The first two also replace the explanation, while the last one keeps it.
  const int c = a + b;
  Item it{"计算：" + num(a) + " + " + num(b) + " = （　）",
          num(c),
          num(a) + " 和 " + num(b) + " 合起来是 " + num(c) + "。",
          {},
          {},
          {}};
  // What a lacks to reach the next ten. It is only used in the branch below, where a has one
  // digit: for 9 + 6 it is 1, so 6 splits into 1 and 5 and the last step is 10 + 5 = 15.
  const int need = 10 - a % 10;
  // The sum must exceed 10, not merely reach it, so that something is left of b after filling up
  // the ten. 4 + 6 has nothing left over and goes to the counting branch instead.
  if (a < 10 && b < 10 && c > 10) {
    it.steps = {{"把 " + num(b) + " 分成 " + num(need) + " 和 " + num(b - need),
                 num(a) + " 和 " + num(need) + " 正好凑成 10"},
                {num(a) + " + " + num(need) + " = 10", ""},
                {"10 + " + num(b - need) + " = " + num(c), "这就是“凑十法”"}};
    it.explanation = "用凑十法：" + num(a) + " + " + num(need) + " = 10，10 + " + num(b - need) +
                     " = " + num(c) + "。";
  } else if (a >= 10 || b >= 10) {
    // The sum of the ones digits decides whether a carry is mentioned: 27 + 15 gives 7 + 5 = 12,
    // so 1 moves to the tens, while 21 + 15 gives 6 and moves nothing.
    const int ones = a % 10 + b % 10;
    it.steps = {{"个位相加：" + num(a % 10) + " + " + num(b % 10) + " = " + num(ones),
                 ones >= 10 ? "满十，向十位进 1" : "个位没有满十"},
                {"十位相加：" + num(a / 10 % 10) + " + " + num(b / 10 % 10) +
                     (ones >= 10 ? " + 1" : "") + " = " + num(c / 10),
                 "别忘了加上进上来的 1"},
                {"所以 " + num(a) + " + " + num(b) + " = " + num(c), ""}};
    it.explanation = "相同数位对齐，从个位加起：" + num(a) + " + " + num(b) + " = " + num(c) + "。";
  } else {
    // Only one-digit numbers with a sum of at most 10 arrive here, few enough to count on from a.
    it.steps = {{"从 " + num(a) + " 往后数 " + num(b) + " 个", "可以用小棒或手指帮忙"},
                {num(a) + " + " + num(b) + " = " + num(c), ""}};
  }
  return it;
}

// Expects b to be no larger than a, and the topics choose b that way. Otherwise the answer would
// be negative and the steps would make no sense.
Item subItem(int a, int b) {
  const int c = a - b;
  Item it{"计算：" + num(a) + " − " + num(b) + " = （　）",
          num(c),
          "从 " + num(a) + " 里去掉 " + num(b) + "，还剩 " + num(c) + "。",
          {},
          {},
          {}};
  // Numbers from 11 to 19 whose ones digit is too small for b. For 15 − 8 the steps are 10 − 8 = 2
  // and 2 + 5 = 7. Because b exceeds the ones digit here it is at least 2, so first stays between
  // 1 and 8.
  if (a > 10 && a < 20 && b < 10 && a % 10 < b) {
    const int first = 10 - b;
    it.steps = {{"把 " + num(a) + " 分成 10 和 " + num(a - 10),
                 "个位的 " + num(a - 10) + " 不够减 " + num(b)},
                {"10 − " + num(b) + " = " + num(first), "先用 10 减"},
                {num(first) + " + " + num(a - 10) + " = " + num(c), "这就是“破十法”"}};
    it.explanation = "用破十法：10 − " + num(b) + " = " + num(first) + "，" + num(first) + " + " +
                     num(a - 10) + " = " + num(c) + "。";
  } else if (a >= 10) {
    // True when the ones digit of a is smaller than that of b; the printed ones step then uses ten
    // more. For 52 − 27 it shows 12 − 7 = 5. A case such as 10 − 3 also lands here, since the
    // branch above needs a greater than 10.
    const bool borrow = a % 10 < b % 10;
    it.steps = {{"个位相减：" + std::string(borrow ? "不够减，从十位退 1 当 10，" : "") +
                     num(a % 10 + (borrow ? 10 : 0)) + " − " + num(b % 10) + " = " +
                     num(a % 10 + (borrow ? 10 : 0) - b % 10),
                 borrow ? "退位后十位要少 1" : "个位够减"},
                {"再算十位和更高的数位", ""},
                {"所以 " + num(a) + " − " + num(b) + " = " + num(c), "可以用加法验算"}};
    // The check adds the result back to b, which gives the pupil a second way to confirm the
    // answer: 52 − 27 = 25, then 25 + 27 = 52.
    it.explanation = "相同数位对齐，从个位减起：" + num(a) + " − " + num(b) + " = " + num(c) +
                     "。验算：" + num(c) + " + " + num(b) + " = " + num(a) + "。";
  } else {
    it.steps = {{"从 " + num(a) + " 往前数 " + num(b) + " 个",
                 "想一想：几加 " + num(b) + " 等于 " + num(a)},
                {num(a) + " − " + num(b) + " = " + num(c), ""}};
  }
  return it;
}

// Stories about a class or a school, for numbers too big for one child's things.
struct BigStory {
  // fill replaces one {a} and one {b}, so a template must contain each mark exactly once.
  std::string add;      // {a} and {b} stand for the numbers
  // The wording says the first number is the larger one, so it may only be filled with a greater
  // than b.
  std::string compare;  // how many more {a} than {b}
  std::string unit;
};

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

// Takes the template by value and edits that copy, which leaves the shared list in bigStories
// unchanged for the next question.
std::string fill(std::string text, int a, int b) {
  text = build::replaceFirst(text, "{a}", num(a));
  return build::replaceFirst(text, "{b}", num(b));
}

// "9 + （　）= 15": subtraction thought of as addition.
Item missingAddendItem(int a, int b) {
  const int c = a + b;
  return {num(a) + " + （　）= " + num(c),
          num(b),
          "想：" + num(a) + " 加几等于 " + num(c) + "？" + num(c) + " − " + num(a) + " = " +
              num(b) + "，所以填 " + num(b) + "。",
          {{"想：" + num(a) + " 加几等于 " + num(c), "想加算减"},
           {num(c) + " − " + num(a) + " = " + num(b), ""},
           {"括号里填 " + num(b), "再算一遍检查：" + num(a) + " + " + num(b) + " = " + num(c)}},
          {},
          {}};
}

// Both the small and the large stories ask for a + b; only the setting and the unit depend on the
// size of the sum.
Item addStory(Rng& rng, int a, int b) {
  // Names and thing are drawn before the size check, so rng advances even when a large story uses
  // neither. Moving these lines below the check would change everything drawn after them.
  const auto [n1, n2] = twoNames(rng);
  const Thing& t = rng.pick(things());
  Item it;
  // Sums up to 20 are told with one child's belongings. Anything larger moves to a school or
  // orchard, where such amounts are believable, and returns early.
  if (a + b > 20) {
    const BigStory& story = rng.pick(bigStories());
    it.prompt = fill(story.add, a, b);
    it.answer = num(a + b);
    it.explanation = "求一共有多少，用加法：" + num(a) + " + " + num(b) + " = " + num(a + b) +
                     "（" + story.unit + "）。";
    it.steps = {{"找出已知的两个数：" + num(a) + " 和 " + num(b), "题目问的是“一共”"},
                {"合起来用加法：" + num(a) + " + " + num(b) + " = " + num(a + b), "相同数位对齐"},
                {"答：一共有 " + num(a + b) + " " + story.unit + "。", "别忘了写单位"}};
    return it;
  }
  // Two wordings of the same sum: something is added to what one child has, or the belongings of
  // two children are counted together. The answer and the steps below fit both.
  if (rng.range(0, 1) == 0) {
    it.prompt = n1 + "有 " + num(a) + " " + t.unit + t.name + "，" + n2 + "又送给" + n1 + " " +
                num(b) + " " + t.unit + "，现在" + n1 + "一共有多少" + t.unit + "？";
  } else {
    it.prompt = n1 + "有 " + num(a) + " " + t.unit + t.name + "，" + n2 + "有 " + num(b) + " " +
                t.unit + t.name + "，两人一共有多少" + t.unit + "？";
  }
  it.answer = num(a + b);
  it.explanation = "求一共有多少，用加法：" + num(a) + " + " + num(b) + " = " + num(a + b) + "（" +
                   t.unit + "）。";
  it.steps = {{"找出已知的两个数：" + num(a) + " 和 " + num(b), "题目问的是“一共”"},
              {"合起来用加法：" + num(a) + " + " + num(b) + " = " + num(a + b), ""},
              {"答：一共有 " + num(a + b) + " " + t.unit + "。", "别忘了写单位"}};
  return it;
}

// Needs b smaller than a, because the wordings ask how many more the first has or how many remain.
// The topics pass b of at least 1 and below a.
Item subStory(Rng& rng, int a, int b) {
  const auto [n1, n2] = twoNames(rng);
  const Thing& t = rng.pick(things());
  Item it;
  // Above 20 only the comparing story exists, since BigStory has no text about giving away.
  // Smaller numbers choose between both meanings of subtraction.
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
  // Kept in a variable because it is needed twice, for the story and for the hint in the first
  // step. Drawing again there could pair a giving-away story with a comparing hint.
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
  const int d = a - b + c;
  Item it;
  // More than 40 people would not suit a bus, so the setting becomes a sports hall while the
  // calculation stays the same.
  if (a > 40) {
    it.prompt = "体育馆里原来有 " + num(a) + " 人在看比赛，走了 " + num(b) + " 人，又来了 " +
                num(c) + " 人。现在体育馆里有多少人？";
  } else {
    it.prompt = "公交车上原来有 " + num(a) + " 人，到站后下去 " + num(b) + " 人，又上来 " + num(c) +
                " 人。现在车上有多少人？";
  }
  it.answer = num(d);
  it.explanation = "先算下车后剩下的人数，再加上上车的人数：" + num(a) + " − " + num(b) + " + " +
                   num(c) + " = " + num(d) + "（人）。";
  it.steps = {
      {"走了 " + num(b) + " 人：" + num(a) + " − " + num(b) + " = " + num(a - b), "离开用减法"},
      {"又来了 " + num(c) + " 人：" + num(a - b) + " + " + num(c) + " = " + num(d), "来了用加法"}};
  it.solution = num(a) + " − " + num(b) + " + " + num(c) + " = " + num(d) + "（人）\n答：现在有 " +
                num(d) + " 人。";
  return it;
}

// Two purchases from a sum of money: a − b − c.
Item shopStory(Rng& rng, int a, int b, int c, const std::string& unit) {
  const std::string name = rng.pick(names());
  // The ranges of the callers keep this positive. The tightest case is 15 with purchases of 8 and
  // 6, which leaves 1. The steps add the purchases first, so b + c is shown as a number of its
  // own.
  const int d = a - b - c;
  Item it;
  it.prompt = name + "带了 " + num(a) + " " + unit + "，买一本笔记本用去 " + num(b) + " " + unit +
              "，买一支笔用去 " + num(c) + " " + unit + "，还剩多少" + unit + "？";
  it.answer = num(d);
  it.explanation = "可以先算一共用去多少：" + num(b) + " + " + num(c) + " = " + num(b + c) +
                   "，再算还剩多少：" + num(a) + " − " + num(b + c) + " = " + num(d) + "（" + unit +
                   "）。";
  it.steps = {{"一共用去：" + num(b) + " + " + num(c) + " = " + num(b + c), "两样东西的钱合起来"},
              {"还剩：" + num(a) + " − " + num(b + c) + " = " + num(d), ""}};
  it.solution = num(b) + " + " + num(c) + " = " + num(b + c) + "（" + unit + "）\n" + num(a) +
                " − " + num(b + c) + " = " + num(d) + "（" + unit + "）\n答：还剩 " + num(d) + " " +
                unit + "。";
  return it;
}

// New books handed out to two grades: a − b − c.
Item booksStory(int a, int b, int c) {
  // The caller keeps at least 20 books over. The steps add the two grades first, while the
  // solution subtracts twice in a row; both reach the same result, e.g. 600 − 200 − 150 = 250.
  const int d = a - b - c;
  Item it;
  it.prompt = "学校运来 " + num(a) + " 本新书，一年级领走 " + num(b) + " 本，二年级领走 " + num(c) +
              " 本，还剩多少本？";
  it.answer = num(d);
  it.explanation = "可以先算两个年级一共领走多少：" + num(b) + " + " + num(c) + " = " + num(b + c) +
                   "，再算还剩：" + num(a) + " − " + num(b + c) + " = " + num(d) + "（本）。";
  it.steps = {{"一共领走：" + num(b) + " + " + num(c) + " = " + num(b + c), "也可以连续减两次"},
              {"还剩：" + num(a) + " − " + num(b + c) + " = " + num(d), ""}};
  it.solution = num(a) + " − " + num(b) + " − " + num(c) + " = " + num(d) + "（本）\n答：还剩 " +
                num(d) + " 本。";
  return it;
}

// Builds a one-step item for the topics that write their story in place. Options and solution stay
// empty, so a choice question gets number options and the number is the only reference.
Item storyItem(std::string prompt, int answer, std::string explanation, std::vector<Step> steps) {
  Item it;
  it.prompt = std::move(prompt);
  it.answer = num(answer);
  it.explanation = std::move(explanation);
  it.steps = std::move(steps);
  return it;
}

// For factors from the multiplication table, because the explanation quotes the rhyme. Larger
// factors go to mulTwoPartItem, mulColumnItem or mul2x2Item, which need no rhyme.
Item mulItem(int a, int b) {
  const int c = a * b;
  Item it{
      "计算：" + num(a) + " × " + num(b) + " = （　）",
      num(c),
      "想乘法口诀“" + rhyme(a, b) + "”，" + num(a) + " × " + num(b) + " = " + num(c) + "。",
      {{"想口诀：" + rhyme(a, b), "口诀里先说小的数"},
       {num(a) + " × " + num(b) + " = " + num(c), "表示 " + num(b) + " 个 " + num(a) + " 相加"}},
      {},
      {}};
  return it;
}

// a is the size of one group and b the number of groups, and each wording keeps that order, so a ×
// b in the steps matches the story.
Item mulStory(Rng& rng, int a, int b) {
  const Thing& t = rng.pick(things());
  const std::string& box = t.container;
  Item it;
  // The number of groups is tested before their size. With 25 × 12 both this test and the next
  // would hold, and the seats story wins because it can carry many rows as well as long ones.
  if (b > 10) {
    it.prompt = "礼堂里每排有 " + num(a) + " 个座位，一共有 " + num(b) + " 排，一共有多少个座位？";
    it.answer = num(a * b);
    it.explanation = "求 " + num(b) + " 个 " + num(a) + " 是多少，用乘法：" + num(a) + " × " +
                     num(b) + " = " + num(a * b) + "（个）。";
    it.steps = {{"每排 " + num(a) + " 个，有 " + num(b) + " 排", "求几个几是多少用乘法"},
                {num(a) + " × " + num(b) + " = " + num(a * b), ""}};
    return it;
  }
  // Groups of more than 20 become boxes of exercise books, as a plate of 30 apples would read
  // oddly. What remains has at most 20 in a group and at most 10 groups.
  if (a > 20) {
    it.prompt = "每箱有 " + num(a) + " 本练习本，" + num(b) + " 箱一共有多少本？";
    it.answer = num(a * b);
    it.explanation = "求 " + num(b) + " 个 " + num(a) + " 是多少，用乘法：" + num(a) + " × " +
                     num(b) + " = " + num(a * b) + "（本）。";
    it.steps = {{"每箱 " + num(a) + " 本，有 " + num(b) + " 箱", "求几个几是多少用乘法"},
                {num(a) + " × " + num(b) + " = " + num(a * b), ""}};
    return it;
  }
  it.prompt = "每" + box + "有 " + num(a) + " " + t.unit + t.name + "，" + num(b) + " " + box +
              "一共有多少" + t.unit + "？";
  it.answer = num(a * b);
  it.explanation = "求 " + num(b) + " 个 " + num(a) + " 是多少，用乘法：" + num(a) + " × " +
                   num(b) + " = " + num(a * b) + "（" + t.unit + "）。";
  it.steps = {{"每" + box + " " + num(a) + " " + t.unit + "，有 " + num(b) + " " + box,
               "几个相同的数相加，可以用乘法"},
              {num(a) + " × " + num(b) + " = " + num(a * b), ""}};
  return it;
}

// Rows of flowers plus some left over: a × b + c.
Item rowsStory(int a, int b, int c) {
  // The multiplication must come first in the steps, as the extra pots are not part of a row: 6 ×
  // 4 = 24, then 24 + 5 = 29.
  const int d = a * b + c;
  Item it;
  it.prompt = "花坛里每排摆 " + num(a) + " 盆花，摆了 " + num(b) + " 排，还有 " + num(c) +
              " 盆没有摆。一共有多少盆花？";
  it.answer = num(d);
  it.explanation = "先算摆好的：" + num(a) + " × " + num(b) + " = " + num(a * b) +
                   "，再加上没摆的：" + num(a * b) + " + " + num(c) + " = " + num(d) + "（盆）。";
  it.steps = {{"摆好的：" + num(a) + " × " + num(b) + " = " + num(a * b), "先算乘法"},
              {"一共：" + num(a * b) + " + " + num(c) + " = " + num(d), "再算加法"}};
  it.solution = num(a) + " × " + num(b) + " + " + num(c) + " = " + num(d) + "（盆）\n答：一共有 " +
                num(d) + " 盆花。";
  return it;
}

// The first argument is the dividend and the second the divisor. a must not be zero and must
// divide c exactly, which the caller ensures by passing a × k; a remainder would be dropped
// silently.
Item divItem(int c, int a) {
  const int b = c / a;
  return {
      "计算：" + num(c) + " ÷ " + num(a) + " = （　）",
      num(b),
      "想乘法口诀“" + rhyme(a, b) + "”，所以 " + num(c) + " ÷ " + num(a) + " = " + num(b) + "。",
      {{"想：" + num(a) + " 乘几等于 " + num(c) + "？", "用乘法口诀求商"},
       {"口诀“" + rhyme(a, b) + "”", ""},
       {num(c) + " ÷ " + num(a) + " = " + num(b), ""}},
      {},
      {}};
}

// Like divItem it expects c to be an exact multiple of a. The quotient is the answer in each
// wording, though what it counts differs.
Item divStory(Rng& rng, int c, int a) {
  const Thing& t = rng.pick(things());
  Item it;
  if (c > 50) {
    it.prompt = "把 " + num(c) + " 本书平均放到 " + num(a) + " 个书架上，每个书架放几本？";
    it.answer = num(c / a);
    it.explanation = "平均分，用除法：" + num(c) + " ÷ " + num(a) + " = " + num(c / a) + "（本）。";
    it.steps = {{"把 " + num(c) + " 平均分成 " + num(a) + " 份", "平均分用除法"},
                {num(c) + " ÷ " + num(a) + " = " + num(c / a), "可以用乘法验算"}};
    return it;
  }
  // The same division has two meanings. Sharing 12 apples among 3 children gives 4 apples each,
  // while packing 12 apples by 3 gives 4 bags, so the explanation names a different unit in each
  // branch.
  if (rng.range(0, 1) == 0) {
    it.prompt = "把 " + num(c) + " " + t.unit + t.name + "平均分给 " + num(a) +
                " 个小朋友，每人分到几" + t.unit + "？";
    it.explanation =
        "平均分，用除法：" + num(c) + " ÷ " + num(a) + " = " + num(c / a) + "（" + t.unit + "）。";
  } else {
    it.prompt = "有 " + num(c) + " " + t.unit + t.name + "，每 " + num(a) + " " + t.unit +
                "装一袋，可以装几袋？";
    it.explanation = "求 " + num(c) + " 里面有几个 " + num(a) + "，用除法：" + num(c) + " ÷ " +
                     num(a) + " = " + num(c / a) + "（袋）。";
  }
  it.answer = num(c / a);
  it.steps = {{"把 " + num(c) + " 按每份 " + num(a) + " 来分", "平均分用除法"},
              {num(c) + " ÷ " + num(a) + " = " + num(c / a), ""}};
  return it;
}

// Packing then giving some away: c ÷ a − d.
Item packStory(int c, int a, int d) {
  // c must be a multiple of a so that every bag is full, and d must stay below the number of bags.
  // With 30 oranges in bags of 5 and 2 bags given away, 6 − 2 = 4 remain.
  const int bags = c / a;
  Item it;
  it.prompt = "老师把 " + num(c) + " 个橘子每 " + num(a) + " 个装一袋，送给一年级 " + num(d) +
              " 袋，还剩几袋？";
  it.answer = num(bags - d);
  it.explanation = "先算装了几袋：" + num(c) + " ÷ " + num(a) + " = " + num(bags) + "，再算还剩：" +
                   num(bags) + " − " + num(d) + " = " + num(bags - d) + "（袋）。";
  it.steps = {{"装了几袋：" + num(c) + " ÷ " + num(a) + " = " + num(bags), "先算除法"},
              {"还剩：" + num(bags) + " − " + num(d) + " = " + num(bags - d), "再算减法"}};
  it.solution = num(c) + " ÷ " + num(a) + " = " + num(bags) + "（袋）\n" + num(bags) + " − " +
                num(d) + " = " + num(bags - d) + "（袋）\n答：还剩 " + num(bags - d) + " 袋。";
  return it;
}

// The one maker whose answer is a sign and not a number. The three options have to be set here,
// otherwise choiceOf would send the sign to numericOptions, where std::stoi throws.
Item compareItem(int a, int b) {
  const std::string sign = a > b ? ">" : a < b ? "<" : "=";
  Item it;
  it.prompt = "在（　）里填上“>”“<”或“=”：" + num(a) + "（　）" + num(b);
  it.answer = sign;
  it.options = {">", "<", "="};
  it.explanation = num(a) +
                   (a > b   ? " 比 " + num(b) + " 大"
                    : a < b ? " 比 " + num(b) + " 小"
                            : " 和 " + num(b) + " 同样大") +
                   "，所以填“" + sign + "”。";
  it.steps = {{"先看位数，位数多的数大", "位数相同，就从最高位比起"},
              {num(a) + " " + sign + " " + num(b), "开口朝着大的数"}};
  return it;
}

Item largestItem(Rng& rng, int lo, int hi) {
  std::set<int> picked;
  // The set drops repeated numbers, so the loop runs until three different ones are found. The
  // range must contain at least three values or it would never end.
  while (picked.size() < 3) {
    picked.insert(rng.range(lo, hi));
  }
  std::vector<int> v(picked.begin(), picked.end());
  // A set iterates in ascending order, so without the shuffle the largest number would stand last
  // in every question.
  rng.shuffle(v);
  const int big = std::max({v[0], v[1], v[2]});
  const int small = std::min({v[0], v[1], v[2]});
  // The middle value is what remains of the sum once the largest and smallest are taken away: for
  // 12, 45 and 7 it is 64 − 45 − 7 = 12.
  const int mid = v[0] + v[1] + v[2] - big - small;
  Item it;
  it.prompt =
      "在 " + num(v[0]) + "、" + num(v[1]) + "、" + num(v[2]) + " 这三个数中，最大的数是几？";
  it.answer = num(big);
  it.explanation = "按从小到大排：" + num(small) + " < " + num(mid) + " < " + num(big) +
                   "，最大的是 " + num(big) + "。";
  it.steps = {{"两个两个地比较", "先比最高位"},
              {num(small) + " < " + num(mid) + " < " + num(big), ""}};
  it.solution =
      num(small) + " < " + num(mid) + " < " + num(big) + "\n答：最大的数是 " + num(big) + "。";
  return it;
}

Item countItem(Rng& rng, int max) {
  // The second string holds measure word and noun together, because it follows a number or 几
  // directly: 3颗星星, 一共有几颗星星.
  static const std::vector<std::pair<std::string, std::string>> shapes = {
      {"★", "颗星星"}, {"●", "个圆点"}, {"▲", "个三角形"}, {"■", "个正方形"}, {"◆", "个菱形"}};
  const auto& [symbol, word] = rng.pick(shapes);
  // Starts at 1 so that at least one shape is printed; with 0 the prompt would show nothing to
  // count.
  const int n = rng.range(1, max);
  Item it;
  it.prompt = "数一数：" + stars(n, symbol) + "，一共有几" + word + "？";
  it.answer = num(n);
  it.explanation =
      "从左往右一个一个地数，数到最后一个是 " + num(n) + "，所以有 " + num(n) + word + "。";
  it.steps = {{"用手指着，从左往右数", "每个只数一次，不漏数也不重数"},
              {"最后数到的数就是总数：" + num(n), ""}};
  return it;
}

Item queueStory(Rng& rng, int max) {
  const std::string name = rng.pick(names());
  // max has to be at least 3 for this range to make sense. A shorter queue would leave hardly any
  // choice of place.
  const int total = rng.range(3, max);
  // Ends one before the last child, so somebody always stands behind. The place counts the named
  // child too, hence in a queue of 7 the third child has 7 − 3 = 4 behind and nothing more is
  // subtracted.
  const int place = rng.range(1, total - 1);
  Item it;
  it.prompt = num(total) + " 个小朋友排成一队，从前往后数，" + name + "排在第 " + num(place) +
              " 个。" + name + "后面有几个小朋友？";
  it.answer = num(total - place);
  it.explanation = "一共 " + num(total) + " 个，" + name + "和前面的一共 " + num(place) +
                   " 个，后面有 " + num(total) + " − " + num(place) + " = " + num(total - place) +
                   "（个）。";
  it.steps = {
      {"画一画：用 ○ 表示小朋友，画出 " + num(total) + " 个", "把第 " + num(place) + " 个圈起来"},
      {"数一数圈后面的 ○：" + num(total - place) + " 个", ""}};
  return it;
}

Item placeItem(Rng& rng, bool big) {
  Item it;
  if (!big) {
    // The tens digit starts at 1 so that the number really has two digits, while the ones digit
    // may be 0: 4 tens and 0 ones give 40.
    const int t = rng.range(1, 9);
    const int o = rng.range(0, 9);
    it.prompt = num(t) + " 个十和 " + num(o) + " 个一组成的数是多少？";
    it.answer = num(t * 10 + o);
    it.explanation = num(t) + " 个十是 " + num(t * 10) + "，再加 " + num(o) + " 个一，是 " +
                     num(t * 10 + o) + "。";
    it.steps = {{num(t) + " 个十是 " + num(t * 10), "十位上写 " + num(t)},
                {num(o) + " 个一写在个位上", ""},
                {"组成的数是 " + num(t * 10 + o), ""}};
  } else {
    // Only the thousands digit excludes 0. Zeros in the other places are wanted, as they exercise
    // the placeholder rule in the steps: 3, 0, 5 and 2 give 3052.
    const int th = rng.range(1, 9);
    const int h = rng.range(0, 9);
    const int t = rng.range(0, 9);
    const int o = rng.range(0, 9);
    const int n = th * 1000 + h * 100 + t * 10 + o;
    it.prompt = num(th) + " 个千、" + num(h) + " 个百、" + num(t) + " 个十和 " + num(o) +
                " 个一组成的数是多少？";
    it.answer = num(n);
    it.explanation = "从千位写起，千位 " + num(th) + "、百位 " + num(h) + "、十位 " + num(t) +
                     "、个位 " + num(o) + "，组成 " + num(n) + "。";
    it.steps = {{"按数位顺序表从高位写起", "哪一位一个也没有，就写 0 占位"},
                {"组成的数是 " + num(n), ""}};
  }
  return it;
}

// The large form counts hundreds, not thousands as placeItem does: 23 boxes of 100 and 45 loose
// clips make 2345. With at least 11 boxes the result always has four digits.
Item bundleStory(Rng& rng, bool big) {
  Item it;
  if (!big) {
    const int t = rng.range(2, 9);
    const int o = rng.range(1, 9);
    it.prompt = "一捆小棒有 10 根。" + num(t) + " 捆和 " + num(o) + " 根，一共有多少根小棒？";
    it.answer = num(t * 10 + o);
    it.explanation = num(t) + " 捆是 " + num(t) + " 个十，也就是 " + num(t * 10) + " 根，再加 " +
                     num(o) + " 根，一共 " + num(t * 10 + o) + " 根。";
  } else {
    const int h = rng.range(11, 60);
    const int o = rng.range(1, 99);
    it.prompt = "一盒回形针有 100 个。" + num(h) + " 盒和 " + num(o) + " 个，一共有多少个回形针？";
    it.answer = num(h * 100 + o);
    it.explanation = num(h) + " 个一百是 " + num(h * 100) + "，再加 " + num(o) + "，一共 " +
                     num(h * 100 + o) + " 个。";
  }
  // Shared by both branches, so the wording names bundles and boxes, tens and hundreds together.
  // Numbers specific to one branch do not belong here.
  it.steps = {{"先算整捆（整盒）的数量", "几个十就是几十，几个百就是几百"}, {"再加上零散的", ""}};
  return it;
}

Item digitsStory(Rng& rng) {
  const int a = rng.range(1, 9);
  int b = rng.range(1, 9);
  // Two equal cards would form just one number and leave nothing to compare. Zero is excluded by
  // the ranges above, as it could not stand in the tens place.
  while (b == a) {
    b = rng.range(1, 9);
  }
  // The larger digit goes to the tens for the greatest number and to the ones for the smallest:
  // cards 4 and 7 give 74 and 47.
  const int big = std::max(a, b) * 10 + std::min(a, b);
  const int small = std::min(a, b) * 10 + std::max(a, b);
  Item it;
  it.prompt = "用数字卡片 " + num(a) + " 和 " + num(b) + " 摆两位数，能摆出的最大的数是几？";
  it.answer = num(big);
  it.explanation = "能摆出 " + num(big) + " 和 " + num(small) + "，大的数放在十位上，最大的是 " +
                   num(big) + "。";
  it.steps = {{"一张卡片放十位，另一张放个位", "交换位置可以摆出两个数"},
              {"比较 " + num(big) + " 和 " + num(small), "十位大的数就大"}};
  it.solution =
      "能摆出 " + num(big) + " 和 " + num(small) + "。\n答：最大的数是 " + num(big) + "。";
  return it;
}

// Converts from the larger unit to the smaller only, which keeps the answer whole: 3 米 with a rate
// of 100 gives 300 厘米. The hint that the number grows depends on this direction.
Item convertItem(int value, int rate, const std::string& from, const std::string& to) {
  Item it;
  it.prompt = num(value) + " " + from + " = （　）" + to;
  it.answer = num(value * rate);
  it.explanation = "1 " + from + " = " + num(rate) + " " + to + "，" + num(value) + " " + from +
                   " 就是 " + num(value) + " 个 " + num(rate) + "，等于 " + num(value * rate) +
                   " " + to + "。";
  it.steps = {{"记住：1 " + from + " = " + num(rate) + " " + to, "大单位换小单位，数变大"},
              {num(value) + " × " + num(rate) + " = " + num(value * rate), ""}};
  return it;
}

// Only the larger unit is multiplied, then the small part is added unchanged: 4 米 35 厘米 gives 400
// + 35 = 435. The caller keeps small below rate, so it never hides another whole large unit.
Item mixedConvertItem(int big, int small, int rate, const std::string& bigUnit,
                      const std::string& smallUnit) {
  Item it;
  it.prompt =
      num(big) + " " + bigUnit + " " + num(small) + " " + smallUnit + " = （　）" + smallUnit;
  it.answer = num(big * rate + small);
  it.explanation = num(big) + " " + bigUnit + " = " + num(big * rate) + " " + smallUnit +
                   "，再加 " + num(small) + " " + smallUnit + "，一共 " + num(big * rate + small) +
                   " " + smallUnit + "。";
  it.steps = {
      {"先把 " + num(big) + " " + bigUnit + " 换成 " + num(big * rate) + " " + smallUnit, ""},
      {num(big * rate) + " + " + num(small) + " = " + num(big * rate + small), ""}};
  return it;
}

Item elapsedStory(Rng& rng) {
  const std::string name = rng.pick(names());
  const int startH = rng.range(7, 16);
  // Starts fall on multiples of five from 5 to 55, never on the full hour. Together with the
  // length below, many readings cross an hour, which is the harder case to work out.
  const int startM = rng.range(1, 11) * 5;
  const int minutes = rng.range(3, 10) * 5;
  // Times are handled as minutes since midnight, so crossing an hour needs no special case: 9:50
  // is 590, and 25 minutes later is 615, printed as 10:15. The latest possible end is 17:45, so
  // the day never wraps.
  const int endTotal = startH * 60 + startM + minutes;
  auto clock = [](int total) {
    // Minutes below ten need a leading zero, otherwise 10:05 would be printed as 10:5. Hours are
    // printed without one.
    const int m = total % 60;
    return num(total / 60) + ":" + (m < 10 ? "0" : "") + num(m);
  };
  Item it;
  it.prompt = name + "从 " + clock(startH * 60 + startM) + " 开始读书，读到 " + clock(endTotal) +
              "。" + name + "读了多少分钟？";
  it.answer = num(minutes);
  it.explanation = "从 " + clock(startH * 60 + startM) + " 到 " + clock(endTotal) + " 经过了 " +
                   num(minutes) + " 分钟。";
  it.steps = {{"看分针走了多少个小格", "分针走 1 小格是 1 分钟"},
              {"经过的时间是 " + num(minutes) + " 分钟", "结束时刻 − 开始时刻"}};
  return it;
}

// The break counts as time spent, so three numbers are added. The total lies between 30 and 90 and
// is always given in minutes, even above an hour.
Item scheduleStory(Rng& rng) {
  const int a = rng.range(3, 8) * 5;
  const int b = rng.range(2, 6) * 5;
  const int c = rng.range(1, 4) * 5;
  Item it;
  it.prompt = "放学后，" + rng.pick(names()) + "先写作业用了 " + num(a) + " 分钟，又练字用了 " +
              num(b) + " 分钟，中间休息了 " + num(c) + " 分钟。一共用了多少分钟？";
  it.answer = num(a + b + c);
  it.explanation = "把三段时间加起来：" + num(a) + " + " + num(b) + " + " + num(c) + " = " +
                   num(a + b + c) + "（分钟）。";
  it.steps = {{num(a) + " + " + num(b) + " = " + num(a + b), "先加前两段"},
              {num(a + b) + " + " + num(c) + " = " + num(a + b + c), "再加第三段"}};
  it.solution = num(a) + " + " + num(b) + " + " + num(c) + " = " + num(a + b + c) +
                "（分钟）\n答：一共用了 " + num(a + b + c) + " 分钟。";
  return it;
}

Item mixedItem(Rng& rng, bool parens) {
  Item it;
  if (!parens) {
    const int b = rng.range(2, 9);
    const int c = rng.range(2, 9);
    const int a = rng.range(2, 40);
    // Addition is forced when the product is larger than a, so the result never falls below zero.
    // For 10, 3 and 4 the product is 12, which gives 10 + 3 × 4 = 22; with a = 12 subtraction is
    // allowed and yields 0.
    const bool plus = rng.range(0, 1) == 0 || a < b * c;
    const int d = plus ? a + b * c : a - b * c;
    it.prompt = "计算：" + num(a) + (plus ? " + " : " − ") + num(b) + " × " + num(c) + " = （　）";
    it.answer = num(d);
    it.explanation = "先算乘法 " + num(b) + " × " + num(c) + " = " + num(b * c) + "，再算" +
                     (plus ? "加法" : "减法") + "，得 " + num(d) + "。";
    it.steps = {{"先算乘法：" + num(b) + " × " + num(c) + " = " + num(b * c), "先乘除，后加减"},
                {"再算" + std::string(plus ? "加法：" : "减法：") + num(a) +
                     (plus ? " + " : " − ") + num(b * c) + " = " + num(d),
                 ""}};
  } else {
    // This form is built backwards from divisor and quotient, so the division always comes out
    // even.
    const int c = rng.range(2, 9);
    const int q = rng.range(2, 9);
    // Splits the product c × q into two addends with the larger one first. For c = 4 and q = 6, a
    // lies between 13 and 23 and b is the rest of 24, so b is at least 1.
    const int a = rng.range(c * q / 2 + 1, c * q - 1);
    const int b = c * q - a;
    it.prompt = "计算：（" + num(a) + " + " + num(b) + "）÷ " + num(c) + " = （　）";
    it.answer = num(q);
    it.explanation = "先算小括号里的 " + num(a) + " + " + num(b) + " = " + num(c * q) + "，再算 " +
                     num(c * q) + " ÷ " + num(c) + " = " + num(q) + "。";
    it.steps = {
        {"先算小括号里面：" + num(a) + " + " + num(b) + " = " + num(c * q), "有小括号先算括号里的"},
        {"再算除法：" + num(c * q) + " ÷ " + num(c) + " = " + num(q), ""}};
  }
  return it;
}

Item buyStory(Rng& rng) {
  const std::string name = rng.pick(names());
  const int n = rng.range(2, 6);
  const int price = rng.range(2, 9);
  const int pen = rng.range(3, 12);
  // The number of books times their price, plus the pen, which is counted once. Four books at 5
  // and a pen at 8 give 20 + 8 = 28.
  const int total = n * price + pen;
  Item it;
  it.prompt = name + "买了 " + num(n) + " 本练习本，每本 " + num(price) + " 元，又买了一支 " +
              num(pen) + " 元的钢笔。一共花了多少元？";
  it.answer = num(total);
  it.explanation = "先算练习本：" + num(price) + " × " + num(n) + " = " + num(n * price) +
                   "（元），再加钢笔：" + num(n * price) + " + " + num(pen) + " = " + num(total) +
                   "（元）。";
  it.steps = {{"练习本的钱：" + num(price) + " × " + num(n) + " = " + num(n * price), "先算乘法"},
              {"一共：" + num(n * price) + " + " + num(pen) + " = " + num(total), "再算加法"}};
  it.solution = num(price) + " × " + num(n) + " + " + num(pen) + " = " + num(total) +
                "（元）\n答：一共花了 " + num(total) + " 元。";
  return it;
}

Item mulTwoPartItem(int a, int b) {
  // a has two digits, b one digit: split a into tens and ones.
  const int tens = a / 10 * 10;
  // With a = 37 and b = 4 the parts are 30 × 4 = 120 and 7 × 4 = 28, and the last step adds them
  // to 148.
  const int ones = a % 10;
  Item it{"计算：" + num(a) + " × " + num(b) + " = （　）",
          num(a * b),
          "把 " + num(a) + " 分成 " + num(tens) + " 和 " + num(ones) + "：" + num(tens) + " × " +
              num(b) + " = " + num(tens * b) + "，" + num(ones) + " × " + num(b) + " = " +
              num(ones * b) + "，合起来是 " + num(a * b) + "。",
          {{num(tens) + " × " + num(b) + " = " + num(tens * b), "先算整十数乘一位数"},
           {num(ones) + " × " + num(b) + " = " + num(ones * b), "再算个位"},
           {num(tens * b) + " + " + num(ones * b) + " = " + num(a * b), "最后合起来"}},
          {},
          {}};
  return it;
}

// Only the ones step is worked out in numbers; the higher places are described in words. For 215 ×
// 3 it shows 5 × 3 = 15, and the product 645 appears in the last step.
Item mulColumnItem(int a, int b) {
  Item it{
      "计算：" + num(a) + " × " + num(b) + " = （　）",
      num(a * b),
      "用一位数 " + num(b) + " 依次去乘 " + num(a) + " 的每一位，哪一位满几十就向前一位进几：" +
          num(a) + " × " + num(b) + " = " + num(a * b) + "。",
      {{"个位：" + num(a % 10) + " × " + num(b) + " = " + num(a % 10 * b), "满几十就向十位进几"},
       {"十位、百位依次去乘，加上进上来的数", ""},
       {"积是 " + num(a * b), "可以估一估看结果对不对"}},
      {},
      {}};
  return it;
}

Item mul2x2Item(int a, int b) {
  // b is split, not a, to match the two rows of written multiplication: 24 × 13 becomes 24 × 3 =
  // 72 and 24 × 10 = 240, together 312. The tens part keeps its zero so that the sum is correct as
  // printed.
  const int ones = b % 10;
  const int tens = b / 10 * 10;
  Item it{"计算：" + num(a) + " × " + num(b) + " = （　）",
          num(a * b),
          num(a) + " × " + num(ones) + " = " + num(a * ones) + "，" + num(a) + " × " + num(tens) +
              " = " + num(a * tens) + "，" + num(a * ones) + " + " + num(a * tens) + " = " +
              num(a * b) + "。",
          {{"先用个位乘：" + num(a) + " × " + num(ones) + " = " + num(a * ones), ""},
           {"再用十位乘：" + num(a) + " × " + num(tens) + " = " + num(a * tens),
            "十位乘得的数末尾对齐十位"},
           {"两次的积相加：" + num(a * ones) + " + " + num(a * tens) + " = " + num(a * b), ""}},
          {},
          {}};
  return it;
}

// Takes the quotient and the divisor; the dividend is computed from them, so there is never a
// remainder. Passing a dividend as the first argument would produce a different exercise.
Item divSplitItem(int q, int b) {
  const int c = q * b;
  // The dividend is split along the digits of the quotient, not its own. For q = 23 and b = 4 it
  // is 92 = 80 + 12, giving 20 and 3, because 90 + 2 could not be divided by 4 part by part.
  const int high = q / 10 * 10 * b;
  const int low = q % 10 * b;
  Item it{"计算：" + num(c) + " ÷ " + num(b) + " = （　）",
          num(q),
          "把 " + num(c) + " 分成 " + num(high) + " 和 " + num(low) + "，分别除以 " + num(b) +
              " 再合起来，商是 " + num(q) + "。",
          {{num(high) + " ÷ " + num(b) + " = " + num(high / b), "先分整十（整百）的部分"},
           {num(low) + " ÷ " + num(b) + " = " + num(low / b), "再分剩下的部分"},
           {num(high / b) + " + " + num(low / b) + " = " + num(q), "商的每一位要对齐被除数的数位"}},
          {},
          {}};
  // When the quotient ends in 0 nothing is left for the second part, so only the first step is
  // kept. It already shows the whole division, e.g. 80 ÷ 4 = 20.
  if (low == 0) {
    it.steps.erase(it.steps.begin() + 1, it.steps.end());
  }
  return it;
}

Item areaItem(Rng& rng, bool square) {
  Item it;
  if (square) {
    const int a = rng.range(2, 12);
    it.prompt = "一个正方形的边长是 " + num(a) + " 厘米，它的面积是多少平方厘米？";
    it.answer = num(a * a);
    it.explanation = "正方形的面积 = 边长 × 边长 = " + num(a) + " × " + num(a) + " = " +
                     num(a * a) + "（平方厘米）。";
    it.steps = {{"正方形的面积 = 边长 × 边长", ""},
                {num(a) + " × " + num(a) + " = " + num(a * a), "面积单位是平方厘米"}};
  } else {
    const int a = rng.range(4, 15);
    // The width stays below the length, so the figure is never a square and the words 长 and 宽 fit
    // the numbers.
    const int b = rng.range(2, a - 1);
    it.prompt =
        "一个长方形长 " + num(a) + " 厘米、宽 " + num(b) + " 厘米，它的面积是多少平方厘米？";
    it.answer = num(a * b);
    it.explanation = "长方形的面积 = 长 × 宽 = " + num(a) + " × " + num(b) + " = " + num(a * b) +
                     "（平方厘米）。";
    it.steps = {{"长方形的面积 = 长 × 宽", "面积是平面的大小，不是周长"},
                {num(a) + " × " + num(b) + " = " + num(a * b), "面积单位是平方厘米"}};
  }
  return it;
}

Item tileStory(Rng& rng) {
  const int a = rng.range(3, 9);
  const int b = rng.range(2, 6);
  // Ends one below the area, so at least one tile is still missing. The smallest area is 3 × 2 =
  // 6, which still leaves 5 as a valid number of tiles laid.
  const int have = rng.range(5, a * b - 1);
  Item it;
  it.prompt = "教室墙角要铺一块长 " + num(a) + " 米、宽 " + num(b) +
              " 米的地垫区域，每块地垫正好 1 平方米。已经铺了 " + num(have) + " 块，还要铺多少块？";
  it.answer = num(a * b - have);
  it.explanation = "先算面积：" + num(a) + " × " + num(b) + " = " + num(a * b) +
                   "（平方米），需要 " + num(a * b) + " 块，还要 " + num(a * b) + " − " +
                   num(have) + " = " + num(a * b - have) + "（块）。";
  it.steps = {{"面积：" + num(a) + " × " + num(b) + " = " + num(a * b), "1 平方米铺 1 块"},
              {"还要：" + num(a * b) + " − " + num(have) + " = " + num(a * b - have), ""}};
  it.solution = num(a) + " × " + num(b) + " = " + num(a * b) + "（平方米）\n" + num(a * b) + " − " +
                num(have) + " = " + num(a * b - have) + "（块）\n答：还要铺 " + num(a * b - have) +
                " 块。";
  return it;
}

// ---- topics -------------------------------------------------------------------

Topic addSubTopic(int max) {
  // The second addend is limited by what a leaves, so the sum never passes max: with max 20 and a
  // = 14 it is at most 6. Zero is allowed here but not in the stories below.
  return {[max](Rng& r) {
            if (r.range(0, 1) == 0) {
              const int a = r.range(0, max);
              return addItem(a, r.range(0, max - a));
            }
            const int a = r.range(1, max);
            return subItem(a, r.range(0, a));
          },
          [max](Rng& r) {
            // a stops one short of max so that at least 1 can be added in the story. It is drawn
            // before the choice of story, although the subtraction uses its own number instead.
            const int a = r.range(1, max - 1);
            if (r.range(0, 1) == 0) {
              return addStory(r, a, r.range(1, max - a));
            }
            const int big = r.range(2, max);
            return subStory(r, big, r.range(1, big - 1));
          },
          [max](Rng& r) {
            // Starting from at least 2 leaves room for b to be 1 or more while somebody stays on
            // the bus.
            const int a = r.range(std::max(2, max / 2), max);
            const int b = r.range(1, a - 1);
            // The upper limit keeps the final number within max too. With max 10, a = 8 and b = 3,
            // five are left, so at most 5 may get on.
            return busStory(a, b, r.range(1, max - (a - b)));
          }};
}

Topic carryTopic(int lo, int hi) {
  return {[lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            // Together with a this makes at least 11, so every sum crosses ten while both numbers
            // keep one digit: a = 7 allows 4 to 9. It needs a of at least 2, where only 9 fits.
            const int b = r.range(11 - a, 9);
            // Both orders: the bigger number need not come first.
            return r.range(0, 1) == 0 ? addItem(a, b) : addItem(b, a);
          },
          [lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            return addStory(r, a, r.range(11 - a, 9));
          },
          [lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            const int b = r.range(11 - a, 9);
            // Starts the story from a sum above ten. At most 5 leave, so at least 6 are always
            // left before the others arrive.
            return busStory(a + b, r.range(1, 5), r.range(2, 9));
          }};
}

Topic borrowTopic(int lo, int hi) {
  return {[lo, hi](Rng& r) {
            const int b = r.range(lo, hi);
            // The upper limit b + 9 keeps the ones digit of a below b, so each subtraction has to
            // break the ten. For b = 7, a runs from 11 to 16, and the difference has one digit.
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
            // Equal numbers are forced in about a third of the draws. Two independent draws from a
            // large range would hardly ever match, and the equals sign would almost never be the
            // answer.
            return compareItem(a, r.range(0, 2) == 0 ? a : r.range(0, max));
          },
          [max](Rng& r) {
            const int a = r.range(max / 2, max);
            // The smaller number is at least a third of the larger one, so the two are worth
            // comparing: for a = 60 it lies between 20 and 59.
            return subStory(r, a, r.range(std::max(1, a / 3), a - 1));
          },
          [max](Rng& r) { return largestItem(r, 1, max); }};
}

Topic countTopic(int max) {
  return {[max](Rng& r) { return countItem(r, max); }, [max](Rng& r) { return queueStory(r, max); },
          [max](Rng& r) {
            const int a = r.range(2, max);
            const int b = r.range(1, a - 1);
            // The same limit as in addSubTopic: after some leave and others come, the number is
            // still at most max.
            return busStory(a, b, r.range(1, max - (a - b)));
          }};
}

Topic placeTopic(bool big) {
  return {[big](Rng& r) { return placeItem(r, big); },
          [big](Rng& r) { return bundleStory(r, big); },
          [big](Rng& r) {
            // The small form compares two numbers made from the same two digits, the large form
            // three random numbers of four digits.
            if (!big) {
              return digitsStory(r);
            }
            return largestItem(r, 1000, 9999);
          }};
}

// Builds the basic maker from the conversion rate and takes the other two makers ready-made from
// the caller. It is shared by the length, money, time and area topics.
Topic unitTopic(int rate, std::string bigUnit, std::string smallUnit, int maxBig, Maker story,
                Maker extension) {
  // The capture by value copies the rate and both unit names into the lambda, as the parameters
  // are gone by the time it runs.
  return {[=](Rng& r) {
            if (r.range(0, 1) == 0) {
              // Starts at 2 because the explanation itself states what 1 of the larger unit is, so
              // asking for 1 would repeat the rule.
              return convertItem(r.range(2, maxBig), rate, bigUnit, smallUnit);
            }
            return mixedConvertItem(r.range(1, maxBig), r.range(1, rate - 1), rate, bigUnit,
                                    smallUnit);
          },
          std::move(story), std::move(extension)};
}

Topic mulTopic(int lo, int hi) {
  // lo and hi limit the first factor only. A second factor of 1 occurs in plain calculations,
  // whereas the stories start at 2 so that there really are several groups.
  return {[lo, hi](Rng& r) { return mulItem(r.range(lo, hi), r.range(1, 9)); },
          [lo, hi](Rng& r) { return mulStory(r, r.range(lo, hi), r.range(2, 9)); },
          [lo, hi](Rng& r) { return rowsStory(r.range(lo, hi), r.range(2, 9), r.range(1, 9)); }};
}

Topic divTopic(int lo, int hi) {
  return {[lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            // Multiplying the divisor by a table number gives a dividend that divides evenly, as
            // divItem requires: 6 × 4 gives 24 ÷ 6.
            return divItem(a * r.range(1, 9), a);
          },
          [lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            return divStory(r, a * r.range(2, 9), a);
          },
          [lo, hi](Rng& r) {
            const int a = r.range(lo, hi);
            const int bags = r.range(4, 9);
            // At most all but one of the bags are given away, so the answer is never 0.
            return packStory(a * bags, a, r.range(1, bags - 1));
          }};
}

Topic mixedTopic(bool parens) {
  // The switch affects the calculations only. Story and extension are the same for both forms.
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
              // a ends at 899 so that even then a second number of 100 fits, and the sum never
              // exceeds 999.
              return addItem(a, r.range(100, 999 - a));
            }
            const int a = r.range(300, 999);
            // The difference is at least 50, so the two numbers are never nearly equal.
            return subItem(a, r.range(100, a - 50));
          },
          [](Rng& r) {
            const int a = r.range(120, 600);
            return r.range(0, 1) == 0 ? addStory(r, a, r.range(100, 399)) : subStory(r, a + 200, a);
          },
          [](Rng& r) {
            const int a = r.range(500, 900);
            const int b = r.range(100, a / 2);
            // The second grade takes at most what is left minus 20. For a = 500 and b = 250 that
            // is up to 230, so 20 books stay over.
            return booksStory(a, b, r.range(50, a - b - 20));
          }};
}

Topic twoDigitAddSubTopic() {
  return {[](Rng& r) {
            if (r.range(0, 1) == 0) {
              const int a = r.range(15, 79);
              // Both numbers have two digits and the sum stays at 99 or below: a = 79 still allows
              // 11 to 20.
              return addItem(a, r.range(11, 99 - a));
            }
            const int a = r.range(40, 99);
            return subItem(a, r.range(11, a - 5));
          },
          [](Rng& r) {
            const int a = r.range(20, 60);
            // The largest sum is 60 + 39 = 99. In the subtraction the second number never exceeds
            // a while the first is a + 30, so the difference is at least 30.
            return r.range(0, 1) == 0 ? addStory(r, a, r.range(12, 39))
                                      : subStory(r, a + 30, r.range(12, a));
          },
          [](Rng& r) {
            const int a = r.range(40, 90);
            const int b = r.range(10, a - 20);
            // At least 20 people stay, since b is no more than a − 20. The range of a reaches past
            // 40, so both settings of busStory occur.
            return busStory(a, b, r.range(5, 20));
          }};
}

Topic lengthTopic() {
  return unitTopic(
      100, "米", "厘米", 9,
      [](Rng& r) {
        const int a = r.range(20, 95);
        // At least 5 centimetres are left after cutting.
        const int b = r.range(5, a - 5);
        return storyItem(
            "一根彩带长 " + num(a) + " 厘米，剪去 " + num(b) + " 厘米做花，还剩多少厘米？", a - b,
            "求还剩多少，用减法：" + num(a) + " − " + num(b) + " = " + num(a - b) + "（厘米）。",
            {{"原来的长度减去剪去的长度", ""},
             {num(a) + " − " + num(b) + " = " + num(a - b), "单位是厘米"}});
      },
      [](Rng& r) {
        const int desk = r.range(60, 90);
        const int diff = r.range(10, 30);
        // The question gives the chair only through its difference from the desk, so its height
        // must be found first: 75 − 20 = 55, then 75 + 55 = 130.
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
        it.solution = num(desk) + " − " + num(diff) + " = " + num(chair) + "（厘米）\n" +
                      num(desk) + " + " + num(chair) + " = " + num(desk + chair) +
                      "（厘米）\n答：一共是 " + num(desk + chair) + " 厘米。";
        return it;
      });
}

// The switch selects between two lessons: converting 元 to 角 with small prices, or calculating with
// amounts up to 100.
Topic moneyTopic(bool calc) {
  if (!calc) {
    return unitTopic(
        10, "元", "角", 9,
        [](Rng& r) {
          const int a = r.range(2, 9);
          const int b = r.range(1, 9);
          return storyItem(
              "一块橡皮 " + num(a) + " 角，一把尺子 " + num(b) + " 角，买这两样一共要多少角？",
              a + b, "合起来用加法：" + num(a) + " + " + num(b) + " = " + num(a + b) + "（角）。",
              {{"橡皮和尺子的钱合起来", "单位都是角"},
               {num(a) + " + " + num(b) + " = " + num(a + b), "答：一共要 " + num(a + b) + " 角"}});
        },
        [](Rng& r) { return shopStory(r, r.range(15, 20), r.range(3, 8), r.range(2, 6), "元"); });
  }
  return {[](Rng& r) {
            const int a = r.range(5, 60);
            if (r.range(0, 1) == 0) {
              return addItem(a, r.range(3, 99 - a));
            }
            // 20 is added to a before subtracting at most a, so at least 20 remains and the first
            // number never exceeds 80.
            return subItem(a + 20, r.range(3, a));
          },
          [](Rng& r) {
            const int price = r.range(12, 45);
            // Picks the note that covers the price: 19 is paid with 20 and 20 already with 50, as
            // an exact payment would leave no change. The change is therefore at least 1.
            const int paid = price < 20 ? 20 : 50;
            return storyItem(
                "一个文具盒 " + num(price) + " 元，付了 " + num(paid) + " 元，应找回多少元？",
                paid - price,
                "找回的钱 = 付的钱 − 价钱：" + num(paid) + " − " + num(price) + " = " +
                    num(paid - price) + "（元）。",
                {{"找回的钱 = 付的钱 − 价钱", ""},
                 {num(paid) + " − " + num(price) + " = " + num(paid - price),
                  "答：应找回 " + num(paid - price) + " 元"}});
          },
          [](Rng& r) { return shopStory(r, 50, r.range(12, 20), r.range(8, 15), "元"); }};
}

// Both forms share the elapsed-time and schedule stories; the switch only replaces the basic
// exercises.
Topic timeTopic(bool calc) {
  if (!calc) {
    return unitTopic(
        60, "分", "秒", 5, [](Rng& r) { return elapsedStory(r); },
        [](Rng& r) { return scheduleStory(r); });
  }
  return {[](Rng& r) {
            if (r.range(0, 1) == 0) {
              return convertItem(r.range(2, 5), 60, "时", "分");
            }
            const int a = r.range(5, 30);
            // The largest sum is 30 + 29 = 59, so a result read as minutes never reaches a full
            // hour.
            return addItem(a, r.range(5, 29));
          },
          [](Rng& r) { return elapsedStory(r); }, [](Rng& r) { return scheduleStory(r); }};
}

Topic mulOneDigitTopic(bool column) {
  return {[column](Rng& r) {
            if (!column) {
              // Without the column method a has two digits and is split into tens and ones. With
              // it, three-digit numbers are multiplied by 2 or 3 only, which keeps the carries
              // small.
              return mulTwoPartItem(r.range(11, 49), r.range(2, 9));
            }
            return mulColumnItem(r.range(102, 399), r.range(2, 3));
          },
          [column](Rng& r) {
            // With at most 4 groups the seats story is never chosen. The column form always gets
            // boxes of exercise books, as a is over 20, while the other form can also use everyday
            // things.
            return mulStory(r, column ? r.range(105, 250) : r.range(12, 40), r.range(2, 4));
          },
          [](Rng& r) { return rowsStory(r.range(12, 25), r.range(3, 6), r.range(5, 20)); }};
}

Topic divOneDigitTopic(bool column) {
  return {[column](Rng& r) {
            const int b = r.range(2, column ? 9 : 4);
            // The column form lowers the largest quotient as the divisor grows: 69 for 2, 31 for
            // 9. The other form builds the quotient from tens 1 to 3 and ones 0 to 3, so it may
            // end in 0 and lose its later steps in divSplitItem.
            const int q = column ? r.range(12, 99 / b + 20) : r.range(1, 3) * 10 + r.range(0, 3);
            return divSplitItem(q, b);
          },
          [](Rng& r) {
            const int b = r.range(2, 6);
            return divStory(r, b * r.range(11, 30), b);
          },
          [](Rng& r) {
            const int a = r.range(3, 6);
            const int bags = r.range(12, 20);
            // At least 12 bags are packed and at most 9 given away, so 3 or more remain.
            return packStory(a * bags, a, r.range(2, 9));
          }};
}

Topic mul2x2Topic(bool column) {
  return {[column](Rng& r) {
            if (!column) {
              const int a = r.range(11, 40);
              // Without the column method the second factor is a whole ten from 10 to 40, so the
              // ones row of mul2x2Item is 0.
              return mul2x2Item(a, r.range(1, 4) * 10);
            }
            return mul2x2Item(r.range(12, 49), r.range(12, 29));
          },
          [](Rng& r) { return mulStory(r, r.range(12, 30), r.range(11, 25)); },
          [](Rng& r) { return rowsStory(r.range(11, 20), r.range(11, 15), r.range(10, 30)); }};
}

Topic areaTopic(bool calc) {
  if (!calc) {
    return unitTopic(
        100, "平方分米", "平方厘米", 9, [](Rng& r) { return areaItem(r, false); },
        [](Rng& r) { return tileStory(r); });
  }
  return {[](Rng& r) { return areaItem(r, r.range(0, 1) == 0); },
          [](Rng& r) {
            // Length and width are drawn as in areaItem, but in metres, and the width again stays
            // shorter than the length.
            const int a = r.range(4, 15);
            const int b = r.range(2, a - 1);
            return storyItem(
                "一块长方形菜地长 " + num(a) + " 米、宽 " + num(b) + " 米，它的面积是多少平方米？",
                a * b,
                "长方形的面积 = 长 × 宽 = " + num(a) + " × " + num(b) + " = " + num(a * b) +
                    "（平方米）。",
                {{"长方形的面积 = 长 × 宽", ""},
                 {num(a) + " × " + num(b) + " = " + num(a * b), "单位是平方米"}});
          },
          [](Rng& r) { return tileStory(r); }};
}

// ---- cards ---------------------------------------------------------------------

// A card written without examples gets the lesson's first item worked out.
Card makeCard(Card card, const std::vector<Item>& worked) {
  // Examples from the data file win. The caller has drawn the worked item in any case, so adding
  // examples to a file does not shift the questions drawn afterwards.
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
  // Five offsets are enough even at the bottom of the range: for 0 the two negative values are
  // skipped, and 1, 2 and 3 still fill the three places.
  std::vector<int> near = {n + 1, n - 1, n + 2, n - 2, n + 3};
  if (n >= 10) {
    near.insert(near.end(), {n + 10, n - 10, n + 9, n + 11});
  }
  rng.shuffle(near);
  std::vector<std::string> options = {answer};
  for (const int v : near) {
    // The limit of four includes the correct answer, which was put in first and so cannot be
    // crowded out. Values already in the list are skipped to keep the options distinct.
    if (v >= 0 && options.size() < 4 &&
        std::find(options.begin(), options.end(), num(v)) == options.end()) {
      options.push_back(num(v));
    }
  }
  // The second shuffle moves the correct answer away from the first place.
  rng.shuffle(options);
  return options;
}

Question choiceOf(Rng& rng, const Item& it, const char* knowledge, const char* level) {
  std::string prompt = it.prompt;
  // With options to choose from, a gap to write in becomes a question mark. A gap before the
  // equals sign, as in missingAddendItem, does not match the pattern, and items with fixed options
  // keep their bracket because the sign belongs there.
  if (it.options.empty()) {
    prompt = build::replaceFirst(prompt, "= （　）", "= ？");
  }
  std::vector<std::string> options =
      it.options.empty() ? numericOptions(rng, it.answer) : it.options;
  return build::question(knowledge, "choice", level, prompt, it.answer, it.explanation, options);
}

Question textOf(const Item& it, const char* knowledge, const char* level) {
  return build::question(knowledge, "text", level, it.prompt, it.answer, it.explanation);
}

// Always filed under k2, since an extension item applies the calculation in a problem. The request
// to write equation and answer sentence is added here, so the makers' prompts also work for choice
// questions.
Question subjectiveOf(const Item& it) {
  std::string reference = it.solution.empty() ? it.answer : it.solution;
  return build::question("k2", "subjective", "extension", it.prompt + "写出算式和答句。", reference,
                         it.explanation, {}, "算式列对、结果算对，再写上单位和答句，就算做到了。");
}

// Expects two points in the lesson data, the calculation first and its use second. The seed fixes
// where rng starts and each item is drawn from it in turn, so reordering the calls below changes
// the questions that follow.
Lesson makeLesson(const MathLessonData& spec, const Topic& t, const std::string& seed) {
  Rng rng(seed);
  // Shared by cards, warm-up and practice, so a worked example is not asked again as a question.
  // Only the prompt counts: 3 + 5 and 5 + 3 are different items.
  std::set<std::string> seen;
  auto fresh = [&](const Maker& maker) {
    Item it = maker(rng);
    // Each check also records the prompt, so a new one ends the loop at once. The limit is needed
    // because a lesson asks for 10 basic items, and a topic with small numbers may not have that
    // many; after 60 redraws a repeat is accepted.
    for (int i = 0; i < 60 && !seen.insert(it.prompt).second; ++i) {
      it = maker(rng);
    }
    return it;
  };
  Lesson lesson;
  lesson.title = spec.title;
  lesson.cards.push_back(makeCard(spec.points[0], {fresh(t.basic)}));
  lesson.cards.push_back(makeCard(spec.points[1], {fresh(t.applied)}));

  // The item is drawn first, and choiceOf then uses the same rng to mix its options, so changing a
  // question from text to choice also alters the items after it.
  lesson.warmup.push_back(choiceOf(rng, fresh(t.basic), "k1", "basic"));
  lesson.warmup.push_back(textOf(fresh(t.basic), "k1", "basic"));
  lesson.warmup.push_back(textOf(fresh(t.applied), "k2", "applied"));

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
  // Two of the three extension items ask for a written solution and use the item's solution as
  // reference. The third is a choice question, which needs only the number.
  lesson.practice.push_back(subjectiveOf(fresh(t.extension)));
  lesson.practice.push_back(subjectiveOf(fresh(t.extension)));
  lesson.practice.push_back(choiceOf(rng, fresh(t.extension), "k2", "extension"));
  return lesson;
}

// The generator a lesson's data names; the loader has checked the kind and
// its numbers.
Topic topicOf(const MathTopicSpec& spec) {
  // at throws std::out_of_range for a name the map lacks, so each kind may only read numbers and
  // flags that its own data contains.
  const auto n = [&spec](const char* name) { return spec.numbers.at(name); };
  const auto f = [&spec](const char* name) { return spec.flags.at(name); };
  const std::string& k = spec.kind;
  if (k == "count") return countTopic(n("max"));
  if (k == "addSub") return addSubTopic(n("max"));
  if (k == "carry") return carryTopic(n("from"), n("to"));
  if (k == "borrow") return borrowTopic(n("from"), n("to"));
  if (k == "compare") return compareTopic(n("max"));
  if (k == "placeValue") return placeTopic(f("large"));
  if (k == "multiplication") return mulTopic(n("from"), n("to"));
  if (k == "division") return divTopic(n("from"), n("to"));
  if (k == "mixed") return mixedTopic(f("parentheses"));
  if (k == "bigAddSub") return bigAddSubTopic();
  if (k == "twoDigitAddSub") return twoDigitAddSubTopic();
  if (k == "length") return lengthTopic();
  if (k == "money") return moneyTopic(f("calculation"));
  if (k == "time") return timeTopic(f("calculation"));
  if (k == "mulOneDigit") return mulOneDigitTopic(f("column"));
  if (k == "divOneDigit") return divOneDigitTopic(f("column"));
  if (k == "mul2x2") return mul2x2Topic(f("column"));
  if (k == "area") return areaTopic(f("calculation"));
  // Reached when no line above matches the kind, so a new kind needs its own line here even if its
  // data can already be read.
  throw ContentError("unknown topic kind \"" + k + "\"");
}

}  // namespace

std::vector<Volume> mathVolumes(const std::string& folder) {
  std::vector<Volume> out;
  // The loop keeps the loaded volumes alive until it ends, so the references to data, units and
  // lessons stay valid. A ContentError from loading is not caught here and reaches the caller, and
  // no partial list is returned.
  for (const MathVolumeData& data : loadMathVolumes(folder)) {
    Volume volume{"math", data.grade, data.term, {}};
    // Units and lessons are counted from 1 to form the seed: the fourth lesson of the third unit
    // in grade 2, term 1 uses math-2-1-3-4. The seed follows the position and not the title, so
    // inserting a lesson gives all later ones in that unit new questions.
    int u = 0;
    for (const MathUnitData& unitData : data.units) {
      ++u;
      Unit unit;
      unit.label = unitData.label;
      int l = 0;
      for (const MathLessonData& spec : unitData.lessons) {
        ++l;
        unit.lessons.push_back(makeLesson(
            spec, topicOf(spec.topic),
            "math-" + num(data.grade) + "-" + num(data.term) + "-" + num(u) + "-" + num(l)));
      }
      // The unit is moved, not copied, and is not used afterwards, as each pass of the loop starts
      // with a new one.
      volume.units.push_back(std::move(unit));
    }
    out.push_back(std::move(volume));
  }
  return out;
}

}  // namespace kivo::dev
