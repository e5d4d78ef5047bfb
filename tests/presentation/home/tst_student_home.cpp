// The student home and its study guard over a scripted service: the lease
// before and during study, refusals, the rest reminder, connectivity, the
// refresh with its version notice, dashboard tasks, profile edits and
// sign-out, and the page frame at the widths where it changes.

#include "container/platform_components.h"
#include "domain/errors.h"
#include "presentation/catalog/catalog_screen.h"
#include "presentation/home/student_home.h"
#include "presentation/knowledge/knowledge_screen.h"
#include "presentation/root/app_study_pages.h"
#include "presentation/root/school_home.h"
#include "presentation/shared/navigator.h"
#include "support/reply_files.h"
#include "support/service_fixture.h"
#include "support/study_fakes.h"
#include "support/ui_test_support.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Yields a profile whose id differs from the fixture's "s-1", with grade 2 and term 1. As a free
// function it has no captures, so its coroutine frame does not depend on a lambda object staying
// alive.
QCoro::Task<std::optional<ChildProfile>> anotherStudentsProfile() {
  co_return ChildProfile{u"s-2"_s, u"小红"_s, 2, 1};
}

// Lease checks and the end of a session go to this same path; the "active" flag in the body tells
// them apart.
const QString kHeartbeat = u"/screen-time/heartbeat"_s;

// A refusal is a successful reply with "allowed" set to false, not an HTTP failure, and the guard
// treats the two differently. A null reason leaves the key out altogether, which the "missing" row
// relies on.
Json refusal(const char* reason) {
  Json reply = Json::object();
  reply["allowed"] = false;
  if (reason != nullptr) {
    reply["reason"] = reason;
  }
  return reply;
}

// The catalogue of one grade with one volume (replies/catalog.json) under
// `version`; without units the volume is empty.
Json catalogReply(const char* version, bool withUnits = true) {
  Json reply = replyFile(u"catalog.json"_s);
  reply["versionId"] = version;
  if (!withUnits) {
    reply["nodes"][0]["children"][0]["children"] = Json::array();
  }
  return reply;
}

// Nests the lesson under "lesson" with a fixed label, the title
// lessonDetailOpensOverTheHomeAndEndsTheSession() expects. The id is inserted unescaped, even when
// it holds a slash.
Json lessonReply(const char* id) {
  Json lesson = Json::object();
  lesson["id"] = id;
  lesson["kind"] = "lesson";
  lesson["label"] = "认识数字";
  lesson["position"] = 1;
  Json reply = Json::object();
  reply["lesson"] = lesson;
  return reply;
}

// Connection changes sent by hand.
class FakeConnectivity final : public ConnectivityFeed {
 public:
  // The returned handle is the subscription: destroying it removes the callback. The lambda
  // captures this feed, so the feed has to outlive its handles.
  std::unique_ptr<QObject> subscribe(std::function<void(const QStringList&)> onChange) override {
    auto handle = std::make_unique<QObject>();
    subscribers.append({handle.get(), std::move(onChange)});
    // By the time destroyed() is emitted the handle is partly torn down, so raw serves only as a
    // key to compare and is never dereferenced.
    QObject::connect(handle.get(), &QObject::destroyed, [this, raw = handle.get()] {
      subscribers.removeIf([raw](const auto& s) { return s.first == raw; });
    });
    return handle;
  }
  void change(const QStringList& kinds) {
    // Iterates over a copy, because a callback may add or drop subscriptions, which would
    // otherwise change the list during the loop.
    const auto current = subscribers;
    for (const auto& s : current) {
      s.second(kinds);
    }
  }
  QList<std::pair<QObject*, std::function<void(const QStringList&)>>> subscribers;
};

// Study pages that are plain pages over the home; each call waits until its
// page is closed.
class FakePages final : public StudyPages {
 public:
  explicit FakePages(Navigator& navigator) : navigator_(navigator) {}

  // Keeps the study check without running it, so the home opens a lesson with no heartbeat of its
  // own and a test decides when the check runs.
  QCoro::Task<void> openLesson(SchoolSession, CatalogNode lesson,
                               std::function<QCoro::Task<bool>()> check) override {
    calls << u"lesson "_s + lesson.id;
    studyCheck = std::move(check);
    return show();
  }
  QCoro::Task<void> openActivity(QObject*, SchoolSession, QString lessonId, QString mode) override {
    calls << u"activity "_s + lessonId + u" "_s + mode;
    return show();
  }
  QCoro::Task<void> openRecommendedRound(SchoolSession) override {
    calls << u"round"_s;
    return show();
  }

  // One entry per opened page in call order, for example "activity l1 reading" or "lesson l/2".
  QStringList calls;
  // Empty until openLesson() has been called; invoking an empty std::function throws.
  std::function<QCoro::Task<bool>()> studyCheck;

 private:
  // The task completes only when the pushed route closes. A home method that awaits it therefore
  // stays suspended until the test pops the page, and only then goes on to end the session and
  // refresh.
  QCoro::Task<void> show() {
    Route* route = navigator_.push(moduleUrl("LoadingPage.qml"));
    auto closing = route->closed();
    co_await std::move(closing);
  }
  Navigator& navigator_;
};

