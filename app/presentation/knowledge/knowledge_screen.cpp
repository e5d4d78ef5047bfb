/*
 * Holds the state behind a lesson's knowledge cards: the position, the example and step shown, and
 * the set of lit cards. The getters compute their rows from these on each call, so a change needs
 * only the matching signal, cardChanged or exampleChanged. The constructor starts restore(), which
 * brings back the last position and the lit cards from stored records; select() and light() write
 * those same records together with an event. The coroutines copy what they need before waiting,
 * and those that use the state afterwards check a QPointer first.
 */
#include "presentation/knowledge/knowledge_screen.h"

#include "domain/errors.h"
#include "domain/lenient_json.h"

#include "container/platform_components.h"
#include "data/study_records.h"
#include "data/study_repository.h"
#include "presentation/shared/kivo_ui.h"

#include <QPointer>

#include <algorithm>
#include <optional>
#include <utility>

KIVO_LINK_QML_MODULE(Kivo_School_Knowledge)

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

// The whole number under "revision", or 0 when there is none.
qint64 revisionOf(const std::optional<Json>& object) {
  if (!object || !object->is_object()) {
    return 0;
  }
  const auto found = object->find("revision");
  // 7 is taken as it is; 7.0 and "7" give 0.
  if (found == object->end() || !found->is_number_integer()) {
    return 0;
  }
  return found->get<qint64>();
}

// Only the value true counts as done.
bool doneIn(const std::optional<Json>& object) {
  if (!object || !object->is_object()) {
    return false;
  }
  const auto found = object->find("done");
  // The type test comes first because get<bool>() throws on any other type; 1 or "true" therefore
  // reads as not done.
  return found != object->end() && found->is_boolean() && found->get<bool>();
}

// Written by light() and read back through doneIn(), so the key and the boolean type must stay in
// step with it.
Json doneRecord() {
  Json record = Json::object();
  record["done"] = true;
  return record;
}

}  // namespace

// The position counts from 0. The base revision is the one restore() found in the stored record,
// or 0 if there was none.
Json readingPayload(const QString& lessonId, int position, const QString& knowledgeId,
                    qint64 baseRevision) {
  Json payload = Json::object();
  payload["lessonId"] = toStdString(lessonId);
  payload["position"] = position;
  payload["knowledgeId"] = toStdString(knowledgeId);
  payload["baseRevision"] = baseRevision;
  return payload;
}

// The payload's fields plus "revision", the key revisionOf() reads at the next restore. With
// revision 4, both "baseRevision" and "revision" are 4.
Json readingRecord(const QString& lessonId, int position, const QString& knowledgeId,
                   qint64 revision) {
  Json record = readingPayload(lessonId, position, knowledgeId, revision);
  record["revision"] = revision;
  return record;
}

Json selfCheckPayload(const QString& lessonId, const QString& knowledgeId) {
  Json payload = Json::object();
  payload["lessonId"] = toStdString(lessonId);
  payload["knowledgeId"] = toStdString(knowledgeId);
  return payload;
}

KnowledgeScreenState::KnowledgeScreenState(LessonBundle bundle, SchoolSession session,
                                           std::shared_ptr<StudyRepository> study,
                                           std::function<void()> openPractice,
                                           std::unique_ptr<SpeechReader> speech, QObject* parent)
    : QObject(parent),
      bundle_(std::move(bundle)),
      session_(std::move(session)),
      study_(std::move(study)),
      openPractice_(std::move(openPractice)),
      speech_(std::move(speech)) {
  // Last, once the members that restore() copies from are set.
  runDetached(restore());
}

KnowledgeScreenState::~KnowledgeScreenState() {
  // An explicit stop is needed because a running speakAfterLanguage() shares the reader and may
  // keep it alive beyond this state.
  if (speech_) {
    speech_->stop();
  }
}

QString KnowledgeScreenState::title() const {
  return hasCards() ? bundle_.title + u" · 知识点"_s : QString();
}

QString KnowledgeScreenState::counter() const {
  return QString::number(position_ + 1) + u'/' + QString::number(count());
}

qreal KnowledgeScreenState::progress() const {
  // The third of four cards gives 0.75. A lesson without cards gives 0 instead of dividing by its
  // count.
  return hasCards() ? qreal(position_ + 1) / count() : 0;
}

// The one place that checks the position; the getters for the shown card rely on its null result,
// which is what an empty lesson gives at position 0. The pointer leads into bundle_, so it must
// not be kept across a wait.
const StudyKnowledge* KnowledgeScreenState::card() const {
  if (position_ < 0 || position_ >= count()) {
    return nullptr;
  }
  return &bundle_.knowledge[static_cast<std::size_t>(position_)];
}

