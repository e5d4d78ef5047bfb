#include "presentation/practice/practice_screen.h"

#include "container/container_state.h"
#include "container/service_container.h"
#include "data/study_records.h"
#include "data/study_repository.h"
#include "data/uuid_generator.h"
#include "domain/errors.h"
#include "domain/lenient_json.h"
#include "presentation/container/study_providers.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/screen_operation.h"

#include <QColor>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>
#include <random>
#include <utility>

KIVO_LINK_QML_MODULE(Kivo_School_Practice)

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

// ARGB values with full alpha; chips() picks one by whether the question has an answer and whether
// that answer is correct.
constexpr QRgb kUnanswered = 0xFFF6F8FC;
constexpr QRgb kRight = 0xFFE9F2E7;
constexpr QRgb kWrong = 0xFFFFF3CF;

QString levelLabel(QuestionLevel level) {
  switch (level) {
    case QuestionLevel::basic:
      return u"基础"_s;
    case QuestionLevel::applied:
      return u"应用"_s;
    case QuestionLevel::extension:
      return u"拓展"_s;
  }
  // Reached only by a value outside the three enumerators, which then gets an empty label.
  return {};
}

QString typeLabelOf(QuestionType type) {
  switch (type) {
    case QuestionType::choice:
      return u"单选"_s;
    case QuestionType::text:
      return u"填答"_s;
    case QuestionType::subjective:
      return u"解答"_s;
  }
  return {};
}

// "A", "B", … for an option's place.
QString optionLetter(int index) {
  // Index 0 gives "A" and 25 gives "Z"; past the alphabet the place is counted from one, so index
  // 26 gives "27".
  return index < 26 ? QString(QChar(u'A' + index)) : QString::number(index + 1);
}

// {"attemptId", "mode", "lessonId", "questionIds"}, the "start" event's
// payload and the saved round alike.
Json roundRecord(const QString& attemptId, StudyMode mode, const QString& lessonId,
                 const std::vector<LearningQuestion>& questions) {
  // The ids keep the order of the round. savedRound() rebuilds the questions in this order, so a
  // resumed round looks the same as when it was left.
  Json ids = Json::array();
  for (const LearningQuestion& question : questions) {
    ids.push_back(toStdString(question.id));
  }
  Json record = Json::object();
  record["attemptId"] = toStdString(attemptId);
  record["mode"] = toStdString(name(mode));
  record["lessonId"] = toStdString(lessonId);
  record["questionIds"] = std::move(ids);
  return record;
}

// {"attemptId", "questionId", "answer"} and "selfCorrect" only when given.
Json answerPayload(const QString& attemptId, const QString& questionId, const QString& answer,
                   std::optional<bool> selfCorrect) {
  Json payload = Json::object();
  payload["attemptId"] = toStdString(attemptId);
  payload["questionId"] = toStdString(questionId);
  payload["answer"] = toStdString(answer);
  // Tests for presence, not for the value: a self-assessment of false is still written, while a
  // choice or typed answer has no such key.
  if (selfCorrect) {
    payload["selfCorrect"] = *selfCorrect;
  }
  return payload;
}

}  // namespace

// --- The round as a load finds it ---

struct PracticeScreenState::Round {
  QString attemptId;
  std::vector<LearningQuestion> questions;
  QHash<QString, StudyAnswer> answers;
  std::optional<QString> topicLabel;
  std::optional<QString> topicMessage;
  // Unset means that no stored answer carried a value; adopt() then leaves the member as it was.
  // The same holds for weakPoints, where an empty list, in contrast, does replace the old one.
  std::optional<qint64> kivoValue;
  std::optional<QStringList> weakPoints;
};

