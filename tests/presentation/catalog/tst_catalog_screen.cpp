// The catalogue screens: lesson statuses and unit counters, the selection of
// the wide layouts, the units view at the widths where its layout changes,
// the lesson detail over a scripted service, and the opening of activity
// pages (the video replaced by its warm-up round).

#include "data/study_repository.h"
#include "domain/errors.h"
#include "presentation/catalog/catalog_screen.h"
#include "presentation/container/study_providers.h"
#include "presentation/knowledge/knowledge_screen.h"
#include "presentation/practice/practice_screen.h"
#include "presentation/root/app_study_pages.h"
#include "presentation/shared/navigator.h"
#include "presentation/video/study_video.h"
#include "support/screenshots.h"
#include "support/service_fixture.h"
#include "support/study_fakes.h"
#include "support/ui_test_support.h"

#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

CatalogNode node(const QString& id, CatalogKind kind, const QString& label,
                 std::vector<CatalogNode> children = {}) {
  return catalogNode(id, kind, label, std::move(children));
}

CatalogNode lesson(const QString& id, std::vector<CatalogNode> points = {}) {
  return node(id, CatalogKind::lesson, u"课 "_s + id, std::move(points));
}

CatalogNode point(const QString& id) { return node(id, CatalogKind::knowledge, u"知识点 "_s + id); }

// u1: l1 (two points), l2 (one point); u2: l3, l4; u3: no lessons at all.
std::vector<CatalogNode> volume() {
  // Tests address this tree by position as well as by id: volume()[0].children[1] is l2, and row 1
  // of the unit list is u2. Keep the order when adding to it.
  return {
      node(u"u1"_s, CatalogKind::unit, u"第一单元"_s,
           {lesson(u"l1"_s, {point(u"k1"_s), point(u"k2"_s)}), lesson(u"l2"_s, {point(u"k3"_s)})}),
      node(u"u2"_s, CatalogKind::unit, u"第二单元"_s, {lesson(u"l3"_s), lesson(u"l4"_s)}),
      node(u"u3"_s, CatalogKind::unit, u"第三单元"_s, {}),
  };
}

// The smallest entry that makes a lesson complete: three JSON booleans, with no study date needed.
Json done() { return Json::parse(R"({"warmup":true,"reading":true,"practice":true})"); }

// A units state that records what it opens.
struct Units {
  // The callback holds `this`, so a Units has to stay where it was built. It stores ids only, in
  // the order of opening, so a lesson opened twice appears twice.
  Units() : state(volume(), [this](CatalogNode lesson) { opened << lesson.id; }) {}
  // Declared before `state`, so it exists before the callback can run and is destroyed after the
  // state that calls it.
  QStringList opened;
  CatalogUnitsState state;
};

// Tile ids carry a prefix: lesson l1 has the tile `lesson-l1`. The view tests look items up by
// that same text.
QStringList tileIds(const QList<LessonTile>& tiles) {
  QStringList ids;
  for (const LessonTile& tile : tiles) {
    ids << tile.id;
  }
  return ids;
}

// The units whose section is open, in order.
QStringList expandedUnits(const CatalogUnitsState& state) {
  QStringList ids;
  for (const CatalogUnitRow& row : state.units()->rows()) {
    if (row.expanded) {
      ids << row.unitId;
    }
  }
  return ids;
}

// The answer once `gate` opens.
QCoro::Task<bool> answerAfter(Gate* gate, bool allowed) {
  // Stays suspended here for as long as the gate is closed. `gate` is a plain pointer and must
  // outlive the task, while `allowed` is copied at the call, so changing the fixture's flag later
  // does not alter an answer already under way.
  auto passing = gate->pass();
  co_await std::move(passing);
  co_return allowed;
}

// Awaits `task`, then sets `ended`.
QCoro::Task<void> track(QCoro::Task<void> task, bool* ended) {
  // The flag is set only when the awaited task returns normally; an exception would skip it.
  // `ended` points to a variable of the caller, which has to live until the task is over.
  co_await std::move(task);
  *ended = true;
}

// A valid bundle with its lists left empty. theAppsScreensOpenTheKnowledgeCards relies on that
// when it expects the reading screen to have no cards.
Json bundleJson(const QString& lessonId) {
  Json reply = Json::object();
  reply["lessonId"] = lessonId.toStdString();
  reply["title"] = "认识数字";
  reply["knowledge"] = Json::array();
  reply["warmup"] = Json::array();
  reply["practice"] = Json::array();
  return reply;
}

// Activity pages that are plain pages; each records how it was asked for.
class FakeScreens final : public StudyPages {
 public:
  // Keeps `done` instead of playing anything, so a test ends the video by calling completed(). The
  // callback stays here after the page has closed, which lets a test call it a second time.
  Page video(LessonBundle bundle, SchoolSession, StudyRepository&,
             std::function<void()> done) override {
    calls << u"video "_s + bundle.lessonId;
    completed = std::move(done);
    return page(u"video"_s);
  }
  Page reading(LessonBundle bundle, SchoolSession, StudyRepository&) override {
    calls << u"reading "_s + bundle.lessonId;
    return page(u"reading"_s);
  }
  Page practice(SchoolSession, StudyRepository&, StudyMode mode, LessonBundle bundle) override {
    // Both rounds come through here, so the mode is part of the record: `warmup l1` or `practice
    // l1`.
    calls << name(mode) + u" "_s + bundle.lessonId;
    return page(name(mode));
  }

  QStringList calls;
  std::function<void()> completed;
  // The pointers become null when their objects are deleted, which is how the tests see that a
  // page, or the code that refused to open one, disposed of its state. Entries stay in the order
  // the pages were asked for.
  QList<QPointer<QObject>> states;
  // Kinds whose screens this build does not have ("practice" covers both rounds).
  QStringList unavailable;

