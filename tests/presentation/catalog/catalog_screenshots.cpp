// Renders the units view (stacked, two panes, three panes) and the lesson
// detail (with and without knowledge points) into PNG files in the folder
// given as the only argument.

#include "presentation/catalog/catalog_screen.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "support/screenshots.h"
#include "support/service_fixture.h"
#include "support/ui_test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Set once in main() before the first save(), which reads it for each picture; a save() before
// that would get an empty folder name.
QString folder;

void save(QQuickView& view, const QString& name) { saveScreenshot(view, folder, name, 300); }

CatalogNode node(const QString& id, CatalogKind kind, const QString& label,
                 std::vector<CatalogNode> children = {}) {
  return catalogNode(id, kind, label, std::move(children));
}

std::vector<CatalogNode> units() {
  using K = CatalogKind;
  // The units differ in how full they are: u1 has two lessons with points and one without (l5), u2
  // has a single lesson with three points, u3 has no lessons. main() picks lessons by position, so
  // reordering this list changes what the lesson pictures show.
  return {
      node(u"u1"_s, K::unit, u"第一单元 准备课"_s,
           {node(u"l1"_s, K::lesson, u"数一数"_s,
                 {node(u"k1"_s, K::knowledge, u"数一数"_s),
                  node(u"k2"_s, K::knowledge, u"一一对应"_s)}),
            node(u"l2"_s, K::lesson, u"比多少"_s,
                 {node(u"k3"_s, K::knowledge, u"同样多"_s),
                  node(u"k4"_s, K::knowledge, u"比多少的方法"_s)}),
            node(u"l5"_s, K::lesson, u"认识图形"_s)}),
      node(u"u2"_s, K::unit, u"第二单元 位置"_s,
           {node(u"l3"_s, K::lesson, u"上下、前后"_s,
                 {node(u"k5"_s, K::knowledge, u"上下"_s), node(u"k6"_s, K::knowledge, u"前后"_s),
                  node(u"k7"_s, K::knowledge, u"左右的相对性与判断"_s)})}),
      node(u"u3"_s, K::unit, u"第三单元 1～5的认识"_s, {}),
  };
}

QHash<QString, Json> progress() {
  // Gives the pictures all three statuses: l1 has the three flags and is complete, l2 has a study
  // date but not all flags and counts as studying, and lessons without an entry are not started.
  QHash<QString, Json> map;
  map.insert(u"l1"_s, Json::parse(R"({"warmup":true,"reading":true,"practice":true})"));
  map.insert(u"l2"_s, Json::parse(R"({"warmup":true,"lastStudy":"2024-03-01"})"));
  return map;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  folder = screenshotFolder(argc, argv, "kivo_catalog_screenshots");

  {
    auto view = makeView({1000, 760});
    view->show();
    CatalogUnitsState state(units(), [](CatalogNode) {});
    state.setProgress(progress());
    QQmlComponent component(view->engine(), moduleUrl("CatalogUnits.qml"));
    QVariantMap properties;
    properties.insert(u"unitsState"_s, QVariant::fromValue<QObject*>(&state));
    auto* background = createItem(*view->engine(), view->contentItem(),
                                  "Rectangle { color: KivoTheme.background }");
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
    // qFatal ends the program, so a component that does not load leaves no misleading pictures
    // behind.
    if (item == nullptr) {
      qFatal("%s", qPrintable(component.errorString()));
    }
    item->setParentItem(background);
    item->setPosition({20, 20});
    const std::pair<int, const char*> widths[] = {
        {520, "catalog-stacked"}, {760, "catalog-two-panes"}, {1000, "catalog-three-panes"}};
    // The layout follows the item's width, which is the window's less a margin of 20 on both
    // sides: 520 gives 480 (stacked, below 680), 760 gives 720 (two panes) and 1000 gives 960
    // (three panes, from 920).
    for (const auto& [width, name] : widths) {
      view->resize(width, 760);
      item->setWidth(width - 40);
      save(*view, QString::fromLatin1(name));
    }
    // The view still has the width of the loop's last pass. l1 is selected at the start, so this
    // first tap with preview only moves the selection to l2 and opens nothing.
    state.tapLesson(u"l2"_s, true);
    save(*view, u"catalog-three-panes-l2"_s);
    state.selectUnit(u"u3"_s);
    save(*view, u"catalog-three-panes-empty-unit"_s);
    // The item reads `state`, which was declared after the view and so is destroyed before it.
    // Deleting the item here keeps it from outliving the state.
    delete item;
  }

  {
    ServiceFixture service;
    SchoolSession session;
    session.token = u"t"_s;
    session.subjectId = u"s-1"_s;
    auto view = makeView({900, 760});
    view->show();
    auto* host = createItem(*view->engine(), view->contentItem(), "Item { anchors.fill: parent }");
    Navigator navigator(host);
    const auto lessons = units();
    // Position [1][0] is l3, with three points; [0][2] is l5, which has none and so shows the
    // notice in place of the points.
    for (const auto& [lesson, name] : {std::pair{lessons[1].children[0], "lesson-detail"},
                                       std::pair{lessons[0].children[2], "lesson-detail-empty"}}) {
      auto* state =
          new CatalogLessonScreenState(*service.container, navigator, session, lesson, {}, nullptr);
      navigator.push(moduleUrl("CatalogLessonScreen.qml"), state);
      save(*view, QString::fromLatin1(name));
      navigator.pop();
    }
    view->resize(420, 760);
    auto* state = new CatalogLessonScreenState(*service.container, navigator, session,
                                               lessons[1].children[0], {}, nullptr);
    navigator.push(moduleUrl("CatalogLessonScreen.qml"), state);
    save(*view, u"lesson-detail-narrow"_s);
    // The wait runs the event loop after the pages are closed, so deletions they queued happen
    // while the session, the service and the view still exist.
    navigator.closeAll();
    QTest::qWait(50);
  }
  return 0;
}
