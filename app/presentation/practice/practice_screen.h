#pragma once

// One round of questions (PracticeScreen.qml): a lesson's warm-up after its
// video, a practice round composed by level from the lesson's questions, or a
// round the school service recommends. Each answer is graded on the device at
// once, recorded with its study event, and replaced by the service's grading
// when a synchronisation brings it back. The round and its answers are kept
// per student, so reopening the same lesson in the same mode resumes it.

#include "domain/json.h"
#include "domain/learning.h"
#include "domain/school.h"
#include "presentation/practice/practice_round.h"
#include "presentation/practice/practice_rows.h"
#include "presentation/shared/study_pages.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;

namespace kivo {

class ServiceContainer;
class StudyRepository;
class UuidGenerator;

// The services a round needs beyond the study repository.
struct PracticeTools {
  std::shared_ptr<UuidGenerator> uuids;
  std::shared_ptr<QuestionShuffle> shuffle;
};

// State of PracticeScreen.qml.
class PracticeScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the activity pages.")
  // "<lesson title> · 热身|练习", or "推荐练习" without a lesson.
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString modeName READ modeName CONSTANT)
  // "步骤 2/2" in a warm-up; otherwise "3/10" while a question is shown.
  Q_PROPERTY(QString counter READ counter NOTIFY roundChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY loadChanged)
  Q_PROPERTY(QString failureText READ failureText NOTIFY loadChanged)
  // The recommended topic's label, else its message; empty for none.
  Q_PROPERTY(QString topicNotice READ topicNotice NOTIFY roundChanged)
  Q_PROPERTY(bool finished READ finished NOTIFY roundChanged)
  Q_PROPERTY(int count READ count NOTIFY roundChanged)
  Q_PROPERTY(int current READ current NOTIFY roundChanged)
  Q_PROPERTY(qreal progress READ progress NOTIFY roundChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool revealed READ revealed NOTIFY roundChanged)
  Q_PROPERTY(bool selfAssessing READ selfAssessing NOTIFY roundChanged)
  Q_PROPERTY(QString answerField READ answerField WRITE setAnswerField NOTIFY answerFieldChanged)
  // The shown question.
  Q_PROPERTY(QString questionId READ questionId NOTIFY roundChanged)
  // "第 2 题 · 基础".
  Q_PROPERTY(QString questionHeading READ questionHeading NOTIFY roundChanged)
  // "单选", "填答", "解答".
  Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY roundChanged)
  // "choice", "text", "subjective".
  Q_PROPERTY(QString questionType READ questionType NOTIFY roundChanged)
  Q_PROPERTY(QString prompt READ prompt NOTIFY roundChanged)
  // A mathematics question: the scratchpad may show under it.
  Q_PROPERTY(bool mathQuestion READ mathQuestion NOTIFY roundChanged)
  Q_PROPERTY(QList<PracticeOption> options READ options NOTIFY roundChanged)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY roundChanged)
  Q_PROPERTY(QString reference READ reference NOTIFY roundChanged)
  Q_PROPERTY(QString scoringNotes READ scoringNotes NOTIFY roundChanged)
  Q_PROPERTY(bool answerCorrect READ answerCorrect NOTIFY roundChanged)
  Q_PROPERTY(QString feedbackTitle READ feedbackTitle NOTIFY roundChanged)
  Q_PROPERTY(QString feedbackText READ feedbackText NOTIFY roundChanged)
  // "查看结果" when every question has an answer, else "下一题".
  Q_PROPERTY(QString advanceLabel READ advanceLabel NOTIFY roundChanged)
  Q_PROPERTY(QList<PracticeChip> chips READ chips NOTIFY roundChanged)
  // End of the round.
  Q_PROPERTY(QString endTitle READ endTitle CONSTANT)
  Q_PROPERTY(QString endSubtitle READ endSubtitle NOTIFY roundChanged)
  Q_PROPERTY(QStringList weakPoints READ weakPoints NOTIFY roundChanged)
  // The wrong answers of a warm-up or recommended round.
  Q_PROPERTY(QList<PracticeWrongAnswer> wrongQuestions READ wrongQuestions NOTIFY roundChanged)
  Q_PROPERTY(bool retryOffered READ retryOffered NOTIFY roundChanged)

 public:
  // `bundle` is ignored in mode recommendation, which has no lesson. Starts
  // load(false) without waiting. The round's and answers' records are read
  // and written through `study`.
  PracticeScreenState(SchoolSession session, std::shared_ptr<StudyRepository> study, StudyMode mode,
                      LessonBundle bundle, PracticeTools tools, QObject* parent = nullptr);
  ~PracticeScreenState() override;

  // The round's record, records::round of the mode and lesson.
  QString key() const;
  StudyMode mode() const { return mode_; }
  QString title() const;
  QString modeName() const { return name(mode_); }
  QString counter() const;
  bool loading() const { return loading_; }
  bool failed() const { return failure_.has_value(); }
  QString failureText() const { return failure_.value_or(QString()); }
  QString topicNotice() const;
  bool finished() const { return !loading_ && !failed() && current_ >= count(); }
  int count() const { return static_cast<int>(questions_.size()); }
  int current() const { return current_; }
  qreal progress() const;
  bool busy() const { return busy_; }
  bool revealed() const { return revealed_; }
  bool selfAssessing() const { return selfAssessing_; }
  QString answerField() const { return answerField_; }
  void setAnswerField(const QString& text);
  std::optional<QString> selectedOption() const { return selectedOption_; }
  const QString& attemptId() const { return attemptId_; }
  const std::vector<LearningQuestion>& questions() const { return questions_; }
  const QHash<QString, StudyAnswer>& answers() const { return answers_; }
  qint64 kivoValue() const { return kivoValue_; }
  QStringList weakPoints() const { return weakPoints_; }
  std::optional<QString> topicLabel() const { return topicLabel_; }
  std::optional<QString> topicMessage() const { return topicMessage_; }

  QString questionId() const;
  QString questionHeading() const;
  QString typeLabel() const;
  QString questionType() const;
  QString prompt() const;
  bool mathQuestion() const;
  QList<PracticeOption> options() const;
  bool canSubmit() const;
  QString reference() const;
  QString scoringNotes() const;
  bool answerCorrect() const;
  QString feedbackTitle() const;
  QString feedbackText() const;
  QString advanceLabel() const;
  QList<PracticeChip> chips() const;
  int accuracy() const;
  QString endTitle() const;
  QString endSubtitle() const;
  QList<PracticeWrongAnswer> wrongQuestions() const;
  bool retryOffered() const;

  // Fills the round: a saved one (unless `fresh`), the service's
  // recommendation, or a newly composed one. Failures show in the failure
  // notice.
  QCoro::Task<void> load(bool fresh);
  // Grades `answer` to `question` locally, records it and reads the
  // service's grading back after a synchronisation.
  QCoro::Task<void> submit(LearningQuestion question, QString answer,
                           std::optional<bool> selfCorrect = std::nullopt);

  // The same, from the page.
  Q_INVOKABLE void startLoad(bool fresh);
  // "提交答案": the chosen option, the typed answer, or for a subjective
  // question the self-assessment.
  Q_INVOKABLE void startSubmit();
  // "还要练习" (false) and "我做到了" (true).
  Q_INVOKABLE void startAssess(bool selfCorrect);
  Q_INVOKABLE void chooseOption(int index);
  Q_INVOKABLE void moveTo(int index);
  // To the next unanswered question, wrapping round; the end of the round
  // when there is none.
  Q_INVOKABLE void advance();
  // "上一题".
  Q_INVOKABLE void previous();

 Q_SIGNALS:
  void loadChanged();
  void roundChanged();
  void busyChanged();
  void answerFieldChanged();

 private:
  struct Round;
  const LearningQuestion* shown() const;
  const StudyAnswer* answerOf(int index) const;
  int answeredCount() const;
  int correctCount() const;
  bool hasBundle() const { return mode_ != StudyMode::recommendation; }
  void setBusy(bool busy);
  void reset();
  void adopt(Round round);
  // The answer record read back after a submission.
  void takeRecord(const QString& questionId, const Json& record);

  SchoolSession session_;
  std::shared_ptr<StudyRepository> study_;
  StudyMode mode_;
  LessonBundle bundle_;
  PracticeTools tools_;

  int loads_ = 0;  // the newest load; older ones drop their result
  bool loading_ = false;
  std::optional<QString> failure_;
  std::vector<LearningQuestion> questions_;
  QHash<QString, StudyAnswer> answers_;
  QString attemptId_;
  std::optional<QString> topicLabel_;
  std::optional<QString> topicMessage_;
  bool busy_ = false;
  bool selfAssessing_ = false;
  bool revealed_ = false;
  std::optional<QString> selectedOption_;
  QString answerField_;
  int current_ = 0;
  qint64 kivoValue_ = 0;
  QStringList weakPoints_;
};

// The practice screen over the container's study services, with the real
// ids and shuffle. `bundle` is ignored in mode recommendation.
StudyPages::Page practicePage(ServiceContainer& container, SchoolSession session, StudyMode mode,
                              LessonBundle bundle);
}  // namespace kivo
