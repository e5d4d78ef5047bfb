// Renders the knowledge screen (side list, chips, a worked example halfway
// through, no cards) into PNG files in the folder given as the only argument.

#include "data/study_repository.h"
#include "presentation/knowledge/knowledge_screen.h"
#include "presentation/shared/kivo_ui.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "support/study_fakes.h"
#include "support/ui_test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Set once by main before the first render; save reads it for each picture, so nothing may be
// rendered earlier.
QString folder;

void save(QQuickView& view, const QString& name) { saveScreenshot(view, folder, name, 300); }

// The first card carries a three-step example, so the one or two steps that main asks for stay
// within it.
LessonBundle lesson() {
  LessonBundle bundle;
  bundle.lessonId = u"math-5-fraction"_s;
  bundle.title = u"分数的意义"_s;
  StudyKnowledge first;
  first.id = u"k1"_s;
  first.title = u"单位“1”"_s;
  first.text =
      u"把一个整体平均分成若干份，这个整体可以看作单位“1”。一块蛋糕、一堆苹果、一个班的同学，都可以看作单位“1”。"_s;
  first.illustration = u"一块蛋糕平均切成 4 份，每份是它的四分之一。"_s;
  first.terms = {StudyTerm{u"分母"_s, u"分数线下面的数，表示平均分的份数。"_s},
                 StudyTerm{u"分子"_s, u"分数线上面的数，表示取了几份。"_s}};
  StudyExample example;
  example.title = u"例 1"_s;
  example.prompt = u"把 12 个苹果平均分给 4 个小朋友，每人分得这些苹果的几分之几？"_s;
  example.steps = {StudyStep{u"把 12 个苹果看作单位“1”。"_s, u"整体是谁？"_s},
                   StudyStep{u"平均分成 4 份，每人得 1 份。"_s, QString()},
                   StudyStep{u"每人分得四分之一。"_s, u"1 份占 4 份中的 1 份。"_s}};
  StudyExample second;
  second.title = u"例 2"_s;
  second.prompt = u"一根绳子对折两次，每段是全长的几分之几？"_s;
  second.steps = {StudyStep{u"对折两次平均分成 4 段。"_s, QString()}};
  first.examples = {example, second};
  StudyKnowledge other;
  other.id = u"k2"_s;
  other.title = u"分数单位"_s;
  other.text = u"把单位“1”平均分成若干份，表示其中一份的数叫分数单位。"_s;
  StudyKnowledge third;
  third.id = u"k3"_s;
  third.title = u"真分数和假分数"_s;
  third.text = u"分子比分母小的分数叫真分数。"_s;
  bundle.knowledge = {first, other, third};
  return bundle;
}

// Each call builds a new state over the same rig, so entries saved in the rig beforehand show up
// in every picture.
void render(StudyRig& rig, LessonBundle bundle, QSize size, const QString& name, int steps) {
  // The empty deleter leaves ownership with the rig, which must therefore outlive the state.
  const std::shared_ptr<StudyRepository> study(rig.repository.get(), [](StudyRepository*) {});
  KnowledgeScreenState state(std::move(bundle), rig.session(), study, [] {});
  // Steps are taken only once the restore has ended; a restore that never ends aborts the run, so
  // no half-loaded picture is written.
  if (!QTest::qWaitFor([&] { return state.restored(); })) {
    qFatal("the knowledge screen did not restore");
  }
  // The first step is visible from the start: steps = 1 shows two of the three steps, steps = 2
  // shows them all.
  for (int step = 0; step < steps; ++step) {
    state.nextStep();
  }
  // The view is created after the state and so destroyed before it; the page never holds a dead
  // pageState.
  auto view = makeView(size);
  view->setInitialProperties({{u"pageState"_s, QVariant::fromValue<QObject*>(&state)}});
  view->setSource(moduleUrl("KnowledgeScreen.qml"));
  view->show();
  save(*view, name);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  folder = screenshotFolder(argc, argv, "kivo_knowledge_screenshots");
  StudyRig rig;
  // Saved before the first render, because a state reads the lit cards while it restores.
  rig.saveEntry(u"self:k2"_s, Json::parse(R"({"done":true})"));
  render(rig, lesson(), {1100, 1300}, u"knowledge-wide"_s, 1);
  render(rig, lesson(), {480, 1500}, u"knowledge-narrow"_s, 2);
  LessonBundle empty = lesson();
  // Only the cards go; with no example left to walk through, the call below asks for 0 steps.
  empty.knowledge.clear();
  render(rig, empty, {480, 500}, u"knowledge-empty"_s, 0);
  return 0;
}
