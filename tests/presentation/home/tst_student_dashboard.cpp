// The dashboard's figures from the overview, the volume's units, and the
// dashboard laid out at the widths where its columns change.

#include "presentation/home/student_dashboard.h"
#include "presentation/home/student_home.h"
#include "support/ui_test_support.h"

#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// The test rows hold their JSON as QString literals. toStdString() encodes them as UTF-8, the
// encoding the parser reads, so Chinese titles come through intact.
Json parse(const QString& text) { return Json::parse(text.toStdString()); }

// Builds one catalogue node whose label repeats its id. Grade and term stay empty unless given, as
// for the unit nodes below. Children are taken by value and moved in, so nested calls build a tree
// from the inside out.
CatalogNode node(const char* id, CatalogKind kind, std::optional<int> grade = std::nullopt,
                 std::optional<int> term = std::nullopt, std::vector<CatalogNode> children = {}) {
  CatalogNode n;
  n.id = QString::fromLatin1(id);
  n.kind = kind;
  n.label = n.id;
  n.grade = grade;
  n.term = term;
  n.children = std::move(children);
  return n;
}

// Reduces nodes to their ids in order, so a comparison covers order and number as well as
// identity, and a mismatch prints readable names.
QStringList ids(const std::vector<CatalogNode>& nodes) {
  QStringList out;
  for (const auto& n : nodes) {
    out << n.id;
  }
  return out;
}

}  // namespace

