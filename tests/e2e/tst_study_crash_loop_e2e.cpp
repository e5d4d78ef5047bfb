// A device that keeps crashing: a child process studies (video positions,
// knowledge points checked off, practice rounds and answers) and
// synchronises with the local school service while it is killed (SIGKILL)
// and started again, over one store file. Half of the kills fall on named
// moments of a synchronisation round, in turn: before the POST leaves, while
// the request is at the service, inside the round's transaction before its
// COMMIT, and right after that COMMIT. The other half fall at random. At the
// end one synchronisation runs and the service must hold every event the
// children recorded, each applied once, and nothing else: its counts of
// events, changes, answers (the mastery counters), points and study time
// must be what those events and the children's leases give.
//
// The child is this program started with
// "--crash-child ROOT BASE_URL SUBJECT_ID LESSON_ID KNOWLEDGE_IDS QUESTION_IDS MOMENT"
// (id lists comma-separated; the token comes in the environment). It prints
// "ready", then "leased" once its screen-time heartbeat is answered, "issued
// <id> [<kind> <detail>]" for every id it makes, "recorded <id>" once an
// event is committed, "synced" after each run it waits for, and "dying
// <moment>" when it stops itself at a named moment.
//
// Ten kills by default; KIVO_EXTENDED_TESTS=1 (scripts/test --extended)
// makes it a hundred.

#include "study_device.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>

#include <sqlite3.h>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

constexpr char kChildFlag[] = "--crash-child";
constexpr char kTokenVariable[] = "KIVO_TEST_SYNC_TOKEN";
// Service time the parent lets pass under each child's lease.
constexpr int kSecondsPerLife = 30;

// Where a kill falls. The child stops itself at the moments inside its own
// process; the parent kills it while a request is at the service.
enum class Moment { random, beforePost, atService, inMerge, afterCommit };

const std::map<Moment, QString>& momentNames() {
  static const std::map<Moment, QString> names{{Moment::random, u"random"_s},
                                               {Moment::beforePost, u"before-post"_s},
                                               {Moment::atService, u"at-service"_s},
                                               {Moment::inMerge, u"in-merge-before-commit"_s},
                                               {Moment::afterCommit, u"after-commit"_s}};
  return names;
}

Moment momentNamed(const QString& name) {
  for (const auto& [moment, text] : momentNames()) {
    if (text == name) {
      return moment;
    }
  }
  return Moment::random;
}

void say(const QString& line) {
  std::fputs(qPrintable(line + u'\n'), stdout);
  std::fflush(stdout);
}

// --- The child ---

// The named moment the child stops itself at, armed only around the
// synchronisation it waits for at the end of its life.
struct KillPoint {
  Moment moment = Moment::random;
  bool armed = false;
  bool replyIn = false;     // the armed run's /sync reply has arrived
  bool committing = false;  // the round's transaction has reached COMMIT
};
KillPoint killPoint;

[[noreturn]] void die() {
  say(u"dying "_s + momentNames().at(killPoint.moment));
  std::raise(SIGKILL);
  std::abort();
}

// Called once a commit is in the write-ahead log.
int afterCommit(void*, sqlite3*, const char*, int) {
  if (killPoint.committing && killPoint.moment == Moment::afterCommit) {
    die();
  }
  return SQLITE_OK;
}

// SQLite calls this before a transaction commits: after a /sync reply, the
// one that commits is the round's (the child records nothing meanwhile).
int beforeCommit(void* connection) {
  if (killPoint.armed && killPoint.replyIn) {
    if (killPoint.moment == Moment::inMerge) {
      die();
    }
    killPoint.committing = true;
    // Set here rather than when the connection opens, where SQLite puts its
    // own checkpointing hook in that place.
    sqlite3_wal_hook(static_cast<sqlite3*>(connection), afterCommit, nullptr);
  }
  return 0;
}

// Put on every connection the child opens, the store's among them.
int watchConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_commit_hook(db, beforeCommit, db);
  return SQLITE_OK;
}