namespace {

// The recommended round as the service composed it. Throws FormatError for a
// reply of the wrong shape.
struct Recommended {
  QString attemptId;
  std::vector<LearningQuestion> questions;
  QHash<QString, StudyAnswer> answered;
  std::optional<QString> topicLabel;
  std::optional<QString> topicMessage;
};

// Strict about the parts a round cannot do without, lenient about the rest: a missing attemptId
// throws, as does a topic or answered that is neither an object nor null, while label and message
// may be absent.
Recommended readRecommendation(const Json& reply) {
  if (!reply.is_object()) {
    throw FormatError("the recommended round is not an object");
  }
  Recommended round;
  const std::optional<QString> attemptId = lenient::text(reply, "attemptId");
  if (!attemptId) {
    throw FormatError("the recommended round has no text attemptId");
  }
  round.attemptId = *attemptId;
  const Json& topic = lenient::member(reply, "topic");
  if (topic.is_object()) {
    round.topicLabel = lenient::text(topic, "label");
  } else if (!topic.is_null()) {
    throw FormatError("the recommended round's topic is not an object");
  }
  round.topicMessage = lenient::text(reply, "message");
  // Collected while the questions are read, so that the answers below can be matched against them;
  // the questions therefore have to be read first.
  QSet<QString> ids;
  for (const Json& object : studyObjects(lenient::member(reply, "questions"))) {
    round.questions.push_back(LearningQuestion::fromJson(object));
    ids.insert(round.questions.back().id);
  }
  const Json& answered = lenient::member(reply, "answered");
  if (answered.is_object()) {
    for (const auto& [id, value] : answered.items()) {
      const QString questionId = toQString(id);
      // Answers to questions outside the round would push the accuracy and
      // the progress past the whole.
      if (!ids.contains(questionId)) {
        continue;
      }
      StudyAnswer answer;
      // Only a literal true counts as correct; any other value marks the question as answered
      // wrongly. The reply's answer text is not read here, so just the verdict is filled in.
      answer.correct = value.is_boolean() && value.get<bool>();
      round.answered.insert(questionId, answer);
    }
  } else if (!answered.is_null()) {
    throw FormatError("the recommended round's answered is not an object");
  }
  return round;
}

// The saved round when it can be resumed from `pool`: a text attemptId and
// at least one question id, every one of them in the pool.
std::optional<std::pair<QString, std::vector<LearningQuestion>>> savedRound(
    const std::optional<Json>& entry, const std::vector<LearningQuestion>& pool) {
  // No entry, or one that cannot be used, is not an error: load() then makes up a new round.
  if (!entry || !entry->is_object()) {
    return std::nullopt;
  }
  const std::optional<QString> attemptId = lenient::text(*entry, "attemptId");
  const Json& ids = lenient::member(*entry, "questionIds");
  if (!attemptId || !ids.is_array()) {
    return std::nullopt;
  }
  std::vector<LearningQuestion> questions;
  QSet<QString> taken;
  for (const Json& id : ids) {
    if (!id.is_string()) {
      continue;
    }
    const QString questionId = toQString(id.get<std::string>());
    const auto found = std::find_if(pool.begin(), pool.end(), [&](const LearningQuestion& each) {
      return each.id == questionId;
    });
    // One id that has left the pool discards the whole saved round, since resuming without it
    // would change the round's length and its accuracy. Elements that are not strings are merely
    // skipped.
    if (found == pool.end()) {
      return std::nullopt;
    }
    // A repeated id is taken once, at its first place: q1, q2, q1 resumes as q1, q2. Answers are
    // keyed by question id, so two copies would share one answer.
    if (!taken.contains(questionId)) {
      taken.insert(questionId);
      questions.push_back(*found);
    }
  }
  if (questions.empty()) {
    return std::nullopt;
  }
  return std::make_pair(*attemptId, std::move(questions));
}

}  // namespace

// --- The state ---

PracticeScreenState::PracticeScreenState(SchoolSession session,
                                         std::shared_ptr<StudyRepository> study, StudyMode mode,
                                         LessonBundle bundle, PracticeTools tools, QObject* parent)
    : QObject(parent),
      session_(std::move(session)),
      study_(std::move(study)),
      mode_(mode),
      bundle_(mode == StudyMode::recommendation ? LessonBundle{} : std::move(bundle)),
      tools_(std::move(tools)) {
  if (!tools_.shuffle) {
    tools_.shuffle = std::make_shared<RandomQuestionShuffle>();
  }
  if (!tools_.uuids) {
    tools_.uuids = std::make_shared<SystemUuidGenerator>();
  }
  startLoad(false);
}

