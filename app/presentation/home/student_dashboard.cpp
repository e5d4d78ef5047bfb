/*
 * Turns the overview JSON into ready-made texts and numbers for the dashboard, and computes the
 * card layout from the available width. Fields are read leniently: a missing or wrongly typed part
 * falls back to a default or an absent section, so the empty object of a signed-out user still
 * gives a complete set of figures.
 */
#include "presentation/home/student_dashboard.h"

#include "data/study_records.h"
#include "domain/learning.h"
#include "domain/lenient_json.h"

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

constexpr double kCardGap = 14;

// Missing, null and non-object values all give nothing; otherwise the result is a copy,
// independent of the overview.
std::optional<Json> objectAt(const Json& overview, const char* key) {
  const auto it = overview.find(key);
  if (it == overview.end() || !it->is_object()) {
    return std::nullopt;
  }
  return *it;
}

}  // namespace

DashboardFigures dashboardFigures(const Json& overview) {
  // Both branches yield a temporary, which the reference keeps alive to the end of the function;
  // the iterators below depend on that.
  const Json& source = overview.is_object() ? overview : Json::object();
  DashboardFigures f;

  const auto weekDays = source.find("weekDays");
  f.days =
      weekDays != source.end() && weekDays->is_array() ? static_cast<int>(weekDays->size()) : 0;
  f.goal = lenient::wholeNumber(source, "weekGoal").value_or(7);
  if (f.goal > 0) {
    // Not capped: 5 days of 7 give about 0.71, and 9 of 7 about 1.29.
    f.fraction = static_cast<double>(f.days) / f.goal;
  } else {
    // No goal: any study day fills the bar, none leaves it empty.
    f.fraction = f.days > 0 ? 1.0 : 0.0;
  }
  f.daysText = QString::number(f.days) + u" 天"_s;
  f.weekLine = u"本周目标 "_s + QString::number(f.goal) + u" 天 · 已完成 "_s +
               QString::number(f.days) + u" 天"_s;

  f.focus = objectAt(source, "focus");
  if (f.focus) {
    const QString title = lenient::text(*f.focus, "title").value_or(QString());
    const struct {
      const char* key;
      QString label;
      QString mode;
    } table[] = {{"warmup", u"预习"_s, QString::fromLatin1(records::kinds::kVideo)},
                 {"reading", u"知识点"_s, QString::fromLatin1(records::kinds::kReading)},
                 {"practice", u"练习"_s, name(StudyMode::practice)}};
    for (const auto& row : table) {
      DashboardTask task;
      task.key = QString::fromLatin1(row.key);
      task.label = row.label;
      task.mode = row.mode;
      task.title = row.label + u" · "_s + title;
      const auto done = f.focus->find(row.key);
      // Only the value true counts; "true" as text or 1 do not.
      task.done = done != f.focus->end() && done->is_boolean() && done->get<bool>();
      f.doneCount += task.done ? 1 : 0;
      f.tasks.push_back(task);
    }
    // The 3 is the number of rows in the table above, so the two have to change together.
    f.todayTrailing = QString::number(f.doneCount) + u"/3 完成"_s;
  }

  f.resume = objectAt(source, "resume");
  if (f.resume) {
    const auto lastMode = f.resume->find("lastMode");
    if (lastMode != f.resume->end() && lastMode->is_string()) {
      f.resumeMode = toQString(lastMode->get<std::string>());
    }
    f.resumeLine = lenient::text(*f.resume, "unit").value_or(QString()) + u" · "_s +
                   lenient::text(*f.resume, "title").value_or(QString());
    f.resumeButton = u"继续学习"_s;
  } else {
    f.resumeLine = u"从教材目录选一节课"_s;
    f.resumeButton = u"查看课程"_s;
  }

  f.weakCount = lenient::wholeNumber(source, "weakCount").value_or(0);
  f.weakLine = f.weakCount != 0 ? QString::number(f.weakCount) + u" 个知识点等你巩固"_s
                                : u"目前没有需要补的内容"_s;
  return f;
}

// A null, boolean or other unsupported value keeps the dash, while a numeric 0 is shown as 0.
QString pointsText(const Json& overview) {
  QString value = u"—"_s;
  if (overview.is_object()) {
    const auto it = overview.find("kivoValue");
    if (it != overview.end()) {
      if (it->is_string()) {
        value = toQString(it->get<std::string>());
      } else if (it->is_number_integer()) {
        value = QString::number(it->get<long long>());
      } else if (it->is_number()) {
        value = QString::number(it->get<double>());
      }
    }
  }
  return value + u" 曜禾值"_s;
}

int dashboardColumns(double availableWidth) { return availableWidth >= 690 ? 2 : 1; }

// The gaps between columns come off before the division: 704 gives (704 − 14) / 2 = 345 per card,
// while 689 stays one column of 689.
double dashboardCardWidth(double availableWidth) {
  const int columns = dashboardColumns(availableWidth);
  return (availableWidth - (columns - 1) * kCardGap) / columns;
}

}  // namespace kivo