// The child's network: stops it before an armed /sync POST leaves, and
// notes when an armed one has been answered.
class WatchedNetwork final : public QNetworkAccessManager {
 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                               QIODevice* body) override {
    // The service client sends every request as a custom one.
    const QByteArray verb =
        operation == CustomOperation
            ? request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray()
            : QByteArray();
    const bool syncPost =
        (operation == PostOperation || verb == "POST") && request.url().path().endsWith(u"/sync"_s);
    if (syncPost && killPoint.armed && killPoint.moment == Moment::beforePost) {
      die();
    }
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, body);
    if (syncPost && killPoint.armed) {
      connect(reply, &QNetworkReply::finished, [] { killPoint.replyIn = true; });
    }
    return reply;
  }
};

// Random ids, each told to the parent before it is used, with what it is
// for when the child said so.
class TellingUuidGenerator final : public UuidGenerator {
 public:
  QString generate() override {
    last = QUuid::createUuid().toString(QUuid::WithoutBraces);
    say(u"issued "_s + last + (purpose.isEmpty() ? QString() : u' ' + purpose));
    purpose.clear();
    return last;
  }
  QString last;
  QString purpose;
};

// What the child studies, in turn: a video position, a knowledge point
// checked off, then answers of a practice round (a new round when this life
// has none yet).
class Studying {
 public:
  Studying(StudyDevice& device, SchoolSession session, TellingUuidGenerator& ids, QString lessonId,
           QStringList knowledge, QStringList questions)
      : device_(device),
        session_(std::move(session)),
        ids_(ids),
        lessonId_(std::move(lessonId)),
        knowledge_(std::move(knowledge)),
        questions_(std::move(questions)) {}

  void next() {
    const int step = step_++;
    if (step % 4 == 0) {
      const Json payload = videoPayload(lessonId_, step);
      Json position = payload;
      position["revision"] = 0;
      record(u"video"_s, u"video"_s, payload, u"video:"_s + lessonId_, position);
    } else if (step % 4 == 1) {
      const QString knowledgeId = knowledge_.at((step / 4) % knowledge_.size());
      const Json payload = {{"lessonId", toStdString(lessonId_)},
                            {"knowledgeId", toStdString(knowledgeId)}};
      record(u"self"_s, u"self "_s + knowledgeId, payload, u"self:"_s + knowledgeId,
             {{"done", true}});
    } else if (attemptId_.isEmpty()) {
      const QString attemptId = QUuid::createUuid().toString(QUuid::WithoutBraces);
      Json ids = Json::array();
      for (const QString& id : questions_) {
        ids.push_back(toStdString(id));
      }
      const Json payload = {{"attemptId", toStdString(attemptId)},
                            {"mode", "practice"},
                            {"lessonId", toStdString(lessonId_)},
                            {"questionIds", ids}};
      record(u"start"_s, u"start"_s, payload, u"round:practice:"_s + lessonId_, payload);
      attemptId_ = attemptId;
    } else {
      const QString questionId = questions_.at(answered_++ % questions_.size());
      const Json payload = {{"attemptId", toStdString(attemptId_)},
                            {"questionId", toStdString(questionId)},
                            {"answer", "1"}};
      const Json answer = {{"text", "1"},
                           {"correct", false},
                           {"explanation", ""},
                           {"kivoValue", nullptr},
                           {"weakPoints", Json::array()}};
      record(u"answer"_s, u"answer "_s + questionId, payload,
             u"answer:"_s + attemptId_ + u':' + questionId, answer);
    }
  }

 private:
  void record(const QString& kind, const QString& purpose, const Json& payload, const QString& name,
              const Json& record) {
    ids_.purpose = purpose;
    runTask(device_.repository.event(session_, kind, payload, name, record));
    say(u"recorded "_s + ids_.last);
  }

  StudyDevice& device_;
  SchoolSession session_;
  TellingUuidGenerator& ids_;
  QString lessonId_;
  QStringList knowledge_;
  QStringList questions_;
  QString attemptId_;
  int step_ = 0;
  int answered_ = 0;
};