 private:
  // Makes a state even for an unavailable kind and returns it with an empty URL. The caller then
  // has no page to hand it to and must dispose of it itself; unavailableScreensOpenNothing checks
  // this.
  Page page(const QString& kind) {
    auto* state = new QObject;
    state->setObjectName(kind);
    states << state;
    // Maps the warm-up to `practice`, so that listing `practice` as unavailable refuses both
    // rounds, while listing `warmup` would match nothing.
    const bool missing = unavailable.contains(kind == u"warmup"_s ? u"practice"_s : kind);
    return {missing ? QUrl() : moduleUrl("LoadingPage.qml"), state};
  }
};

// The base class comes first, so the scripted server and the container exist before this
// constructor uses them. A Fixture starts signed in, with an empty navigator inside a shown
// window.
struct Fixture : ServiceFixture {
  Fixture() {
    // Standing replies, in place before signIn() so that requests following it find an answer. The
    // bundle is scripted for l1 alone, so tests that start an activity use that lesson; a test can
    // replace a reply with another setDefault().
    server.setDefault("POST", u"/screen-time/heartbeat"_s, ScriptedReply::ok(leaseReplyOf(90'000)));
    server.setDefault("GET", u"/lessons/l1/bundle"_s, ScriptedReply::ok(bundleJson(u"l1"_s)));
    server.setDefault(
        "POST", u"/sync"_s,
        ScriptedReply::ok(Json::parse(R"({"results":[],"changes":[],"cursor":"c"})")));
    session.token = u"t-1"_s;
    session.subjectId = u"s-1"_s;
    signIn(session);
    view = makeView({900, 700});
    view->show();
    pagesHost = createItem(*view->engine(), view->contentItem(), "Item { anchors.fill: parent }");
    navigator = std::make_unique<Navigator>(pagesHost);
  }
  // Closes the pages first and then runs the event loop, so that queued deletions and detached
  // tasks can finish while the gate, the screens, the view and the session are still there. Plain
  // member destruction would take the gate before the navigator and leave no turn of the event
  // loop in between.
  ~Fixture() {
    navigator.reset();
    spinEventLoop(100);
  }

  // Opens the lesson detail (without waiting for it) and gives its state.
  CatalogLessonScreenState* openDetail(CatalogNode node) {
    // Reads `allowed` when the check is made, not when the detail is opened, so a test may change
    // it in between. The count shows whether study() asked at all, and how often.
    std::function<QCoro::Task<bool>()> check = [this] {
      ++checks;
      return answerAfter(&checkGate, allowed);
    };
    runDetached(openLessonDetail(*navigator, *container, session, std::move(node), std::move(check),
                                 screens));
    // No waiting happens between the call and this test, so the page has to be pushed before the
    // task first suspends. It also expects an empty navigator: with a page already there the depth
    // would be 2 and the result null.
    if (navigator->depth() != 1) {
      return nullptr;
    }
    // The page is the parent of its state object, so the state is found below the page and goes
    // away with it. Callers hold it in a QPointer where the page may close.
    return navigator->top()->view()->findChild<CatalogLessonScreenState*>();
  }
  // Looks at the topmost page, so once an activity has opened, find() searches the activity and no
  // longer the detail. At least one page must be open.
  QQuickItem* top() const { return qobject_cast<QQuickItem*>(navigator->top()->view()); }
  QQuickItem* find(const char* name) const { return itemNamed(top(), QString::fromLatin1(name)); }
  // Lays the window out (a grab polishes and renders it) before clicking.
  void click(QQuickItem* item) {
    view->grabWindow();
    clickCentre(view.get(), item);
  }
  QString snackText() const { return test::snackText(*view); }
  // Counts requests that reached the server, whatever it answered. Zero therefore proves that the
  // load was never started, not just that it failed.
  int bundleRequests() const {
    return static_cast<int>(server.requests("GET", u"/lessons/l1/bundle"_s).size());
  }
  std::shared_ptr<StudyRepository> study() { return container->read(studyProvider); }

  SchoolSession session;
  std::unique_ptr<QQuickView> view;
  QQuickItem* pagesHost = nullptr;
  std::unique_ptr<Navigator> navigator;
  // Shared with the code that opens pages; the fixture keeps its own share so that a test can read
  // the calls afterwards.
  std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
  bool allowed = true;
  int checks = 0;
  // Lets the check through unless a test sets `closed`; while it is closed, study() waits in its
  // check and the detail stays busy.
  Gate checkGate;
};

// The units view in a window, at a width the test sets.
struct UnitsView {
  UnitsView() {
    view = makeView({1000, 900});
    view->show();
    QQmlComponent component(view->engine(), moduleUrl("CatalogUnits.qml"));
    QVariantMap properties;
    properties.insert(u"unitsState"_s, QVariant::fromValue<QObject*>(&units.state));
    // The state is passed at creation, so the bindings find it on their first evaluation instead
    // of starting without it.
    item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
    // A constructor cannot fail a test, so a broken component is logged and leaves `item` null.
    if (item == nullptr) {
      qWarning("%s", qPrintable(component.errorString()));
      return;
    }
    // Two different parents: the first owns the object, the second places it in the scene. Without
    // the second, the item would not be drawn or receive clicks.
    item->setParent(view->contentItem());
    item->setParentItem(view->contentItem());
  }
  // The QPointer does not own the item. Deleting it here removes it ahead of the view and of the
  // units state it reads; if creation failed, this deletes null, which does nothing.
  ~UnitsView() { delete item.data(); }

  QQuickItem* find(const QString& name) const { return itemNamed(item, name); }
  // False both for an item that does not exist and for one that is hidden, itself or through an
  // ancestor. Tests that need to tell these apart use find().
  bool shown(const QString& name) const {
    QQuickItem* found = find(name);
    return found != nullptr && found->isVisible();
  }
  void click(QQuickItem* target) {
    // The grab lays the items out first, so that the position mapped below is the final one. The
    // click lands 20 from the left edge at half height, so the target must be wider than that.
    view->grabWindow();
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      target->mapToScene(QPointF(20, target->height() / 2)).toPoint());
  }

  // Declared first and so destroyed last: the view's items read this state until they are gone.
  Units units;
  std::unique_ptr<QQuickView> view;
  QPointer<QQuickItem> item;
};

}  // namespace

// Qt Test runs initTestCase() once before the tests, and a test with a matching `_data` function
// once for each row. The class has no fields, so the tests share no state and build what they need
// as locals.
class TstCatalogScreen : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The graphics API has to be chosen before the first window is created, so it cannot move into a
  // fixture that already has one. The software renderer needs no GPU.
  void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

