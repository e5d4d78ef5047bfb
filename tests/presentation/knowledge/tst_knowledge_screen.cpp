// The knowledge screen: restoring the reading position and the lit cards,
// the records of selecting and lighting a card, reading aloud, stepping
// through worked examples, and the page at the widths where its card list
// changes.

#include "container/platform_components.h"
#include "data/study_repository.h"
#include "presentation/knowledge/knowledge_screen.h"
#include "presentation/shared/scratchpad.h"
#include "support/run_task.h"
#include "support/study_fakes.h"
#include "support/ui_test_support.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <functional>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Step texts count from 1, and the first step has an empty hint while later ones share the same
// hint. With steps = 3 that gives 第 1 步 without a hint, then 第 2 步 and 第 3 步 with one.
StudyExample example(const QString& title, int steps) {
  StudyExample result;
  result.title = title;
  result.prompt = title + u" 的题目"_s;
  for (int index = 1; index <= steps; ++index) {
    result.steps.push_back(StudyStep{u"第 %1 步"_s.arg(index), index == 1 ? QString() : u"提示"_s});
  }
  return result;
}

// All texts derive from the id, so a test can predict them: k2 gets the title 卡片 k2. The
// illustration is filled in even when terms and examples are empty, which the page test relies on
// for its bare card.
StudyKnowledge card(const QString& id, std::vector<StudyTerm> terms = {},
                    std::vector<StudyExample> examples = {}) {
  StudyKnowledge result;
  result.id = id;
  result.title = u"卡片 "_s + id;
  result.text = u"卡片 "_s + id + u" 的内容。"_s;
  result.illustration = u"图示 "_s + id;
  result.terms = std::move(terms);
  result.examples = std::move(examples);
  return result;
}

// k1: a term, a one-step and a three-step example; k2: nothing; k3: a term.
LessonBundle bundle() {
  LessonBundle result;
  result.lessonId = u"L1"_s;
  result.title = u"分数的意义"_s;
  result.knowledge = {
      card(u"k1"_s, {StudyTerm{u"分母"_s, u"分数线下面的数。"_s}},
           {example(u"例 1"_s, 1), example(u"例 2"_s, 3)}),
      card(u"k2"_s),
      card(u"k3"_s, {StudyTerm{u"分子"_s, u"分数线上面的数。"_s}}),
  };
  return result;
}

// Speech calls in order, e.g. "language zh-CN", "speak …", "pause", "stop".
struct SpeechLog {
  QStringList calls;
};

// The log is shared with the test, so calls can still be read after the state has been destroyed
// together with this reader. That is how the final "stop" gets checked.
class FakeSpeech final : public SpeechReader {
 public:
  explicit FakeSpeech(std::shared_ptr<SpeechLog> log) : log_(std::move(log)) {}
  // The call is logged as the coroutine body runs, and the result reports that the language was
  // accepted, so the reading can go on to speak.
  QCoro::Task<bool> setLanguage(QString code) override {
    log_->calls << u"language "_s + code;
    co_return true;
  }
  void speak(const QString& text) override { log_->calls << u"speak "_s + text; }
  void pause() override { log_->calls << u"pause"_s; }
  void stop() override { log_->calls << u"stop"_s; }

 private:
  std::shared_ptr<SpeechLog> log_;
};