int runChild(const QStringList& args) {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchConnection));
  killPoint.moment = momentNamed(args.value(8));
  const SchoolSession session{qEnvironmentVariable(kTokenVariable), SchoolRole::student,
                              args.value(4), std::nullopt};
  TellingUuidGenerator ids;
  StudyDevice device(args.value(3), args.value(2), ids, std::make_unique<WatchedNetwork>());
  Studying studying(device, session, ids, args.value(5), args.value(6).split(u','),
                    args.value(7).split(u','));
  say(u"ready"_s);
  try {
    runTask(device.repository.heartbeat(session, true));
    say(u"leased"_s);
    const bool stopsItself = killPoint.moment == Moment::beforePost ||
                             killPoint.moment == Moment::inMerge ||
                             killPoint.moment == Moment::afterCommit;
    if (stopsItself) {
      const int events = static_cast<int>(QRandomGenerator::global()->bounded(1, 7));
      for (int i = 0; i < events; ++i) {
        studying.next();
      }
      // Lets the runs that recording started end, so that the armed run is
      // a new one whose batch holds at least the event recorded last. (Should
      // one still be under way, past its request, the next run is armed.)
      runTask(device.repository.sync(session));
      studying.next();
      killPoint.armed = true;
      for (int run = 0; run < 3; ++run) {
        runTask(device.repository.sync(session));
      }
      say(u"missed "_s + momentNames().at(killPoint.moment));
      return 1;
    }
    for (int i = 1;; ++i) {
      studying.next();
      // Recording also starts a run in the background; every third event
      // waits for one to end.
      if (i % 3 == 0) {
        runTask(device.repository.sync(session));
        say(u"synced"_s);
      }
    }
  } catch (const std::exception& failure) {
    say(u"failed "_s + QString::fromLocal8Bit(failure.what()));
    return 1;
  }
}

// --- The parent ---

// Whether a /sync request is at the service, not yet answered.
bool syncAtService(const DevService& service) {
  for (const DevJson& request : service.receivedRequests()) {
    if (request.value("apiPath", DevJson()) == "/sync" &&
        request.value("status", DevJson()).is_null()) {
      return true;
    }
  }
  return false;
}

int killCount() { return qEnvironmentVariableIntValue("KIVO_EXTENDED_TESTS") != 0 ? 100 : 10; }

// Every other kill falls on a named moment, in turn; the rest at random.
Moment momentOf(int kill) {
  static const Moment named[] = {Moment::beforePost, Moment::atService, Moment::inMerge,
                                 Moment::afterCommit};
  return kill % 2 == 0 ? named[(kill / 2) % 4] : Moment::random;
}

// The service's points for the first correct answer to a question.
int pointsFor(const Json& question) {
  const std::string level = question.value("level", "");
  return level == "extension" ? 5 : level == "applied" ? 3 : 2;
}

QString joined(const Json& items) {
  QStringList ids;
  for (const Json& item : items) {
    ids << toQString(item.at("id").get<std::string>());
  }
  return ids.join(u',');
}

// What one event the children made was: its kind and what it names.
struct Made {
  QString kind;
  QString detail;
};

}  // namespace

class TestStudyCrashLoop : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void killedAgainAndAgainLosesNothingAndCountsNothingTwice() {
    DevService service({u"--freeze-time"_s, u"--lease-seconds"_s, u"600"_s,
                        u"--daily-limit-minutes"_s, u"1440"_s});
    QVERIFY2(service.start(), qPrintable(service.output()));
    const SchoolSession session = studentSession(service, u"13800000401"_s);
    const QString lessonId = firstLessonId(service, session);
    const DevReply bundle =
        service.call(u"GET"_s, u"/lessons/"_s + lessonId + u"/bundle"_s, nullptr, session.token);
    QVERIFY2(bundle.ok(), bundle.body.c_str());
    const Json lesson = bundle.data();
    QVERIFY(!lesson.at("knowledge").empty() && !lesson.at("practice").empty());
    // Every other practice question is answered right, whatever is typed.
    std::map<QString, int> pointsIfRight;
    int index = 0;
    for (const Json& question : lesson.at("practice")) {
      const QString id = toQString(question.at("id").get<std::string>());
      const bool right = index++ % 2 == 0;
      service.admin(u"POST"_s, u"/grading"_s,
                    {{"questionId", toStdString(id)}, {"correct", right}});
      pointsIfRight[id] = right ? pointsFor(question) : 0;
    }

