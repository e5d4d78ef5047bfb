// StudyRepository against its floors.
//
// Event/N: recording one event with N events already queued — one store
// transaction that reads, decrypts and parses the outbox, appends, dumps,
// seals and writes it with the record. FloorEvent/N does exactly that work
// bare on the same kind of file: select, open, parse, append, dump, seal the
// outbox and the record, and write both between BEGIN and COMMIT.
// Goal: Event within 1.3× of FloorEvent at every N. StoreEvent runs the same
// transaction through StudyStore alone, to tell the repository's share from
// the store's. The synchronisation an event starts runs later from the event
// loop and is not part of its time. EventVsFloor/N runs the three one after
// the other in every iteration and reports the ratios of their medians
// (vsFloor: Event, storeVsFloor: StoreEvent) to the floor's (floorUs), the
// steadier figure on a shared machine.
//
// SyncApp: synchronising 10,000 queued events with kivo_devservice on
// loopback (250 full rounds and the closing empty one). SyncBare: the same
// 250 bodies posted one after another with QNetworkAccessManager, each
// carrying the cursor of the previous reply. Goal: within 1.5×. Each
// iteration uses a new student, so the service does the same work.
//
// VideoCacheStall: caching a 100 MB lesson video served on loopback (from
// its own thread) while a 5 ms timer runs on this thread. maxStallMs is the
// longest gap between two of the timer's ticks, the longest time the user
// interface could not have drawn a frame. Goal: under 50 ms. IdleLoopStall
// is the same timer with nothing else to do for 4 s: the gaps the machine
// itself causes (a loaded machine delays any thread).

#include "data/kivo_api.h"
#include "data/study_repository.h"
#include "data/study_store.h"
#include "data/study_store_native.h"
#include "data/uuid_generator.h"
#include "support/devservice_process.h"
#include "support/fakes.h"
#include "support/scripted_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

using namespace kivo;
using Clock = std::chrono::steady_clock;

const QString kOwner = QStringLiteral("s-bench");

// Shared with the settling coroutine, which takes it by value.
struct Outcome {
  bool done = false;
  std::exception_ptr failure;
  QEventLoop loop;
};

QCoro::Task<void> settle(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
  try {
    co_await std::move(task);
  } catch (...) {
    outcome->failure = std::current_exception();
  }
  outcome->done = true;
  outcome->loop.quit();
}

// Runs a task to its end, sleeping in the event loop while it waits.
// Uncontended store work with a known key ends without suspending, so the
// loop is rarely entered.
void drive(QCoro::Task<void> task) {
  const auto outcome = std::make_shared<Outcome>();
  auto waiter = settle(std::move(task), outcome);
  if (!outcome->done) {
    outcome->loop.exec();
  }
  if (outcome->failure) {
    std::rethrow_exception(outcome->failure);
  }
}

template <typename T>
QCoro::Task<void> keepValue(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
  T value = co_await std::move(task);
  out->emplace(std::move(value));
}

template <typename T>
T driveValue(QCoro::Task<T> task) {
  const auto out = std::make_shared<std::optional<T>>();
  drive(keepValue(std::move(task), out));
  return std::move(**out);
}

Json videoEvent(const std::string& id, const std::string& lessonId, int position) {
  return {{"id", id},
          {"kind", "video"},
          {"payload", {{"lessonId", lessonId}, {"position", position}, {"baseRevision", 0}}}};
}

Json outboxOf(int count, const std::string& lessonId) {
  Json events = Json::array();
  for (int i = 0; i < count; ++i) {
    events.push_back(
        videoEvent(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), lessonId, i));
  }
  return {{"events", events}};
}

const Json kPayload = {{"lessonId", "L1"}, {"position", 42}, {"baseRevision", 3}};

Json recordOf(const Json& payload) {
  Json record = payload;
  record["revision"] = 3;
  return record;
}

// --- Event -------------------------------------------------------------------

struct EventRig {
  EventRig()
      : api(&client, server.baseUrl()),
        store(secrets, wallClock, directories, random),
        repository(api, store, uuids, monotonicClock) {
    // The synchronisation an event starts stays out at the service, so later
    // events join it instead of starting their own.
    server.setDefault("POST", QStringLiteral("/sync"), test::ScriptedReply::never());
    api.setTimeLimit(std::chrono::hours(1));
  }