// A knowledge screen state over a study rig; the rig's store may be filled
// before the state is made.
struct Screen {
  Screen() = default;
  // Makes the state and waits for its restore, so entries meant to be restored must be in the rig
  // before this call. The practice callback captures this, which ties the state to this very
  // Screen object.
  void open(LessonBundle lesson = bundle(), std::unique_ptr<SpeechReader> speech = nullptr) {
    // The rig owns the repository; the empty deleter keeps this pointer from freeing it a second
    // time.
    const std::shared_ptr<StudyRepository> study(rig.repository.get(), [](StudyRepository*) {});
    state = std::make_unique<KnowledgeScreenState>(
        std::move(lesson), rig.session(), study, [this] { ++practices; }, std::move(speech));
    QTRY_VERIFY(state->restored());
  }
  // The queued events' kinds and payloads, as JSON text.
  QStringList queued() {
    // Without an outbox entry the list stays empty, which is how tests show that nothing was
    // queued. Otherwise each event becomes its kind, a space and its payload, in outbox order,
    // e.g. self {"lessonId":"L1","knowledgeId":"k3"}.
    QStringList events;
    const std::optional<Json> outbox = rig.entry(u"outbox"_s);
    if (outbox) {
      for (const Json& event : outbox->at("events")) {
        events << toQString(event.at("kind").get<std::string>()) + u' ' +
                      toQString(event.at("payload").dump());
      }
    }
    return events;
  }
  // The word none cannot be mistaken for an entry, since a stored JSON string would be dumped with
  // its quotes.
  QString entryText(const QString& name) {
    const std::optional<Json> entry = rig.entry(name);
    return entry ? toQString(entry->dump()) : u"none"_s;
  }

  // Declared before state so that it is destroyed after it: the state works on the rig's
  // repository without owning it.
  StudyRig rig;
  std::unique_ptr<KnowledgeScreenState> state;
  int practices = 0;
};

// Holds a store transaction open until the gate lets it pass. Only the pointer is kept, so the
// gate must live until the task has finished.
QCoro::Task<void> waitFor(Gate* gate) {
  auto passing = gate->pass();
  co_await std::move(passing);
}

// Searches depth first through the visual children, the root included, and returns the first
// match. Where a name is repeated, as with the card rows, only the first item is found; a null
// root gives null.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (root == nullptr) {
    return nullptr;
  }
  if (root->objectName() == name) {
    return root;
  }
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, name)) {
      return found;
    }
  }
  return nullptr;
}

// An item counts as shown only if its visual parents are visible too. A missing item gives false,
// so a negated check passes both for a hidden item and for one that was never created.
bool shown(QQuickItem* root, const QString& name) {
  QQuickItem* item = findItem(root, name);
  return item != nullptr && item->isVisible();
}

// The placeholder keeps a missing item apart from one whose text is empty.
QString textOf(QQuickItem* root, const QString& name) {
  QQuickItem* item = findItem(root, name);
  return item ? item->property("text").toString() : u"<missing>"_s;
}

}  // namespace

// Each test builds its own Screen, so no stored entry or queued event passes from one test or data
// row to the next. State tests drive KnowledgeScreenState directly, while page tests load the QML
// over the same state and read items by objectName.
class TestKnowledgeScreen : public QObject {
  Q_OBJECT

 private Q_SLOTS:

  // --- Opening ---

