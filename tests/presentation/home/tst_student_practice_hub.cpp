// The practice hub: its figures derived from the overview, the units and
// the mastery state (tables), the mastery accessor and the hub's state in a
// real container over a scripted service, and the views loaded offscreen.

#include "presentation/home/student_practice_hub.h"

#include "container/platform_components.h"
#include "domain/errors.h"
#include "presentation/container/school_providers.h"
#include "presentation/shared/kivo_ui.h"
#include "support/service_fixture.h"
#include "support/ui_test_support.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// The text expected when the failure is a fault of the program instead of a message meant for the
// user; compare the SchoolException in masteryState(), whose own text is shown.
const QString kGeneric = u"暂时无法完成，请稍后重试。"_s;

// Ids go through Latin-1, so they have to stay plain ASCII here; labels come in as QString because
// they hold Chinese text.
CatalogNode node(const char* id, CatalogKind kind, const QString& label,
                 std::vector<CatalogNode> children = {}) {
  CatalogNode result;
  result.id = QString::fromLatin1(id);
  result.kind = kind;
  result.label = label;
  result.children = std::move(children);
  return result;
}

// Three units: two lessons with three points, a lesson without points, and
// one lesson with one point.
std::vector<CatalogNode> units() {
  using K = CatalogKind;
  // u2 holds a lesson but no knowledge point, so the tests expect two maps (u1 with three cells,
  // u3 with one) and never a map for u2.
  return {
      node("u1", K::unit, u"第一单元 位置"_s,
           {node("l1", K::lesson, u"上下"_s,
                 {node("k1", K::knowledge, u"上下"_s), node("k2", K::knowledge, u"前后"_s)}),
            node("l2", K::lesson, u"左右"_s, {node("k3", K::knowledge, u"左右"_s)})}),
      node("u2", K::unit, u"第二单元 准备课"_s, {node("l3", K::lesson, u"数一数"_s)}),
      node("u3", K::unit, u"第三单元 加法"_s,
           {node("l4", K::lesson, u"加法"_s, {node("k4", K::knowledge, u"5以内加法"_s)})}),
  };
}

Json parsed(const char* text) { return Json::parse(text); }

// The maps as text: "unit[label status #colour, …]; …".
QString describeUnits(const PracticeHubFigures& figures) {
  // One string per result lets a table row state the whole expectation, and a mismatch prints both
  // sides in full. QColor::name() leaves out the alpha, so only red, green and blue are compared
  // here; statusLooks() compares a colour with its alpha.
  QStringList units;
  for (const UnitMapFigures& unit : figures.units) {
    QStringList cells;
    for (const LightCellFigures& cell : unit.cells) {
      cells << cell.label + u' ' + cell.status + u' ' + cell.colour.name();
    }
    units << unit.label + u'[' + cells.join(u", "_s) + u']';
  }
  return units.join(u"; "_s);
}

// With no cards the joined text is empty, which is why rows without weak points expect "".
QString describeWeak(const PracticeHubFigures& figures) {
  QStringList cards;
  for (const WeakPointFigures& weak : figures.weakPoints) {
    cards << weak.heading + u" / "_s + weak.errorsText;
  }
  return cards.join(u"; "_s);
}

// What the maps look like whenever no mastery value counts: first load, failure, no session or no
// matching item. The four points keep their cells and only the status falls back.
const QString kUntouched =
    u"第一单元 位置[上下 未接触 #788699, 前后 未接触 #788699, 左右 未接触 #788699]; "
    u"第三单元 加法[5以内加法 未接触 #788699]"_s;

// The mastery states of the table.
AsyncState<Json> masteryState(const QString& kind, const Json& value) {
  // The braces below give, in order, the value, the error, whether a load is running and its
  // cause. Only the "failed" and "retrying" branches use this exception.
  const auto failure = std::make_exception_ptr(SchoolException(u"网络连接不可用"_s));
  if (kind == u"value") {
    return {value, nullptr, false, LoadCause::None};
  }
  if (kind == u"first load") {
    // No value at all, unlike "refresh", where the old value stays readable while the load runs.
    // The table expects "loading" for this one and "summary" for the other.
    return {std::nullopt, nullptr, true, LoadCause::First};
  }
  if (kind == u"refresh") {
    return {value, nullptr, true, LoadCause::Refresh};
  }
  if (kind == u"failed") {
    return {std::nullopt, failure, false, LoadCause::None};
  }
  if (kind == u"retrying") {  // an earlier value still attached
    // Value, error and running load are all set at once. The table expects the error to win:
    // status "failure", counts of 0 and untouched maps, although the value is there.
    return {value, failure, true, LoadCause::Retry};
  }
  if (kind == u"program fault") {
    // The text "bad reply" must not reach the figures; failureTextOfAProgramFault() expects
    // kGeneric in its place.
    return {std::nullopt, std::make_exception_ptr(FormatError("bad reply")), false,
            LoadCause::None};
  }
  // qFatal() ends the process, so a misspelt state name in a table stops the run and no return is
  // needed after it.
  qFatal("unknown mastery state");
}