  // --- Statuses and counters ---

  void status_data() {
    QTest::addColumn<QByteArray>("entry");  // empty: no entry at all
    QTest::addColumn<int>("status");
    const int complete = int(LessonStatus::complete);
    const int studying = int(LessonStatus::studying);
    const int notStarted = int(LessonStatus::notStarted);
    // The rows fix two rules: a lesson is complete only when all three flags are the JSON value
    // true, and otherwise it is being studied when lastStudy is present and not null.
    QTest::newRow("no entry") << QByteArray() << notStarted;
    QTest::newRow("empty entry") << QByteArray("{}") << notStarted;
    QTest::newRow("lastStudy null") << QByteArray(R"({"lastStudy":null})") << notStarted;
    QTest::newRow("lastStudy set") << QByteArray(R"({"lastStudy":"2024-03-01"})") << studying;
    QTest::newRow("all three true")
        << QByteArray(R"({"warmup":true,"reading":true,"practice":true})") << complete;
    QTest::newRow("all true, lastStudy null")
        << QByteArray(R"({"warmup":true,"reading":true,"practice":true,"lastStudy":null})")
        << complete;
    // The text "true" is not the boolean, so the lesson is not complete; lastStudy is 1, which is
    // not null, so it counts as studying.
    QTest::newRow("true as text")
        << QByteArray(R"({"warmup":"true","reading":true,"practice":true,"lastStudy":1})")
        << studying;
    // The number 1 does not pass for true either, and without lastStudy there is nothing else to
    // show that the lesson was started.
    QTest::newRow("one as number")
        << QByteArray(R"({"warmup":1,"reading":true,"practice":true})") << notStarted;
    QTest::newRow("practice missing, studied")
        << QByteArray(R"({"warmup":true,"reading":true,"lastStudy":"x"})") << studying;
    QTest::newRow("practice missing, never studied")
        << QByteArray(R"({"warmup":true,"reading":true})") << notStarted;
    // lastStudy is 0 here, and still counts: what matters is that it is not null, not whether the
    // value would convert to true.
    QTest::newRow("practice false, studied")
        << QByteArray(R"({"warmup":true,"reading":true,"practice":false,"lastStudy":0})")
        << studying;
    QTest::newRow("practice null")
        << QByteArray(R"({"warmup":true,"reading":true,"practice":null})") << notStarted;
  }
  void status() {
    QFETCH(QByteArray, entry);
    QFETCH(int, status);
    QHash<QString, Json> progress;
    // A complete entry under another id. A lookup that ignored the lesson's id would report
    // complete in the `no entry` row.
    progress.insert(u"other"_s, done());
    if (!entry.isEmpty()) {
      progress.insert(u"l1"_s, Json::parse(entry.toStdString()));
    }
    QCOMPARE(int(lessonStatus(u"l1"_s, progress)), status);
    // Only a complete lesson counts in its unit's counter.
    const CatalogNode unit = node(u"u"_s, CatalogKind::unit, u"单元"_s, {lesson(u"l1"_s)});
    QCOMPARE(unitCounter(unit, progress),
             status == int(LessonStatus::complete) ? u"1/1"_s : u"0/1"_s);
  }