  void restoreFindsTheCardById_data() {
    QTest::addColumn<QString>("record");  // JSON text, empty for none
    QTest::addColumn<int>("position");
    QTest::addColumn<qint64>("revision");

    QTest::newRow("no record") << QString() << 0 << qint64(0);
    // The stored position 0 and the id k3 disagree on purpose: the expected 2 is the index of k3.
    // The expected revision 7 likewise comes from "revision" and not from "baseRevision".
    QTest::newRow("stored card")
        << uR"({"lessonId":"L1","position":0,"knowledgeId":"k3","baseRevision":6,"revision":7})"_s
        << 2 << qint64(7);
    // The card is found by id, never by the stored number.
    QTest::newRow("card gone")
        << uR"({"lessonId":"L1","position":1,"knowledgeId":"old","revision":5})"_s << 0
        << qint64(5);
    // Neither a lesson id nor a position is needed to find the card; a missing revision reads as
    // 0.
    QTest::newRow("no revision") << uR"({"knowledgeId":"k2"})"_s << 1 << qint64(0);
    // A revision given as text is not converted, yet it does not spoil the rest of the record: k2
    // is still found.
    QTest::newRow("revision not whole")
        << uR"({"knowledgeId":"k2","revision":"9"})"_s << 1 << qint64(0);
  }
  void restoreFindsTheCardById() {
    QFETCH(QString, record);
    QFETCH(int, position);
    QFETCH(qint64, revision);
    Screen screen;
    if (!record.isEmpty()) {
      screen.rig.saveEntry(u"reading:L1"_s, Json::parse(record.toStdString()));
    }
    screen.open();
    QCOMPARE(screen.state->position(), position);
    QCOMPARE(screen.state->revision(), revision);
    QCOMPARE(screen.state->counter(), u"%1/3"_s.arg(position + 1));
    // Opening never writes the position.
    QCOMPARE(screen.queued(), QStringList());

    // Every selection sends the revision read on opening, without the study
    // permission (the rig holds no lease).
    QVERIFY(!screen.rig.repository->canStudy(screen.rig.session()));
    // Selecting the card that is already current is recorded again, so two equal events are
    // expected. Both carry the same baseRevision because a selection does not raise the revision
    // by itself.
    runTask(screen.state->select(1));
    runTask(screen.state->select(1));
    const QString payload =
        uR"({"lessonId":"L1","position":1,"knowledgeId":"k2","baseRevision":%1})"_s.arg(revision);
    QCOMPARE(screen.queued(), QStringList({u"reading "_s + payload, u"reading "_s + payload}));
    // The stored entry is the payload plus "revision". For the stored card row, both baseRevision
    // and revision become 7, replacing the earlier pair of 6 and 7.
    QCOMPARE(
        screen.entryText(u"reading:L1"_s),
        uR"({"lessonId":"L1","position":1,"knowledgeId":"k2","baseRevision":%1,"revision":%1})"_s
            .arg(revision));
    QCOMPARE(screen.state->position(), 1);
    QCOMPARE(screen.state->revision(), revision);
  }

