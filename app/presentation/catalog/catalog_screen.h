#pragma once

// From a textbook volume to a study activity: the units of one volume with
// their lessons and statuses (CatalogUnits.qml), the lesson detail page
// (CatalogLessonScreen.qml), and openLessonActivity, which loads a lesson's
// content and opens the page of one activity.

#include "container/service_container.h"
#include "domain/json.h"
#include "domain/learning.h"
#include "domain/school.h"
#include "presentation/shared/study_pages.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivo {

class Navigator;
class StudyRepository;

// --- Lesson status ---

enum class LessonStatus { complete, studying, notStarted };

// From the lesson's progress entry: complete when "warmup", "reading" and
// "practice" are each the value true; studying when not complete and
// "lastStudy" is present and not null; not started otherwise (no entry
// included).
LessonStatus lessonStatus(const QString& lessonId, const QHash<QString, Json>& progress);
QString statusText(LessonStatus status);  // "已完成", "学习中", "未开始"
QColor statusColor(LessonStatus status);  // green, amber, grey

// Complete children over all children, "2/5".
QString unitCounter(const CatalogNode& unit, const QHash<QString, Json>& progress);

// One lesson of a unit as its tile shows it.
struct LessonTile {
  QString id;  // "lesson-" + the lesson id
  QString lessonId;
  QString label;
  LessonStatus status = LessonStatus::notStarted;
  bool highlighted = false;

  QVariantMap toVariant() const;
};

// --- The units of one volume ---

// State of CatalogUnits.qml. The selection (used by the wide layouts) and the
// expanded sections (used by the stacked one) live as long as this object.
class CatalogUnitsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the student home.")
  // Each unit: id, label, counter, tiles (each tile: id, lessonId, label,
  // statusText, color, complete, highlighted=false).
  Q_PROPERTY(QVariantList units READ units NOTIFY unitsChanged)
  // Unit id → true for every expanded section of the stacked layout.
  Q_PROPERTY(QVariantMap expanded READ expanded NOTIFY expandedChanged)
  Q_PROPERTY(QString selectedUnitId READ selectedUnitId NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedUnitLabel READ selectedUnitLabel NOTIFY selectionChanged)
  // The selected unit's tiles, the selected lesson's highlighted.
  Q_PROPERTY(QVariantList selectedTiles READ selectedTiles NOTIFY selectionChanged)
  Q_PROPERTY(bool hasSelectedLesson READ hasSelectedLesson NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedLessonId READ selectedLessonId NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedLessonLabel READ selectedLessonLabel NOTIFY selectionChanged)
  // The labels of the selected lesson's children (its knowledge points).
  Q_PROPERTY(QStringList selectedLessonPoints READ selectedLessonPoints NOTIFY selectionChanged)

 public:
  CatalogUnitsState(std::vector<CatalogNode> units, std::function<void(CatalogNode)> openLesson,
                    QObject* parent = nullptr);

  // A new map of lesson progress; the selection and the sections stay.
  void setProgress(QHash<QString, Json> progress);
  const QHash<QString, Json>& progress() const { return progress_; }

  // Whether the lesson counts as done.
  bool complete(const QString& lessonId) const;
  // The unit's lesson children in order; empty when it has none. With
  // `preview`, the tile of `selectedLesson` is highlighted.
  std::vector<LessonTile> lessonTiles(const CatalogNode& unit, bool preview = false,
                                      const CatalogNode* selectedLesson = nullptr) const;

  // The selection as every build computes it: the unit with the selected
  // unit id, else the first; its lesson with the selected lesson id, else its
  // first lesson; null when there is none.
  const CatalogNode* selectedUnit() const;
  const CatalogNode* selectedLesson() const;

  QVariantList units() const;
  QVariantMap expanded() const;
  QString selectedUnitId() const;
  QString selectedUnitLabel() const;
  QVariantList selectedTiles() const;
  bool hasSelectedLesson() const { return selectedLesson() != nullptr; }
  QString selectedLessonId() const;
  QString selectedLessonLabel() const;
  QStringList selectedLessonPoints() const;

  bool isExpanded(const QString& unitId) const;

  // A unit chosen in the left column: its first lesson becomes selected.
  Q_INVOKABLE void selectUnit(const QString& unitId);
  // A tap on a lesson tile. With `preview` a lesson other than the selected
  // one is only selected; otherwise the lesson opens.
  Q_INVOKABLE void tapLesson(const QString& lessonId, bool preview);
  // "进入课时": opens the selected lesson.
  Q_INVOKABLE void enterSelected();
  Q_INVOKABLE void setExpanded(const QString& unitId, bool expanded);

 Q_SIGNALS:
  void unitsChanged();
  void expandedChanged();
  void selectionChanged();

 private:
  const CatalogNode* findLesson(const QString& lessonId) const;
  void open(const CatalogNode& lesson);

  std::vector<CatalogNode> units_;
  std::function<void(CatalogNode)> openLesson_;
  QHash<QString, Json> progress_;
  std::optional<QString> selectedUnitId_;
  std::optional<QString> selectedLessonId_;
  QHash<QString, bool> expanded_;
};