    QTemporaryDir root;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("random seed %u", seed);

    QSet<QString> recorded;
    std::map<QString, Made> made;
    std::map<QString, int> killedAt;
    const int kills = killCount();
    for (int kill = 0; kill < kills; ++kill) {
      const Moment moment = momentOf(kill);
      // Rounds that stay at the service for a while put some random kills
      // there too.
      service.setLatency(moment == Moment::atService ? 3000 : static_cast<int>(random.bounded(200)),
                         u"/sync"_s);
      service.clearReceivedRequests();
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QString::fromLatin1(kTokenVariable), session.token);
      child.setProcessEnvironment(environment);
      child.setProcessChannelMode(QProcess::SeparateChannels);
      child.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kChildFlag), root.path(), service.baseUrl(),
                   session.subjectId, lessonId, joined(lesson.at("knowledge")),
                   joined(lesson.at("practice")), momentNames().at(moment)});
      QVERIFY(child.waitForStarted());
      QByteArray output;
      while (!output.contains("leased\n")) {
        QVERIFY2(child.waitForReadyRead(60000), output.constData());
        output += child.readAllStandardOutput();
      }
      // The lease this life holds counts this much study time.
      service.advanceClock(kSecondsPerLife);

      QString where;
      if (moment == Moment::random) {
        QTest::qWait(static_cast<int>(random.bounded(30, 700)));
        where = syncAtService(service) ? u"random, a /sync at the service"_s : QString();
        child.kill();
      } else if (moment == Moment::atService) {
        QDeadlineTimer deadline(60000);
        while (!syncAtService(service)) {
          QVERIFY2(!deadline.hasExpired(), "no /sync request reached the service");
          child.waitForReadyRead(20);
          output += child.readAllStandardOutput();
        }
        where = momentNames().at(moment);
        child.kill();
      } else {
        where = momentNames().at(moment);
      }
      QVERIFY(child.waitForFinished(60000));
      output += child.readAllStandardOutput();
      QVERIFY2(
          child.exitStatus() == QProcess::CrashExit,
          QByteArray(output.right(2000) + child.readAllStandardError().right(2000)).constData());

      QString last = u"ready"_s;
      for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QStringList words = line.split(u' ');
        if (words.first() == u"issued"_s) {
          if (words.size() > 2) {
            made[words.value(1)] = {words.value(2), words.value(3)};
          }
        } else if (words.first() == u"recorded"_s) {
          recorded.insert(words.value(1));
        } else if (words.first() == u"failed"_s || words.first() == u"missed"_s) {
          QFAIL(qPrintable(u"the child says: "_s + line));
        } else if (words.first() == u"dying"_s) {
          QCOMPARE(words.value(1), momentNames().at(moment));
        }
        if (!line.isEmpty()) {
          last = words.first();
        }
      }
      if (moment != Moment::random && moment != Moment::atService) {
        QVERIFY2(last == u"dying"_s, qPrintable(u"the child did not stop at "_s + where));
      }
      if (moment == Moment::inMerge || moment == Moment::afterCommit) {
        // Stopped inside the round's transaction, the device still holds
        // events the service has stored; stopped after its COMMIT, none.
        SystemUuidGenerator ids;
        StudyDevice device(service.baseUrl(), root.path(), ids);
        const QStringList queued = device.queued(session);
        const QStringList storedIds = service.storedEventIds(session.subjectId);
        const bool both =
            std::any_of(queued.begin(), queued.end(),
                        [&storedIds](const QString& id) { return storedIds.contains(id); });
        QCOMPARE(both, moment == Moment::inMerge);
      }
      ++killedAt[where.isEmpty() ? u"random, after \""_s + last + u'"' : where];
    }

    service.setLatency(0, u"/sync"_s);
    SystemUuidGenerator ids;
    StudyDevice device(service.baseUrl(), root.path(), ids);
    runTask(device.repository.sync(session));
    QVERIFY(device.queued(session).isEmpty());
    // Ending the lease counts the last life's time.
    runTask(device.repository.heartbeat(session, false));

    // Every recorded event is stored once, none was turned away, and nothing
    // is stored that no child made.
    const DevJson storedList =
        service.admin(u"GET"_s, u"/students/"_s + session.subjectId + u"/events"_s)
            .data()
            .at("events");
    QSet<QString> stored;
    for (const DevJson& event : storedList) {
      const QString id = toQString(event.at("id").get<std::string>());
      QVERIFY2(event.at("status") == "accepted", event.dump().c_str());
      stored.insert(id);
    }
    QCOMPARE(stored.size(), qsizetype(storedList.size()));
    for (const QString& id : recorded) {
      QVERIFY2(stored.contains(id), qPrintable(u"recorded but lost: "_s + id));
    }
    for (const QString& id : stored) {
      QVERIFY2(made.contains(id), qPrintable(u"stored but never made: "_s + id));
    }

    // What the stored events should have earned: one answer counted per
    // answer event, the points of each question first answered right, one
    // point per knowledge point checked off.
    std::map<QString, int> perKind;
    QSet<QString> answeredQuestions;
    QSet<QString> checkedOff;
    for (const QString& id : stored) {
      const Made& event = made.at(id);
      ++perKind[event.kind];
      if (event.kind == u"answer"_s) {
        answeredQuestions.insert(event.detail);
      } else if (event.kind == u"self"_s) {
        checkedOff.insert(event.detail);
      }
    }
    qint64 points = checkedOff.size();
    for (const QString& question : answeredQuestions) {
      points += pointsIfRight.at(question);
    }
    qint64 answersCounted = 0;
    const DevReply mastery = service.call(u"GET"_s, u"/mastery"_s, nullptr, session.token);
    QVERIFY2(mastery.ok(), mastery.body.c_str());
    const DevJson items = mastery.data().at("items");
    for (const DevJson& item : items) {
      answersCounted += item.at("correct").get<qint64>() + item.at("errors").get<qint64>();
    }

    const Json student = service.student(session.subjectId);
    QCOMPARE(student["events"].get<qsizetype>(), stored.size());
    QCOMPARE(student["changes"].get<qsizetype>(), stored.size());
    QCOMPARE(answersCounted, qint64(perKind[u"answer"_s]));
    QCOMPARE(student["points"].get<qint64>(), points);
    QCOMPARE(student["usedSecondsToday"].get<qint64>(), qint64(kills) * kSecondsPerLife);
    QVERIFY(recorded.size() > kills);
    QVERIFY(perKind[u"answer"_s] > 0 && perKind[u"self"_s] > 0 && perKind[u"video"_s] > 0);
    QVERIFY(points > 0);

    QString where;
    for (const auto& [moment, times] : killedAt) {
      where += u"\n  %1 x %2"_s.arg(times, 3).arg(moment);
    }
    qInfo("%d kills survived:%s", kills, qPrintable(where));
    qInfo(
        "events: %lld recorded, %lld more committed unseen when killed, %lld delivered and "
        "stored once each (%d video, %d self, %d start, %d answer); 0 lost, 0 counted twice",
        static_cast<long long>(recorded.size()),
        static_cast<long long>(stored.size() - recorded.size()),
        static_cast<long long>(stored.size()), perKind[u"video"_s], perKind[u"self"_s],
        perKind[u"start"_s], perKind[u"answer"_s]);
    qInfo(
        "counted by the service: %lld events, %lld changes, %lld answers, %lld points "
        "(%lld questions answered, %lld knowledge points checked off), %lld seconds of study "
        "(%d lives x %d)",
        static_cast<long long>(student["events"].get<qint64>()),
        static_cast<long long>(student["changes"].get<qint64>()),
        static_cast<long long>(answersCounted),
        static_cast<long long>(student["points"].get<qint64>()),
        static_cast<long long>(answeredQuestions.size()), static_cast<long long>(checkedOff.size()),
        static_cast<long long>(student["usedSecondsToday"].get<qint64>()), kills, kSecondsPerLife);
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.value(1) == QString::fromLatin1(kChildFlag)) {
    return runChild(args);
  }
  TestStudyCrashLoop test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_study_crash_loop_e2e.moc"
