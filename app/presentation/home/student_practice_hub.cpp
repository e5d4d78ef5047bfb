#include "presentation/home/student_practice_hub.h"

#include "domain/lenient_json.h"

#include "domain/errors.h"
#include "domain/learning.h"
#include "presentation/container/school_providers.h"
#include "presentation/shared/kivo_ui.h"

#include <QHash>

#include <cmath>
#include <string>
#include <utility>

KIVO_LINK_QML_MODULE(Kivo_School_Home)

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<Json> loadMastery(Ref ref) {
  auto watching = ref.watch(sessionProvider);
  const std::optional<SchoolSession> session = co_await std::move(watching);
  if (!session) {
    co_return Json::object();
  }
  const auto api = ref.watch(apiProvider);
  // Built before it is awaited: GCC 12 may destroy temporaries of a
  // co_await expression twice.
  auto request = api->send(u"GET"_s, u"/mastery"_s, std::nullopt, std::nullopt, session->token);
  // Read leniently when the figures are derived: an element that is not an
  // object, or an item without a text "knowledgeId", names no point; an
  // item without a text "status" leaves its point untouched.
  Json data = co_await std::move(request);
  co_return data;
}

// An item's error count as shown: 0 when absent.
QString errorCount(const Json& item) {
  const auto errors = item.find("errors");
  if (errors == item.end() || !errors->is_number()) {
    return u"0"_s;
  }
  // A whole float is shown without decimals: 3.0 gives "3", while 2.5 stays "2.5".
  if (errors->is_number_float()) {
    const double count = errors->get<double>();
    return count == std::floor(count) ? QString::number(static_cast<long long>(count))
                                      : QString::number(count);
  }
  return QString::number(errors->get<long long>());
}

}  // namespace

const AsyncProvider<Json> studentMasteryProvider{
    Lifetime::DiscardedWhenUnwatched, [](Ref ref) { return loadMastery(std::move(ref)); }};

// "pending" and "weak" share one text but differ in colour, and only "weak" sets the last flag,
// which feeds the weak count and list. Unknown statuses fall through to untouched.
KnowledgeStatus knowledgeStatus(const QString& status) {
  if (status == u"mastered"_s) {
    return {u"已掌握"_s, QColor::fromRgba(0xFFB27317), true, false};
  }
  if (status == u"pending"_s) {
    return {u"待巩固"_s, QColor::fromRgba(0xFF927641), false, false};
  }
  if (status == u"weak"_s) {
    return {u"待巩固"_s, QColor::fromRgba(0xFF8A715B), false, true};
  }
  return {u"未接触"_s, QColor::fromRgba(0xFF788699), false, false};
}