PracticeScreenState::~PracticeScreenState() = default;

QString PracticeScreenState::key() const { return records::round(name(mode_), bundle_.lessonId); }

QString PracticeScreenState::title() const {
  switch (mode_) {
    case StudyMode::warmup:
      return bundle_.title + u" · 热身"_s;
    case StudyMode::practice:
      return bundle_.title + u" · 练习"_s;
    case StudyMode::recommendation:
      return label(mode_);
  }
  return {};
}

// A warm-up shows its fixed step even while loading. In the other modes the text is empty while
// loading, after a failure, for an empty round and on the result page, where current_ equals
// count().
QString PracticeScreenState::counter() const {
  if (mode_ == StudyMode::warmup) {
    return u"步骤 2/2"_s;
  }
  if (loading_ || failed() || count() == 0 || current_ >= count()) {
    return {};
  }
  return QString::number(current_ + 1) + u'/' + QString::number(count());
}

QString PracticeScreenState::topicNotice() const {
  return topicLabel_.value_or(topicMessage_.value_or(QString()));
}

// The share of answered questions, not the position: 3 answers in a round of 10 give 0.3 whichever
// question is shown. An empty round gives 0 instead of dividing by zero.
qreal PracticeScreenState::progress() const {
  return count() == 0 ? 0 : qreal(answeredCount()) / count();
}

void PracticeScreenState::setAnswerField(const QString& text) {
  // Returning early on equal text keeps a two-way binding with the input field from signalling
  // back and forth.
  if (answerField_ == text) {
    return;
  }
  answerField_ = text;
  Q_EMIT answerFieldChanged();
}

// Null while loading and on the result page, so the getters built on it fall back to empty values
// there. The test of loading_ matters because reset() leaves the previous questions in place. The
// pointer leads into questions_ and must not be kept across a reload.
const LearningQuestion* PracticeScreenState::shown() const {
  if (loading_ || current_ < 0 || current_ >= count()) {
    return nullptr;
  }
  return &questions_[static_cast<std::size_t>(current_)];
}

// Null both for an index outside the round and for a question without an answer, so callers may
// pass current_ even when it stands at the end. The pointer leads into answers_ and should not be
// held across an insertion.
const StudyAnswer* PracticeScreenState::answerOf(int index) const {
  if (index < 0 || index >= count()) {
    return nullptr;
  }
  const auto found = answers_.constFind(questions_[static_cast<std::size_t>(index)].id);
  return found == answers_.constEnd() ? nullptr : &*found;
}

// Walks the questions instead of taking the size of answers_, so an entry for a question outside
// the round cannot push the progress past 1.
int PracticeScreenState::answeredCount() const {
  int answered = 0;
  for (int index = 0; index < count(); ++index) {
    answered += answerOf(index) != nullptr ? 1 : 0;
  }
  return answered;
}

int PracticeScreenState::correctCount() const {
  int correct = 0;
  for (int index = 0; index < count(); ++index) {
    const StudyAnswer* answer = answerOf(index);
    correct += answer != nullptr && answer->correct ? 1 : 0;
  }
  return correct;
}

QString PracticeScreenState::questionId() const { return shown() ? shown()->id : QString(); }

QString PracticeScreenState::questionHeading() const {
  if (!shown()) {
    return {};
  }
  return u"第 "_s + QString::number(current_ + 1) + u" 题 · "_s + levelLabel(shown()->level);
}

QString PracticeScreenState::typeLabel() const {
  return shown() ? typeLabelOf(shown()->type) : QString();
}

QString PracticeScreenState::questionType() const {
  return shown() ? name(shown()->type) : QString();
}

QString PracticeScreenState::prompt() const { return shown() ? shown()->prompt : QString(); }

// Goes by the question's own lesson id, not the bundle's, so it also works in a recommended round,
// which has no bundle.
bool PracticeScreenState::mathQuestion() const {
  return shown() && shown()->lessonId.startsWith(u"math-"_s);
}