QList<KnowledgeCardRow> KnowledgeScreenState::cards() const {
  QList<KnowledgeCardRow> list;
  list.reserve(count());
  for (int index = 0; index < count(); ++index) {
    const StudyKnowledge& each = bundle_.knowledge[static_cast<std::size_t>(index)];
    list.append(KnowledgeCardRow{each.id, each.title, lit_.contains(each.id), index == position_});
  }
  return list;
}

QString KnowledgeScreenState::cardTitle() const { return card() ? card()->title : QString(); }
QString KnowledgeScreenState::cardText() const { return card() ? card()->text : QString(); }
QString KnowledgeScreenState::illustration() const {
  return card() ? card()->illustration : QString();
}

QList<KnowledgeTermRow> KnowledgeScreenState::terms() const {
  QList<KnowledgeTermRow> list;
  if (card()) {
    for (const StudyTerm& term : card()->terms) {
      list.append(KnowledgeTermRow{term.name, term.definition});
    }
  }
  return list;
}

bool KnowledgeScreenState::isLit() const { return card() && lit_.contains(card()->id); }

QStringList KnowledgeScreenState::exampleTitles() const {
  QStringList titles;
  if (card()) {
    for (const StudyExample& each : card()->examples) {
      titles << each.title;
    }
  }
  return titles;
}

// Null also for a card without examples, since example_ 0 is then already past the end.
const StudyExample* KnowledgeScreenState::shownExample() const {
  const StudyKnowledge* shown = card();
  if (shown == nullptr || example_ < 0 || example_ >= static_cast<int>(shown->examples.size())) {
    return nullptr;
  }
  return &shown->examples[static_cast<std::size_t>(example_)];
}

QString KnowledgeScreenState::examplePrompt() const {
  return shownExample() ? shownExample()->prompt : QString();
}

QList<KnowledgeStepRow> KnowledgeScreenState::shownSteps() const {
  QList<KnowledgeStepRow> list;
  const StudyExample* shown = shownExample();
  if (shown == nullptr) {
    return list;
  }
  // With step_ 1 of four steps, last is 1 and two rows appear, the second one selected. An example
  // without steps gives -1 and an empty list; the cast to int comes before the subtraction so that
  // an unsigned size cannot wrap.
  const int last = std::min(step_, static_cast<int>(shown->steps.size()) - 1);
  for (int index = 0; index <= last; ++index) {
    const StudyStep& each = shown->steps[static_cast<std::size_t>(index)];
    list.append(KnowledgeStepRow{index + 1, each.text, each.hint, index == step_});
  }
  return list;
}

bool KnowledgeScreenState::canAdvance() const {
  const StudyExample* shown = shownExample();
  // With three steps, step_ 1 may advance (2 < 3) but step_ 2 may not.
  return shown != nullptr && step_ + 1 < static_cast<int>(shown->steps.size());
}

// Does not check the index, so callers pass a valid one, or 0 for an empty lesson.
void KnowledgeScreenState::show(int index) {
  const StudyKnowledge* before = card();
  position_ = index;
  const StudyKnowledge* after = card();
  // Compared by id, so choosing the card already shown keeps its example and step.
  const bool cardSwitched = before == nullptr || after == nullptr || before->id != after->id;
  if (cardSwitched && (example_ != 0 || step_ != 0)) {
    example_ = 0;
    step_ = 0;
  }
  Q_EMIT cardChanged();
  if (cardSwitched) {
    // Sent even when both indexes were already 0, because the same indexes now point into another
    // card's examples.
    Q_EMIT exampleChanged();
  }
}