// The token comes back in masteryIsFetchedForTheSession(), which expects the header "Bearer t-1".
Json sessionReply() {
  Json reply = Json::object();
  reply["token"] = "t-1";
  reply["role"] = "student";
  reply["subjectId"] = "s-1";
  return reply;
}

// One mastered, two weak and one pending point, so the summary reads 1 and 2. k4 leaves out
// "errors" on purpose, and its card must then say 0. The one error of the pending k3 is shown
// nowhere.
Json masteryReply() {
  return parsed(R"({"items": [
      {"knowledgeId": "k1", "status": "mastered", "errors": 0},
      {"knowledgeId": "k2", "status": "weak", "errors": 4},
      {"knowledgeId": "k3", "status": "pending", "errors": 1},
      {"knowledgeId": "k4", "status": "weak"}]})");
}

// The hub's service with its mastery requests.
struct Fixture : ServiceFixture {
  // The base class name is needed: this signIn() hides the inherited one, so an unqualified call
  // would not find the overload that takes a session.
  void signIn() { ServiceFixture::signIn(kivo::session(sessionReply())); }
  // The length of this list is how the tests tell a fresh fetch from a kept value.
  QList<ReceivedRequest> masteryRequests() const { return server.requests("GET", u"/mastery"_s); }
};

// The visible items named `name` below `root`, in item order (repeated
// delegates have no QObject parent, so the item tree is walked).
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
  // Depth first, an item before its descendants. isVisible() is the effective visibility, so an
  // item under a hidden parent is left out even if it was not hidden itself.
  for (QQuickItem* child : item->childItems()) {
    if (child->objectName() == name && child->isVisible()) {
      found << child;
    }
    collect(child, name, found);
  }
}

// The order is that of the item tree, not of the screen. A test that needs the order from top to
// bottom has to sort by y, as hubShown() does.
QList<QQuickItem*> shown(QQuickItem* root, const char* name) {
  QList<QQuickItem*> found;
  collect(root, QString::fromLatin1(name), found);
  return found;
}

// Searches the QObject tree, so it also finds hidden items but not repeated delegates; use shown()
// for those. "<missing>" keeps an absent item apart from one whose text is empty.
QString textOf(QObject* root, const char* name) {
  auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
  return item != nullptr ? item->property("text").toString() : u"<missing>"_s;
}

// The view only gets a pointer to the state, so the state must outlive it. Callers declare the hub
// before the view, which destroys the view first.
std::unique_ptr<QQuickView> loadHub(StudentPracticeHubState& state, int width = 900) {
  auto view = std::make_unique<QQuickView>();
  setUpKivoUi(*view->engine());
  view->resize(width, 1200);
  // Has to come before setSource(), since initial properties are applied while the root object is
  // created.
  view->setInitialProperties({{u"hubState"_s, QVariant::fromValue(&state)}});
  view->setSource(moduleUrl("StudentPracticeHub.qml"));
  // By default a QQuickView follows the size of its root and does not stretch it, so resizing the
  // view alone would not give the hub this width.
  view->rootObject()->setWidth(width);
  return view;
}

}  // namespace

// Each test function builds its own Fixture, so no session, scripted reply or request count
// carries over. Only the warning log is shared between tests.
class TstPracticeHub : public QObject {
  Q_OBJECT

  std::unique_ptr<WarningLog> warnings_;

 private Q_SLOTS:
  void initTestCase() {
    // The graphics API must be chosen before the first QQuickWindow is made, hence here and not in
    // loadHub(). The software renderer needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    warnings_ = std::make_unique<WarningLog>();
  }

  // Qt Test calls this after each test function and also after each data row, so a warning is
  // reported against the row that caused it.
  void cleanup() { KIVO_VERIFY_NO_WARNINGS(); }

  // "state" picks a branch of masteryState(), "value" is the mastery reply as JSON text, and the
  // other columns are the expected figures. The failure text has no column because
  // masteryFigures() derives it from the status.
  void masteryFigures_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("maps");
    QTest::addColumn<QString>("weak");

