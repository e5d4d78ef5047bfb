#pragma once

// What the dashboard shows, derived from the student overview. The view in
// StudentDashboard.qml only lays these figures out.

#include "domain/json.h"

#include <QtQml/qqml.h>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace kivo {

// The figures are value types QML reads as they are (`figures.tasks[0].title`).
struct DashboardTask {
  Q_GADGET
  QML_VALUE_TYPE(dashboardTask)
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString mode MEMBER mode)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(bool done MEMBER done)

 public:
  QString key;    // "warmup", "reading", "practice"
  QString label;  // "预习", "知识点", "练习"
  QString mode;   // passed to the open-lesson action
  QString title;  // label · lesson title
  bool done = false;
};

struct DashboardTaskList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::DashboardTask>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::DashboardTask)
};

struct DashboardFigures {
  Q_GADGET
  QML_VALUE_TYPE(dashboardFigures)
  Q_PROPERTY(int days MEMBER days)
  Q_PROPERTY(int goal MEMBER goal)
  Q_PROPERTY(double fraction MEMBER fraction)
  Q_PROPERTY(QString daysText MEMBER daysText)
  Q_PROPERTY(QString weekLine MEMBER weekLine)
  Q_PROPERTY(bool hasFocus READ hasFocus)
  Q_PROPERTY(QString todayTrailing MEMBER todayTrailing)
  Q_PROPERTY(QList<kivo::DashboardTask> tasks READ taskList)
  Q_PROPERTY(bool hasResume READ hasResume)
  Q_PROPERTY(QString resumeLine MEMBER resumeLine)
  Q_PROPERTY(QString resumeButton MEMBER resumeButton)
  Q_PROPERTY(QString weakLine MEMBER weakLine)

 public:
  int days = 0;
  int goal = 7;
  double fraction = 0;  // days ÷ goal, for a bar that clamps it
  QString daysText;     // "N 天"
  QString weekLine;     // "本周目标 G 天 · 已完成 N 天"

  std::optional<Json> focus;
  int doneCount = 0;
  QString todayTrailing;  // "N/3 完成", empty without a focus lesson
  std::vector<DashboardTask> tasks;

  std::optional<Json> resume;
  std::optional<QString> resumeMode;  // its "lastMode" when that is text
  QString resumeLine;
  QString resumeButton;

  int weakCount = 0;
  QString weakLine;

  bool hasFocus() const { return focus.has_value(); }
  bool hasResume() const { return resume.has_value(); }
  QList<DashboardTask> taskList() const { return {tasks.begin(), tasks.end()}; }
};

DashboardFigures dashboardFigures(const Json& overview);

// The points text of the title bar and the profile tab: the overview's
// "kivoValue" followed by " 曜禾值", with "—" when it has none.
QString pointsText(const Json& overview);

// Two columns from an available width of 690 on, one below; every card gets
// the same share of the width, 14 apart.
int dashboardColumns(double availableWidth);
double dashboardCardWidth(double availableWidth);

}  // namespace kivo
