// A practice round against the local school service over HTTPS, through the
// real screens: opened as a dashboard task of the student home, answered
// with the local grade shown at once and the service's grade read back after
// the synchronisation, resumed on reopening, the points and the mastery map
// moved afterwards; then an answer given offline, delivered exactly once
// when the service is back.

#include "data/study_repository.h"
#include "data/study_store.h"
#include "presentation/container/study_providers.h"
#include "presentation/home/student_home.h"
#include "presentation/home/student_practice_hub.h"
#include "presentation/practice/practice_screen.h"
#include "presentation/root/app_study_pages.h"
#include "root_view_app.h"
#include "support/run_task.h"

#include <QQuickItem>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

const QString kLesson = u"math-g1t1-u1-l1"_s;

// Answer events for `questionId` that reached the service in /sync bodies
// it took (status 200).
int deliveredAnswers(const DevService& service, const QString& questionId) {
  int count = 0;
  for (const auto& request : service.receivedRequests()) {
    if (request["apiPath"] != "/sync" || request["status"] != 200 || !request.contains("body")) {
      continue;
    }
    for (const auto& event : request["body"].value("events", DevJson::array())) {
      if (event.value("kind", "") == "answer" &&
          event["payload"].value("questionId", "") == questionId.toStdString()) {
        ++count;
      }
    }
  }
  return count;
}

// The lesson's practice page as a dashboard task opens it, once loaded.
void openPractice(App& app, StudentHomeState& home, PracticeScreenState*& round) {
  round = nullptr;
  QTRY_VERIFY(findState<PracticeScreenState>(app.root.get()) == nullptr);
  runDetached(home.openDashboardLesson(Json{{"id", toStdString(kLesson)}}, u"practice"_s));
  QTRY_VERIFY_WITH_TIMEOUT(
      (round = findState<PracticeScreenState>(app.root.get())) != nullptr && !round->loading(),
      30000);
}

}  // namespace

class TestPracticeEndToEnd : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void practiceRound() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    const auto session = service.signIn(u"13800138300"_s);
    App app(service);
    app.homeServices = [](App& self) {
      StudentHomeServices services;
      services.pages = std::make_shared<AppStudyPages>(*self.container, *self.navigator);
      return services;
    };
    app.secrets->values().insert(QString::fromLatin1(RemoteSchoolRepository::kTokenKey),
                                 toQString(session["token"].get<std::string>()));
    app.start();
    QTRY_COMPARE(app.home->screen(), u"student"_s);
    StudentHomeState* home = app.home->studentHome();
    QVERIFY(home != nullptr);
    QTRY_COMPARE(home->overviewStatus(), u"dashboard"_s);
    const QString pointsBefore = home->pointsText();
    const Json masteryBefore = runTask(app.container->future(studentMasteryProvider));

    PracticeScreenState* round = nullptr;
    openPractice(app, *home, round);
    QVERIFY(round != nullptr);
    QVERIFY(!round->failed());
    QCOMPARE(round->title().right(5), u" · 练习"_s);
    QVERIFY(round->count() >= 3);
    const QString attemptId = round->attemptId();
    const std::vector<LearningQuestion> questions = round->questions();

    // The round's "start" event is delivered first: an answer recorded while
    // an earlier synchronisation is out is only sent by the next one.
    {
      const auto study = app.container->read(studyProvider);
      runTask(study->sync(home->session()));
      runTask(study->sync(home->session()));
    }
    // The service grades the first answer wrong although it matches the
    // reference; its synchronisation is slowed so the local grade shows first.
    service.admin(u"POST"_s, u"/grading"_s,
                  DevJson{{"questionId", toStdString(questions[0].id)}, {"correct", false}});
    service.setLatency(1500, u"/sync"_s);
    runDetached(round->submit(questions[0], questions[0].answer));
    QTRY_VERIFY_WITH_TIMEOUT(round->revealed(), 20000);
    QVERIFY(round->answerCorrect());
    QVERIFY(round->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!round->busy(), 30000);
    QVERIFY(!round->answerCorrect());
    QCOMPARE(round->feedbackTitle(), u"一起看看解析"_s);
    service.admin(u"DELETE"_s, u"/latency"_s);

    // The second is right for both.
    round->advance();
    QCOMPARE(round->current(), 1);
    runTask(round->submit(questions[1], questions[1].answer));
    QVERIFY(round->answerCorrect());
    QVERIFY(round->kivoValue() > 0);

    // Leaving ends the study session and reloads the overview and mastery.
    app.navigator->pop();
    QTRY_VERIFY_WITH_TIMEOUT(home->pointsText() != pointsBefore, 30000);
    QVERIFY(!home->studying());
    const Json masteryAfter = runTask(app.container->future(studentMasteryProvider));
    QVERIFY(masteryAfter != masteryBefore);

    // Reopening resumes the round with the service's grades.
    openPractice(app, *home, round);
    QVERIFY(round != nullptr);
    QCOMPARE(round->attemptId(), attemptId);
    QCOMPARE(round->current(), 2);
    QVERIFY(!round->answers().value(questions[0].id).correct);
    QVERIFY(round->answers().value(questions[1].id).correct);
    QCOMPARE(round->questions().at(2).id, questions[2].id);

    // Offline: graded and recorded locally, delivered once the service is back.
    service.refuseConnections();
    runTask(round->submit(questions[2], u"不是这个答案"_s));
    QVERIFY(round->revealed());
    QVERIFY(!round->answerCorrect());
    QVERIFY(!round->busy());
    const SchoolSession current = app.home->studentHome()->session();
    const auto store = app.container->read(studyStoreProvider);
    const auto outbox = runTask(store->json(current.subjectId, u"outbox"_s));
    QVERIFY(outbox.has_value());
    QVERIFY(QString::fromStdString(outbox->dump()).contains(questions[2].id));
    QCOMPARE(deliveredAnswers(service, questions[2].id), 0);

    service.acceptConnections();
    const auto study = app.container->read(studyProvider);
    runTask(study->sync(current));
    runTask(study->sync(current));
    QCOMPARE(deliveredAnswers(service, questions[2].id), 1);
    const auto drained = runTask(store->json(current.subjectId, u"outbox"_s));
    QVERIFY(!QString::fromStdString(drained->dump()).contains(questions[2].id));
    // The service's grade of the offline answer came back with the sync.
    const auto graded =
        runTask(store->json(current.subjectId, u"answer:"_s + attemptId + u':' + questions[2].id));
    QVERIFY(graded.has_value());
    QVERIFY(graded->contains("reference"));
    app.navigator->pop();
    QTRY_VERIFY_WITH_TIMEOUT(!home->studying(), 30000);

    // The home's recommended round opens the same screen without a lesson.
    QTRY_VERIFY(findState<PracticeScreenState>(app.root.get()) == nullptr);
    runDetached(home->recommend());
    PracticeScreenState* recommended = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (recommended = findState<PracticeScreenState>(app.root.get())) != nullptr &&
            !recommended->loading(),
        30000);
    QCOMPARE(recommended->mode(), StudyMode::recommendation);
    QCOMPARE(recommended->title(), u"推荐练习"_s);
    QVERIFY(!recommended->failed());
    QVERIFY(recommended->count() > 0);
    app.navigator->pop();
    QTRY_VERIFY_WITH_TIMEOUT(!home->studying(), 30000);
  }
};

QTEST_MAIN(TestPracticeEndToEnd)
#include "tst_practice_e2e.moc"