// Derives everything from its arguments and keeps no state, so update() can compare two results to
// detect a change.
PracticeHubFigures practiceHubFigures(const Json& overview, const std::vector<CatalogNode>& units,
                                      const AsyncState<Json>& mastery) {
  PracticeHubFigures figures;
  const bool failed = mastery.hasError();
  if (failed) {
    figures.status = u"failure"_s;
    figures.failureText = errorText(mastery.error);
  } else if (!mastery.loading || mastery.hasValue()) {
    // A reload that still holds an earlier value stays on the summary; "loading" appears only
    // while there is nothing to show.
    figures.status = u"summary"_s;
  } else {
    figures.status = u"loading"_s;
  }

  // While a failure is attached (also during the automatic retries, when an
  // earlier value may still be held) every point shows as untouched.
  QHash<QString, const Json*> items;
  // The map holds pointers into the mastery value, so that value must stay unchanged until the
  // loop over the units is done.
  if (!failed && mastery.value) {
    const Json& value = *mastery.value;
    const auto list = value.is_object() ? value.find("items") : value.end();
    if (list != value.end() && list->is_array()) {
      for (const Json& item : *list) {
        if (const auto id = lenient::text(item, "knowledgeId")) {
          items.insert(*id, &item);  // a later item for the same point counts
        }
      }
    }
  }

  // The catalogue decides which points appear: mastery items for points outside these units are
  // ignored, and a point listed under two lessons gets two cells and counts twice.
  for (const CatalogNode& unit : units) {
    UnitMapFigures map{unit.label, {}};
    for (const CatalogNode& lesson : unit.children) {
      for (const CatalogNode& point : lesson.children) {
        const Json* item = items.value(point.id);
        const KnowledgeStatus status = knowledgeStatus(
            item != nullptr ? lenient::text(*item, "status").value_or(u"new"_s) : u"new"_s);
        map.cells.push_back({point.label, status.text, status.colour});
        if (status.mastered) {
          ++figures.mastered;
        }
        if (status.weak) {
          ++figures.weak;
          // Dereferencing item is sound here: without an item the status is "new", which is never
          // weak.
          figures.weakPoints.push_back(
              {u"待巩固 · "_s + point.label, u"累计错 "_s + errorCount(*item) + u" 次"_s});
        }
      }
    }
    // A unit whose lessons have no points gets no map, so no bare heading is shown.
    if (!map.cells.empty()) {
      figures.units.push_back(std::move(map));
    }
  }
  figures.summaryText = u"已掌握 "_s + QString::number(figures.mastered) + u" · 待巩固 "_s +
                        QString::number(figures.weak);

  // Without these fields the line reads 0/3 and the button is enabled; at 3/3 the comparison fails
  // and the button is disabled with its finished text.
  figures.roundsDone = lenient::wholeNumber(overview, "recommendationRounds").value_or(0);
  figures.roundLimit = lenient::wholeNumber(overview, "recommendationLimit").value_or(3);
  // An empty text names no point; it counts as no target.
  figures.target = lenient::text(overview, "weakTarget");
  if (figures.target && figures.target->isEmpty()) {
    figures.target.reset();
  }
  figures.headline = figures.target ? u"为你推荐针对性练习"_s : u"试试拓展练习"_s;
  figures.targetLine =
      figures.target ? u"优先巩固「"_s + *figures.target + u"」"_s : u"目前没有需要补的内容"_s;
  figures.roundsLine = u"今日已练 "_s + QString::number(figures.roundsDone) + u"/"_s +
                       QString::number(figures.roundLimit) + u" 轮"_s;
  figures.buttonEnabled = figures.roundsDone < figures.roundLimit;
  figures.buttonText = figures.buttonEnabled ? u"开始推荐练习"_s : u"今日推荐已练完"_s;
  return figures;
}

StudentPracticeHubState::StudentPracticeHubState(ServiceContainer& container,
                                                 PracticeHubActions actions, QObject* parent)
    : QObject(parent), container_(&container), actions_(std::move(actions)) {
  mastery_ = container.watch(studentMasteryProvider, [this] { update(); });
  update();
}

// subjectChanged is emitted before update(), so its listeners still see the figures of the
// previous inputs.
void StudentPracticeHubState::setInputs(const Json& overview, const std::vector<CatalogNode>& units,
                                        Subject subject) {
  overview_ = overview;
  units_ = units;
  if (subject_ != subject) {
    subject_ = subject;
    Q_EMIT subjectChanged();
  }
  update();
}

QStringList StudentPracticeHubState::subjectLabels() {
  return {label(Subject::math), label(Subject::chinese)};
}

void StudentPracticeHubState::update() {
  PracticeHubFigures next = practiceHubFigures(overview_, units_, mastery_.state());
  // Figures always carry a status once derived; equal figures leave the
  // view (and its repeated cells) as they are.
  if (!figures_.status.isEmpty() && next == figures_) {
    return;
  }
  figures_ = std::move(next);
  Q_EMIT figuresChanged();
}

void StudentPracticeHubState::retry() {
  if (container_) {
    container_->invalidate(studentMasteryProvider);
  }
}

// Only passes the choice on; subject_ itself changes when setInputs brings the new subject back.
// Other indexes are ignored.
void StudentPracticeHubState::chooseSubject(int index) {
  if ((index == 0 || index == 1) && actions_.changeSubject) {
    actions_.changeSubject(index == 0 ? Subject::math : Subject::chinese);
  }
}

void StudentPracticeHubState::recommend() {
  // Checks the limit again here, so a call made while the button is disabled starts no round.
  if (figures_.buttonEnabled && actions_.recommend) {
    actions_.recommend();
  }
}

}  // namespace kivo