// A signed-in home in a real window over scripted replies. Time runs on separate manual clocks:
// `ticks` drives the guard's timer, the base's `clock` gives the time that leases and stored
// copies are measured by, and `containerClock` drives provider retries. Advancing one does not
// move the others, so a test that needs both a due check and an older lease moves both.
struct Fixture : ServiceFixture {
  explicit Fixture(std::optional<ChildProfile> child = std::nullopt, QSize size = {1280, 720},
                   bool fakePages = true) {
    // Set before the home is built, so the guard subscribes to the fake feed.
    container->platform().connectivity = connectivity;

    // The replies must be in place before the page is created below, because the home requests its
    // overview straight away.
    server.setDefault("GET", u"/study/overview"_s, ScriptedReply::ok(overview));
    server.setDefault("GET", u"/catalog"_s, ScriptedReply::ok(catalogReply("v1")));
    server.setDefault("GET", u"/mastery"_s, ScriptedReply::ok());
    server.setDefault("POST", u"/sync"_s, ScriptedReply::ok(syncReply()));
    server.setDefault("POST", u"/auth/logout"_s, ScriptedReply::ok());
    server.setDefault("POST", kHeartbeat, ScriptedReply::ok(leaseReplyOf(90'000)));

    session.token = u"t-1"_s;
    session.subjectId = u"s-1"_s;
    session.child = child;
    signIn(session);

    view = makeView(size);
    view->show();
    host = createItem(*view->engine(), view->contentItem(), "Item { anchors.fill: parent }");
    // Created after host, so as a later sibling it is drawn above it: pushed pages cover the home.
    pagesHost = createItem(*view->engine(), view->contentItem(), "Item { anchors.fill: parent }");
    navigator = std::make_unique<Navigator>(pagesHost);
    pages = std::make_shared<FakePages>(*navigator);
    StudentHomeServices services;
    services.clock = ticks;
    services.pages = fakePages ? std::static_pointer_cast<StudyPages>(pages)
                               : std::make_shared<AppStudyPages>(*container, *navigator);
    // Reads profileToReturn when the edit happens, so a test can set the answer after the fixture
    // is built.
    services.editProfile = [this](SchoolSession) { return editResult(); };
    // The page takes over this state in createView(): deleting the page deletes the home. That is
    // why the fixture holds both through QPointer and never deletes the home itself.
    home = new StudentHomeState(*container, *navigator, session, services);
    page = qobject_cast<QQuickItem*>(createView(host, moduleUrl("StudentHome.qml"), home));
  }
  // The page goes first, taking the home with its timer and subscription along, and the navigator
  // the home was built with goes last. A test that has already deleted the page leaves a null
  // pointer here, which delete ignores.
  ~Fixture() {
    delete page.data();
    // Background work (synchronisation started by the guard) finishes before
    // the store and the secret store it reads go away.
    spinEventLoop(200);
    navigator.reset();
  }

  static Json syncReply() {
    Json reply = Json::object();
    reply["results"] = Json::array();
    reply["changes"] = Json::array();
    reply["cursor"] = "c";
    return reply;
  }

  // Returns a copy, so the same answer serves repeated edits. An empty optional stands for an edit
  // the student cancelled.
  QCoro::Task<std::optional<ChildProfile>> editResult() { co_return profileToReturn; }

  int count(const QByteArray& method, const QString& path) const {
    return static_cast<int>(server.requests(method, path).size());
  }
  // The "active" flag of every heartbeat sent, in order.
  QList<bool> heartbeats() const {
    // A body without the flag counts as false. A start and the periodic checks send true,
    // finishStudy() sends false, so {true, false} reads as one session opened and closed.
    QList<bool> out;
    for (const auto& request : server.requests("POST", kHeartbeat)) {
      out << Json::parse(request.body.toStdString()).value("active", false);
    }
    return out;
  }
  QString snackText() const { return test::snackText(*view); }
  void hideSnack() {
    if (auto* bar = view->contentItem()->findChild<QQuickItem*>(u"kivoSnackBar"_s)) {
      bar->findChild<QQuickItem*>(u"snackBar"_s)->setProperty("shown", false);
    }
  }
  // Null once the page has been deleted, so refusalShown() can still be asked then.
  QObject* refusalNote() const {
    return page ? page->findChild<QObject*>(u"refusalNote"_s) : nullptr;
  }
  bool refusalShown() const {
    QObject* note = refusalNote();
    return note != nullptr && note->property("opened").toBool();
  }
  // Makes the start check a student's action would make and runs the event loop until it has
  // answered; the result says whether study may begin.
  bool start() { return runTask(home->checkStudy(true)); }
  // Gives pending work a bounded time to happen, about 100 ms in five turns. Used before checking
  // that something did not happen, where a QTRY macro would pass at once.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      spinEventLoop(20);
    }
  }

  // Initialised before the constructor body, which hands it to the server. The 42 is what the
  // tests wait for as "42 曜禾值" to know that the first load is done.
  Json overview = Json::parse(R"({"kivoValue": 42, "weekDays": [1], "weekGoal": 5})");
  std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
  std::shared_ptr<ManualClock> ticks = std::make_shared<ManualClock>();
  SchoolSession session;
  std::unique_ptr<QQuickView> view;
  QQuickItem* host = nullptr;
  QQuickItem* pagesHost = nullptr;
  std::unique_ptr<Navigator> navigator;
  std::shared_ptr<FakePages> pages;
  std::optional<ChildProfile> profileToReturn;
  QPointer<StudentHomeState> home;
  QPointer<QQuickItem> page;
};

}  // namespace