// Each _data slot fills the table for the slot of the same name, which QTest runs once per row and
// which fetches its columns by name and type. The figure tests pass JSON text through parse() and
// compare plain values. Only cardsFlowByWidth() loads QML, and it feeds the page from the same
// dashboardFigures().
class TstStudentDashboard : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The graphics API has to be chosen before the first window exists. QTest runs initTestCase()
  // ahead of the other slots, and software rendering needs no GPU on the test machine.
  void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

  void weekCard_data() {
    QTest::addColumn<QString>("overview");
    QTest::addColumn<QString>("daysText");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("weekLine");
    QTest::newRow("empty overview")
        << u"{}"_s << u"0 天"_s << 0.0 << u"本周目标 7 天 · 已完成 0 天"_s;
    // 9 / 5 gives 1.8: the fraction is not capped at 1, so whatever draws it has to cope with more
    // than a full week.
    QTest::newRow("9 days of goal 5") << u"{\"weekDays\":[1,2,3,4,5,6,7,8,9],\"weekGoal\":5}"_s
                                      << u"9 天"_s << 9.0 / 5 << u"本周目标 5 天 · 已完成 9 天"_s;
    // The goal "5" is text, so the default of 7 applies. The day entry "mon" is text too but still
    // counts as a day, giving 1 / 7.
    QTest::newRow("goal as text counts as missing")
        << u"{\"weekDays\":[\"mon\"],\"weekGoal\":\"5\"}"_s << u"1 天"_s << 1.0 / 7
        << u"本周目标 7 天 · 已完成 1 天"_s;
    // The number 3 is not read as three days; anything but a list gives none.
    QTest::newRow("weekDays not a list")
        << u"{\"weekDays\":3}"_s << u"0 天"_s << 0.0 << u"本周目标 7 天 · 已完成 0 天"_s;
    // A goal of 0 is a real value and is not replaced by 7. The fraction must be 0.0 here, not the
    // NaN that 0.0 / 0 would give.
    QTest::newRow("goal 0 without days")
        << u"{\"weekGoal\":0}"_s << u"0 天"_s << 0.0 << u"本周目标 0 天 · 已完成 0 天"_s;
    // With a goal of 0 a single day already fills the week, so the fraction is 1.0 instead of an
    // infinite quotient.
    QTest::newRow("goal 0 with days") << u"{\"weekDays\":[1],\"weekGoal\":0}"_s << u"1 天"_s << 1.0
                                      << u"本周目标 0 天 · 已完成 1 天"_s;
  }
  void weekCard() {
    QFETCH(QString, overview);
    QFETCH(QString, daysText);
    QFETCH(double, fraction);
    QFETCH(QString, weekLine);
    const DashboardFigures f = dashboardFigures(parse(overview));
    QCOMPARE(f.daysText, daysText);
    // QCOMPARE allows doubles a small relative difference, so 1.0 / 7 need not match to the last
    // bit. Against an expected 0.0 that allowance is nothing, and the value must be exactly zero.
    QCOMPARE(f.fraction, fraction);
    QCOMPARE(f.weekLine, weekLine);
  }

  void todayCard_data() {
    QTest::addColumn<QString>("overview");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<QList<bool>>("done");
    QTest::addColumn<QString>("firstTitle");
    QTest::newRow("no focus") << u"{}"_s << QString() << QList<bool>{} << QString();
    QTest::newRow("focus not an object")
        << u"{\"focus\":\"x\"}"_s << QString() << QList<bool>{} << QString();
    // Here warmup is true, reading is the text "true" and practice is absent. Only the first
    // counts, hence 1/3.
    QTest::newRow("only the value true counts")
        << u"{\"focus\":{\"id\":\"l1\",\"title\":\"认识数字\",\"warmup\":true,\"reading\":\"true\"}}"_s
        << u"1/3 完成"_s << QList<bool>{true, false, false} << u"预习 · 认识数字"_s;
    // Without a title the separator stays and nothing follows it.
    QTest::newRow("all done")
        << u"{\"focus\":{\"warmup\":true,\"reading\":true,\"practice\":true}}"_s << u"3/3 完成"_s
        << QList<bool>{true, true, true} << u"预习 · "_s;
    QTest::newRow("1 is not true") << u"{\"focus\":{\"practice\":1}}"_s << u"0/3 完成"_s
                                   << QList<bool>{false, false, false} << u"预习 · "_s;
  }
  void todayCard() {
    QFETCH(QString, overview);
    QFETCH(QString, trailing);
    QFETCH(QList<bool>, done);
    QFETCH(QString, firstTitle);
    const DashboardFigures f = dashboardFigures(parse(overview));
    QCOMPARE(f.todayTrailing, trailing);
    // A failed QCOMPARE returns from the slot, so the loop below never indexes past the end of
    // f.tasks.
    QCOMPARE(f.tasks.size(), static_cast<size_t>(done.size()));
    for (qsizetype i = 0; i < done.size(); ++i) {
      QCOMPARE(f.tasks[static_cast<size_t>(i)].done, done[i]);
    }
    if (!done.isEmpty()) {
      QCOMPARE(f.tasks[0].title, firstTitle);
      QStringList modes;
      for (const auto& task : f.tasks) {
        modes << task.mode;
      }
      // Position ties a flag to its mode: warmup is the first task and opens "video", followed by
      // reading and practice.
      QCOMPARE(modes, (QStringList{u"video"_s, u"reading"_s, u"practice"_s}));
    }
  }

  void resumeAndWeakCards_data() {
    QTest::addColumn<QString>("overview");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("mode");  // "-" for none
    QTest::addColumn<QString>("weakLine");
    QTest::newRow("nothing to resume") << u"{}"_s << u"从教材目录选一节课"_s << u"查看课程"_s
                                       << u"-"_s << u"目前没有需要补的内容"_s;
    QTest::newRow("resume with mode")
        << u"{\"resume\":{\"id\":\"l2\",\"unit\":\"第一单元\",\"title\":\"比大小\",\"lastMode\":\"practice\"},\"weakCount\":4}"_s
        << u"第一单元 · 比大小"_s << u"继续学习"_s << u"practice"_s << u"4 个知识点等你巩固"_s;
    QTest::newRow("resume without lastMode")
        << u"{\"resume\":{\"id\":\"l2\",\"unit\":\"U\",\"title\":\"T\"}}"_s << u"U · T"_s
        << u"继续学习"_s << u"-"_s << u"目前没有需要补的内容"_s;
    // An object under "resume" is enough for the continue button, even with no unit or title,
    // which leaves a bare separator. The number 3 is dropped, not turned into the mode "3".
    QTest::newRow("lastMode not text") << u"{\"resume\":{\"lastMode\":3}}"_s << u" · "_s
                                       << u"继续学习"_s << u"-"_s << u"目前没有需要补的内容"_s;
  }
  void resumeAndWeakCards() {
    QFETCH(QString, overview);
    QFETCH(QString, line);
    QFETCH(QString, button);
    QFETCH(QString, mode);
    QFETCH(QString, weakLine);
    const DashboardFigures f = dashboardFigures(parse(overview));
    QCOMPARE(f.resumeLine, line);
    QCOMPARE(f.resumeButton, button);
    // An absent mode is folded into "-", so one string column can cover both cases.
    QCOMPARE(f.resumeMode.value_or(u"-"_s), mode);
    QCOMPARE(f.weakLine, weakLine);
  }

  void pointsText_data() {
    QTest::addColumn<QString>("overview");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << u"{}"_s << u"— 曜禾值"_s;
    QTest::newRow("null") << u"{\"kivoValue\":null}"_s << u"— 曜禾值"_s;
    QTest::newRow("number") << u"{\"kivoValue\":120}"_s << u"120 曜禾值"_s;
    // A text value is shown as it is, unlike weekGoal, where text counts as missing.
    QTest::newRow("text") << u"{\"kivoValue\":\"88\"}"_s << u"88 曜禾值"_s;
  }
  void pointsText() {
    QFETCH(QString, overview);
    QFETCH(QString, text);
    // The kivo:: prefix is needed: inside the class the plain name finds this slot and hides the
    // free function.
    QCOMPARE(kivo::pointsText(parse(overview)), text);
  }

  void volumeUnits_data() {
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("term");
    QTest::addColumn<QStringList>("units");
    QTest::newRow("first matching grade and term") << 1 << 2 << QStringList{u"u3"_s};
    QTest::newRow("grade without that term") << 2 << 2 << QStringList{};
    QTest::newRow("grade missing") << 3 << 1 << QStringList{};
    QTest::newRow("term node without children") << 2 << 1 << QStringList{};
  }
  void volumeUnits() {
    QFETCH(int, grade);
    QFETCH(int, term);
    QFETCH(QStringList, units);
    CatalogBook book;
    book.nodes = {
        node("g1", CatalogKind::grade, 1, std::nullopt,
             {node("t1", CatalogKind::term, 1, 1,
                   {node("u1", CatalogKind::unit), node("u2", CatalogKind::unit)}),
              node("t2", CatalogKind::term, 1, 2, {node("u3", CatalogKind::unit)})}),
        node("g2", CatalogKind::grade, 2, std::nullopt, {node("t3", CatalogKind::term, 2, 1)}),
        // A second grade-1 node is never reached: the first one counts.
        node("g1b", CatalogKind::grade, 1, std::nullopt,
             {node("t4", CatalogKind::term, 1, 2, {node("u9", CatalogKind::unit)})}),
    };
    QCOMPARE(ids(kivo::volumeUnits(&book, grade, term)), units);
    // A null book, meaning no catalogue, gives an empty list for any grade and term.
    QVERIFY(kivo::volumeUnits(nullptr, grade, term).empty());
  }

  void cardsFlowByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("twoColumns");
    QTest::newRow("689") << 689 << false;
    // 690 is the first width with two columns: (690 - 14) / 2 = 338 for each card, with the second
    // at x = 338 + 14 = 352. One pixel less and a card takes the full 689.
    QTest::newRow("690") << 690 << true;
    QTest::newRow("1000") << 1000 << true;
  }
  void cardsFlowByWidth() {
    QFETCH(int, width);
    QFETCH(bool, twoColumns);
    auto view = makeView(QSize(1200, 1600));
    view->show();
    QQuickItem* root = createItem(*view->engine(), view->contentItem(), "Item {}");
    QVERIFY(root);
    // Started before the component is created, so warnings from loading the QML and from its first
    // bindings are recorded too.
    WarningLog warnings;
    QQmlComponent component(view->engine(), moduleUrl("StudentDashboard.qml"));
    const QVariant figures = QVariant::fromValue(dashboardFigures(
        parse(u"{\"focus\":{\"id\":\"l1\",\"title\":\"认识数字\",\"warmup\":true}}"_s)));
    // The figures go in as initial properties, so the bindings never run without them. Setting
    // them after creation would come too late for that.
    auto* dashboard =
        qobject_cast<QQuickItem*>(component.createWithInitialProperties({{u"figures"_s, figures}}));
    QVERIFY2(dashboard, qPrintable(component.errorString()));
    dashboard->setParentItem(root);
    dashboard->setWidth(width);
    // The weak card stays at y = 0 until the cards have been positioned, so this wait tells that
    // the layout has run.
    QTRY_VERIFY(dashboard->findChild<QQuickItem*>(u"weakCard"_s)->y() > 0);

    auto* week = dashboard->findChild<QQuickItem*>(u"weekCard"_s);
    auto* today = dashboard->findChild<QQuickItem*>(u"todayCard"_s);
    auto* resume = dashboard->findChild<QQuickItem*>(u"resumeCard"_s);
    const double cardWidth = twoColumns ? (width - 14) / 2.0 : width;
    QTRY_COMPARE(week->width(), cardWidth);
    // The C++ width function and the QML layout must agree; both are held to the same expected
    // number.
    QCOMPARE(dashboardCardWidth(width), cardWidth);
    if (twoColumns) {
      QTRY_COMPARE(today->x(), cardWidth + 14);
      QCOMPARE(today->y(), week->y());
      // The second row starts below the taller card of the first, so neither card can overlap it.
      QTRY_COMPARE(resume->y(), std::max(week->height(), today->height()) + 14);
      QCOMPARE(resume->x(), 0.0);
    } else {
      QTRY_COMPARE(today->y(), week->height() + 14);
      QCOMPARE(today->x(), 0.0);
    }
    // The focus lesson's tasks, one row each, from the typed figures.
    const QList<QPair<QString, QString>> rows{{u"预习 · 认识数字"_s, u"已完成"_s},
                                              {u"知识点 · 认识数字"_s, u"待完成"_s},
                                              {u"练习 · 认识数字"_s, u"待完成"_s}};
    for (int index = 0; index < rows.size(); ++index) {
      QQuickItem* row = itemNamed(dashboard, u"taskRow%1"_s.arg(index));
      QVERIFY(row != nullptr);
      QStringList texts;
      for (QQuickItem* item : row->findChildren<QQuickItem*>()) {
        // Text items are recognised by their wrapMode property, because the C++ class behind QML's
        // Text is not public.
        if (item->metaObject()->indexOfProperty("wrapMode") >= 0) {
          texts << item->property("text").toString();
        }
      }
      QVERIFY2(texts.contains(rows[index].first) && texts.contains(rows[index].second),
               qPrintable(texts.join(u", "_s)));
    }
    KIVO_VERIFY_NO_WARNINGS();
    // setParentItem() sets only the visual parent, so the object made by the component is deleted
    // here, while its engine is still alive.
    delete dashboard;
  }
};

QTEST_MAIN(TstStudentDashboard)
#include "tst_student_dashboard.moc"