  void statusLooks_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("color");
    // The expected colours include the alpha byte, as rgba() returns 0xAARRGGBB: the leading FF
    // stands for fully opaque.
    QTest::newRow("complete") << int(LessonStatus::complete) << u"已完成"_s << 0xFF467057u;
    QTest::newRow("studying") << int(LessonStatus::studying) << u"学习中"_s << 0xFFA46B19u;
    QTest::newRow("not started") << int(LessonStatus::notStarted) << u"未开始"_s << 0xFF4C6079u;
  }
  void statusLooks() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(quint32, color);
    QCOMPARE(statusText(LessonStatus(status)), text);
    QCOMPARE(statusColor(LessonStatus(status)).rgba(), color);
  }

  void counterCountsEveryChild() {
    QHash<QString, Json> progress;
    progress.insert(u"a"_s, done());
    progress.insert(u"c"_s, done());
    // Two flags and a study date make d a lesson being studied, so it adds nothing to the counter.
    // Of the five children a and c are complete, hence 2/5.
    progress.insert(u"d"_s, Json::parse(R"({"warmup":true,"reading":true,"lastStudy":1})"));
    const CatalogNode five =
        node(u"u"_s, CatalogKind::unit, u"单元"_s,
             {lesson(u"a"_s), lesson(u"b"_s), lesson(u"c"_s), lesson(u"d"_s), lesson(u"e"_s)});
    QCOMPARE(unitCounter(five, progress), u"2/5"_s);
    // Children that are no lessons: no tiles, and a counter over all of them.
    const CatalogNode noLessons =
        node(u"v"_s, CatalogKind::unit, u"单元"_s, {point(u"k1"_s), point(u"k2"_s)});
    QCOMPARE(unitCounter(noLessons, progress), u"0/2"_s);
    // The only unit has children but no lesson, so nothing can be selected and the empty callback
    // is never reached.
    CatalogUnitsState state({noLessons}, {});
    QVERIFY(state.lessonTiles(noLessons).empty());
    QVERIFY(!state.hasSelectedLesson());
    QCOMPARE(unitCounter(node(u"w"_s, CatalogKind::unit, u"单元"_s), progress), u"0/0"_s);
  }

  void tilesCarryStatusAndHighlight() {
    Units u;
    QHash<QString, Json> progress;
    progress.insert(u"l1"_s, done());
    progress.insert(u"l2"_s, Json::parse(R"({"lastStudy":"x"})"));
    u.state.setProgress(progress);
    // volume() builds a new tree on each call, so the highlighted lesson lies in another copy than
    // the unit: the match has to go by id, not by address. The temporaries live until this
    // statement ends, and no longer. The state's own selection is still l1, which shows that the
    // argument decides the highlight.
    const auto tiles = u.state.lessonTiles(volume()[0], true, &volume()[0].children[1]);
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles[0].id, u"lesson-l1"_s);
    QCOMPARE(tiles[0].status, LessonStatus::complete);
    QVERIFY(!tiles[0].highlighted);
    QCOMPARE(tiles[1].status, LessonStatus::studying);
    QVERIFY(tiles[1].highlighted);
    // Without the preview flag nothing is highlighted.
    QVERIFY(!u.state.lessonTiles(volume()[0], false, &volume()[0].children[1])[1].highlighted);
    QVERIFY(u.state.complete(u"l1"_s));
    QVERIFY(!u.state.complete(u"l2"_s));
  }

  // --- Selection ---

  void selectionStartsAtTheFirstUnitAndLesson() {
    Units u;
    QCOMPARE(u.state.selectedUnitId(), u"u1"_s);
    QCOMPARE(u.state.selectedLessonId(), u"l1"_s);
    QCOMPARE(u.state.selectedLessonPoints(), (QStringList{u"知识点 k1"_s, u"知识点 k2"_s}));
    QCOMPARE(tileIds(u.state.selectedTiles()), (QStringList{u"lesson-l1"_s, u"lesson-l2"_s}));
  }

  void choosingAUnitSelectsItsFirstLesson() {
    Units u;
    u.state.selectUnit(u"u2"_s);
    // Moves the selection from l3 to l4, so that choosing u2 again has something to reset. Being
    // the first tap on l4, it selects without opening, as the empty `opened` further down
    // confirms.
    u.state.tapLesson(u"l4"_s, true);
    QCOMPARE(u.state.selectedLessonId(), u"l4"_s);
    u.state.selectUnit(u"u2"_s);  // chosen again: back to its first lesson
    QCOMPARE(u.state.selectedUnitId(), u"u2"_s);
    QCOMPARE(u.state.selectedLessonId(), u"l3"_s);
    QCOMPARE(u.state.selectedUnitLabel(), u"第二单元"_s);
    u.state.selectUnit(u"u3"_s);
    QVERIFY(!u.state.hasSelectedLesson());
    QCOMPARE(u.state.selectedTiles().size(), 0);
    // With no lesson selected this has to do nothing; there is no node to hand to the callback.
    u.state.enterSelected();
    QVERIFY(u.opened.isEmpty());
    // An id that matches no unit falls back to the first.
    u.state.selectUnit(u"gone"_s);
    QCOMPARE(u.state.selectedUnitId(), u"u1"_s);
    QCOMPARE(u.state.selectedLessonId(), u"l1"_s);
    QVERIFY(u.opened.isEmpty());
  }

  void tapsSelectThenOpenWithPreview() {
    Units u;
    // With preview, a tap opens a lesson only if it is already selected. The selection starts at
    // l1, so the first tap on l2 moves it there and the second opens l2.
    u.state.tapLesson(u"l2"_s, true);
    QVERIFY(u.opened.isEmpty());
    QCOMPARE(u.state.selectedLessonId(), u"l2"_s);
    QVERIFY(u.state.selectedTiles()[1].highlighted);
    u.state.tapLesson(u"l2"_s, true);
    QCOMPARE(u.opened, QStringList{u"l2"_s});
    // The selected lesson (the first, right after a unit is chosen) opens at once.
    u.state.selectUnit(u"u2"_s);
    u.state.tapLesson(u"l3"_s, true);
    QCOMPARE(u.opened, (QStringList{u"l2"_s, u"l3"_s}));
    u.state.enterSelected();
    QCOMPARE(u.opened, (QStringList{u"l2"_s, u"l3"_s, u"l3"_s}));
  }

  void tapWithoutPreviewOpens() {
    Units u;
    u.state.tapLesson(u"l2"_s, false);
    QCOMPARE(u.opened, QStringList{u"l2"_s});
    // Opening a lesson directly leaves the selection where it was, at the first lesson.
    QCOMPARE(u.state.selectedLessonId(), u"l1"_s);
  }

  void progressKeepsSelectionAndSections() {
    Units u;
    QCOMPARE(expandedUnits(u.state), QStringList{u"u1"_s});
    // Turns the starting state round, from u1 open to u2 open, and below picks l4 instead of the
    // first lesson. If new progress reset either to its default, the comparisons would show it.
    u.state.setExpanded(u"u1"_s, false);
    u.state.setExpanded(u"u2"_s, true);
    u.state.selectUnit(u"u2"_s);
    u.state.tapLesson(u"l4"_s, true);
    QHash<QString, Json> progress;
    progress.insert(u"l3"_s, done());
    u.state.setProgress(progress);
    QCOMPARE(u.state.selectedLessonId(), u"l4"_s);
    QCOMPARE(expandedUnits(u.state), QStringList{u"u2"_s});
    const CatalogUnitRow& row = u.state.units()->rows().at(1);
    // One of the two lessons of u2, l3, is now complete, so its counter goes from 0/2 to 1/2.
    QCOMPARE(row.counter, u"1/2"_s);
    QCOMPARE(tileIds(row.tiles), (QStringList{u"lesson-l3"_s, u"lesson-l4"_s}));
    QVERIFY(row.tiles[0].complete());
    // The unit list's tiles are never highlighted; that is the selection's.
    QVERIFY(!row.tiles[1].highlighted);
  }

  // The unit list changes in place: only the rows and roles that differ are
  // signalled, so the views keep their sections.
  void unitListSignalsOnlyWhatChanged() {
    Units u;
    CatalogUnitList* list = u.state.units();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->data(list->index(1), CatalogUnitList::LabelRole).toString(), u"第二单元"_s);
    // The spies are attached after the list was filled, so they count only the changes made from
    // here on.
    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    u.state.setExpanded(u"u2"_s, true);
    u.state.setExpanded(u"u2"_s, true);  // already open: nothing
    QHash<QString, Json> progress;
    progress.insert(u"l3"_s, done());
    u.state.setProgress(progress);
    u.state.setProgress(progress);  // the same progress: nothing
    u.state.selectUnit(u"u2"_s);    // the selection is not the list's
    QCOMPARE(reset.size(), 0);
    // Five calls follow the spies but just two signals are allowed: one for opening u2 and one for
    // the first progress with l3 complete. The two repeated calls and the change of selection must
    // stay silent.
    QCOMPARE(changed.size(), 2);
    // Arguments 0 and 1 are the first and last index of the changed range. Both being row 1 means
    // that u2 alone is reported, so the delegates of u1 and u3 are left as they are.
    for (const QList<QVariant>& signal : changed) {
      QCOMPARE(signal.at(0).toModelIndex().row(), 1);
      QCOMPARE(signal.at(1).toModelIndex().row(), 1);
    }
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{CatalogUnitList::ExpandedRole});
    QCOMPARE(changed.at(1).at(2).value<QList<int>>(),
             (QList<int>{CatalogUnitList::CounterRole, CatalogUnitList::TilesRole}));
  }

  // --- The units view ---

  void layoutFollowsTheViewWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("layout");
    // Each limit is tested on both sides: 679 and 680 for the second pane, 919 and 920 for the
    // third. The lower end of a range belongs to the wider layout.
    QTest::newRow("679") << 679 << u"stacked"_s;
    QTest::newRow("680") << 680 << u"twoPanes"_s;
    QTest::newRow("919") << 919 << u"twoPanes"_s;
    QTest::newRow("920") << 920 << u"threePanes"_s;
  }
  void layoutFollowsTheViewWidth() {
    QFETCH(int, width);
    QFETCH(QString, layout);
    // Created before the view, so that warnings from loading the component are collected too and
    // not just those from the test's own steps.
    WarningLog warnings;
    UnitsView v;
    QVERIFY(v.item);
    // The item's own width decides the layout; the window stays 1000 wide in all rows.
    v.item->setWidth(width);
    QCOMPARE(v.item->property("layout").toString(), layout);
    const bool stacked = layout == u"stacked"_s;
    QTRY_VERIFY(v.item->implicitHeight() > 100);
    // The two arrangements replace each other: the items of the one not in use must not exist at
    // all, being hidden is not enough. The preview is held only to being visible or not.
    QCOMPARE(v.find(u"unitSection-u1"_s) != nullptr, stacked);
    QCOMPARE(v.find(u"unitColumn"_s) != nullptr, !stacked);
    QCOMPARE(v.shown(u"lessonPreview"_s), layout == u"threePanes"_s);
    if (stacked) {
      // Only the first section is open: its lessons show, the others' do not.
      QVERIFY(v.shown(u"lesson-l1"_s));
      QVERIFY(v.find(u"lesson-l3"_s) == nullptr);
    } else {
      QCOMPARE(v.find(u"unitHeading"_s)->property("text").toString(), u"第一单元"_s);
      QVERIFY(v.find(u"unitColumn"_s)->width() == 276);
      // l1 is selected in both pane layouts, but its tile is marked only where a preview shows
      // what the selection means. With two panes a tap opens at once, so no tile is marked.
      QCOMPARE(v.find(u"lesson-l1"_s)->property("highlighted").toBool(), layout == u"threePanes"_s);
    }
    KIVO_VERIFY_NO_WARNINGS();
  }

  void threePanesSelectThenOpen() {
    WarningLog warnings;
    UnitsView v;
    v.item->setWidth(960);
    QTRY_VERIFY(v.find(u"lesson-l2"_s) != nullptr);
    // At 960 the preview is shown, so this tap only selects. l2 has the single point k3, which
    // gives the one preview line expected below.
    v.click(v.find(u"lesson-l2"_s));
    QTRY_COMPARE(v.units.state.selectedLessonId(), u"l2"_s);
    QVERIFY(v.units.opened.isEmpty());
    QTRY_COMPARE(v.find(u"previewHeading"_s)->property("title").toString(), u"课 l2"_s);
    QCOMPARE(itemsNamed(v.item, u"previewPoint"_s).size(), 1);
    v.click(v.find(u"lesson-l2"_s));
    QTRY_COMPARE(v.units.opened, QStringList{u"l2"_s});
    // Choosing u2 also selects its first lesson, so the button below opens l3 without a tap on its
    // tile.
    v.click(v.find(u"unit-u2"_s));
    QTRY_COMPARE(v.find(u"unitHeading"_s)->property("text").toString(), u"第二单元"_s);
    v.click(v.find(u"enterLessonButton"_s));
    QTRY_COMPARE(v.units.opened, (QStringList{u"l2"_s, u"l3"_s}));
    // A unit without lessons: the line, and no third pane.
    v.click(v.find(u"unit-u3"_s));
    QTRY_VERIFY(v.shown(u"noLessons"_s));
    QVERIFY(!v.shown(u"lessonPreview"_s));
    KIVO_VERIFY_NO_WARNINGS();
  }

  void twoPanesOpenOnOneTap() {
    UnitsView v;
    // 700 lies between the limits 680 and 920: there are two panes and no preview, so a single tap
    // has to open the lesson.
    v.item->setWidth(700);
    QTRY_VERIFY(v.find(u"lesson-l2"_s) != nullptr);
    v.click(v.find(u"lesson-l2"_s));
    QTRY_COMPARE(v.units.opened, QStringList{u"l2"_s});
  }

  void stackedSectionsKeepTheirStateOverRebuilds() {
    WarningLog warnings;
    UnitsView v;
    v.item->setWidth(500);
    QTRY_VERIFY(v.find(u"unitSection-u2"_s) != nullptr);
    // Measured with the section of u1 open and that of u2 closed, so the growth checked below
    // comes from opening u2.
    const qreal closedHeight = v.item->implicitHeight();
    // The sections share the item name `sectionHeader`, so the search starts from the section of
    // u2 instead of the whole view.
    v.click(itemNamed(v.find(u"unitSection-u2"_s), u"sectionHeader"_s));
    QTRY_VERIFY(v.shown(u"lesson-l3"_s));
    QVERIFY(v.item->implicitHeight() > closedHeight);
    // New progress updates the sections in place: the open ones stay open and
    // the header keeps the keyboard focus.
    QPointer<QQuickItem> header = itemNamed(v.find(u"unitSection-u2"_s), u"sectionHeader"_s);
    header->forceActiveFocus();
    QVERIFY(header->hasActiveFocus());
    QHash<QString, Json> progress;
    progress.insert(u"l3"_s, done());
    v.units.state.setProgress(progress);
    QTRY_COMPARE(
        itemNamed(v.find(u"unitSection-u2"_s), u"unitCounter"_s)->property("text").toString(),
        u"1/2"_s);
    // The pointer would be null if the update had replaced the header by a new item, and focus
    // would then be lost even if the new one looked the same.
    QVERIFY(header && header->hasActiveFocus());
    // The spoken name contains the counter, so it must follow the progress along with the visible
    // text.
    QCOMPARE(QAccessible::queryAccessibleInterface(header)->text(QAccessible::Name),
             u"第二单元，1/2"_s);
    QVERIFY(v.shown(u"lesson-l3"_s));
    QVERIFY(v.shown(u"lesson-l1"_s));
    QCOMPARE(itemNamed(v.find(u"lesson-l3"_s), u"statusText"_s)->property("text").toString(),
             u"已完成"_s);
    // Widening and narrowing again keeps them too.
    v.item->setWidth(800);
    // Waiting for the column proves that the stacked sections were really replaced. When the view
    // narrows again, the open sections can then come only from the units state, not from items
    // that survived.
    QTRY_VERIFY(v.find(u"unitColumn"_s) != nullptr);
    v.item->setWidth(500);
    QTRY_VERIFY(v.shown(u"lesson-l3"_s));
    v.click(v.find(u"lesson-l3"_s));
    QTRY_COMPARE(v.units.opened, QStringList{u"l3"_s});
    KIVO_VERIFY_NO_WARNINGS();
  }

  // --- The lesson detail ---

  void detailWithoutPointsShowsTheNotice() {
    WarningLog warnings;
    Fixture f;
    QVERIFY(f.openDetail(lesson(u"l1"_s)));
    QVERIFY(!f.find("activityButtons")->isVisible());
    QVERIFY(!f.find("pointsCard")->isVisible());
    QVERIFY(f.find("pointsNotice")->isVisible());
    QCOMPARE(f.find("pointsNotice")->property("message").toString(),
             u"这堂课的知识点正在准备中。"_s);
    QVERIFY(!f.find("pointsNotice")->property("offline").toBool());
    QCOMPARE(f.find("lessonTitleBar")->property("title").toString(), u"课时详情"_s);
    QCOMPARE(f.find("lessonPanel")->property("subtitle").toString(), u"教材同步课时"_s);
    KIVO_VERIFY_NO_WARNINGS();
  }

  void detailButtonsStartActivities_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("call");
    QTest::newRow("video") << QByteArray("videoButton") << u"video l1"_s;
    QTest::newRow("reading") << QByteArray("readingButton") << u"reading l1"_s;
    QTest::newRow("practice") << QByteArray("practiceButton") << u"practice l1"_s;
  }
  void detailButtonsStartActivities() {
    QFETCH(QByteArray, button);
    QFETCH(QString, call);
    WarningLog warnings;
    Fixture f;
    QPointer<CatalogLessonScreenState> state =
        f.openDetail(lesson(u"l1"_s, {point(u"k1"_s), point(u"k2"_s)}));
    QVERIFY(state);
    QVERIFY(f.find("activityButtons")->isVisible());
    QVERIFY(!f.find("pointsNotice")->isVisible());
    QCOMPARE(itemsNamed(f.top(), u"pointLine"_s).size(), 2);
    // Emits the button's signal directly, so this test does not depend on layout or pointer
    // position; backClosesTheDetail covers a real click.
    QMetaObject::invokeMethod(f.find(button.constData()), "clicked");
    // Depth 2 is the detail with the activity above it. It is reached only after the study check
    // and the load, which the two counts below confirm happened once each.
    QTRY_COMPARE(f.navigator->depth(), 2);
    QCOMPARE(f.checks, 1);
    QCOMPARE(f.bundleRequests(), 1);
    QCOMPARE(f.screens->calls, QStringList{call});
    // study() lasts until the activity page closes, so the detail under it remains busy and
    // becomes free only after the pop.
    QVERIFY(state->busy());
    // Leaving the activity returns to the detail, as it was.
    f.navigator->pop();
    QTRY_VERIFY(!state->busy());
    QCOMPARE(f.navigator->depth(), 1);
    QCOMPARE(f.snackText(), QString());
    KIVO_VERIFY_NO_WARNINGS();
  }

  void refusedStudyOpensNothing() {
    Fixture f;
    f.allowed = false;
    QPointer<CatalogLessonScreenState> state = f.openDetail(lesson(u"l1"_s, {point(u"k1"_s)}));
    // One check and no bundle request together prove the order: permission is asked before
    // anything is loaded, and a refusal ends the task with the detail free again.
    runTask(state->study(u"reading"_s));
    QCOMPARE(f.checks, 1);
    QCOMPARE(f.bundleRequests(), 0);
    QVERIFY(f.screens->calls.isEmpty());
    QCOMPARE(f.navigator->depth(), 1);
    QVERIFY(!state->busy());
  }

  void failedBundleShowsTheFailure() {
    Fixture f;
    // Replaces the reply that the fixture's constructor scripted for the same path, so it must be
    // set before study() makes its request.
    f.server.setDefault("GET", u"/lessons/l1/bundle"_s,
                        ScriptedReply::failure(404, u"NOT_FOUND"_s, u"课时不存在"_s));
    QPointer<CatalogLessonScreenState> state = f.openDetail(lesson(u"l1"_s, {point(u"k1"_s)}));
    runTask(state->study(u"video"_s));
    QCOMPARE(f.bundleRequests(), 1);
    QVERIFY(f.screens->calls.isEmpty());
    QCOMPARE(f.navigator->depth(), 1);
    // The user sees the message from the service's reply, not its code or a general text.
    QCOMPARE(f.snackText(), u"课时不存在"_s);
    QVERIFY(!state->busy());
  }

  void closedWhileLoadingOpensNothing() {
    WarningLog warnings;
    Fixture f;
    QPointer<CatalogLessonScreenState> state = f.openDetail(lesson(u"l1"_s, {point(u"k1"_s)}));
    // Closes the detail once the server has recorded the bundle request, so the result arrives for
    // a page that is gone. After the pop the depth is 0, so later requests cannot pop again.
    QObject::connect(&f.server, &ScriptedServer::requestReceived, [&f] {
      if (f.bundleRequests() == 1 && f.navigator->depth() == 1) {
        f.navigator->pop();
      }
    });
    runTask(state->study(u"reading"_s));
    QCOMPARE(f.bundleRequests(), 1);
    // The state was deleted while its own coroutine was waiting for the bundle. The task still has
    // to run to its end, without touching the state, opening a page or showing a message.
    QVERIFY(!state);
    QVERIFY(f.screens->calls.isEmpty());
    QCOMPARE(f.navigator->depth(), 0);
    QCOMPARE(f.snackText(), QString());
    KIVO_VERIFY_NO_WARNINGS();
  }

  void closedDuringTheStudyCheckOpensNothing() {
    WarningLog warnings;
    Fixture f;
    QPointer<CatalogLessonScreenState> state = f.openDetail(lesson(u"l1"_s, {point(u"k1"_s)}));
    // Must be set before study(), because the check passes straight through an open gate and there
    // would be no pause in which to close the page.
    f.checkGate.closed = true;
    // The task runs as far as the closed gate before study() returns, so busy() is already true on
    // the next line with no event loop in between.
    auto pending = state->study(u"reading"_s);
    QVERIFY(state->busy());
    f.navigator->pop();
    QTRY_VERIFY(!state);
    // Opened only after the state is gone: the check answers yes, but the coroutine that resumes
    // has no screen left. The zero bundle requests show that it stops before the load.
    f.checkGate.open();
    runTask(std::move(pending));
    QCOMPARE(f.checks, 1);
    QCOMPARE(f.bundleRequests(), 0);
    QVERIFY(f.screens->calls.isEmpty());
    QCOMPARE(f.navigator->depth(), 0);
    KIVO_VERIFY_NO_WARNINGS();
  }

  void backClosesTheDetail() {
    Fixture f;
    bool ended = false;
    // The task of openLessonDetail() ends when the page is closed, not when it is opened, so
    // `ended` must still be false right after the push.
    runDetached(track(
        openLessonDetail(*f.navigator, *f.container, f.session, lesson(u"l1"_s), {}, f.screens),
        &ended));
    QCOMPARE(f.navigator->depth(), 1);
    QVERIFY(!ended);
    f.click(f.find("backButton"));
    QTRY_VERIFY(ended);
    QCOMPARE(f.navigator->depth(), 0);
  }

  // --- Opening activities ---

  void activityByKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("call");
    QTest::newRow("video") << u"video"_s << u"video l1"_s;
    QTest::newRow("reading") << u"reading"_s << u"reading l1"_s;
    QTest::newRow("warmup") << u"warmup"_s << u"warmup l1"_s;
    QTest::newRow("practice") << u"practice"_s << u"practice l1"_s;
    // A kind that is not known opens the practice round instead of failing or opening nothing.
    QTest::newRow("unknown") << u"quiz"_s << u"practice l1"_s;
  }
  void activityByKind() {
    QFETCH(QString, kind);
    QFETCH(QString, call);
    Fixture f;
    // Stands for the page that asks for the activity. A plain QObject is enough, since its being
    // alive is what these tests need from it; goneScreenOpensNothing has it deleted on the way.
    QObject screen;
    bool ended = false;
    runDetached(track(openLessonActivity(&screen, f.navigator.get(), u"l1"_s, kind, f.study(),
                                         f.session, f.screens),
                      &ended));
    QTRY_COMPARE(f.navigator->depth(), 1);
    QCOMPARE(f.screens->calls, QStringList{call});
    // The page on top has become the parent of the state it was given, so the closing page deletes
    // it, as the end of this test shows.
    QCOMPARE(f.navigator->top()->view(), f.screens->states.value(0)->parent());
    QVERIFY(!ended);
    f.navigator->pop();
    QTRY_VERIFY(ended);
    QVERIFY(!f.screens->states.value(0));  // the page took its state along
  }

  void videoCompletionPutsTheWarmupInItsPlace() {
    Fixture f;
    f.navigator->push(moduleUrl("LoadingPage.qml"));  // the page below (the lesson detail)
    QObject screen;
    bool ended = false;
    runDetached(track(openLessonActivity(&screen, f.navigator.get(), u"l1"_s, u"video"_s, f.study(),
                                         f.session, f.screens),
                      &ended));
    QTRY_COMPARE(f.navigator->depth(), 2);
    QVERIFY(f.screens->completed);
    // Plays the end of the video. The depth is compared without waiting, so the exchange has to be
    // complete when the call returns: the video page goes, the warm-up takes its place, and the
    // count stays at 2.
    f.screens->completed();
    QCOMPARE(f.navigator->depth(), 2);
    QCOMPARE(f.screens->calls, (QStringList{u"video l1"_s, u"warmup l1"_s}));
    QCOMPARE(f.navigator->top()->view(), f.screens->states.value(1)->parent());
    // The old page may be deleted a little later than it leaves the navigator, so this waits,
    // unlike the comparisons before it.
    QTRY_VERIFY(!f.screens->states.value(0));
    // A second completion (the video page already gone) changes nothing.
    f.screens->completed();
    QCOMPARE(f.screens->calls.size(), 2);
    QCOMPARE(f.navigator->depth(), 2);
    // The study goes on in the warm-up: the wait lasts until it is closed,
    // so the caller does not end the study session under it.
    spinEventLoop(50);
    QVERIFY(!ended);
    // Leaving the warm-up returns to the page under the video.
    f.navigator->pop();
    QCOMPARE(f.navigator->depth(), 1);
    QTRY_VERIFY(ended);
  }

  void unavailableScreensOpenNothing() {
    Fixture f;
    f.screens->unavailable = {u"reading"_s, u"practice"_s};
    QObject screen;
    // runTask() returns only when the task is over, so a wait for a page that was never pushed
    // would show up here.
    runTask(openLessonActivity(&screen, f.navigator.get(), u"l1"_s, u"reading"_s, f.study(),
                               f.session, f.screens));
    QCOMPARE(f.navigator->depth(), 0);
    QTRY_VERIFY(!f.screens->states.value(0));  // its state was dropped
    // A finished video without a warm-up screen just closes.
    f.navigator->push(moduleUrl("LoadingPage.qml"));
    bool ended = false;
    runDetached(track(openLessonActivity(&screen, f.navigator.get(), u"l1"_s, u"video"_s, f.study(),
                                         f.session, f.screens),
                      &ended));
    QTRY_COMPARE(f.navigator->depth(), 2);
    // `practice` is marked as unavailable and covers the warm-up as well. The video therefore
    // closes with nothing in its place, the depth drops from 2 to 1 and the wait ends.
    f.screens->completed();
    QTRY_VERIFY(ended);
    QCOMPARE(f.navigator->depth(), 1);
  }

  void theAppsScreensOpenTheKnowledgeCards() {
    Fixture f;
    // The app's real pages instead of the fake ones. The type of the state found below the opened
    // page then tells which screen it is.
    auto screens = std::make_shared<AppStudyPages>(*f.container, *f.navigator);
    QObject screen;
    bool ended = false;
    runDetached(track(openLessonActivity(&screen, f.navigator.get(), u"l1"_s, u"reading"_s,
                                         f.study(), f.session, screens),
                      &ended));
    QTRY_COMPARE(f.navigator->depth(), 1);
    auto* cards = f.navigator->top()->view()->findChild<KnowledgeScreenState*>();
    QVERIFY(cards != nullptr);
    QVERIFY(!cards->hasCards());  // this lesson's bundle has no cards
    f.navigator->pop();
    QTRY_VERIFY(ended);
    // The preview video opens its page, and each round the practice screen.
    ended = false;
    // `ended` is true from the round before and had to be cleared first; otherwise the wait for it
    // further down would succeed at once.
    runDetached(track(openLessonActivity(&screen, f.navigator.get(), u"l1"_s, u"video"_s, f.study(),
                                         f.session, screens),
                      &ended));
    QTRY_COMPARE(f.navigator->depth(), 1);
    QVERIFY(f.navigator->top()->view()->findChild<StudyVideoState*>() != nullptr);
    f.navigator->pop();
    QTRY_VERIFY(ended);
    for (const QString& kind : {u"warmup"_s, u"practice"_s}) {
      ended = false;
      runDetached(track(openLessonActivity(&screen, f.navigator.get(), u"l1"_s, kind, f.study(),
                                           f.session, screens),
                        &ended));
      QTRY_COMPARE(f.navigator->depth(), 1);
      QVERIFY(f.navigator->top()->view()->findChild<PracticeScreenState*>() != nullptr);
      f.navigator->pop();
      QTRY_VERIFY(ended);
    }
  }

  void withoutScreensOnlyLoads() {
    Fixture f;
    QObject screen;
    // Without screens the bundle is still requested, and the task then ends by itself because no
    // page is there to wait for.
    runTask(openLessonActivity(&screen, f.navigator.get(), u"l1"_s, u"reading"_s, f.study(),
                               f.session, nullptr));
    QCOMPARE(f.bundleRequests(), 1);
    QCOMPARE(f.navigator->depth(), 0);
  }

  void goneScreenOpensNothing() {
    Fixture f;
    // On the heap because the handler below deletes it while the activity is loading. `watched`
    // becomes null then, so a further request would only delete null.
    auto* screen = new QObject;
    QPointer<QObject> watched(screen);
    QObject::connect(&f.server, &ScriptedServer::requestReceived, [&] { delete watched.data(); });
    // The asking screen disappears on the first request the server receives. The task must still
    // finish, and must not ask the screens for a page.
    runTask(openLessonActivity(watched, f.navigator.get(), u"l1"_s, u"reading"_s, f.study(),
                               f.session, f.screens));
    QVERIFY(f.screens->calls.isEmpty());
    QCOMPARE(f.navigator->depth(), 0);
  }
};

QTEST_MAIN(TstCatalogScreen)
#include "tst_catalog_screen.moc"