QList<PracticeOption> PracticeScreenState::options() const {
  QList<PracticeOption> list;
  if (!shown()) {
    return list;
  }
  const QStringList& texts = shown()->options;
  for (int index = 0; index < texts.size(); ++index) {
    const QString label = optionLetter(index) + QChar(0x3000) + texts[index];
    list.append({label, texts[index], selectedOption_ == texts[index]});
  }
  return list;
}

bool PracticeScreenState::canSubmit() const {
  if (!shown() || busy_ || revealed_) {
    return false;
  }
  // A choice needs a selected option. For typed questions blank text is not ruled out here;
  // startSubmit() and submit() ignore it instead.
  return shown()->type != QuestionType::choice || selectedOption_.has_value();
}

QString PracticeScreenState::reference() const { return shown() ? shown()->answer : QString(); }

QString PracticeScreenState::scoringNotes() const {
  return shown() ? shown()->scoringNotes.value_or(QString()) : QString();
}

bool PracticeScreenState::answerCorrect() const {
  const StudyAnswer* answer = answerOf(current_);
  return answer != nullptr && answer->correct;
}

QString PracticeScreenState::feedbackTitle() const {
  if (answerCorrect()) {
    return u"答对了"_s;
  }
  return mode_ == StudyMode::warmup ? u"一起看看 · 待关注"_s : u"一起看看解析"_s;
}

// Prefers the explanation that came with the answer. The question's own one fills in when that is
// empty, as for an answer known only from the recommendation's verdict.
QString PracticeScreenState::feedbackText() const {
  const StudyAnswer* answer = answerOf(current_);
  if (answer != nullptr && !answer->explanation.isEmpty()) {
    return answer->explanation;
  }
  return shown() ? shown()->explanation : QString();
}

QString PracticeScreenState::advanceLabel() const {
  return answeredCount() == count() ? u"查看结果"_s : u"下一题"_s;
}

QList<PracticeChip> PracticeScreenState::chips() const {
  QList<PracticeChip> list;
  for (int index = 0; index < count(); ++index) {
    const StudyAnswer* answer = answerOf(index);
    QString status = answer == nullptr ? u"未作答"_s : answer->correct ? u"答对"_s : u"待巩固"_s;
    const QRgb color = answer == nullptr ? kUnanswered : answer->correct ? kRight : kWrong;
    if (index == current_) {
      status = u"当前"_s;
    }
    const QString tooltip = u"第 "_s + QString::number(index + 1) + u" 题，"_s + status;
    list.append(
        {QString::number(index + 1), index == current_, status, tooltip, QColor::fromRgba(color)});
  }
  return list;
}

int PracticeScreenState::accuracy() const { return accuracyPercent(correctCount(), count()); }

QString PracticeScreenState::endTitle() const {
  return mode_ == StudyMode::warmup ? u"预习完成"_s : u"这一轮完成啦"_s;
}

QString PracticeScreenState::endSubtitle() const {
  return u"正确率 "_s + QString::number(accuracy()) + u"%  ·  曜禾值 "_s +
         QString::number(kivoValue_);
}

QList<PracticeWrongAnswer> PracticeScreenState::wrongQuestions() const {
  QList<PracticeWrongAnswer> list;
  if (mode_ == StudyMode::practice) {
    return list;
  }
  for (int index = 0; index < count(); ++index) {
    const StudyAnswer* answer = answerOf(index);
    if (answer != nullptr && !answer->correct) {
      const LearningQuestion& question = questions_[static_cast<std::size_t>(index)];
      list.append({question.prompt, question.explanation});
    }
  }
  return list;
}

// The whole-number test is 10 × correct < 6 × count: in a round of 3, one right answer gives 10 <
// 18 and offers a retry, two give 20 < 18 and do not.
bool PracticeScreenState::retryOffered() const {
  // Below 60 %, counted in whole answers so that 6 of 10 is not below; an
  // empty round counts as 0 %.
  return mode_ == StudyMode::practice && (count() == 0 || 10 * correctCount() < 6 * count());
}

void PracticeScreenState::setBusy(bool busy) {
  if (busy_ == busy) {
    return;
  }
  busy_ = busy;
  Q_EMIT busyChanged();
  // canSubmit depends on busy_ but is announced by roundChanged, so busyChanged alone would leave
  // the submit button in its old state.
  Q_EMIT roundChanged();
}

