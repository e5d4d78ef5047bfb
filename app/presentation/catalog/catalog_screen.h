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

#include <QtQml/qqml.h>
#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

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

// One lesson of a unit as its tile shows it; a value type QML reads as it is
// (`unitsState.selectedTiles[0].statusText`).
struct LessonTile {
  Q_GADGET
  QML_VALUE_TYPE(lessonTile)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString lessonId MEMBER lessonId)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString statusText READ statusText)
  Q_PROPERTY(QColor color READ color)
  Q_PROPERTY(bool complete READ complete)
  Q_PROPERTY(bool highlighted MEMBER highlighted)

 public:
  QString id;  // "lesson-" + the lesson id
  QString lessonId;
  QString label;
  LessonStatus status = LessonStatus::notStarted;
  bool highlighted = false;

  QString statusText() const;
  QColor color() const;
  bool complete() const { return status == LessonStatus::complete; }
  bool operator==(const LessonTile&) const = default;
};

struct LessonTileList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::LessonTile>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::LessonTile)
};

// --- The units of one volume ---

// One unit as its section (stacked layout) and its row in the unit column
// show it.
struct CatalogUnitRow {
  QString unitId;
  QString label;
  QString counter;  // unitCounter
  QList<LessonTile> tiles;
  bool expanded = false;  // its section is open in the stacked layout
  bool operator==(const CatalogUnitRow&) const = default;
};

// The units of the volume as a list model with one role per field of
// CatalogUnitRow ("unitId", "label", "counter", "tiles", "expanded"). The
// rows are set once; new progress or a section opened or closed changes the
// rows and roles concerned in place, so the views keep their delegates (and
// the keyboard focus in them).
class CatalogUnitList : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  enum Role { UnitIdRole = Qt::UserRole + 1, LabelRole, CounterRole, TilesRole, ExpandedRole };

  explicit CatalogUnitList(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<CatalogUnitRow>& rows() const { return rows_; }
  // Takes `rows`: a different number of rows resets the model, otherwise
  // each row that differs signals the roles that differ.
  void setRows(QList<CatalogUnitRow> rows);

 private:
  QList<CatalogUnitRow> rows_;
};

// State of CatalogUnits.qml. The selection (used by the wide layouts) and the
// expanded sections (used by the stacked one) live as long as this object.
class CatalogUnitsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the student home.")
  // The units, their tiles (none highlighted) and whether their section is
  // open.
  Q_PROPERTY(kivo::CatalogUnitList* units READ units CONSTANT)
  Q_PROPERTY(QString selectedUnitId READ selectedUnitId NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedUnitLabel READ selectedUnitLabel NOTIFY selectionChanged)
  // The selected unit's tiles, the selected lesson's highlighted.
  Q_PROPERTY(QList<kivo::LessonTile> selectedTiles READ selectedTiles NOTIFY selectionChanged)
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
  QList<LessonTile> lessonTiles(const CatalogNode& unit, bool preview = false,
                                const CatalogNode* selectedLesson = nullptr) const;

  // The selection as every build computes it: the unit with the selected
  // unit id, else the first; its lesson with the selected lesson id, else its
  // first lesson; null when there is none.
  const CatalogNode* selectedUnit() const;
  const CatalogNode* selectedLesson() const;

  CatalogUnitList* units() const { return unitList_; }
  QString selectedUnitId() const;
  QString selectedUnitLabel() const;
  QList<LessonTile> selectedTiles() const;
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
  void selectionChanged();

 private:
  const CatalogNode* findLesson(const QString& lessonId) const;
  void open(const CatalogNode& lesson);
  void updateUnitList();

  std::vector<CatalogNode> units_;
  std::function<void(CatalogNode)> openLesson_;
  QHash<QString, Json> progress_;
  std::optional<QString> selectedUnitId_;
  std::optional<QString> selectedLessonId_;
  QHash<QString, bool> expanded_;
  CatalogUnitList* unitList_;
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