  test::ScriptedServer server;
  QNetworkAccessManager client;
  KivoApi api;
  test::MemorySecretStore secrets;
  SystemWallClock wallClock;
  SystemMonotonicClock monotonicClock;
  test::TempDirectories directories;
  SecureRandomSource random;
  SystemUuidGenerator uuids;
  StudyStore store;
  StudyRepository repository;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Json newEvent() {
  Json event = Json::object();
  event["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  event["kind"] = "video";
  event["payload"] = kPayload;
  return event;
}

// Each case puts back an outbox of N events, untimed, and then times
// recording one more event on top of it: once() answers that time.

// Through StudyRepository::event.
class EventCase {
 public:
  explicit EventCase(int queued)
      : outbox_(QByteArray::fromStdString(outboxOf(queued, "L1").dump())) {}

  double once() {
    drive(rig_.store.put(kOwner, QStringLiteral("outbox"), outbox_));
    const auto start = Clock::now();
    drive(rig_.repository.event(session_, QStringLiteral("video"), kPayload,
                                QStringLiteral("video:L1"), record_));
    const double seconds = secondsSince(start);
    QCoreApplication::processEvents();
    return seconds;
  }
  qsizetype syncRequests() const { return rig_.server.requests().size(); }

 private:
  EventRig rig_;
  const SchoolSession session_{QStringLiteral("tok"), SchoolRole::student, kOwner, std::nullopt};
  const QByteArray outbox_;
  const Json record_ = recordOf(kPayload);
};

// The same transaction through the store alone, without the repository.
// NOLINTNEXTLINE(kivo-coroutine-reference-parameter): the transaction's scope outlives the body
QCoro::Task<void> appendBare(StudyStore::Scope& scope, Json event, Json record) {
  auto reading = scope.json(kOwner, QStringLiteral("outbox"));
  std::optional<Json> outbox = co_await std::move(reading);
  Json entry = std::move(*outbox);
  entry["events"].push_back(std::move(event));
  auto queueing = scope.save(kOwner, QStringLiteral("outbox"), std::move(entry));
  co_await std::move(queueing);
  auto recording = scope.save(kOwner, QStringLiteral("video:L1"), std::move(record));
  co_await std::move(recording);
}

class StoreEventCase {
 public:
  explicit StoreEventCase(int queued)
      : outbox_(QByteArray::fromStdString(outboxOf(queued, "L1").dump())) {}

  double once() {
    drive(rig_.store.put(kOwner, QStringLiteral("outbox"), outbox_));
    const auto start = Clock::now();
    Json event = newEvent();
    auto body = [&event, this](StudyStore::Scope& scope) {
      return appendBare(scope, std::move(event), record_);
    };
    drive(rig_.store.transaction(std::move(body)));
    return secondsSince(start);
  }

 private:
  EventRig rig_;
  const QByteArray outbox_;
  const Json record_ = recordOf(kPayload);
};

// The floor: the same work bare on the same kind of file.
class FloorEventCase {
 public:
  explicit FloorEventCase(int queued)
      : initial_(QByteArray::fromStdString(outboxOf(queued, "L1").dump())) {
    QDir().mkpath(directories_.applicationSupport());
    db_ = StudyDatabase::open(directories_.applicationSupport());
  }

  double once() {
    db_->put(owner_, outboxName_,
             cipher_.seal(key_, random_.bytes(kEntryNonceSize), outboxAd_, initial_), 0);
    const auto start = Clock::now();
    // Everything the work allocates is freed inside the timed span, as it is
    // for the repository.
    {
      db_->begin();
      const QByteArray plain =
          db_->readOpened(db_->locate(owner_, outboxName_).value(), cipher_, key_, outboxAd_);
      Json entry = Json::parse(plain.cbegin(), plain.cend());
      entry["events"].push_back(newEvent());
      db_->put(owner_, outboxName_,
               cipher_.seal(key_, random_.bytes(kEntryNonceSize), outboxAd_,
                            QByteArray::fromStdString(entry.dump())),
               1);
      db_->put(owner_, recordName_,
               cipher_.seal(key_, random_.bytes(kEntryNonceSize), recordAd_,
                            QByteArray::fromStdString(record_.dump())),
               1);
      db_->commit();
    }
    return secondsSince(start);
  }

 private:
  test::TempDirectories directories_;
  std::unique_ptr<StudyDatabase> db_;
  EntryCipher cipher_;
  SecureRandomSource random_;
  const QByteArray key_ = random_.bytes(kEntryKeySize);
  const QByteArray owner_ = kOwner.toUtf8();
  const QByteArray outboxName_{"outbox"};
  const QByteArray recordName_{"video:L1"};
  const QByteArray outboxAd_ = owner_ + '/' + outboxName_;
  const QByteArray recordAd_ = owner_ + '/' + recordName_;
  const QByteArray initial_;
  const Json record_ = recordOf(kPayload);
};

template <typename Case>
void timeCase(benchmark::State& state, Case& timed) {
  for (auto _ : state) {
    state.SetIterationTime(timed.once());
  }
}

void Event(benchmark::State& state) {
  EventCase timed(static_cast<int>(state.range(0)));
  timeCase(state, timed);
  state.counters["syncRequests"] = double(timed.syncRequests());
}

void StoreEvent(benchmark::State& state) {
  StoreEventCase timed(static_cast<int>(state.range(0)));
  timeCase(state, timed);
}

void FloorEvent(benchmark::State& state) {
  FloorEventCase timed(static_cast<int>(state.range(0)));
  timeCase(state, timed);
}

double median(std::vector<double> values) {
  const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The three cases one after the other in every iteration, so that the
// machine's drift falls on all of them alike: vsFloor and storeVsFloor are
// the medians of Event and StoreEvent over the median of the floor.
void EventVsFloor(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  EventCase event(queued);
  StoreEventCase store(queued);
  FloorEventCase floor(queued);
  std::vector<double> events;
  std::vector<double> stores;
  std::vector<double> floors;
  for (auto _ : state) {
    events.push_back(event.once());
    stores.push_back(store.once());
    floors.push_back(floor.once());
    state.SetIterationTime(events.back());
  }
  const double floorMedian = median(floors);
  state.counters["floorUs"] = floorMedian * 1e6;
  state.counters["vsFloor"] = median(events) / floorMedian;
  state.counters["storeVsFloor"] = median(stores) / floorMedian;
}

// --- Sync ----------------------------------------------------------------------

constexpr int kSyncEvents = 10'000;
constexpr int kBatch = StudyRepository::kSyncBatch;

// Started on first use; stopped by main while the application object lives.
std::unique_ptr<test::DevService> runningService;

test::DevService& service() {
  if (!runningService) {
    auto started = std::make_unique<test::DevService>();
    if (!started->start()) {
      throw std::runtime_error("kivo_devservice did not start: " + started->output().toStdString());
    }
    runningService = std::move(started);
  }
  return *runningService;
}

SchoolSession newStudent() {
  static int next = 0;
  const QString phone = QStringLiteral("139%1").arg(++next, 8, 10, QLatin1Char('0'));
  const test::DevJson signedIn = service().signIn(phone);
  return SchoolSession{toQString(signedIn["token"].get<std::string>()), SchoolRole::student,
                       toQString(signedIn["subjectId"].get<std::string>()), std::nullopt};
}

std::string firstLessonId(const SchoolSession& session) {
  const test::DevReply catalog = service().call(
      QStringLiteral("GET"), QStringLiteral("/catalog?subject=math"), nullptr, session.token);
  std::function<std::optional<std::string>(const Json&)> find =
      [&find](const Json& value) -> std::optional<std::string> {
    if (value.is_object() && value.value("kind", "") == "lesson") {
      return value["id"].get<std::string>();
    }
    if (value.is_structured()) {
      for (const Json& item : value) {
        if (auto found = find(item)) {
          return found;
        }
      }
    }
    return std::nullopt;
  };
  return find(catalog.data()).value();
}

QList<QSslCertificate> serviceCa() { return QSslCertificate::fromPath(test::DevService::caFile()); }

void SyncApp(benchmark::State& state) {
  QNetworkAccessManager client;
  KivoApi api(&client, service().baseUrl(), serviceCa());
  test::MemorySecretStore secrets;
  SystemWallClock wallClock;
  SystemMonotonicClock monotonicClock;
  test::TempDirectories directories;
  SecureRandomSource random;
  SystemUuidGenerator uuids;
  StudyStore store(secrets, wallClock, directories, random);
  StudyRepository repository(api, store, uuids, monotonicClock);
  for (auto _ : state) {
    const SchoolSession session = newStudent();
    drive(store.save(session.subjectId, QStringLiteral("outbox"),
                     outboxOf(kSyncEvents, firstLessonId(session))));
    const auto start = Clock::now();
    drive(repository.sync(session));
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    const std::optional<Json> left =
        driveValue(store.json(session.subjectId, QStringLiteral("outbox")));
    if (!left || !left->at("events").empty()) {
      state.SkipWithError("events left in the outbox");
    }
  }
  state.SetItemsProcessed(state.iterations() * kSyncEvents);
}

void SyncBare(benchmark::State& state) {
  QNetworkAccessManager client;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + serviceCa());
  const QUrl url(service().baseUrl() + QStringLiteral("/sync"));
  for (auto _ : state) {
    const SchoolSession session = newStudent();
    const Json outbox = outboxOf(kSyncEvents, firstLessonId(session));
    const std::string deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    std::vector<Json> bodies;
    for (int first = 0; first < kSyncEvents; first += kBatch) {
      Json body = {{"deviceId", deviceId}, {"cursor", 0}, {"events", Json::array()}};
      for (int i = first; i < first + kBatch; ++i) {
        body["events"].push_back(outbox["events"][i]);
      }
      bodies.push_back(std::move(body));
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    request.setRawHeader("Authorization", "Bearer " + session.token.toUtf8());

    const auto start = Clock::now();
    Json cursor = 0;
    for (Json& body : bodies) {
      body["cursor"] = cursor;
      std::unique_ptr<QNetworkReply> reply(
          client.post(request, QByteArray::fromStdString(body.dump())));
      QEventLoop loop;
      QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
      loop.exec();
      const QByteArray text = reply->readAll();
      const Json envelope = Json::parse(text.cbegin(), text.cend(), nullptr, false);
      if (reply->error() != QNetworkReply::NoError || !envelope.is_object()) {
        state.SkipWithError("a bare /sync request failed");
        break;
      }
      cursor = envelope["data"]["cursor"];
    }
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kSyncEvents);
}

// --- Video cache stall ---------------------------------------------------------

constexpr qsizetype kVideoBytes = 100 * 1024 * 1024;

// A scripted server living on its own thread, so that sending the video does
// not count against the thread being measured.
class ServerThread final : public QThread {
 public:
  ServerThread() {
    start();
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !baseUrl_.isEmpty(); });
  }
  ~ServerThread() override {
    quit();
    wait();
  }
  QString baseUrl() const { return baseUrl_; }

 protected:
  void run() override {
    test::ScriptedServer server;
    server.setDefault("GET", QStringLiteral("/video.mp4"),
                      test::ScriptedReply::raw(200, QByteArray(kVideoBytes, 'v'), "video/mp4"));
    {
      std::lock_guard lock(mutex_);
      baseUrl_ = server.baseUrl();
    }
    ready_.notify_all();
    exec();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  QString baseUrl_;
};

// A 5 ms timer on this thread from construction to stop(), which answers
// the longest time between two of its ticks, in milliseconds.
class GapMeter {
 public:
  GapMeter() {
    ticks_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks_, &QTimer::timeout, [this] { tick(); });
    sinceTick_.start();
    ticks_.start(5);
  }
  double stop() {
    tick();
    ticks_.stop();
    return longest_;
  }

 private:
  void tick() {
    longest_ = std::max(longest_, double(sinceTick_.nsecsElapsed()) / 1e6);
    sinceTick_.restart();
  }

  QElapsedTimer sinceTick_;
  QTimer ticks_;
  double longest_ = 0;
};

void VideoCacheStall(benchmark::State& state) {
  ServerThread server;
  QNetworkAccessManager client;
  KivoApi api(&client, server.baseUrl());
  test::MemorySecretStore secrets;
  SystemWallClock wallClock;
  SystemMonotonicClock monotonicClock;
  SecureRandomSource random;
  SystemUuidGenerator uuids;
  double worstMs = 0;
  int student = 0;
  for (auto _ : state) {
    test::TempDirectories directories;
    StudyStore store(secrets, wallClock, directories, random);
    StudyRepository repository(api, store, uuids, monotonicClock);
    repository.setVideoTimeLimit(std::chrono::minutes(5));
    // The key exists before the measurement, as it does once a student has
    // studied at all.
    const QString owner = kOwner + QString::number(++student);
    drive(store.put(owner, QStringLiteral("outbox"), QByteArray("{}")));
    LessonBundle lesson;
    lesson.lessonId = QStringLiteral("L1");
    lesson.videoUrl = QStringLiteral("/video.mp4");

    GapMeter gaps;
    const auto start = Clock::now();
    const std::optional<qint64> cached = driveValue(repository.cacheVideo(owner, lesson));
    const double longest = gaps.stop();
    const auto end = Clock::now();
    if (!cached || *cached != kVideoBytes) {
      state.SkipWithError("the video was not cached");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    worstMs = std::max(worstMs, longest);
  }
  state.counters["maxStallMs"] = worstMs;
  state.SetBytesProcessed(state.iterations() * kVideoBytes);
}

void IdleLoopStall(benchmark::State& state) {
  double worstMs = 0;
  for (auto _ : state) {
    GapMeter gaps;
    QEventLoop loop;
    QTimer::singleShot(4000, &loop, &QEventLoop::quit);
    loop.exec();
    worstMs = std::max(worstMs, gaps.stop());
    state.SetIterationTime(4.0);
  }
  state.counters["maxStallMs"] = worstMs;
}

}  // namespace

BENCHMARK(Event)->Arg(0)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreEvent)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorEvent)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EventVsFloor)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SyncApp)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SyncBare)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VideoCacheStall)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(IdleLoopStall)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  runningService.reset();
  return 0;
}