// --- Loading ---

void PracticeScreenState::startLoad(bool fresh) { runDetached(load(fresh)); }

// Clears what belongs to the answering but keeps questions_ and attemptId_ until adopt() replaces
// them; loading_ hides the old questions in the meantime. The fields are set before the signals go
// out, so that bindings read the new state.
void PracticeScreenState::reset() {
  answers_.clear();
  current_ = 0;
  selectedOption_.reset();
  revealed_ = false;
  selfAssessing_ = false;
  loading_ = true;
  failure_.reset();
  setAnswerField(QString());
  Q_EMIT loadChanged();
  Q_EMIT roundChanged();
}

void PracticeScreenState::adopt(Round round) {
  attemptId_ = std::move(round.attemptId);
  questions_ = std::move(round.questions);
  answers_ = std::move(round.answers);
  topicLabel_ = std::move(round.topicLabel);
  topicMessage_ = std::move(round.topicMessage);
  if (round.kivoValue) {
    kivoValue_ = *round.kivoValue;
  }
  if (round.weakPoints) {
    weakPoints_ = std::move(*round.weakPoints);
  }
  // Resumes at the first question without an answer: with the first two of five answered, current_
  // becomes 2. When all are answered, or there are no questions, it becomes count() and the result
  // page opens at once.
  int first = 0;
  while (first < count() && answerOf(first) != nullptr) {
    ++first;
  }
  current_ = first;
  loading_ = false;
  Q_EMIT loadChanged();
  Q_EMIT roundChanged();
}

QCoro::Task<void> PracticeScreenState::load(bool fresh) {
  QPointer<PracticeScreenState> self(this);
  const int generation = ++loads_;
  reset();
  const std::shared_ptr<StudyRepository> study = study_;
  const SchoolSession session = session_;
  const StudyMode mode = mode_;
  const QString lessonId = bundle_.lessonId;
  const QString roundKey = key();
  const std::shared_ptr<UuidGenerator> uuids = tools_.uuids;
  const std::shared_ptr<QuestionShuffle> shuffle = tools_.shuffle;
  const std::vector<LearningQuestion> pool =
      mode == StudyMode::warmup ? bundle_.warmup : bundle_.practice;
  const auto current = [&self, generation] { return self && self->loads_ == generation; };

  try {
    auto syncing = study->sync(session);
    co_await std::move(syncing);
  } catch (const std::exception&) {
    // Loading goes on with what the store holds.
  }
  if (!current()) {
    co_return;
  }

  Round round;
  std::optional<QString> failure;
  try {
    if (mode == StudyMode::recommendation) {
      auto asking = study->recommendations(session);
      const Json reply = co_await std::move(asking);
      Recommended recommended = readRecommendation(reply);
      round.attemptId = recommended.attemptId;
      round.questions = std::move(recommended.questions);
      round.answers = std::move(recommended.answered);
      round.topicLabel = recommended.topicLabel;
      round.topicMessage = recommended.topicMessage;
    } else {
      std::optional<std::pair<QString, std::vector<LearningQuestion>>> saved;
      if (!fresh) {
        auto reading = study->record(session, roundKey);
        const std::optional<Json> entry = co_await std::move(reading);
        saved = savedRound(entry, pool);
      }
      if (saved) {
        round.attemptId = saved->first;
        round.questions = std::move(saved->second);
      } else {
        if (!current()) {
          co_return;
        }
        round.attemptId = uuids->generate();
        round.questions = mode == StudyMode::warmup ? pool : composePracticeRound(pool, *shuffle);
        const Json record = roundRecord(round.attemptId, mode, lessonId, round.questions);
        auto recording = study->event(session, QString::fromLatin1(records::kinds::kStart), record,
                                      roundKey, record);
        co_await std::move(recording);
      }
    }
    for (const LearningQuestion& question : round.questions) {
      if (!current()) {
        co_return;
      }
      auto reading = study->record(session, records::answer(round.attemptId, question.id));
      const std::optional<Json> entry = co_await std::move(reading);
      if (!entry) {
        continue;
      }
      const StudyAnswer answer = StudyAnswer::fromJson(*entry);
      round.answers.insert(question.id, answer);
      if (answer.kivoValue) {
        round.kivoValue = answer.kivoValue;
      }
      round.weakPoints = weakPointLabels(*entry);
    }
  } catch (const ComputationCancelled&) {
    co_return;
  } catch (const std::runtime_error& error) {
    failure = errorText(error);
  } catch (const FormatError& error) {
    // A question or stored entry of the wrong shape: the student sees the
    // failure and may retry rather than a page that never loads.
    failure = errorText(error);
  }
  if (!current()) {
    co_return;
  }
  if (failure) {
    self->loading_ = false;
    self->failure_ = failure;
    Q_EMIT self->loadChanged();
    Q_EMIT self->roundChanged();
    co_return;
  }
  self->adopt(std::move(round));
}

