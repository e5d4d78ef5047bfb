#pragma once

// The practice tab's content: the student's mastery of the knowledge points
// of the volume chosen in the home (a summary, one map of lights per unit,
// the weak points with their error counts) and the entry to the day's
// recommended rounds.

#include "container/service_container.h"
#include "domain/json.h"
#include "domain/school.h"

#include <QtQml/qqml.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kivo {

// The mastery map of the signed-in student: the data object of GET
// "/mastery" ({"items": [{"knowledgeId", "status", "errors"}, …]}), or an
// empty object when nobody is signed in. Recomputed when the session
// changes; dropped when no view watches it.
extern const AsyncProvider<Json> studentMasteryProvider;

// What a knowledge point's mastery status looks like in the map.
struct KnowledgeStatus {
  QString text;   // "已掌握", "待巩固" or "未接触"
  QColor colour;  // from bright amber (mastered) to grey-blue (untouched)
  bool mastered = false;
  bool weak = false;
};

// The look of an item's "status"; anything unknown (and "new") is untouched.
KnowledgeStatus knowledgeStatus(const QString& status);

// The rows of the hub are value types QML reads as they are
// (`hubState.unitMaps[0].cells[1].label`).

// One knowledge point of a unit's map.
struct LightCellFigures {
  Q_GADGET
  QML_VALUE_TYPE(lightCellFigures)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(QColor color MEMBER colour)

 public:
  QString label;
  QString status;  // the status text
  QColor colour;
  bool operator==(const LightCellFigures&) const = default;
};

struct LightCellFiguresList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::LightCellFigures>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::LightCellFigures)
};

// The map of one unit: its label and a cell per knowledge point.
struct UnitMapFigures {
  Q_GADGET
  QML_VALUE_TYPE(unitMapFigures)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QList<kivo::LightCellFigures> cells MEMBER cells)

 public:
  QString label;
  QList<LightCellFigures> cells;
  bool operator==(const UnitMapFigures&) const = default;
};

struct UnitMapFiguresList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::UnitMapFigures>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::UnitMapFigures)
};

// The card of one weak point.
struct WeakPointFigures {
  Q_GADGET
  QML_VALUE_TYPE(weakPointFigures)
  Q_PROPERTY(QString heading MEMBER heading)
  Q_PROPERTY(QString errorsText MEMBER errorsText)

 public:
  QString heading;     // "待巩固 · " + label
  QString errorsText;  // "累计错 N 次"
  bool operator==(const WeakPointFigures&) const = default;
};

struct WeakPointFiguresList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::WeakPointFigures>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::WeakPointFigures)
};

// Everything the hub shows, derived from its inputs on every rebuild.
struct PracticeHubFigures {
  // "failure" (the mastery carries a failure), "summary" (not loading, or a
  // value is held) or "loading" (the first load).
  QString status;
  QString failureText;
  int mastered = 0;
  int weak = 0;
  QString summaryText;  // "已掌握 N · 待巩固 M"
  // Units with at least one knowledge point, in catalogue order.
  QList<UnitMapFigures> units;
  // Only while the mastery has a value and no failure.
  QList<WeakPointFigures> weakPoints;
  int roundsDone = 0;
  int roundLimit = 3;
  std::optional<QString> target;
  QString headline;
  QString targetLine;
  QString roundsLine;
  QString buttonText;
  bool buttonEnabled = false;
  bool operator==(const PracticeHubFigures&) const = default;
};

// `overview` is the student overview (an empty object while there is none),
// `units` the chosen volume's units (lessons below them, knowledge points
// below those), `mastery` the state of studentMasteryProvider.
PracticeHubFigures practiceHubFigures(const Json& overview, const std::vector<CatalogNode>& units,
                                      const AsyncState<Json>& mastery);

// What the home gives the hub to act with.
struct PracticeHubActions {
  std::function<void(Subject)> changeSubject;
  std::function<void()> recommend;
};

// State of StudentPracticeHub.qml. It watches studentMasteryProvider from
// construction until destruction; the home creates it when the practice
// tab is shown and passes its inputs on every rebuild.
class StudentPracticeHubState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the student home.")
  Q_PROPERTY(QString status READ status NOTIFY figuresChanged)
  Q_PROPERTY(QString failureText READ failureText NOTIFY figuresChanged)
  Q_PROPERTY(int masteredCount READ masteredCount NOTIFY figuresChanged)
  Q_PROPERTY(int weakCount READ weakCount NOTIFY figuresChanged)
  Q_PROPERTY(QString summaryText READ summaryText NOTIFY figuresChanged)
  // One map per unit, one card per weak point.
  Q_PROPERTY(QList<kivo::UnitMapFigures> unitMaps READ unitMaps NOTIFY figuresChanged)
  Q_PROPERTY(QList<kivo::WeakPointFigures> weakPoints READ weakPoints NOTIFY figuresChanged)
  Q_PROPERTY(QString headline READ headline NOTIFY figuresChanged)
  Q_PROPERTY(QString targetLine READ targetLine NOTIFY figuresChanged)
  Q_PROPERTY(QString roundsLine READ roundsLine NOTIFY figuresChanged)
  Q_PROPERTY(QString buttonText READ buttonText NOTIFY figuresChanged)
  Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY figuresChanged)
  // 0 math, 1 Chinese: the entries of the subject drop-down.
  Q_PROPERTY(int subjectIndex READ subjectIndex NOTIFY subjectChanged)
  Q_PROPERTY(QStringList subjectLabels READ subjectLabels CONSTANT)

 public:
  StudentPracticeHubState(ServiceContainer& container, PracticeHubActions actions,
                          QObject* parent = nullptr);

  void setInputs(const Json& overview, const std::vector<CatalogNode>& units, Subject subject);

  const PracticeHubFigures& figures() const { return figures_; }
  Subject subject() const { return subject_; }

  QString status() const { return figures_.status; }
  QString failureText() const { return figures_.failureText; }
  int masteredCount() const { return figures_.mastered; }
  int weakCount() const { return figures_.weak; }
  QString summaryText() const { return figures_.summaryText; }
  QList<UnitMapFigures> unitMaps() const { return figures_.units; }
  QList<WeakPointFigures> weakPoints() const { return figures_.weakPoints; }
  QString headline() const { return figures_.headline; }
  QString targetLine() const { return figures_.targetLine; }
  QString roundsLine() const { return figures_.roundsLine; }
  QString buttonText() const { return figures_.buttonText; }
  bool buttonEnabled() const { return figures_.buttonEnabled; }
  int subjectIndex() const { return subject_ == Subject::math ? 0 : 1; }
  static QStringList subjectLabels();

  // The failure notice's "重试": loads the mastery again.
  Q_INVOKABLE void retry();
  // The subject drop-down's entry `index` was chosen.
  Q_INVOKABLE void chooseSubject(int index);
  // "开始推荐练习"; nothing once today's rounds are used up.
  Q_INVOKABLE void recommend();

 Q_SIGNALS:
  void figuresChanged();
  void subjectChanged();

 private:
  void update();

  QPointer<ServiceContainer> container_;
  PracticeHubActions actions_;
  Json overview_ = Json::object();
  std::vector<CatalogNode> units_;
  Subject subject_ = Subject::math;
  PracticeHubFigures figures_;
  // Last, so that it unwatches before the rest goes.
  Subscription<Json> mastery_;
};

}  // namespace kivo