// Loads the lesson's bundle, then, if `screen` is still alive, pushes the
// page of activity `kind` ("video", "reading", "warmup"; anything else opens
// a practice round) on `navigator` and waits until it is closed or replaced.
// The video's completion puts a warm-up round in the video page's place, so
// leaving the warm-up returns below the video; the wait then ends when the
// warm-up is closed. Without `screens` the bundle is loaded and nothing opens.
// Throws what StudyRepository::bundle throws.
QCoro::Task<void> openLessonActivity(QPointer<QObject> screen, QPointer<Navigator> navigator,
                                     QString lessonId, QString kind,
                                     std::shared_ptr<StudyRepository> study, SchoolSession session,
                                     std::shared_ptr<StudyPages> screens);

// --- The lesson detail ---

// State of CatalogLessonScreen.qml.
class CatalogLessonScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by openLessonDetail.")
  Q_PROPERTY(QString title READ title CONSTANT)
  // The labels of the lesson's knowledge points; the activity buttons show
  // only when there is at least one.
  Q_PROPERTY(QStringList points READ points CONSTANT)
  // True from the study check until the activity page has closed.
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  CatalogLessonScreenState(ServiceContainer& container, Navigator& navigator, SchoolSession session,
                           CatalogNode lesson, std::function<QCoro::Task<bool>()> studyCheck,
                           std::shared_ptr<StudyPages> screens, QObject* parent = nullptr);

  QString title() const { return lesson_.label; }
  QStringList points() const;
  bool busy() const { return busy_; }
  const CatalogNode& lesson() const { return lesson_; }

  // Starts activity `kind` ("video", "reading", "practice"); ignored while
  // another start is running.
  Q_INVOKABLE void startStudy(const QString& kind);
  // The same, awaitable: the study check, the study repository, then
  // openLessonActivity; a failure is shown in a snack bar while the page is
  // still shown.
  QCoro::Task<void> study(QString kind);

 Q_SIGNALS:
  void busyChanged();

 private:
  void setBusy(bool busy);
  static QCoro::Task<void> checkAndOpen(QPointer<QObject> self, QPointer<Navigator> navigator,
                                        std::shared_ptr<StudyRepository> study,
                                        std::function<QCoro::Task<bool>()> studyCheck,
                                        SchoolSession session, QString lessonId, QString kind,
                                        std::shared_ptr<StudyPages> screens);

  ServiceContainer& container_;
  QPointer<Navigator> navigator_;
  SchoolSession session_;
  CatalogNode lesson_;
  std::function<QCoro::Task<bool>()> studyCheck_;
  std::shared_ptr<StudyPages> screens_;
  bool busy_ = false;
};

// Pushes the lesson detail for `lesson` and waits until it has closed.
QCoro::Task<void> openLessonDetail(Navigator& navigator, ServiceContainer& container,
                                   SchoolSession session, CatalogNode lesson,
                                   std::function<QCoro::Task<bool>()> studyCheck,
                                   std::shared_ptr<StudyPages> screens);

}  // namespace kivo