// --- Answering ---

void PracticeScreenState::takeRecord(const QString& questionId, const Json& record) {
  // The record is parsed before the insertion takes place, so if parsing throws, the local answer
  // stays in the table and recordAnswer() deals with the error.
  answers_.insert(questionId, StudyAnswer::fromJson(record));
  const StudyAnswer& answer = answers_[questionId];
  if (answer.kivoValue) {
    kivoValue_ = *answer.kivoValue;
  }
  weakPoints_ = weakPointLabels(record);
  Q_EMIT roundChanged();
}

namespace {

// Records the answer, shows it, then reads the service's grading back after
// a synchronisation. Recording and synchronising go on after the screen has
// gone; only the showing needs it.
QCoro::Task<void> recordAnswer(QPointer<PracticeScreenState> self,
                               std::function<void(PracticeScreenState&, StudyAnswer)> reveal,
                               std::function<void(PracticeScreenState&, Json)> readBack,
                               std::shared_ptr<StudyRepository> study, SchoolSession session,
                               QString attemptId, QString questionId, StudyAnswer local,
                               std::optional<bool> selfCorrect) {
  const QString recordName = records::answer(attemptId, questionId);
  const Json payload = answerPayload(attemptId, questionId, local.text, selfCorrect);
  const Json record = local.toJson();
  auto recording = study->event(session, QString::fromLatin1(records::kinds::kAnswer), payload,
                                recordName, record);
  co_await std::move(recording);
  if (self) {
    reveal(*self, local);
  }
  try {
    auto syncing = study->sync(session);
    co_await std::move(syncing);
    auto reading = study->record(session, recordName);
    const std::optional<Json> graded = co_await std::move(reading);
    if (self && graded) {
      readBack(*self, *graded);
    }
  } catch (const SchoolException&) {
    // Offline or refused: the local grade stands until a later sync.
  } catch (const FormatError& error) {
    // The service's record is unreadable: the local grade stands.
    if (self) {
      showSchoolError(self, error);
    }
  }
}

}  // namespace

QCoro::Task<void> PracticeScreenState::submit(LearningQuestion question, QString answer,
                                              std::optional<bool> selfCorrect) {
  if (busy_ || revealed_) {
    co_return;
  }
  if (!study_->canStudy(session_)) {
    showSnackBar(this, u"请休息一下，联网后重新进入学习。"_s);
    co_return;
  }
  if (answer.trimmed().isEmpty()) {
    co_return;
  }
  QPointer<PracticeScreenState> self(this);
  StudyAnswer local;
  local.text = answer;
  local.correct = question.grade(answer, selfCorrect);
  local.explanation = question.explanation;
  const QString attemptId = attemptId_;
  // Both only touch the round they were answered in.
  auto reveal = [attemptId, id = question.id](PracticeScreenState& state,
                                              const StudyAnswer& shown) {
    if (state.attemptId_ != attemptId) {
      return;
    }
    state.answers_.insert(id, shown);
    state.revealed_ = true;
    Q_EMIT state.roundChanged();
  };
  auto readBack = [attemptId, id = question.id](PracticeScreenState& state, const Json& graded) {
    if (state.attemptId_ == attemptId) {
      state.takeRecord(id, graded);
    }
  };
  auto work = [self, reveal, readBack, study = study_, session = session_, attemptId,
               id = question.id, local, selfCorrect]() {
    return recordAnswer(self, reveal, readBack, study, session, attemptId, id, local, selfCorrect);
  };
  auto running =
      runScreenOperation({this, &PracticeScreenState::busy, &PracticeScreenState::setBusy,
                          [self](const QString& text) { showSnackBar(self, text); }},
                         std::move(work));
  co_await std::move(running);
}