// Each test builds its own Fixture, then replaces a default reply to change what the service says
// from that point on. runTask() drives a home method to its end; a method that waits for a page to
// close is kept as a task, the page is popped, and the task is run afterwards. Heartbeat flags and
// request counts then show what the guard sent.
class TstStudentHome : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

  // --- Study guard ---

  void allowedStartBeginsASessionAndSyncs() {
    Fixture f;
    QVERIFY(f.start());
    QVERIFY(f.home->studying());
    QVERIFY(!f.home->checking());
    QCOMPARE(f.ticks->pendingCount(), 1);
    QCOMPARE(f.connectivity->subscribers.size(), 1);
    // The synchronisation runs in the background after the start has answered, so its request may
    // arrive later.
    QTRY_COMPARE(f.count("POST", u"/sync"_s), 1);
    // A second start keeps the one timer and the one subscription.
    QVERIFY(f.start());
    QCOMPARE(f.ticks->pendingCount(), 1);
    QCOMPARE(f.connectivity->subscribers.size(), 1);
    QCOMPARE(f.heartbeats(), (QList<bool>{true, true}));
  }

  void refusedStartShowsTheReason_data() {
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QString>("message");
    QTest::newRow("daily limit") << QByteArray("daily_limit") << u"今天的学习时间到了，明天见！"_s;
    QTest::newRow("quiet hours") << QByteArray("quiet_hours") << u"该休息啦，明天继续学。"_s;
    QTest::newRow("other device") << QByteArray("other_device")
                                  << u"另一台设备正在学习，请先在那台设备退出。"_s;
    QTest::newRow("unknown") << QByteArray("tired") << u"暂时无法开始学习，请稍后再试。"_s;
    // An empty byte array becomes a null reason, so the reply has no "reason" key and gets the
    // same text as an unknown one.
    QTest::newRow("missing") << QByteArray() << u"暂时无法开始学习，请稍后再试。"_s;
  }
  void refusedStartShowsTheReason() {
    QFETCH(QByteArray, reason);
    QFETCH(QString, message);
    Fixture f;
    // A page is opened first so that the depth of 1 below proves something: a refused start keeps
    // it, while a refused periodic check closes the pages above the home.
    f.navigator->push(moduleUrl("LoadingPage.qml"));
    f.server.setDefault(
        "POST", kHeartbeat,
        ScriptedReply::ok(refusal(reason.isEmpty() ? nullptr : reason.constData())));
    QVERIFY(!f.start());
    QVERIFY(!f.home->studying());
    QCOMPARE(f.home->refusal(), message);
    QTRY_VERIFY(f.refusalShown());
    QCOMPARE(f.refusalNote()->findChild<QQuickItem*>(u"refusalText"_s)->property("text"),
             QVariant(message));
    // The refusal appears in its own note and must not be announced a second time in the snack
    // bar.
    QCOMPARE(f.snackText(), QString());
    QCOMPARE(f.navigator->depth(), 1);  // a refused start leaves the pages alone
    QCOMPARE(f.connectivity->subscribers.size(), 0);
  }

  void failedStartShowsTheFailure() {
    Fixture f;
    // An HTTP failure is not a refusal: the service's own message goes to the snack bar and no
    // session begins.
    f.server.setDefault("POST", kHeartbeat,
                        ScriptedReply::failure(409, u"BUSY"_s, u"服务维护中"_s));
    QVERIFY(!f.start());
    QVERIFY(!f.home->studying());
    QVERIFY(!f.home->checking());
    QCOMPARE(f.snackText(), u"服务维护中"_s);
  }

  void periodicRefusalClosesThePagesAbove() {
    Fixture f;
    QVERIFY(f.start());
    f.navigator->push(moduleUrl("LoadingPage.qml"));
    f.navigator->push(moduleUrl("LoadingPage.qml"));
    // Changed only after the start was allowed, so the refusal meets the periodic check that falls
    // due 25 seconds later.
    f.server.setDefault("POST", kHeartbeat, ScriptedReply::ok(refusal("quiet_hours")));
    f.ticks->advance(25s);
    QTRY_VERIFY(!f.home->studying());
    QCOMPARE(f.navigator->depth(), 0);
    QCOMPARE(f.home->refusal(), u"该休息啦，明天继续学。"_s);
    // The session already ended: finishing sends nothing more.
    runTask(f.home->finishStudy());
    // The first flag is the start, the second the refused check. A false here would mean that
    // finishStudy() reported a session that had already ended.
    QCOMPARE(f.heartbeats(), (QList<bool>{true, true}));
    QCOMPARE(f.ticks->pendingCount(), 0);
  }

  // A refusal that ends a session is not a snack bar that goes by itself: it
  // stays, however long, until the student closes it.
  void refusalStaysUntilClosed() {
    Fixture f;
    QVERIFY(f.start());
    f.navigator->push(moduleUrl("LoadingPage.qml"));
    f.server.setDefault("POST", kHeartbeat, ScriptedReply::ok(refusal("daily_limit")));
    f.ticks->advance(25s);
    QTRY_VERIFY(!f.home->studying());
    QTRY_VERIFY(f.refusalShown());
    // Both clocks move, so neither a timer nor the passing of time may close the note. The steps
    // add up to 3668 seconds, just over an hour.
    for (const auto later : {8s, 60s, 3600s}) {
      f.ticks->advance(later);
      f.clock->advance(std::chrono::milliseconds(later).count());
      f.settle();
      QVERIFY(f.refusalShown());
      QCOMPARE(f.home->refusal(), u"今天的学习时间到了，明天见！"_s);
    }
    // Its close button takes keyboard focus and closes it.
    auto* close = f.refusalNote()->findChild<QQuickItem*>(u"refusalClose"_s);
    QVERIFY(close != nullptr);
    QTRY_VERIFY(close->hasActiveFocus());
    QCOMPARE(close->property("text").toString(), u"知道了"_s);
    // Emits the button's signal directly, so the test does not depend on where the button is laid
    // out.
    QMetaObject::invokeMethod(close, "clicked");
    QTRY_VERIFY(!f.refusalShown());
    QCOMPARE(f.home->refusal(), QString());

    // Refused again, then a later start that is allowed clears it.
    QVERIFY(!f.start());
    QTRY_VERIFY(f.refusalShown());
    f.server.setDefault("POST", kHeartbeat, ScriptedReply::ok(leaseReplyOf(90'000)));
    QVERIFY(f.start());
    QCOMPARE(f.home->refusal(), QString());
    QTRY_VERIFY(!f.refusalShown());
  }

  void periodicFailureGoesOnWhileTheLeaseLasts() {
    Fixture f;
    QVERIFY(f.start());
    f.navigator->push(moduleUrl("LoadingPage.qml"));
    f.server.setDefault("POST", kHeartbeat, ScriptedReply::failure(500, u"E"_s, u"坏了"_s));
    // 30,000 ms of the 90,000 ms lease are used up, so the failed check leaves the session
    // running. The 70,000 ms added later bring the total to 100,000 and end it.
    f.clock->advance(30'000);
    f.ticks->advance(25s);
    QTRY_COMPARE(f.heartbeats().size(), 2);
    QTRY_VERIFY(!f.home->checking());
    QVERIFY(f.home->studying());
    QCOMPARE(f.navigator->depth(), 1);
    QCOMPARE(f.snackText(), QString());
    // The lease runs out: the next failed check ends the session silently.
    f.clock->advance(70'000);
    f.ticks->advance(25s);
    QTRY_VERIFY(!f.home->studying());
    QCOMPARE(f.navigator->depth(), 0);
    QCOMPARE(f.snackText(), QString());
  }

  void checkDuringACheckAnswersFromTheLease() {
    Fixture f;
    QVERIFY(f.start());
    // The unanswered heartbeat below ends only through this limit, which runs in real time. It
    // must be long enough for the checks in between and short enough for the last wait.
    f.container->read(apiProvider)->setTimeLimit(1500ms);
    f.server.setDefault("POST", kHeartbeat, ScriptedReply::never());
    f.ticks->advance(25s);
    QTRY_VERIFY(f.home->checking());
    QTRY_COMPARE(f.heartbeats().size(), 2);
    QVERIFY(f.start());  // from the lease, at once
    // Still two: the start made during the open check sent no heartbeat of its own.
    QCOMPARE(f.heartbeats().size(), 2);
    QTRY_VERIFY(!f.home->checking());
  }

  void restReminderOncePerSession() {
    Fixture f;
    // With 0 as the second argument the reply calls for a rest, and the guard pushes the reminder
    // as a page.
    f.server.setDefault("POST", kHeartbeat, ScriptedReply::ok(leaseReplyOf(90'000, 0)));
    QVERIFY(f.start());
    QCOMPARE(f.navigator->depth(), 1);
    QCOMPARE(f.navigator->top()->view()->objectName(), u"restReminder"_s);
    // Closing the reminder brings the depth back to 0. The next reply asks for a rest again, so a
    // depth that stays 0 shows that the session remembers having reminded.
    f.navigator->pop();
    f.ticks->advance(25s);
    QTRY_COMPARE(f.heartbeats().size(), 2);
    QTRY_VERIFY(!f.home->checking());
    QCOMPARE(f.navigator->depth(), 0);
    runTask(f.home->finishStudy());
    // Ending the session clears the mark, so the next one may remind again.
    QVERIFY(!f.home->reminderShown());
    QVERIFY(f.start());
    QCOMPARE(f.navigator->depth(), 1);
  }

  void connectivityChanges() {
    Fixture f;
    QVERIFY(f.start());
    runTask(f.home->finishStudy());
    QCOMPARE(f.heartbeats(), (QList<bool>{true, false}));
    QTRY_COMPARE(f.count("POST", u"/sync"_s), 1);
    // The subscription outlives the session.
    QCOMPARE(f.connectivity->subscribers.size(), 1);

    // A list holding only "none" means offline, and nothing is sent.
    f.connectivity->change({u"none"_s});
    f.settle();
    QCOMPARE(f.count("POST", u"/sync"_s), 1);
    f.connectivity->change({u"wifi"_s});
    QTRY_COMPARE(f.count("POST", u"/sync"_s), 2);
    // Without a session the change led to a sync alone; the two heartbeats are the earlier start
    // and finish.
    QCOMPARE(f.heartbeats().size(), 2);

    // While studying a change runs the periodic check instead.
    QVERIFY(f.start());
    // "none" beside "ethernet" still counts as connected. Of the four heartbeats two are from
    // before, the third is the new start and the fourth the check this change sets off.
    f.connectivity->change({u"none"_s, u"ethernet"_s});
    QTRY_COMPARE(f.heartbeats().size(), 4);
  }

  void disposeCancelsTimerAndSubscription() {
    Fixture f;
    QVERIFY(f.start());
    delete f.page.data();
    QVERIFY(f.home.isNull());
    QCOMPARE(f.ticks->pendingCount(), 0);
    QCOMPARE(f.connectivity->subscribers.size(), 0);
    f.settle();
    // Deleting the home sends no closing heartbeat: the single flag is the start.
    QCOMPARE(f.heartbeats(), (QList<bool>{true}));
  }

  // --- Opening study from the home ---

  void dashboardTaskPaths_data() {
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QList<bool>>("heartbeats");
    QTest::newRow("allowed") << true << QStringList{u"activity l1 reading"_s}
                             << QList<bool>{true, false};
    // A refused start opens no page and needs no closing heartbeat, since no session began.
    QTest::newRow("refused") << false << QStringList{} << QList<bool>{true};
  }
  void dashboardTaskPaths() {
    QFETCH(bool, allowed);
    QFETCH(QStringList, opened);
    QFETCH(QList<bool>, heartbeats);
    Fixture f;
    // Waits for the home's first load, so that the second overview request at the end can only
    // come from the refresh.
    QTRY_COMPARE(f.count("GET", u"/study/overview"_s), 1);
    if (!allowed) {
      f.server.setDefault("POST", kHeartbeat, ScriptedReply::ok(refusal("daily_limit")));
    }
    auto task = f.home->openDashboardLesson(Json::parse(R"({"id":"l1"})"), u"reading"_s);
    if (allowed) {
      // The task is suspended on the open page by now. Popping before the push had happened would
      // close nothing and leave the task waiting.
      QTRY_COMPARE(f.navigator->depth(), 1);
      f.navigator->pop();
    }
    runTask(std::move(task));
    QCOMPARE(f.pages->calls, opened);
    QCOMPARE(f.heartbeats(), heartbeats);
    // finishStudy, then refreshProgress: a sync and a fresh overview.
    QTRY_VERIFY(f.count("POST", u"/sync"_s) >= 1);
    // This holds for the refused row as well: progress is refreshed even though no page was
    // opened.
    QTRY_COMPARE(f.count("GET", u"/study/overview"_s), 2);
  }

  void resumeWithoutModeOpensTheLessonDetail() {
    Fixture f;
    // The slash in the id is escaped as %2F in the path, so it does not split into two segments.
    // The page still receives the plain "l/2".
    f.server.setDefault("GET", u"/catalog/lessons/l%2F2"_s, ScriptedReply::ok(lessonReply("l/2")));
    auto task = f.home->openDashboardLesson(Json::parse(R"({"id":"l/2"})"), std::nullopt);
    QTRY_COMPARE(f.navigator->depth(), 1);
    QCOMPARE(f.pages->calls, QStringList{u"lesson l/2"_s});
    // The detail's study check is the guard's start check.
    QVERIFY(runTask(f.pages->studyCheck()));
    QVERIFY(f.home->studying());
    f.navigator->pop();
    runTask(std::move(task));
    // Closing the detail lets the task go on, and it ends the session the study check had begun.
    QVERIFY(!f.home->studying());
    QCOMPARE(f.heartbeats(), (QList<bool>{true, false}));
  }

  void lessonThatCannotLoadOpensNothing() {
    Fixture f;
    f.server.setDefault("GET", u"/catalog/lessons/l9"_s,
                        ScriptedReply::failure(404, u"NOT_FOUND"_s, u"课程不存在"_s));
    runTask(f.home->openDashboardLesson(Json::parse(R"({"id":"l9"})"), std::nullopt));
    QVERIFY(f.pages->calls.isEmpty());
    QCOMPARE(f.snackText(), u"课程不存在"_s);
  }

  void refusedRecommendationOpensNothing() {
    Fixture f;
    f.server.setDefault("POST", kHeartbeat, ScriptedReply::ok(refusal("daily_limit")));
    runTask(f.home->recommend());
    QVERIFY(f.pages->calls.isEmpty());
    f.settle();
    // A refused recommendation stops at once, unlike a refused dashboard task, which still ends
    // with a sync.
    QCOMPARE(f.count("POST", u"/sync"_s), 0);
  }

  // --- Refresh ---

  // The stored overview answers while the service cannot be reached: the
  // home says so and how old the copy is, and the note goes when the service
  // answers again.
  void offlineCopyShowsTheNoteWithItsTime() {
    Fixture f;
    // The first overview has to have arrived, otherwise there would be no stored copy to fall back
    // on.
    QTRY_COMPARE(f.home->pointsText(), u"42 曜禾值"_s);
    QCOMPARE(f.home->offlineNote(), QString());
    // The time the copy was fetched. The note must go on naming it after the clock has moved three
    // minutes further.
    const qint64 fetchedAt = f.clock->nowMs();
    f.clock->advance(3 * 60 * 1000);
    // A page of HTML with status 200 is no usable answer from the service, so it counts as
    // unreachable and the stored copy steps in. An error status would be shown as a failure
    // instead.
    f.server.setDefault("GET", u"/study/overview"_s, ScriptedReply::raw(200, "<html>"));
    runTask(f.home->refresh());
    const QString expected = offlineNoteText(QDateTime::fromMSecsSinceEpoch(fetchedAt),
                                             QDateTime::fromMSecsSinceEpoch(f.clock->nowMs()));
    QTRY_COMPARE(f.home->offlineNote(), expected);
    QCOMPARE(f.home->pointsText(), u"42 曜禾值"_s);
    auto* note = f.page->findChild<QQuickItem*>(u"offlineNote"_s);
    QVERIFY(note != nullptr);
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->findChild<QQuickItem*>(u"offlineNoteText"_s)->property("text").toString(),
             expected);

    f.server.setDefault("GET", u"/study/overview"_s, ScriptedReply::ok(f.overview));
    runTask(f.home->refresh());
    QTRY_COMPARE(f.home->offlineNote(), QString());
    QTRY_VERIFY(!note->isVisible());
  }

  // A failure with a status is not answered from the store: the notice, not
  // the offline note.
  void failureWithAStatusShowsNoOfflineNote() {
    Fixture f;
    QTRY_COMPARE(f.home->pointsText(), u"42 曜禾值"_s);
    f.server.setDefault("GET", u"/study/overview"_s,
                        ScriptedReply::failure(500, u"E"_s, u"服务暂时不可用，请稍后重试。"_s));
    runTask(f.home->refresh());
    // An offline note could still appear after refresh() has returned, so time passes before its
    // absence is checked.
    f.settle();
    QCOMPARE(f.home->offlineNote(), QString());
  }

  void offlineNoteTime_data() {
    QTest::addColumn<QDateTime>("storedAt");
    QTest::addColumn<QString>("when");
    const QDate day(2025, 3, 3);
    QTest::newRow("today") << QDateTime(day, QTime(7, 5)) << u"今天 07:05"_s;
    // Less than ten hours before the fixed "now" of 09:30, yet "yesterday": the calendar day
    // decides, not the hours elapsed.
    QTest::newRow("yesterday, late")
        << QDateTime(day.addDays(-1), QTime(23, 59)) << u"昨天 23:59"_s;
    // Month and day are written without leading zeros, hours and minutes with two digits.
    QTest::newRow("earlier this year")
        << QDateTime(QDate(2025, 1, 28), QTime(18, 30)) << u"1月28日 18:30"_s;
    // Only about two months earlier, but in another calendar year, so the year is written out.
    QTest::newRow("last year") << QDateTime(QDate(2024, 12, 31), QTime(9, 0))
                               << u"2024年12月31日 09:00"_s;
  }
  void offlineNoteTime() {
    QFETCH(QDateTime, storedAt);
    QFETCH(QString, when);
    const QDateTime now(QDate(2025, 3, 3), QTime(9, 30));
    QCOMPARE(offlineNoteText(storedAt, now),
             u"现在连不上网络，这里显示的是"_s + when + u"的内容。"_s);
  }

  void refreshShowsTheVersionNoticeOnlyForAChange() {
    Fixture f;
    // No catalogue held (home tab): no notice whatever arrives.
    f.server.setDefault("GET", u"/catalog"_s, ScriptedReply::ok(catalogReply("v2")));
    runTask(f.home->refresh());
    QCOMPARE(f.snackText(), QString());

    // The courses tab starts watching the catalogue. From here a version is held, and a refreshed
    // one can be compared with it.
    f.home->selectTab(1);
    QTRY_COMPARE(f.home->catalogStatus(), u"units"_s);
    runTask(f.home->refresh());  // v2 again
    QCOMPARE(f.snackText(), QString());
    f.server.setDefault("GET", u"/catalog"_s, ScriptedReply::ok(catalogReply("v3")));
    runTask(f.home->refresh());
    QCOMPARE(f.snackText(), u"目录已更新"_s);
  }

  void refreshFailureIsShown() {
    Fixture f;
    f.home->selectTab(1);
    QTRY_COMPARE(f.home->catalogStatus(), u"units"_s);
    f.server.setDefault("GET", u"/catalog"_s, ScriptedReply::failure(409, u"F"_s, u"没有权限"_s));
    // Kept as a task instead of being run to its end, because it cannot finish until the retries
    // below have been let through.
    auto refreshing = f.home->refresh();
    // The container retries the failed catalogue before the refresh gives up.
    for (int i = 0; i < 10; ++i) {
      // The retry timer must be armed before the clock moves; time advanced earlier would not
      // count towards it. The 7 seconds have to cover the longest delay of the ten.
      QTRY_COMPARE(f.containerClock->pendingCount(), 1);
      f.containerClock->advance(7s);
    }
    runTask(std::move(refreshing));
    QCOMPARE(f.snackText(), u"没有权限"_s);
    QCOMPARE(f.home->catalogStatus(), u"failure"_s);
    QCOMPARE(f.home->catalogError(), u"没有权限"_s);
  }

  void emptyVolumeAndFilters() {
    Fixture f;
    // Without a profile the filters start at grade 1, term 1, the one volume in the scripted
    // catalogue.
    QCOMPARE(f.home->grade(), 1);
    QCOMPARE(f.home->term(), 1);
    f.home->selectTab(1);
    QTRY_COMPARE(f.home->catalogStatus(), u"units"_s);
    // The catalogue has loaded but holds no second volume, which is reported as "empty" and not as
    // a failure.
    f.home->setTerm(2);
    QCOMPARE(f.home->catalogStatus(), u"empty"_s);
    auto* empty = f.page->findChild<QQuickItem*>(u"catalogEmpty"_s);
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->property("message").toString(), u"本册教材目录正在准备中。"_s);
    // The catalogue is watched only on the courses and practice tabs.
    f.home->selectTab(3);
    QCOMPARE(f.home->catalogStatus(), QString());
  }

  void pullIndicatorStaysUntilTheRefreshEnds() {
    Fixture f;
    f.home->selectTab(1);
    QTRY_COMPARE(f.home->catalogStatus(), u"units"_s);
    // The limit lets the unanswered reload end by itself, in real time, after the checks that the
    // indicator is still shown.
    f.container->read(apiProvider)->setTimeLimit(1000ms);
    f.server.setDefault("GET", u"/catalog"_s, ScriptedReply::never());
    f.home->startPullRefresh();
    QVERIFY(f.home->pullRefreshing());
    // The first request came from opening the tab, the second is the pull.
    QTRY_COMPARE(f.count("GET", u"/catalog"_s), 2);
    QVERIFY(f.home->pullRefreshing());
    // The time-out ends the reload with the offline copy.
    QTRY_VERIFY(!f.home->pullRefreshing());
    QCOMPARE(f.home->catalogStatus(), u"units"_s);
  }

  void returnToTheForegroundRefreshesAndSyncs() {
    Fixture f;
    QTRY_COMPARE(f.count("GET", u"/study/overview"_s), 1);
    // The signal is emitted by hand, since the state of the real application does not change
    // during the test.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    f.settle();
    QCOMPARE(f.count("GET", u"/study/overview"_s), 1);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(f.count("GET", u"/study/overview"_s), 2);
    QTRY_COMPARE(f.count("POST", u"/sync"_s), 1);
    QCOMPARE(f.heartbeats().size(), 0);  // idle: a sync, not a lease check
  }

  void unitsViewPerVolumeWithTheLessonProgress() {
    Fixture f;
    // The 7 in the list is not an object and is passed over without spoiling the entry before it.
    // Lesson l1 is complete because all three of its parts are true.
    f.server.setDefault(
        "GET", u"/study/overview"_s,
        ScriptedReply::ok(Json::parse(
            R"({"lessons": [{"id": "l1", "warmup": true, "reading": true, "practice": true}, 7]})")));
    f.home->selectTab(1);
    QTRY_VERIFY(f.home->catalogUnits() != nullptr);
    QTRY_VERIFY(f.home->lessonProgress().contains(u"l1"_s));
    auto* units = qobject_cast<CatalogUnitsState*>(f.home->catalogUnits());
    QTRY_VERIFY(units->complete(u"l1"_s));
    QVERIFY(f.page->findChild<QQuickItem*>(u"catalogUnitsLoader"_s)->isVisible());
    // Another volume: a fresh view; back to the first one: fresh again.
    QPointer<QObject> first = f.home->catalogUnits();
    f.home->setTerm(2);
    QCOMPARE(f.home->catalogUnits(), nullptr);
    f.home->setTerm(1);
    QVERIFY(f.home->catalogUnits() != nullptr);
    // Should the old view be gone already, first.data() is null, so a new view at the same address
    // cannot be mistaken for it.
    QVERIFY(f.home->catalogUnits() != first.data());
    // The old view is deleted a little later, not inside setTerm(), hence the wait.
    QTRY_VERIFY(first.isNull());
    // The units view is only kept on the courses tab.
    f.home->selectTab(0);
    QCOMPARE(f.home->catalogUnits(), nullptr);
  }

  void lessonDetailOpensOverTheHomeAndEndsTheSession() {
    // The last argument selects the real study pages, so the detail and activity screens are built
    // from the scripted replies.
    Fixture f(std::nullopt, {1280, 720}, false);
    f.server.setDefault("GET", u"/catalog/lessons/l1"_s, ScriptedReply::ok(lessonReply("l1")));
    auto task = f.home->openDashboardLesson(Json::parse(R"({"id":"l1"})"), std::nullopt);
    QTRY_COMPARE(f.navigator->depth(), 1);
    auto* detail = f.navigator->top()->view()->findChild<CatalogLessonScreenState*>();
    QVERIFY(detail != nullptr);
    QCOMPARE(detail->title(), u"认识数字"_s);
    // An activity from the detail: the guard's start check, the lesson
    // content, then its page over the detail.
    Json bundle = Json::object();
    bundle["lessonId"] = "l1";
    bundle["title"] = "认识数字";
    bundle["knowledge"] = Json::array();
    bundle["warmup"] = Json::array();
    bundle["practice"] = Json::array();
    f.server.setDefault("GET", u"/lessons/l1/bundle"_s, ScriptedReply::ok(bundle));
    auto reading = detail->study(u"reading"_s);
    QTRY_COMPARE(f.navigator->depth(), 2);
    QVERIFY(f.navigator->top()->view()->findChild<KnowledgeScreenState*>() != nullptr);
    // One heartbeat so far: opening the detail sent none, and the activity's start check sent this
    // one.
    QCOMPARE(f.heartbeats(), QList<bool>{true});
    QCOMPARE(f.count("GET", u"/lessons/l1/bundle"_s), 1);
    QVERIFY(f.home->studying());
    f.navigator->pop();
    runTask(std::move(reading));
    // Closing the activity returns to the detail. The session belongs to the whole visit, so the
    // closing heartbeat comes only when the detail is closed as well.
    QCOMPARE(f.navigator->depth(), 1);
    f.navigator->pop();
    runTask(std::move(task));
    QCOMPARE(f.navigator->depth(), 0);
    QVERIFY(!f.home->studying());
    QCOMPARE(f.heartbeats(), (QList<bool>{true, false}));
    QTRY_COMPARE(f.count("GET", u"/study/overview"_s), 2);
  }

  // --- Profile and sign-out ---

  void profileWithAnotherIdStartsAFreshHome() {
    Fixture f;
    // The fixture's home has to go first, because SchoolHomeState builds its own on the same host
    // and navigator.
    delete f.page.data();
    StudentHomeServices services;
    services.clock = f.ticks;
    services.editProfile = [](SchoolSession) { return anotherStudentsProfile(); };
    SchoolHomeState root(*f.container, *f.navigator, *f.host, nullptr, services);
    QTRY_VERIFY(root.studentHome() != nullptr);
    QPointer<StudentHomeState> first = root.studentHome();
    QCOMPARE(first->session().subjectId, u"s-1"_s);
    runTask(first->editProfile());
    // A different profile id replaces the home while its own editProfile() is still running, so
    // the task must be able to finish without it.
    QVERIFY(first.isNull());
    QTRY_VERIFY(root.studentHome() != nullptr);
    QCOMPARE(root.studentHome()->session().subjectId, u"s-2"_s);
    QCOMPARE(root.studentHome()->grade(), 2);
    QCOMPARE(root.studentHome()->profileTitle(), u"小红"_s);
  }

  void withoutProfileAndPoints() {
    Fixture f;
    QCOMPARE(f.home->profileTitle(), u"学习档案"_s);
    QCOMPARE(f.home->profileSubtitle(), u"我的学习"_s);
    QTRY_COMPARE(f.home->pointsText(), u"42 曜禾值"_s);
  }

  void profileEditMovesTheFilters() {
    Fixture f(ChildProfile{u"s-1"_s, u"小明"_s, 1, 1});
    QCOMPARE(f.home->profileSubtitle(), u"一年级 · 上册"_s);
    f.profileToReturn = ChildProfile{u"s-1"_s, u"小明"_s, 3, 2};
    runTask(f.home->editProfile());
    QCOMPARE(f.home->grade(), 3);
    QCOMPARE(f.home->term(), 2);
    QCOMPARE(f.home->profileSubtitle(), u"三年级 · 下册"_s);
    // The edited profile is also written as JSON to the secret store under the repository's key,
    // not just held in the home.
    QVERIFY(f.secrets->values()
                .value(QString::fromLatin1(RemoteSchoolRepository::kProfileKey))
                .contains(u"\"grade\":3"_s));
    // Cancelled: nothing changes.
    f.profileToReturn.reset();
    runTask(f.home->editProfile());
    QCOMPARE(f.home->grade(), 3);
  }

  void signOutOnceEvenWhenPressedTwice() {
    Fixture f;
    QVERIFY(f.start());
    f.server.setDefault("POST", u"/auth/logout"_s, ScriptedReply::ok());
    auto first = f.home->signOut();
    // The second call comes while the first is under way and must not send another logout. Its
    // task still has to complete, so both are run.
    auto second = f.home->signOut();
    QVERIFY(f.home->signingOut());
    runTask(std::move(second));
    runTask(std::move(first));
    QCOMPARE(f.count("POST", u"/auth/logout"_s), 1);
    // The inactive heartbeat went before the logout.
    QCOMPARE(f.heartbeats(), (QList<bool>{true, false}));
    const auto& requests = f.server.requests();
    // -1 stands for not found. The final check needs inactive at 0 or above and logout after it,
    // so a missing request of either kind fails it.
    qsizetype inactive = -1;
    qsizetype logout = -1;
    for (qsizetype i = 0; i < requests.size(); ++i) {
      if (requests[i].path == kHeartbeat && requests[i].body.contains("false")) inactive = i;
      if (requests[i].path == u"/auth/logout"_s) logout = i;
    }
    QVERIFY(inactive >= 0 && inactive < logout);
    QCOMPARE(runTask(f.container->future(sessionProvider)), std::nullopt);
  }

  // Signing out replaces the home; a home gone while the logout is out still
  // ends the session, and nothing is used after it is gone.
  void homeClosedWhileSigningOut() {
    Fixture f;
    QVERIFY(f.start());
    f.server.setDefault("POST", u"/auth/logout"_s, ScriptedReply::ok());
    auto pending = f.home->signOut();
    QVERIFY(f.home->signingOut());
    // The home disappears while its own coroutine is suspended, and the task run next has to reach
    // the logout without touching it.
    delete f.page.data();
    QVERIFY(!f.home);
    runTask(std::move(pending));
    QCOMPARE(f.count("POST", u"/auth/logout"_s), 1);
    QCOMPARE(runTask(f.container->future(sessionProvider)), std::nullopt);
  }

  void failedSignOutKeepsTheHome() {
    Fixture f;
    f.server.setDefault("POST", u"/auth/logout"_s,
                        ScriptedReply::failure(409, u"E"_s, u"稍后再试"_s));
    runTask(f.home->signOut());
    // A failed logout clears the flag again, so signing out can be tried once more, and the
    // session is kept.
    QVERIFY(!f.home->signingOut());
    QCOMPARE(f.snackText(), u"稍后再试"_s);
    QVERIFY(runTask(f.container->future(sessionProvider)).has_value());
  }

  // --- The frame ---

  void railOrBottomBarByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rail");
    QTest::newRow("1119") << 1119 << false;
    // 1120 is the first width with the side rail; at 1119 the bottom bar is shown. Exactly one of
    // the two is visible at either width.
    QTest::newRow("1120") << 1120 << true;
  }
  void railOrBottomBarByWidth() {
    QFETCH(int, width);
    QFETCH(bool, rail);
    Fixture f(std::nullopt, QSize(width, 720));
    // The page takes its width from the view, so the test waits for that size before reading which
    // bar is shown.
    QTRY_COMPARE(f.page->width(), qreal(width));
    QCOMPARE(f.page->findChild<QQuickItem*>(u"navigationRail"_s)->isVisible(), rail);
    QCOMPARE(f.page->findChild<QQuickItem*>(u"bottomBar"_s)->isVisible(), !rail);
    if (rail) {
      QVERIFY(f.page->findChild<QQuickItem*>(u"navigationRail"_s)->width() >= 205);
    }
  }

  void titleBarFollowsTheTab() {
    // Comes before the fixture, so warnings raised while the page is being built are caught too.
    WarningLog warnings;
    Fixture f;
    auto* points = f.page->findChild<QQuickItem*>(u"pointsButton"_s);
    auto* refresh = f.page->findChild<QQuickItem*>(u"refreshButton"_s);
    // Both arrays are indexed by tab: the points button shows on tabs 0 and 3, the refresh button
    // on tab 1 alone.
    const bool pointsShown[] = {true, false, false, true};
    const bool refreshShown[] = {false, true, false, false};
    for (int tab = 0; tab < 4; ++tab) {
      f.home->selectTab(tab);
      QCOMPARE(points->isVisible(), pointsShown[tab]);
      QCOMPARE(refresh->isVisible(), refreshShown[tab]);
    }
    QTRY_COMPARE(points->property("text").toString(), u"42 曜禾值"_s);
    QMetaObject::invokeMethod(points, "clicked");
    QCOMPARE(f.home->tab(), 3);
    // Every tab was built and laid out without a QML warning.
    KIVO_VERIFY_NO_WARNINGS();
  }
};

QTEST_MAIN(TstStudentHome)
#include "tst_student_home.moc"
