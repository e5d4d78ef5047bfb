#pragma once

// What the dashboard shows, derived from the student overview. The view in
// StudentDashboard.qml only lays these figures out.

#include "domain/json.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kivo {

struct DashboardTask {
  QString key;    // "warmup", "reading", "practice"
  QString label;  // "预习", "知识点", "练习"
  QString mode;   // passed to the open-lesson action
  QString title;  // label · lesson title
  bool done = false;
};

struct DashboardFigures {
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

  // The figures as QML reads them.
  QVariantMap toVariant() const;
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