  void onlyTrueCountsAsDone_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("lit");
    QTest::newRow("true") << uR"({"done":true})"_s << true;
    QTest::newRow("text") << uR"({"done":"true"})"_s << false;
    QTest::newRow("one") << uR"({"done":1})"_s << false;
    QTest::newRow("false") << uR"({"done":false})"_s << false;
    QTest::newRow("no key") << uR"({"doneAt":"2025-03-03"})"_s << false;
  }
  void onlyTrueCountsAsDone() {
    QFETCH(QString, entry);
    QFETCH(bool, lit);
    Screen screen;
    screen.rig.saveEntry(u"self:k2"_s, Json::parse(entry.toStdString()));
    // k3 is lit in every row as a control: it shows that the restore did read the entries, so an
    // unlit k2 is down to its own value.
    screen.rig.saveEntry(u"self:k3"_s, Json::parse(R"({"done":true})"));
    screen.open();
    QCOMPARE(screen.state->isLit(u"k2"_s), lit);
    QVERIFY(screen.state->isLit(u"k3"_s));
    QVERIFY(!screen.state->isLit(u"k1"_s));
    const QList<KnowledgeCardRow> cards = screen.state->cards();
    QCOMPARE(cards.at(1).lit, lit);
    QCOMPARE(cards.at(2).lit, true);
  }

  void unreadableStoreShowsTheFirstCard() {
    Screen screen;
    // Not an object: the store's reader fails, and the whole restore with it.
    screen.rig.saveEntry(u"self:k1"_s, Json::parse(R"({"done":true})"));
    screen.rig.saveEntry(u"reading:L1"_s, Json::parse(R"({"knowledgeId":"k3","revision":4})"));
    // Put into the store as raw text, next to two entries that are well formed.
    runTask(screen.rig.store.put(StudyRig::kStudent, u"self:k2"_s, "[true]"));
    screen.open();
    // The readable entries are dropped as well: without the failure the position would be 2, the
    // revision 4 and k1 lit. The restore still reports itself as finished, otherwise open would
    // time out.
    QCOMPARE(screen.state->position(), 0);
    QCOMPARE(screen.state->revision(), qint64(0));
    QVERIFY(!screen.state->isLit(u"k1"_s));
  }

  void selectionBeforeRestoreIsReplaced() {
    Screen screen;
    screen.rig.saveEntry(u"reading:L1"_s, Json::parse(R"({"knowledgeId":"k3","revision":2})"));
    const std::shared_ptr<StudyRepository> study(screen.rig.repository.get(),
                                                 [](StudyRepository*) {});
    // A transaction that holds the store keeps the restore waiting.
    Gate gate;
    // Closed before the transaction starts, or the transaction would pass straight through and
    // hold nothing.
    gate.closed = true;
    Gate* held = &gate;
    // Must start before the state is made, so that the restore has to queue behind it.
    QCoro::Task<void> holding =
        screen.rig.store.transaction([held](StudyStore::Scope&) { return waitFor(held); });
    KnowledgeScreenState state(bundle(), screen.rig.session(), study, [] {});
    QVERIFY(!state.restored());
    QCOMPARE(state.position(), 0);
    // Started without waiting, because the selection is also recorded through the held store and
    // could not finish while the gate is closed. The position changes at once, ahead of the
    // record.
    runDetached(state.select(1));
    QCOMPARE(state.position(), 1);
    // The gate opens first; waiting for the holding task before that would never end.
    gate.open();
    runTask(std::move(holding));
    QTRY_VERIFY(state.restored());
    // The restore has the last word: the choice of k2 (1) gives way to the stored k3 (2).
    QCOMPARE(state.position(), 2);
    QCOMPARE(state.revision(), qint64(2));
  }

  // --- Lighting a card ---

  // The page closing while the "self" event is being recorded: the record is
  // kept, and nothing is used after the page is gone.
  void closedWhileLighting() {
    Screen screen;
    // Without a lease, lighting records nothing and there would be no write to interrupt.
    screen.rig.grantLease(60'000);
    screen.open();
    Gate gate;
    gate.closed = true;
    Gate* held = &gate;
    QCoro::Task<void> holding =
        screen.rig.store.transaction([held](StudyStore::Scope&) { return waitFor(held); });
    // The task is kept so that it can be run to its end after the state is gone; it is suspended
    // on the held store when the state is destroyed.
    auto lighting = screen.state->light();
    screen.state.reset();
    gate.open();
    runTask(std::move(holding));
    runTask(std::move(lighting));
    // Read through the rig, since the state no longer exists; the write must have gone through
    // without it.
    QCOMPARE(screen.entryText(u"self:k1"_s), uR"({"done":true})"_s);
  }

  void lightingNeedsThePermission_data() {
    QTest::addColumn<bool>("granted");
    QTest::newRow("withdrawn") << false;
    QTest::newRow("granted") << true;
  }
  void lightingNeedsThePermission() {
    QFETCH(bool, granted);
    Screen screen;
    if (granted) {
      screen.rig.grantLease(60'000);
    }
    screen.open();
    // Makes k3 the current card, the one that light and isLit without an id act on. The selection
    // is recorded in both rows, as it needs no permission.
    runTask(screen.state->select(2));
    runTask(screen.state->light());
    QCOMPARE(screen.state->isLit(), granted);
    QCOMPARE(screen.state->cards().at(2).lit, granted);
    const QString reading =
        uR"(reading {"lessonId":"L1","position":2,"knowledgeId":"k3","baseRevision":0})"_s;
    if (granted) {
      // The events keep the order of the actions: first the selection, then the lighting.
      QCOMPARE(screen.queued(),
               QStringList({reading, uR"(self {"lessonId":"L1","knowledgeId":"k3"})"_s}));
      QCOMPARE(screen.entryText(u"self:k3"_s), uR"({"done":true})"_s);
    } else {
      // A refused lighting leaves neither an event nor a stored entry, so the card would not be
      // lit on the next opening either.
      QCOMPARE(screen.queued(), QStringList({reading}));
      QCOMPARE(screen.entryText(u"self:k3"_s), u"none"_s);
    }
  }

  // --- Reading aloud ---

  void readingAloudSetsTheLanguageFirst() {
    auto log = std::make_shared<SpeechLog>();
    Screen screen;
    screen.open(bundle(), std::make_unique<FakeSpeech>(log));
    screen.state->readAloud();
    // Speaking follows only after the language task has completed, so the two calls may arrive
    // later than readAloud returns.
    QTRY_COMPARE(log->calls.size(), 2);
    runTask(screen.state->select(1));
    screen.state->readAloud();
    screen.state->pauseReading();
    // Five calls are two for each reading plus the pause; all must be in before the state goes, so
    // that "stop" is certain to be the sixth.
    QTRY_COMPARE(log->calls.size(), 5);
    // Changing cards does not stop the reading; leaving the page does.
    screen.state.reset();
    QCOMPARE(log->calls,
             QStringList({u"language zh-CN"_s, u"speak 卡片 k1 的内容。"_s, u"language zh-CN"_s,
                          u"speak 卡片 k2 的内容。"_s, u"pause"_s, u"stop"_s}));
  }

  // open passes a null reader by default, so both calls must cope with having none.
  void withoutSpeechTheButtonsDoNothing() {
    Screen screen;
    screen.open();
    screen.state->readAloud();
    screen.state->pauseReading();
    QCOMPARE(screen.state->position(), 0);
  }

  // --- Worked examples ---

  void steppingThroughExamples() {
    Screen screen;
    screen.open();
    KnowledgeScreenState& state = *screen.state;
    QCOMPARE(state.exampleTitles(), QStringList({u"例 1"_s, u"例 2"_s}));
    // A single step: "做同类题" at once.
    QCOMPARE(state.shownSteps().size(), 1);
    // With one step, step 0 is already the last, so there is nothing to advance to and practice is
    // offered.
    QVERIFY(!state.canAdvance());
    state.practice();
    QCOMPARE(screen.practices, 1);

    // Examples are counted from 0, so this is 例 2 with three steps. Two advances take step from 0
    // to 2, and the third changes nothing.
    state.chooseExample(1);
    QCOMPARE(state.examplePrompt(), u"例 2 的题目"_s);
    QVERIFY(state.canAdvance());
    state.nextStep();
    state.nextStep();
    QVERIFY(!state.canAdvance());
    state.nextStep();  // not offered at the last step
    QCOMPARE(state.step(), 2);
    const QList<KnowledgeStepRow> steps = state.shownSteps();
    QCOMPARE(steps.size(), 3);
    // The row's number counts from 1 although step counts from 0: at step 2 the last row is number
    // 3. Only the newest step is marked as selected.
    QCOMPARE(steps.at(2), (KnowledgeStepRow{3, u"第 3 步"_s, u"提示"_s, true}));
    QVERIFY(!steps.at(1).selected);

    // Goes back to the first step within the same example, so one step is shown and advancing is
    // possible again.
    state.replay();
    QCOMPARE(state.shownSteps().size(), 1);
    QVERIFY(state.canAdvance());

    // Another card starts afresh; coming back too.
    state.nextStep();
    // k2 has no examples, so titles and steps are empty instead of keeping those of k1.
    runTask(state.select(1));
    QCOMPARE(state.exampleTitles(), QStringList());
    QVERIFY(state.shownSteps().isEmpty());
    // Neither the example nor the step is remembered per card: k1 was left at example 1, step 1,
    // and comes back at 0 and 0.
    runTask(state.select(0));
    QCOMPARE(state.example(), 0);
    QCOMPARE(state.step(), 0);
    QCOMPARE(state.examplePrompt(), u"例 1 的题目"_s);
  }

  // --- The page ---

  void cardListFollowsTheWidth_data() {
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<bool>("sideList");
    // The two rows sit on either side of the limit: a column of 649, in a window of 689, has
    // chips; one of 650, in a window of 690, has the side list.
    QTest::newRow("649") << 649 << false;
    QTest::newRow("650") << 650 << true;
  }
  void cardListFollowsTheWidth() {
    QFETCH(int, columnWidth);
    QFETCH(bool, sideList);
    // Created before the page is loaded, so that warnings raised during loading are collected too.
    WarningLog warnings;
    Screen screen;
    screen.open();
    // The page column keeps 20 of padding on each side.
    auto view = makeView({columnWidth + 40, 900});
    view->setInitialProperties(
        {{u"pageState"_s, QVariant::fromValue<QObject*>(screen.state.get())}});
    view->setSource(moduleUrl("KnowledgeScreen.qml"));
    // Checked before any item is looked up, so a page that fails to load is reported with its
    // first QML error. value(0) yields an empty error if the list has none.
    QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
    view->show();
    QQuickItem* root = view->rootObject();
    QCOMPARE(shown(root, u"cardList"_s), sideList);
    QCOMPARE(shown(root, u"cardChips"_s), !sideList);
    QCOMPARE(textOf(root, u"counterText"_s), u"1/3"_s);
    QCOMPARE(findItem(view->rootObject(), u"knowledgeTitleBar"_s)->property("title").toString(),
             u"分数的意义 · 知识点"_s);
    QVERIFY(shown(root, u"termChips"_s));
    QVERIFY(shown(root, u"workedExamples"_s));
    QCOMPARE(textOf(root, u"selfCheckButton"_s), u"我懂了"_s);

    // A card without terms or examples shows neither.
    runTask(screen.state->select(1));
    // The same view is kept: its bindings must follow the state to the new card without a reload.
    QCOMPARE(textOf(root, u"counterText"_s), u"2/3"_s);
    QVERIFY(!shown(root, u"termChips"_s));
    QVERIFY(!shown(root, u"workedExamples"_s));
    QVERIFY(!shown(root, u"examplesHeading"_s));
    QVERIFY(shown(root, u"illustration"_s));
    // Forces a frame, so that warnings raised by layout or rendering are in the log before it is
    // checked.
    view->grabWindow();
    QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join(u'\n')));
  }

  // A pad under the worked example on windows whose shorter side is at
  // least 600; another example starts with an empty one.
  void exampleScratchpad_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("shownPad");
    // The rows fall one short on either side in turn: 900 x 600 has a shorter side of 600 and
    // shows the pad, while 599 in height or in width hides it.
    QTest::newRow("900 x 600") << QSize(900, 600) << true;
    QTest::newRow("900 x 599") << QSize(900, 599) << false;
    QTest::newRow("599 x 900") << QSize(599, 900) << false;
  }
  void exampleScratchpad() {
    QFETCH(QSize, window);
    QFETCH(bool, shownPad);
    Screen screen;
    screen.open();
    auto view = makeView(window);
    view->setInitialProperties(
        {{u"pageState"_s, QVariant::fromValue<QObject*>(screen.state.get())}});
    view->setSource(moduleUrl("KnowledgeScreen.qml"));
    view->show();
    QQuickItem* pad = findItem(view->rootObject(), u"exampleScratchpad"_s);
    // The pad exists even where it is hidden, so the drawing below is checked in all three rows.
    QVERIFY(pad != nullptr);
    QCOMPARE(pad->isVisible(), shownPad);
    auto* state = pad->property("pad").value<ScratchpadState*>();
    QVERIFY(state != nullptr);
    // One begin with any number of extends makes a single stroke.
    state->begin(QPointF(10, 10));
    state->extend(QPointF(40, 30));
    QCOMPARE(state->strokeCount(), 1);
    // Clears the pad through the page's link to the state; the test itself never touches the
    // strokes.
    screen.state->chooseExample(1);
    QCOMPARE(state->strokeCount(), 0);
  }

  void litCardDisablesTheSelfCheck() {
    Screen screen;
    screen.rig.saveEntry(u"self:k1"_s, Json::parse(R"({"done":true})"));
    screen.open();
    auto view = makeView({900, 900});
    view->setInitialProperties(
        {{u"pageState"_s, QVariant::fromValue<QObject*>(screen.state.get())}});
    view->setSource(moduleUrl("KnowledgeScreen.qml"));
    // The view is not shown here: the items exist once the source is loaded, and their properties
    // can be read without a window on screen.
    QQuickItem* button = findItem(view->rootObject(), u"selfCheckButton"_s);
    QVERIFY(button != nullptr);
    QCOMPARE(button->property("text").toString(), u"已点亮这张知识卡"_s);
    QVERIFY(!button->isEnabled());
    QVERIFY(findItem(view->rootObject(), u"litIcon"_s) != nullptr);
  }

  void tapsSelectCardsAndOpenTerms_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("cardItem");
    // With 20 of padding on each side, a width of 900 leaves a column of 860, above the limit of
    // 650, and 480 leaves 440, below it.
    QTest::newRow("side list") << 900 << u"cardRow"_s;
    QTest::newRow("chips") << 480 << u"cardChip"_s;
  }
  void tapsSelectCardsAndOpenTerms() {
    QFETCH(int, width);
    QFETCH(QString, cardItem);
    WarningLog warnings;
    Screen screen;
    screen.open();
    auto view = makeView({width, 900});
    view->setInitialProperties(
        {{u"pageState"_s, QVariant::fromValue<QObject*>(screen.state.get())}});
    view->setSource(moduleUrl("KnowledgeScreen.qml"));
    view->show();
    QQuickItem* root = view->rootObject();
    // Rendering a frame first brings the layout up to date, so the click lands where the item now
    // is.
    const auto click = [&](QQuickItem* item) {
      view->grabWindow();
      clickCentre(view.get(), item);
    };

    QQuickItem* term = findItem(root, u"termChip"_s);
    QVERIFY(term != nullptr);
    click(term);
    // Looked up among the QObject children, since findItem walks visual items only.
    QObject* dialog = root->findChild<QObject*>(u"termDialog"_s);
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), u"分母"_s);
    QCOMPARE(dialog->property("definition").toString(), u"分数线下面的数。"_s);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    // The dialog must be gone before the next click, or it could take the click meant for the
    // card.
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // The third card of the list.
    QList<QQuickItem*> items;
    // A std::function, because the lambda calls itself. Only visible matches are kept, so items of
    // a hidden card list do not add to the expected three.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
      if (item->objectName() == cardItem && item->isVisible()) {
        items << item;
      }
      for (QQuickItem* child : item->childItems()) {
        collect(child);
      }
    };
    collect(root);
    QCOMPARE(items.size(), 3);
    click(items.at(2));
    QTRY_COMPARE(screen.state->position(), 2);
    QTRY_COMPARE(textOf(root, u"cardTitle"_s), u"卡片 k3"_s);
    // Exactly one event, from the card tap: opening and closing the term has queued nothing.
    QTRY_COMPARE(screen.queued().size(), 1);
    QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join(u'\n')));
  }

  void lessonWithoutCards() {
    WarningLog warnings;
    Screen screen;
    LessonBundle empty = bundle();
    empty.knowledge.clear();
    screen.open(empty);
    // Index 0 is already out of range in an empty list; neither call may read a card or queue an
    // event.
    runTask(screen.state->select(0));
    runTask(screen.state->light());
    QCOMPARE(screen.queued(), QStringList());
    auto view = makeView({900, 700});
    view->setInitialProperties(
        {{u"pageState"_s, QVariant::fromValue<QObject*>(screen.state.get())}});
    view->setSource(moduleUrl("KnowledgeScreen.qml"));
    QQuickItem* root = view->rootObject();
    QVERIFY(root != nullptr);
    // Read before show: an item's visibility follows its own and its parents' settings, not
    // whether the window is on screen.
    QVERIFY(shown(root, u"emptyText"_s));
    QCOMPARE(textOf(root, u"emptyText"_s), u"知识卡正在准备中。"_s);
    QVERIFY(!shown(root, u"knowledgeBody"_s));
    QVERIFY(!shown(root, u"counterChip"_s));
    QCOMPARE(findItem(root, u"knowledgeTitleBar"_s)->property("title").toString(), QString());
    view->show();
    view->grabWindow();
    QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join(u'\n')));
  }
};

// Generates a main that runs the private slots as tests, each _data slot feeding the test of the
// same name. The moc output is included after it because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(TestKnowledgeScreen)
#include "tst_knowledge_screen.moc"