    // 前后 (weak) and 左右 (pending) carry the same words but different colours, so this string also
    // proves that the two statuses are kept apart.
    const QString mixed =
        u"第一单元 位置[上下 已掌握 #b27317, 前后 待巩固 #8a715b, 左右 待巩固 #927641]; "
        u"第三单元 加法[5以内加法 待巩固 #8a715b]"_s;
    const QString mixedWeak = u"待巩固 · 前后 / 累计错 4 次; 待巩固 · 5以内加法 / 累计错 0 次"_s;
    const QString reply = QString::fromStdString(masteryReply().dump());

    // The only item is mastered but belongs to no point of the units, and the count stays 0: the
    // totals come from the points shown, not from the items received.
    QTest::newRow("points without items are untouched")
        << "value"
        << R"({"items": [{"knowledgeId": "elsewhere", "status": "mastered"}]})"
        << "summary"
        << "已掌握 0 · 待巩固 0" << kUntouched << "";
    QTest::newRow("no session: empty object") << "value"
                                              << "{}"
                                              << "summary"
                                              << "已掌握 0 · 待巩固 0" << kUntouched << "";
    // Pending reads like weak but is not counted and gets no card; a weak
    // item without errors counts 0.
    QTest::newRow("mastered, weak, pending, errors missing")
        << "value" << reply << "summary"
        << "已掌握 1 · 待巩固 2" << mixed << mixedWeak;
    // k1 is a known point with a status that is not known, so it reads as untouched. The 7 and the
    // "x" before it are skipped without spoiling the rest.
    QTest::newRow("unknown status and non-object items")
        << "value"
        << R"({"items": [7, "x", {"knowledgeId": "k1", "status": "learning"}]})"
        << "summary"
        << "已掌握 0 · 待巩固 0" << kUntouched << "";
    // k1 goes from weak to mastered and k3 from mastered to weak with 5 errors. Counting every
    // item would give 2 and 2; the expected 1 and 1, with a single card for k3, shows that the
    // last item replaces the earlier one.
    QTest::newRow("a later item for the same point counts")
        << "value"
        << R"({"items": [{"knowledgeId": "k1", "status": "weak", "errors": 2},
                         {"knowledgeId": "k1", "status": "mastered"},
                         {"knowledgeId": "k3", "status": "mastered"},
                         {"knowledgeId": "k3", "status": "weak", "errors": 5}]})"
        << "summary"
        << "已掌握 1 · 待巩固 1"
        << u"第一单元 位置[上下 已掌握 #b27317, 前后 未接触 #788699, 左右 待巩固 #8a715b]; "
           u"第三单元 加法[5以内加法 未接触 #788699]"_s
        << u"待巩固 · 左右 / 累计错 5 次"_s;
    // The reply names k4 before k1, yet the card of k1 comes first. The errors of k4 arrive as 1.0
    // and must be shown as 1, without a decimal part.
    QTest::newRow("weak cards in catalogue order")
        << "value"
        << R"({"items": [{"knowledgeId": "k4", "status": "weak", "errors": 1.0},
                         {"knowledgeId": "k1", "status": "weak", "errors": 2}]})"
        << "summary"
        << "已掌握 0 · 待巩固 2"
        << u"第一单元 位置[上下 待巩固 #8a715b, 前后 未接触 #788699, 左右 未接触 #788699]; "
           u"第三单元 加法[5以内加法 待巩固 #8a715b]"_s
        << u"待巩固 · 上下 / 累计错 2 次; 待巩固 · 5以内加法 / 累计错 1 次"_s;
    QTest::newRow("first load") << "first load"
                                << ""
                                << "loading"
                                << "已掌握 0 · 待巩固 0" << kUntouched << "";
    // A reload with a value at hand stays on "summary", so the figures do not give way to the
    // progress bar each time.
    QTest::newRow("refresh keeps the value") << "refresh" << reply << "summary"
                                             << "已掌握 1 · 待巩固 2" << mixed << mixedWeak;
    QTest::newRow("failed") << "failed"
                            << ""
                            << "failure"
                            << "已掌握 0 · 待巩固 0" << kUntouched << "";
    QTest::newRow("retrying after a value") << "retrying" << reply << "failure"
                                            << "已掌握 0 · 待巩固 0" << kUntouched << "";
  }

  void masteryFigures() {
    QFETCH(QString, state);
    QFETCH(QString, value);
    // An empty text is not valid JSON, so rows without a value get an empty object. The states
    // that hold no value ignore it.
    const Json mastery = value.isEmpty() ? Json::object() : Json::parse(value.toStdString());
    const PracticeHubFigures figures =
        practiceHubFigures(Json::object(), units(), masteryState(state, mastery));
    QTEST(figures.status, "status");
    QTEST(figures.summaryText, "summary");
    QTEST(describeUnits(figures), "maps");
    QTEST(describeWeak(figures), "weak");
    // Checked in every row: the text is filled for "failure" and empty for every other status, so
    // a stale message cannot stay behind a summary.
    QCOMPARE(figures.failureText, figures.status == u"failure" ? u"网络连接不可用"_s : QString());
  }

  void failureTextOfAProgramFault() {
    const auto figures =
        practiceHubFigures(Json::object(), units(), masteryState(u"program fault"_s, {}));
    QCOMPARE(figures.status, u"failure"_s);
    QCOMPARE(figures.failureText, kGeneric);
  }

  void noUnitsNoMaps() {
    // The reply still has four items, but with no units there is no point for them to belong to,
    // so even the counts are 0.
    const auto figures =
        practiceHubFigures(Json::object(), {}, masteryState(u"value"_s, masteryReply()));
    QVERIFY(figures.units.empty());
    QVERIFY(figures.weakPoints.empty());
    QCOMPARE(figures.summaryText, u"已掌握 0 · 待巩固 0"_s);
  }

  void recommendationFigures_data() {
    QTest::addColumn<QString>("overview");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("targetLine");
    QTest::addColumn<QString>("roundsLine");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    // Nothing is given, so the rounds default to 0 and the limit to 3, and the button is on
    // because 0 is below 3.
    QTest::newRow("empty overview") << "{}"
                                    << "试试拓展练习"
                                    << "目前没有需要补的内容"
                                    << "今日已练 0/3 轮"
                                    << "开始推荐练习" << true;
    // A named target changes both the headline and the line below it. 2 rounds are below 3, so one
    // more is allowed.
    QTest::newRow("2 of 3 with a target")
        << R"({"recommendationRounds": 2, "recommendationLimit": 3, "weakTarget": "前后"})"
        << "为你推荐针对性练习"
        << "优先巩固「前后」"
        << "今日已练 2/3 轮"
        << "开始推荐练习" << true;
    QTest::newRow("3 of 3") << R"({"recommendationRounds": 3, "recommendationLimit": 3})"
                            << "试试拓展练习"
                            << "目前没有需要补的内容"
                            << "今日已练 3/3 轮"
                            << "今日推荐已练完" << false;
    // The limit is absent and falls back to 3, which the 3 rounds reach: the default also decides
    // the button, not just the text.
    QTest::newRow("3 of the default limit") << R"({"recommendationRounds": 3})"
                                            << "试试拓展练习"
                                            << "目前没有需要补的内容"
                                            << "今日已练 3/3 轮"
                                            << "今日推荐已练完" << false;
    // 4 would be over the default limit, but the overview's own 5 takes its place and the button
    // stays on.
    QTest::newRow("4 of 5") << R"({"recommendationRounds": 4, "recommendationLimit": 5})"
                            << "试试拓展练习"
                            << "目前没有需要补的内容"
                            << "今日已练 4/5 轮"
                            << "开始推荐练习" << true;
    // A limit of 0 is a real value and is not replaced by the default: 0 of 0 rounds counts as
    // done. An empty target reads like no target.
    QTest::newRow("empty target, limit 0") << R"({"weakTarget": "", "recommendationLimit": 0})"
                                           << "试试拓展练习"
                                           << "目前没有需要补的内容"
                                           << "今日已练 0/0 轮"
                                           << "今日推荐已练完" << false;
    // The text "3" is not taken as a number, so the rounds are 0 and not 3. The null limit becomes
    // 3 and the numeric target counts as none.
    QTest::newRow("values of another type count as absent")
        << R"({"recommendationRounds": "3", "recommendationLimit": null, "weakTarget": 7})"
        << "试试拓展练习"
        << "目前没有需要补的内容"
        << "今日已练 0/3 轮"
        << "开始推荐练习" << true;
  }

  void recommendationFigures() {
    QFETCH(QString, overview);
    // The mastery state is still in its first load here, which shows that the recommendation card
    // depends on the overview alone.
    const auto figures = practiceHubFigures(Json::parse(overview.toStdString()), units(),
                                            masteryState(u"first load"_s, {}));
    QTEST(figures.headline, "headline");
    QTEST(figures.targetLine, "targetLine");
    QTEST(figures.roundsLine, "roundsLine");
    QTEST(figures.buttonText, "button");
    QTEST(figures.buttonEnabled, "enabled");
  }

  void statusLooks() {
    // fromRgba() reads the value as alpha, red, green, blue, so FF in front means fully opaque.
    QCOMPARE(knowledgeStatus(u"mastered"_s).colour, QColor::fromRgba(0xFFB27317));
    QVERIFY(knowledgeStatus(u"mastered"_s).mastered);
    QVERIFY(knowledgeStatus(u"weak"_s).weak);
    // Pending shows the words of a weak point, but neither flag is set, and that is why it is
    // missing from both counts.
    QVERIFY(!knowledgeStatus(u"pending"_s).weak && !knowledgeStatus(u"pending"_s).mastered);
    QCOMPARE(knowledgeStatus(u"new"_s).text, u"未接触"_s);
  }

  // The accessor and the hub's state in a real container.
  void masteryIsFetchedForTheSession() {
    Fixture f;
    f.signIn();
    // Scripted before the hub exists, since a hub starts its fetch without waiting for
    // setInputs(); the second hub below never calls it and still reaches "summary".
    f.server.setDefault("GET", u"/mastery"_s, ScriptedReply::ok(masteryReply()));
    {
      // The enclosing block ends this hub before the next one is made. The count of 2 requests at
      // the end of the test relies on that.
      StudentPracticeHubState hub(*f.container, {});
      QCOMPARE(hub.status(), u"loading"_s);
      hub.setInputs(Json::object(), units(), Subject::math);
      QTRY_COMPARE(hub.status(), u"summary"_s);
      QCOMPARE(hub.summaryText(), u"已掌握 1 · 待巩固 2"_s);
      QCOMPARE(hub.weakPoints().size(), 2);
      QCOMPARE(hub.unitMaps().size(), 2);
      const auto requests = f.masteryRequests();
      QCOMPARE(requests.size(), 1);
      QCOMPARE(requests.at(0).header("Authorization"), QByteArray("Bearer t-1"));
      // No parameters and no body: apart from the path, the request carries the session in its
      // header only.
      QVERIFY(requests.at(0).query().isEmpty());
      QVERIFY(requests.at(0).body.isEmpty());

      // Rebuilding with the same inputs changes nothing.
      QSignalSpy changes(&hub, &StudentPracticeHubState::figuresChanged);
      hub.setInputs(Json::object(), units(), Subject::math);
      QCOMPARE(changes.count(), 0);
    }
    // The tab was left: the value is dropped and fetched again next time.
    StudentPracticeHubState again(*f.container, {});
    QTRY_COMPARE(again.status(), u"summary"_s);
    // One request per hub. A count of 1 would mean that the value had outlived the first hub.
    QCOMPARE(f.masteryRequests().size(), 2);
  }

  void withoutSessionNothingIsSent() {
    // No signIn() and no scripted reply. The hub must still settle on "summary" with zero counts,
    // not on "failure", and the server must see no request of any kind.
    Fixture f;
    StudentPracticeHubState hub(*f.container, {});
    hub.setInputs(Json::object(), units(), Subject::math);
    QTRY_COMPARE(hub.status(), u"summary"_s);
    QCOMPARE(hub.summaryText(), u"已掌握 0 · 待巩固 0"_s);
    QVERIFY(hub.weakPoints().isEmpty());
    QCOMPARE(hub.unitMaps().size(), 2);
    QVERIFY(f.server.requests().isEmpty());
  }

  void failureShowsTheNoticeUntilRetried() {
    Fixture f;
    f.signIn();
    f.server.setDefault("GET", u"/mastery"_s,
                        ScriptedReply::failure(409, u"BUSY"_s, u"服务维护中"_s));
    StudentPracticeHubState hub(*f.container, {});
    hub.setInputs(Json::object(), units(), Subject::math);
    // From the first failure on, also while an automatic retry is pending.
    QTRY_COMPARE(hub.status(), u"failure"_s);
    // The automatic retry waits on the fixture's own clock and is not run by real time passing.
    // The second request below therefore comes from retry() alone; with both the count would be 3.
    QCOMPARE(f.containerClock->pendingCount(), 1);
    QCOMPARE(hub.failureText(), u"服务维护中"_s);
    QCOMPARE(hub.unitMaps().size(), 2);
    QVERIFY(hub.weakPoints().isEmpty());

    // The new reply must be in place before retry(), or the second request would fail like the
    // first.
    f.server.setDefault("GET", u"/mastery"_s, ScriptedReply::ok(masteryReply()));
    hub.retry();
    QCOMPARE(hub.status(), u"failure"_s);  // the notice stays while it reloads
    QTRY_COMPARE(hub.status(), u"summary"_s);
    QCOMPARE(hub.weakPoints().size(), 2);
    QCOMPARE(f.masteryRequests().size(), 2);
  }

  // Each row puts one malformed part into a reply that is otherwise fine. The hub must end in
  // "summary" and never in "failure".
  void oddItemsAreReadLeniently_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("weak");
    QTest::addColumn<QString>("firstCell");
    QTest::newRow("items not a list")
        << R"({"items": {"knowledgeId": "k1", "status": "weak"}})" << 0 << u"未接触"_s;
    QTest::newRow("element not an object")
        << R"({"items": ["k1", {"knowledgeId": "k1", "status": "mastered"}]})" << 0 << u"已掌握"_s;
    QTest::newRow("knowledgeId not text")
        << R"({"items": [{"knowledgeId": 1, "status": "weak"}]})" << 0 << u"未接触"_s;
    QTest::newRow("status missing") << R"({"items": [{"knowledgeId": "k1"}]})" << 0 << u"未接触"_s;
    // Only the error count is unusable, so the point stays weak and keeps its card, with 0 errors
    // instead of the text "2".
    QTest::newRow("errors not a number")
        << R"({"items": [{"knowledgeId": "k1", "status": "weak", "errors": "2"}]})" << 1
        << u"待巩固"_s;
  }

  void oddItemsAreReadLeniently() {
    QFETCH(QString, data);
    QFETCH(int, weak);
    QFETCH(QString, firstCell);
    Fixture f;
    f.signIn();
    f.server.setDefault("GET", u"/mastery"_s, ScriptedReply::ok(Json::parse(data.toStdString())));
    StudentPracticeHubState hub(*f.container, {});
    hub.setInputs(Json::object(), units(), Subject::math);
    QTRY_COMPARE(hub.status(), u"summary"_s);
    QCOMPARE(hub.weakCount(), weak);
    // The first cell of the first unit is k1, the point that the rows are about.
    QCOMPARE(hub.figures().units.at(0).cells.at(0).status, firstCell);
    if (weak > 0) {
      QCOMPARE(hub.figures().weakPoints.at(0).errorsText, u"累计错 0 次"_s);
    }
  }

  void signingOutRecomputes() {
    Fixture f;
    f.signIn();
    f.server.setDefault("GET", u"/mastery"_s, ScriptedReply::ok(masteryReply()));
    StudentPracticeHubState hub(*f.container, {});
    hub.setInputs(Json::object(), units(), Subject::math);
    // Waiting for 2 first matters: the count is also 0 before the reply arrives, so the check for
    // 0 after signing out would otherwise prove nothing.
    QTRY_COMPARE(hub.weakCount(), 2);
    f.server.setDefault("POST", u"/auth/logout"_s, ScriptedReply::ok());
    runTask(f.container->controller(sessionProvider)->signOut());
    QTRY_COMPARE(hub.weakCount(), 0);
    QCOMPARE(hub.summaryText(), u"已掌握 0 · 待巩固 0"_s);
    // The recomputation without a session sends nothing, so the one request from before stays the
    // only one.
    QCOMPARE(f.masteryRequests().size(), 1);
  }

  void actions() {
    Fixture f;
    QList<Subject> subjects;
    int recommended = 0;
    // The callbacks capture by reference, so the list and the counter are declared before the hub
    // and outlive it. The first reports a chosen subject, the second a started recommendation.
    StudentPracticeHubState hub(*f.container, {[&subjects](Subject s) { subjects << s; },
                                               [&recommended] { ++recommended; }});
    QSignalSpy subjectChanges(&hub, &StudentPracticeHubState::subjectChanged);
    QCOMPARE(hub.subjectLabels(), (QStringList{u"数学"_s, u"语文"_s}));
    QCOMPARE(hub.subjectIndex(), 0);
    hub.chooseSubject(1);
    hub.chooseSubject(0);
    hub.chooseSubject(2);  // no such entry
    QCOMPARE(subjects, (QList<Subject>{Subject::chinese, Subject::math}));
    QCOMPARE(subjectChanges.count(), 0);  // the home decides and passes it back
    // Only setInputs() moves the index, here from 0 to 1 with a single signal. The two valid
    // choices above left it at 0.
    hub.setInputs(Json::object(), {}, Subject::chinese);
    QCOMPARE(hub.subjectIndex(), 1);
    QCOMPARE(subjectChanges.count(), 1);

    hub.recommend();
    QCOMPARE(recommended, 1);
    hub.setInputs(parsed(R"({"recommendationRounds": 3})"), {}, Subject::chinese);
    QVERIFY(!hub.buttonEnabled());
    // recommend() itself refuses once the rounds are used up (3 of the default 3), so the callback
    // is not run even if the call does not come from the button.
    hub.recommend();
    QCOMPARE(recommended, 1);
  }

  // The views, offscreen; any warning fails (see cleanup).
  void hubShown_data() {
    QTest::addColumn<QString>("reply");  // empty: the service fails
    QTest::newRow("summary") << QString::fromStdString(masteryReply().dump());
    QTest::newRow("failure") << "";
  }

  void hubShown() {
    QFETCH(QString, reply);
    Fixture f;
    f.signIn();
    f.server.setDefault("GET", u"/mastery"_s,
                        reply.isEmpty()
                            ? ScriptedReply::failure(500, u"E"_s, u"服务暂时不可用，请稍后重试。"_s)
                            : ScriptedReply::ok(Json::parse(reply.toStdString())));
    int recommended = 0;
    StudentPracticeHubState hub(*f.container, {{}, [&recommended] { ++recommended; }});
    hub.setInputs(parsed(R"({"recommendationRounds": 1, "weakTarget": "前后"})"), units(),
                  Subject::math);
    auto view = loadHub(hub);
    QCOMPARE(view->status(), QQuickView::Ready);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QQuickItem* root = view->rootObject();

    // The first load shows the progress bar alone, the maps untouched.
    if (hub.status() == u"loading") {
      QCOMPARE(shown(root, "masteryProgress").size(), 1);
      QVERIFY(shown(root, "summaryCard").isEmpty());
      QVERIFY(shown(root, "weakPoint").isEmpty());
    }
    QTRY_VERIFY(hub.status() != u"loading");
    const bool failed = reply.isEmpty();
    QVERIFY(shown(root, "masteryProgress").isEmpty());
    QCOMPARE(shown(root, "masteryNotice").size(), failed ? 1 : 0);
    QCOMPARE(shown(root, "summaryCard").size(), failed ? 0 : 1);
    QCOMPARE(shown(root, "unitMap").size(), 2);
    // The same four cells in both rows: a failure takes away the summary and the weak cards, but
    // not the maps.
    QCOMPARE(shown(root, "lightCell").size(), 4);
    QCOMPARE(shown(root, "weakPoint").size(), failed ? 0 : 2);
    QCOMPARE(textOf(root, "recommendationHeadline"), u"为你推荐针对性练习"_s);
    QCOMPARE(textOf(root, "recommendationTarget"), u"优先巩固「前后」"_s);
    QCOMPARE(textOf(root, "recommendationRounds"), u"今日已练 1/3 轮"_s);
    QQuickItem* button = root->findChild<QQuickItem*>(u"recommendButton"_s);
    QVERIFY(button->isEnabled());
    // Emits the button's signal directly, so the test does not depend on where the button lies or
    // on mouse events.
    QMetaObject::invokeMethod(button, "clicked");
    QCOMPARE(recommended, 1);
    if (failed) {
      QCOMPARE(hub.failureText(), u"服务暂时不可用，请稍后重试。"_s);
      // value(0) gives a null pointer for an empty list, so a missing retry button fails the next
      // check, where at(0) would abort the run.
      QQuickItem* retry = shown(root, "noticeRetry").value(0);
      QVERIFY(retry != nullptr);
      f.server.setDefault("GET", u"/mastery"_s, ScriptedReply::ok(masteryReply()));
      QMetaObject::invokeMethod(retry, "clicked");
      QTRY_COMPARE(shown(root, "summaryCard").size(), 1);
      QCOMPARE(shown(root, "weakPoint").size(), 2);
    }

    // Laid out against the width its parent gives, as tall as its content;
    // cards 14 apart.
    // (The column places re-created cards at its next polish, so wait for it.)
    const auto gapBetweenMaps = [root] {
      QList<QQuickItem*> cards = shown(root, "unitMap");
      std::sort(cards.begin(), cards.end(),
                [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
      return cards.at(1)->y() - (cards.at(0)->y() + cards.at(0)->height());
    };
    QTRY_COMPARE(gapBetweenMaps(), 14.0);
    // 900 is the default width of loadHub(): a card takes the full width of the root.
    QCOMPARE(shown(root, "unitMap").at(0)->width(), 900.0);
    QQuickItem* last = root->findChild<QQuickItem*>(u"recommendationCard"_s);
    // The lower edge of the last card is the height of the whole hub, with nothing added below it.
    QTRY_COMPARE(root->implicitHeight(), last->y() + last->height());

    // 3 of 3: the button turns off.
    hub.setInputs(parsed(R"({"recommendationRounds": 3})"), units(), Subject::math);
    // The same button object as before is read without waiting, so the change of inputs must reach
    // it at once and must not replace it.
    QCOMPARE(button->property("text").toString(), u"今日推荐已练完"_s);
    QVERIFY(!button->isEnabled());
  }

  void cellsWrapWithGapsOf8() {
    Fixture f;
    StudentPracticeHubState hub(*f.container, {});
    std::vector<CatalogNode> many{
        node("u", CatalogKind::unit, u"单元"_s, {node("l", CatalogKind::lesson, u"课"_s, {})})};
    // All five points share the id "k". That does no harm, as this test has no session and looks
    // only at positions and sizes.
    for (int i = 0; i < 5; ++i) {
      many[0].children[0].children.push_back(
          node("k", CatalogKind::knowledge, u"知识点"_s + QString::number(i)));
    }
    hub.setInputs(Json::object(), many, Subject::math);
    // 300 wide: the card's 20 padding leaves 260, room for two cells a row.
    auto view = loadHub(hub, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QList<QQuickItem*> cells = shown(view->rootObject(), "lightCell");
    QCOMPARE(cells.size(), 5);
    // Two cells and one gap take 113 + 8 + 113 = 234 of the 260. A third would need 355, so it has
    // to start a new row.
    QCOMPARE(cells.at(0)->width(), 113.0);
    QCOMPARE(cells.at(1)->x() - cells.at(0)->x(), 113.0 + 8);
    // The third cell is back at the left edge, exactly one cell height and a gap of 8 below the
    // first.
    QCOMPARE(cells.at(2)->x(), cells.at(0)->x());
    QCOMPARE(cells.at(2)->y() - cells.at(0)->y(), cells.at(0)->height() + 8);
  }

  // Each state is said in words on the tile and in its one accessible name,
  // not by the sparkle's colour alone.
  void lightCellSaysItsStateInWordsAndName() {
    Fixture f;
    f.signIn();
    // k4 is left out of the reply, so the four cells cover mastered, weak, pending and untouched
    // in one go.
    f.server.setDefault("GET", u"/mastery"_s, ScriptedReply::ok(parsed(R"({"items": [
        {"knowledgeId": "k1", "status": "mastered"}, {"knowledgeId": "k2", "status": "weak"},
        {"knowledgeId": "k3", "status": "pending"}]})")));
    StudentPracticeHubState hub(*f.container, {});
    hub.setInputs(Json::object(), units(), Subject::math);
    QTRY_COMPARE(hub.status(), u"summary"_s);
    auto view = loadHub(hub);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const QList<QQuickItem*> cells = shown(view->rootObject(), "lightCell");
    QCOMPARE(cells.size(), 4);
    const QStringList labels{u"上下"_s, u"前后"_s, u"左右"_s, u"5以内加法"_s};
    const QStringList states{u"已掌握"_s, u"待巩固"_s, u"待巩固"_s, u"未接触"_s};
    for (int i = 0; i < cells.size(); ++i) {
      QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(cells.at(i));
      QVERIFY(cell != nullptr);
      // The expected name is the label, a full-width comma and the state, for example 上下，已掌握. Weak
      // and pending share their words, so the name does not tell them apart either.
      QCOMPARE(cell->text(QAccessible::Name), labels.at(i) + u"，"_s + states.at(i));
      QCOMPARE(cell->role(), QAccessible::StaticText);
      auto* words = cells.at(i)->findChild<QQuickItem*>(u"cellStatus"_s);
      QVERIFY(words != nullptr);
      QVERIFY(words->isVisible());
      QCOMPARE(words->property("text").toString(), states.at(i));
      // Inside the tile, below the label.
      auto* label = cells.at(i)->findChild<QQuickItem*>(u"cellLabel"_s);
      const QRectF tile(0, 0, cells.at(i)->width(), cells.at(i)->height());
      // The words have their own coordinates, so their box is mapped into those of the tile before
      // the two are compared.
      const QRectF wordsBox = words->mapRectToItem(cells.at(i), words->boundingRect());
      QVERIFY(tile.contains(wordsBox));
      QVERIFY(wordsBox.top() >= label->mapRectToItem(cells.at(i), label->boundingRect()).bottom());
      // Its icon and texts are ignored, so that a screen reader (which makes
      // texts accessible by themselves) meets the tile alone.
      for (const char* part : {"cellIcon", "cellLabel", "cellStatus"}) {
        QQuickItem* item = cells.at(i)->findChild<QQuickItem*>(QString::fromLatin1(part));
        QVERIFY(item != nullptr);
        // Accessible.ignored is an attached property, which property() cannot read by name, so it
        // is evaluated as an expression in the item's own QML context.
        QQmlExpression ignored(qmlContext(item), item, u"Accessible.ignored"_s);
        QCOMPARE(ignored.evaluate().toBool(), true);
      }
    }
    // The first cell is the mastered k1; its icon must have the same colour that statusLooks()
    // expects for that status.
    QCOMPARE(cells.at(0)->findChild<QQuickItem*>(u"cellIcon"_s)->property("color").value<QColor>(),
             QColor::fromRgba(0xFFB27317));
  }
};

// Supplies main() with the application object that the views need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TstPracticeHub)
#include "tst_student_practice_hub.moc"
