#pragma once

// The reading activity of a lesson: its knowledge cards one at a time, read
// aloud, lit once understood, with the card's worked examples stepped through
// (KnowledgeScreen.qml). The card being read and the lit cards are kept per
// student as study records and restored when the page opens.

#include "container/platform_components.h"
#include "domain/json.h"
#include "domain/learning.h"
#include "domain/school.h"
#include "presentation/knowledge/knowledge_rows.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kivo {

class StudyRepository;

// The records the screen writes, built outside any coroutine so that their
// key order is plain to see: {"lessonId", "position", "knowledgeId",
// "baseRevision"}, and the stored record with "revision" after those.
Json readingPayload(const QString& lessonId, int position, const QString& knowledgeId,
                    qint64 baseRevision);
Json readingRecord(const QString& lessonId, int position, const QString& knowledgeId,
                   qint64 revision);
// {"lessonId", "knowledgeId"}.
Json selfCheckPayload(const QString& lessonId, const QString& knowledgeId);

// State of KnowledgeScreen.qml.
class KnowledgeScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the lesson's activity pages.")
  // The bundle title + " · 知识点"; empty when the lesson has no cards.
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool hasCards READ hasCards CONSTANT)
  Q_PROPERTY(int count READ count CONSTANT)
  Q_PROPERTY(int position READ position NOTIFY cardChanged)
  // position + 1 "/" count, "2/5".
  Q_PROPERTY(QString counter READ counter NOTIFY cardChanged)
  Q_PROPERTY(qreal progress READ progress NOTIFY cardChanged)
  // One row per card in order.
  Q_PROPERTY(QList<KnowledgeCardRow> cards READ cards NOTIFY cardChanged)
  Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY cardChanged)
  Q_PROPERTY(QString cardText READ cardText NOTIFY cardChanged)
  Q_PROPERTY(QString illustration READ illustration NOTIFY cardChanged)
  // The shown card's terms in order.
  Q_PROPERTY(QList<KnowledgeTermRow> terms READ terms NOTIFY cardChanged)
  Q_PROPERTY(bool lit READ isLit NOTIFY cardChanged)
  Q_PROPERTY(bool restored READ restored NOTIFY restoredChanged)
  // The shown card's worked examples.
  Q_PROPERTY(QStringList exampleTitles READ exampleTitles NOTIFY cardChanged)
  Q_PROPERTY(int example READ example NOTIFY exampleChanged)
  Q_PROPERTY(int step READ step NOTIFY exampleChanged)
  Q_PROPERTY(QString examplePrompt READ examplePrompt NOTIFY exampleChanged)
  // The steps up to `step`.
  Q_PROPERTY(QList<KnowledgeStepRow> shownSteps READ shownSteps NOTIFY exampleChanged)
  // True while "下一步" is offered; otherwise "做同类题" holds its place.
  Q_PROPERTY(bool canAdvance READ canAdvance NOTIFY exampleChanged)

 public:
  // `openPractice` runs for "做同类题"; `speech` reads the cards aloud (null:
  // the reading buttons do nothing). The records are read and written
  // through `study`. Starts restore() without waiting.
  KnowledgeScreenState(LessonBundle bundle, SchoolSession session,
                       std::shared_ptr<StudyRepository> study, std::function<void()> openPractice,
                       std::unique_ptr<SpeechReader> speech = nullptr, QObject* parent = nullptr);
  // Stops the reading aloud.
  ~KnowledgeScreenState() override;

  QString title() const;
  bool hasCards() const { return !bundle_.knowledge.empty(); }
  int count() const { return static_cast<int>(bundle_.knowledge.size()); }
  int position() const { return position_; }
  qint64 revision() const { return revision_; }
  QString counter() const;
  qreal progress() const;
  QList<KnowledgeCardRow> cards() const;
  QString cardTitle() const;
  QString cardText() const;
  QString illustration() const;
  QList<KnowledgeTermRow> terms() const;
  bool isLit() const;
  bool isLit(const QString& cardId) const { return lit_.contains(cardId); }
  bool restored() const { return restored_; }
  QStringList exampleTitles() const;
  int example() const { return example_; }
  int step() const { return step_; }
  QString examplePrompt() const;
  QList<KnowledgeStepRow> shownSteps() const;
  bool canAdvance() const;

  // Reads the stored reading position (by card id) and the lit cards; a
  // storage failure leaves the first card shown and revision 0.
  QCoro::Task<void> restore();
  // Shows card `index` at once and records the reading position; a failure
  // to record is dropped.
  QCoro::Task<void> select(int index);
  // Marks the shown card as understood when the student may study; the card
  // is lit once the record is saved.
  QCoro::Task<void> light();

  // The same, from the page.
  Q_INVOKABLE void startSelect(int index);
  Q_INVOKABLE void startLight();
  // "朗读／重播": the shown card's text from its beginning.
  Q_INVOKABLE void readAloud();
  // "暂停朗读".
  Q_INVOKABLE void pauseReading();
  // Worked examples of the shown card.
  Q_INVOKABLE void chooseExample(int index);
  Q_INVOKABLE void nextStep();
  Q_INVOKABLE void replay();
  // "做同类题".
  Q_INVOKABLE void practice();

 Q_SIGNALS:
  void cardChanged();
  void exampleChanged();
  void restoredChanged();

 private:
  const StudyKnowledge* card() const;
  const StudyExample* shownExample() const;
  // Moves to card `index`; the worked examples start afresh when the card
  // changes.
  void show(int index);
  QCoro::Task<void> speakAfterLanguage(std::shared_ptr<SpeechReader> speech, QString text);

  LessonBundle bundle_;
  SchoolSession session_;
  std::shared_ptr<StudyRepository> study_;
  std::function<void()> openPractice_;
  std::shared_ptr<SpeechReader> speech_;
  int position_ = 0;
  qint64 revision_ = 0;
  QSet<QString> lit_;
  bool restored_ = false;
  int example_ = 0;
  int step_ = 0;
};

}  // namespace kivo