void PracticeScreenState::startSubmit() {
  const LearningQuestion* question = shown();
  if (question == nullptr || busy_ || revealed_) {
    return;
  }
  switch (question->type) {
    case QuestionType::choice:
      if (selectedOption_) {
        // The dereferenced question is copied into submit()'s parameter, so the pointer into
        // questions_ is not needed after the call.
        runDetached(submit(*question, *selectedOption_));
      }
      return;
    case QuestionType::text:
      runDetached(submit(*question, answerField_));
      return;
    case QuestionType::subjective:
      // A subjective question is not graded by this press. It only opens the self-assessment, and
      // only once something has been typed; startAssess() then submits with the student's verdict.
      if (!selfAssessing_ && !answerField_.trimmed().isEmpty()) {
        selfAssessing_ = true;
        Q_EMIT roundChanged();
      }
      return;
  }
}

// Does nothing unless the self-assessment is open. The flag stays set after submitting, until
// moveTo() or reset() clears it, and a second press is stopped by the checks in submit().
void PracticeScreenState::startAssess(bool selfCorrect) {
  const LearningQuestion* question = shown();
  if (question == nullptr || !selfAssessing_) {
    return;
  }
  runDetached(submit(*question, answerField_, selfCorrect));
}

void PracticeScreenState::chooseOption(int index) {
  const LearningQuestion* question = shown();
  // The selection is frozen while an answer is being recorded and once it is revealed, so the
  // marked option stays the one that was graded.
  if (question == nullptr || busy_ || revealed_ || index < 0 || index >= question->options.size()) {
    return;
  }
  selectedOption_ = question->options[index];
  Q_EMIT roundChanged();
}

// --- Moving ---

void PracticeScreenState::moveTo(int index) {
  // count() itself is allowed: it is the place after the last question, where finished() turns
  // true.
  if (index < 0 || index > count()) {
    return;
  }
  current_ = index;
  selfAssessing_ = false;
  const StudyAnswer* answer = answerOf(index);
  // An answered question reopens with its feedback and its earlier text, and cannot be submitted
  // again; an unanswered one, like the result page, starts with everything cleared.
  revealed_ = answer != nullptr;
  selectedOption_ = answer ? std::optional<QString>(answer->text) : std::nullopt;
  setAnswerField(answer ? answer->text : QString());
  Q_EMIT roundChanged();
}

// Searches from the question after the current one to the end, then once more from the start. In a
// round of 5 at index 3, with only index 1 open, the first loop finds nothing and the second gives
// 1. With no open question the target stays count(), the result page. The second search includes
// the current question, so leaving it unanswered can lead back to it.
void PracticeScreenState::advance() {
  int target = count();
  for (int index = current_ + 1; index < count(); ++index) {
    if (answerOf(index) == nullptr) {
      target = index;
      break;
    }
  }
  if (target == count()) {
    for (int index = 0; index < count(); ++index) {
      if (answerOf(index) == nullptr) {
        target = index;
        break;
      }
    }
  }
  moveTo(target);
}

void PracticeScreenState::previous() {
  // From the result page, where current_ equals count(), this goes back to the last question.
  if (!busy_ && current_ > 0) {
    moveTo(current_ - 1);
  }
}

// --- Opening ---

StudyPages::Page practicePage(ServiceContainer& container, SchoolSession session, StudyMode mode,
                              LessonBundle bundle) {
  auto* state = new PracticeScreenState(std::move(session), container.read(studyProvider), mode,
                                        std::move(bundle), PracticeTools{});
  return {kivoViewUrl(u"Kivo.School.Practice", u"PracticeScreen.qml"), state};
}

}  // namespace kivo