// The coroutine keeps copies of what it reads: the page (and this state with
// it) may close while a store read is running.
QCoro::Task<void> KnowledgeScreenState::restore() {
  QPointer<KnowledgeScreenState> self(this);
  const std::shared_ptr<StudyRepository> study = study_;
  const SchoolSession session = session_;
  const QString lessonId = bundle_.lessonId;
  QStringList cardIds;
  for (const StudyKnowledge& each : bundle_.knowledge) {
    cardIds << each.id;
  }

  // Results gather in locals and reach the state only after all reads have succeeded, so a failure
  // halfway leaves no partial restore.
  int found = -1;
  qint64 revision = 0;
  QSet<QString> lit;
  bool restoreFailed = false;
  try {
    const QString name = records::reading(lessonId);
    auto loading = study->record(session, name);
    const std::optional<Json> reading = co_await std::move(loading);
    const std::optional<QString> knowledgeId =
        lenient::text(reading.value_or(Json()), "knowledgeId");
    if (knowledgeId) {
      // A stored card that is not in this lesson gives -1, and the first card is shown.
      found = static_cast<int>(cardIds.indexOf(*knowledgeId));
    }
    revision = revisionOf(reading);
    for (const QString& cardId : cardIds) {
      const QString cardName = records::selfCheck(cardId);
      auto checking = study->record(session, cardName);
      const std::optional<Json> check = co_await std::move(checking);
      if (doneIn(check)) {
        lit.insert(cardId);
      }
    }
  } catch (const std::runtime_error&) {
    // A storage failure: as if there were no records; the first card shows.
    restoreFailed = true;
  } catch (const FormatError&) {
    // A record of another shape on this device's disk is as good as none.
    restoreFailed = true;
  }
  if (restoreFailed) {
    if (self) {
      // A failed restore still counts as finished; position, revision and lit cards stay as they
      // were.
      self->restored_ = true;
      Q_EMIT self->restoredChanged();
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  self->revision_ = revision;
  // United rather than assigned, so a card lit while the reads were running stays lit.
  self->lit_.unite(lit);
  // Set before show(), whose signals may lead listeners to read it.
  self->restored_ = true;
  self->show(found >= 0 ? found : 0);
  Q_EMIT self->restoredChanged();
}

QCoro::Task<void> KnowledgeScreenState::select(int index) {
  if (index < 0 || index >= count()) {
    co_return;
  }
  // The screen moves first and does not wait for the store. Nothing of this state is used after
  // the wait below, so no QPointer is needed.
  show(index);
  const std::shared_ptr<StudyRepository> study = study_;
  const SchoolSession session = session_;
  const QString lessonId = bundle_.lessonId;
  const QString cardId = bundle_.knowledge[static_cast<std::size_t>(index)].id;
  const Json payload = readingPayload(lessonId, index, cardId, revision_);
  const Json record = readingRecord(lessonId, index, cardId, revision_);
  const QString kind = QString::fromLatin1(records::kinds::kReading);
  const QString name = records::reading(lessonId);
  try {
    auto recording = study->event(session, kind, payload, name, record);
    co_await std::move(recording);
  } catch (const std::runtime_error&) {
    // The selection on screen stays; the position is simply not kept.
  }
}

QCoro::Task<void> KnowledgeScreenState::light() {
  const StudyKnowledge* shown = card();
  // Without a valid lease nothing is recorded and the card stays unlit.
  if (shown == nullptr || !study_->canStudy(session_)) {
    co_return;
  }
  QPointer<KnowledgeScreenState> self(this);
  const std::shared_ptr<StudyRepository> study = study_;
  const SchoolSession session = session_;
  // Copied because the student may move to another card during the write; the card that was
  // pressed is the one that lights up.
  const QString cardId = shown->id;
  const Json payload = selfCheckPayload(bundle_.lessonId, cardId);
  const Json record = doneRecord();
  const QString kind = QString::fromLatin1(records::kinds::kSelf);
  const QString name = records::selfCheck(cardId);
  try {
    auto recording = study->event(session, kind, payload, name, record);
    co_await std::move(recording);
  } catch (const std::runtime_error&) {
    // Not recorded, so not lit; the student may press again.
    co_return;
  }
  if (self) {
    self->lit_.insert(cardId);
    Q_EMIT self->cardChanged();
  }
}

void KnowledgeScreenState::startSelect(int index) { runDetached(select(index)); }

void KnowledgeScreenState::startLight() { runDetached(light()); }

// Both parameters are taken by value: the reader lives until the language is set, and the text
// stays that of the card shown at the press.
QCoro::Task<void> KnowledgeScreenState::speakAfterLanguage(std::shared_ptr<SpeechReader> speech,
                                                           QString text) {
  QPointer<KnowledgeScreenState> self(this);
  try {
    auto choosing = speech->setLanguage(u"zh-CN"_s);
    co_await std::move(choosing);
    // Leaving the page stopped the reader; it does not start again.
    if (self) {
      speech->speak(text);
    }
  } catch (const std::runtime_error&) {
    // Speech is a help, not a step of the lesson: its failures stay quiet.
  }
}

void KnowledgeScreenState::readAloud() {
  if (speech_ && card()) {
    runDetached(speakAfterLanguage(speech_, card()->text));
  }
}

void KnowledgeScreenState::pauseReading() {
  if (speech_) {
    speech_->pause();
  }
}

void KnowledgeScreenState::chooseExample(int index) {
  const StudyKnowledge* shown = card();
  if (shown == nullptr || index < 0 || index >= static_cast<int>(shown->examples.size())) {
    return;
  }
  example_ = index;
  // A newly chosen example starts at its first step; choosing the same one again restarts it.
  step_ = 0;
  Q_EMIT exampleChanged();
}

void KnowledgeScreenState::nextStep() {
  if (canAdvance()) {
    ++step_;
    Q_EMIT exampleChanged();
  }
}

void KnowledgeScreenState::replay() {
  step_ = 0;
  Q_EMIT exampleChanged();
}

void KnowledgeScreenState::practice() {
  // Calling an empty std::function would throw, so without a handler the press does nothing.
  if (openPractice_) {
    openPractice_();
  }
}

}  // namespace kivo
