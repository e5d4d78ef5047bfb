// Reading a lesson bundle of about 1 MB (40 cards, 400 questions): JSON
// parsing alone beside parsing plus LessonBundle::fromJson, so the reader's
// share of the cost can be read off as the ratio of the two.

#include "domain/json.h"
#include "domain/learning.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using kivo::Json;

// Deterministic mixed Chinese and Latin text of about `bytes` UTF-8 bytes.
std::string text(int seed, std::size_t bytes) {
  static const char* const kWords[] = {
      "小明", "有",   "3个",  "苹果，", "又",        "买了", "5个",    "。", "一共",  "有几个",
      "？",   "春天", "来了", "apple ", "12 + 7 = ", "请",   "想一想", "再", "算一算"};
  constexpr int kCount = sizeof(kWords) / sizeof(kWords[0]);
  std::string out;
  // Whole words are appended, so no UTF-8 character is cut and the result may run past the size
  // asked for. text(0, 9) takes word 0 (6 bytes), then word 3 (9 bytes), and returns 15 bytes.
  for (int i = seed; out.size() < bytes; i = i * 7 + 3)
    out += kWords[(i % kCount + kCount) % kCount];
  return out;
}

// n % 3 ties the varying fields together. Question 4 gives 1: type "text", the number 4 as answer,
// level "applied" and null notes. Question 5 gives 2: "subjective", a text answer, "extension" and
// real notes.
Json question(int n) {
  Json q = Json::object();
  q["id"] = "q-" + std::to_string(n);
  q["lessonId"] = "math-g2-t1-u3-l4";
  q["prompt"] = text(n, 900);
  static const char* const kTypes[] = {"choice", "text", "subjective"};
  q["type"] = kTypes[n % 3];
  Json options = Json::array();
  for (int i = 0; i < 4; ++i) options.push_back(text(n + i, 40));
  q["options"] = std::move(options);
  if (n % 3 == 1) {
    q["answer"] = n;
  } else {
    q["answer"] = text(n + 1, 40);
  }
  q["explanation"] = text(n + 2, 1000);
  static const char* const kLevels[] = {"basic", "applied", "extension"};
  q["level"] = kLevels[n % 3];
  // The key is present in either case, with null where there are no notes.
  q["scoringNotes"] = n % 3 == 2 ? Json(text(n + 3, 200)) : Json(nullptr);
  return q;
}

Json card(int n) {
  Json c = Json::object();
  c["id"] = "k-" + std::to_string(n);
  c["title"] = text(n, 30);
  c["text"] = text(n + 1, 2500);
  c["illustration"] = "illustrations/k-" + std::to_string(n) + ".png";
  Json terms = Json::array();
  for (int i = 0; i < 6; ++i) {
    terms.push_back({{"name", text(n + i, 9)}, {"definition", text(n + i + 1, 120)}});
  }
  c["terms"] = std::move(terms);
  Json examples = Json::array();
  for (int e = 0; e < 2; ++e) {
    Json steps = Json::array();
    for (int s = 0; s < 4; ++s)
      steps.push_back({{"text", text(n + s, 150)}, {"hint", text(n + e, 60)}});
    examples.push_back({{"title", text(n + e, 20)},
                        {"prompt", text(n + e + 1, 200)},
                        {"steps", std::move(steps)}});
  }
  c["examples"] = std::move(examples);
  return c;
}

// The size comes from the lengths asked for: about 2,100 bytes for each of 400 questions and 5,400
// for each of 40 cards, together some 1.06 MB before keys and scoring notes.
const std::string& bundleText() {
  // Built once, on the first call. The benchmarks fetch it before their loops, so building it is
  // not timed and they all read the same bytes.
  static const std::string kText = [] {
    Json bundle = Json::object();
    bundle["lessonId"] = "math-g2-t1-u3-l4";
    bundle["title"] = "两位数加法";
    bundle["video"] = {{"url", "https://media.example/lessons/l4.mp4"}, {"durationSeconds", 312.5}};
    Json knowledge = Json::array();
    for (int i = 0; i < 40; ++i) knowledge.push_back(card(i));
    bundle["knowledge"] = std::move(knowledge);
    Json warmup = Json::array();
    Json practice = Json::array();
    // Questions 0 to 39 go to the warm-up, the other 360 to practice.
    for (int i = 0; i < 400; ++i) (i < 40 ? warmup : practice).push_back(question(i));
    bundle["warmup"] = std::move(warmup);
    bundle["practice"] = std::move(practice);
    return bundle.dump();
  }();
  return kText;
}

void parseOnly(benchmark::State& state) {
  const std::string& bytes = bundleText();
  for (auto _ : state) {
    Json json = Json::parse(bytes);
    // Keeps the compiler from dropping a parse whose result is otherwise unused. Freeing the tree
    // at the end of each pass is timed too.
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}

void parseAndRead(benchmark::State& state) {
  const std::string& bytes = bundleText();
  for (auto _ : state) {
    // The parsed tree is a temporary that dies in this statement, so its release is part of the
    // time, as in parseOnly.
    kivo::LessonBundle bundle = kivo::LessonBundle::fromJson(Json::parse(bytes));
    benchmark::DoNotOptimize(bundle);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void readOnly(benchmark::State& state) {
  // Parsed once outside the loop and const, so each pass reads the same tree and only fromJson and
  // the bundle's release are timed.
  const Json json = Json::parse(bundleText());
  for (auto _ : state) {
    kivo::LessonBundle bundle = kivo::LessonBundle::fromJson(json);
    benchmark::DoNotOptimize(bundle);
  }
}

}  // namespace

BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(parseAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(readOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
