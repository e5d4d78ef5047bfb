/*
 * Turns one volume's units and a map of lesson progress into what the catalog's views show, and
 * carries a tap on a lesson through to the page of a study activity. Status, counters and tiles
 * are derived from the progress map on each request, so new progress needs just a rebuild of the
 * rows and a change signal; the row model then compares old and new rows and reports the
 * differences. The lesson detail runs an optional check, loads the lesson's content and pushes the
 * activity page. Those steps are coroutines that may outlive the screen that began them, so they
 * hold shared or guarded pointers and test the guarded ones again after waiting.
 */
#include "presentation/catalog/catalog_screen.h"

#include "data/study_records.h"
#include "data/study_repository.h"
#include "presentation/container/study_providers.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/shared/screen_operation.h"

#include <stdexcept>
#include <utility>

KIVO_LINK_QML_MODULE(Kivo_School_Catalog)

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

// Strict on type: a missing key, null, the number 1 or the string "true" all count as false. The
// type is tested before the value is read as a bool.
bool isTrue(const Json& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

const QUrl kLessonPage = kivoViewUrl(u"Kivo.School.Catalog", u"CatalogLessonScreen.qml");

}  // namespace

// --- Lesson status ---

LessonStatus lessonStatus(const QString& lessonId, const QHash<QString, Json>& progress) {
  const auto found = progress.constFind(lessonId);
  // An entry that is not a JSON object is treated like a missing one, so the key lookups below run
  // on objects alone.
  if (found == progress.constEnd() || !found->is_object()) {
    return LessonStatus::notStarted;
  }
  const Json& entry = *found;
  if (isTrue(entry, "warmup") && isTrue(entry, "reading") && isTrue(entry, "practice")) {
    return LessonStatus::complete;
  }
  // Parts done so far do not matter here: warmup and reading true with practice false gives
  // studying if lastStudy is set, and not started if it is missing or null.
  const auto lastStudy = entry.find("lastStudy");
  if (lastStudy != entry.end() && !lastStudy->is_null()) {
    return LessonStatus::studying;
  }
  return LessonStatus::notStarted;
}

// The switch has no default, so a compiler can warn when a new status is added without a text; the
// last return also serves notStarted.
QString statusText(LessonStatus status) {
  switch (status) {
    case LessonStatus::complete:
      return u"已完成"_s;
    case LessonStatus::studying:
      return u"学习中"_s;
    case LessonStatus::notStarted:
      break;
  }
  return u"未开始"_s;
}

QColor statusColor(LessonStatus status) {
  switch (status) {
    case LessonStatus::complete:
      // fromRgba reads 0xAARRGGBB, so the leading FF makes the colour opaque.
      return QColor::fromRgba(0xFF467057);
    case LessonStatus::studying:
      return QColor::fromRgba(0xFFA46B19);
    case LessonStatus::notStarted:
      break;
  }
  return QColor::fromRgba(0xFF4C6079);
}

// The total takes in children of every kind, so it can be larger than the number of tiles
// lessonTiles makes for the same unit. A unit without children gives "0/0".
QString unitCounter(const CatalogNode& unit, const QHash<QString, Json>& progress) {
  qsizetype done = 0;
  for (const CatalogNode& child : unit.children) {
    if (lessonStatus(child.id, progress) == LessonStatus::complete) {
      ++done;
    }
  }
  return QString::number(done) + u"/"_s + QString::number(unit.children.size());
}

// The kivo:: prefix is needed: inside the struct the plain name finds this member, which takes no
// argument, and hides the free function.
QString LessonTile::statusText() const { return kivo::statusText(status); }

QColor LessonTile::color() const { return statusColor(status); }

// --- The units of one volume ---

CatalogUnitList::CatalogUnitList(QObject* parent) : QAbstractListModel(parent) {}

int CatalogUnitList::rowCount(const QModelIndex& parent) const {
  // The list is flat: rows hang under the invalid root index, and an actual row has no children.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CatalogUnitList::data(const QModelIndex& index, int role) const {
  // Refuses an invalid index, one of another model and a row past the end, so the at() below stays
  // in range.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const CatalogUnitRow& row = rows_.at(index.row());
  switch (role) {
    case UnitIdRole:
      return row.unitId;
    case Qt::DisplayRole:
    case LabelRole:
      return row.label;
    case CounterRole:
      return row.counter;
    case TilesRole:
      return QVariant::fromValue(row.tiles);
    case ExpandedRole:
      return row.expanded;
    default:
      return {};
  }
}

QHash<int, QByteArray> CatalogUnitList::roleNames() const {
  // These names replace the base class's defaults, so Qt::DisplayRole still answers in data() but
  // has no name of its own in QML.
  return {{UnitIdRole, "unitId"},
          {LabelRole, "label"},
          {CounterRole, "counter"},
          {TilesRole, "tiles"},
          {ExpandedRole, "expanded"}};
}

void CatalogUnitList::setRows(QList<CatalogUnitRow> rows) {
  // Rows are matched by position, not by unit id: with an equal count, two units that swap places
  // are reported as changed fields of both rows, not as a move.
  if (rows.size() != rows_.size()) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (qsizetype index = 0; index < rows.size(); ++index) {
    const CatalogUnitRow& before = rows_.at(index);
    const CatalogUnitRow& after = rows.at(index);
    QList<int> roles;
    if (before.unitId != after.unitId) {
      roles << UnitIdRole;
    }
    if (before.label != after.label) {
      // Both roles return the label, so both have to be announced.
      roles << Qt::DisplayRole << LabelRole;
    }
    if (before.counter != after.counter) {
      roles << CounterRole;
    }
    // Tiles compare by all their fields, status included, so a lesson that changes status shows up
    // here even when the unit's counter stays the same.
    if (before.tiles != after.tiles) {
      roles << TilesRole;
    }
    if (before.expanded != after.expanded) {
      roles << ExpandedRole;
    }
    // An empty role list in dataChanged means that every role may have changed, so an unchanged
    // row must be skipped rather than announced.
    if (roles.isEmpty()) {
      continue;
    }
    // Stored before the signal, since views read the new values through data() while it is being
    // handled. The roles had to be gathered first, as `before` refers to the row overwritten here.
    rows_[index] = after;
    const QModelIndex changed = this->index(int(index));
    Q_EMIT dataChanged(changed, changed, roles);
  }
}

CatalogUnitsState::CatalogUnitsState(std::vector<CatalogNode> units,
                                     std::function<void(CatalogNode)> openLesson, QObject* parent)
    : QObject(parent),
      units_(std::move(units)),
      openLesson_(std::move(openLesson)),
      unitList_(new CatalogUnitList(this)) {
  // The first unit starts open. Its id is read from the member, because the parameter has already
  // been moved from.
  if (!units_.empty()) {
    expanded_.insert(units_.front().id, true);
  }
  updateUnitList();
}

void CatalogUnitsState::setProgress(QHash<QString, Json> progress) {
  progress_ = std::move(progress);
  updateUnitList();
  // Sent although the selection itself is unchanged: selectedTiles takes its statuses from the
  // progress and is notified by this signal.
  Q_EMIT selectionChanged();
}

// Builds every row afresh and leaves it to setRows to find what changed. If one lesson of five is
// finished, its unit's counter goes from "1/5" to "2/5" and just the counter and tiles roles of
// that row are signalled.
void CatalogUnitsState::updateUnitList() {
  QList<CatalogUnitRow> rows;
  rows.reserve(qsizetype(units_.size()));
  for (const CatalogNode& unit : units_) {
    rows.append({unit.id, unit.label, unitCounter(unit, progress_), lessonTiles(unit),
                 isExpanded(unit.id)});
  }
  unitList_->setRows(std::move(rows));
}

bool CatalogUnitsState::complete(const QString& lessonId) const {
  return lessonStatus(lessonId, progress_) == LessonStatus::complete;
}

QList<LessonTile> CatalogUnitsState::lessonTiles(const CatalogNode& unit, bool preview,
                                                 const CatalogNode* selectedLesson) const {
  QList<LessonTile> tiles;
  for (const CatalogNode& child : unit.children) {
    if (child.kind != CatalogKind::lesson) {
      continue;
    }
    LessonTile tile;
    tile.id = u"lesson-"_s + child.id;
    tile.lessonId = child.id;
    tile.label = child.label;
    tile.status = lessonStatus(child.id, progress_);
    // Both conditions are needed: the model's rows use the default arguments and so carry no
    // highlight, while selectedTiles passes true and the current lesson.
    tile.highlighted = preview && selectedLesson != nullptr && selectedLesson->id == child.id;
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

// The pointer leads into units_, which is filled in the constructor and not changed afterwards, so
// it stays valid as long as this object. A stored id that matches no unit falls back to the first
// unit.
const CatalogNode* CatalogUnitsState::selectedUnit() const {
  if (units_.empty()) {
    return nullptr;
  }
  if (selectedUnitId_) {
    for (const CatalogNode& unit : units_) {
      if (unit.id == *selectedUnitId_) {
        return &unit;
      }
    }
  }
  return &units_.front();
}

const CatalogNode* CatalogUnitsState::selectedLesson() const {
  const CatalogNode* unit = selectedUnit();
  if (unit == nullptr) {
    return nullptr;
  }
  // Only lessons can be selected: they are what the tiles show and what
  // "进入课时" opens.
  const CatalogNode* first = nullptr;
  // One pass does both jobs: it returns the chosen lesson when it meets it and remembers the first
  // lesson as the fallback. A chosen id that belongs to another unit therefore ends in this unit's
  // first lesson.
  for (const CatalogNode& child : unit->children) {
    if (child.kind != CatalogKind::lesson) {
      continue;
    }
    if (selectedLessonId_ && child.id == *selectedLessonId_) {
      return &child;
    }
    if (first == nullptr) {
      first = &child;
    }
  }
  return first;
}

bool CatalogUnitsState::isExpanded(const QString& unitId) const {
  // A unit with no entry counts as closed.
  return expanded_.value(unitId, false);
}

QString CatalogUnitsState::selectedUnitId() const {
  const CatalogNode* unit = selectedUnit();
  return unit != nullptr ? unit->id : QString();
}

QString CatalogUnitsState::selectedUnitLabel() const {
  const CatalogNode* unit = selectedUnit();
  return unit != nullptr ? unit->label : QString();
}

QList<LessonTile> CatalogUnitsState::selectedTiles() const {
  const CatalogNode* unit = selectedUnit();
  return unit != nullptr ? lessonTiles(*unit, true, selectedLesson()) : QList<LessonTile>();
}

QString CatalogUnitsState::selectedLessonId() const {
  const CatalogNode* lesson = selectedLesson();
  return lesson != nullptr ? lesson->id : QString();
}

QString CatalogUnitsState::selectedLessonLabel() const {
  const CatalogNode* lesson = selectedLesson();
  return lesson != nullptr ? lesson->label : QString();
}

QStringList CatalogUnitsState::selectedLessonPoints() const {
  QStringList labels;
  if (const CatalogNode* lesson = selectedLesson()) {
    for (const CatalogNode& point : lesson->children) {
      labels << point.label;
    }
  }
  return labels;
}

void CatalogUnitsState::selectUnit(const QString& unitId) {
  selectedUnitId_ = unitId;
  // Dropping the lesson choice makes selectedLesson fall back to the new unit's first lesson.
  // Choosing the current unit again has the same effect.
  selectedLessonId_.reset();
  Q_EMIT selectionChanged();
}

// Looks through all units, not just the selected one, because the stacked layout shows tiles of
// every open section.
const CatalogNode* CatalogUnitsState::findLesson(const QString& lessonId) const {
  for (const CatalogNode& unit : units_) {
    for (const CatalogNode& child : unit.children) {
      if (child.kind == CatalogKind::lesson && child.id == lessonId) {
        return &child;
      }
    }
  }
  return nullptr;
}

void CatalogUnitsState::tapLesson(const QString& lessonId, bool preview) {
  const CatalogNode* lesson = findLesson(lessonId);
  if (lesson == nullptr) {
    return;
  }
  const CatalogNode* selected = selectedLesson();
  // The comparison uses the computed selection, so the fallback counts too. With lessons A and B
  // and nothing chosen yet, a preview tap on A opens it at once, while B needs one tap to be
  // selected and a second to open.
  if (preview && (selected == nullptr || selected->id != lessonId)) {
    selectedLessonId_ = lessonId;
    Q_EMIT selectionChanged();
    return;
  }
  open(*lesson);
}

void CatalogUnitsState::enterSelected() {
  if (const CatalogNode* lesson = selectedLesson()) {
    open(*lesson);
  }
}

void CatalogUnitsState::open(const CatalogNode& lesson) {
  // Calling an empty std::function throws, so without a callback a tap does nothing.
  if (openLesson_) {
    // A copy: the callback may rebuild what the node lives in.
    openLesson_(CatalogNode(lesson));
  }
}

void CatalogUnitsState::setExpanded(const QString& unitId, bool expanded) {
  if (isExpanded(unitId) == expanded) {
    return;
  }
  expanded_.insert(unitId, expanded);
  // The model alone reports this change; the selection properties do not depend on the open
  // sections, so selectionChanged is not sent.
  updateUnitList();
}

// --- Activity pages ---

namespace {

// `completed` reaches the video page alone and is dropped for the other kinds. The session and the
// repository are passed by reference, so the caller has to keep them alive while the page is in
// use.
StudyPages::Page activityPage(StudyPages& screens, const QString& kind, const LessonBundle& bundle,
                              const SchoolSession& session, StudyRepository& study,
                              std::function<void()> completed) {
  if (kind == QLatin1String(records::kinds::kVideo)) {
    return screens.video(bundle, session, study, std::move(completed));
  }
  if (kind == QLatin1String(records::kinds::kReading)) {
    return screens.reading(bundle, session, study);
  }
  // Any kind other than video, reading or warm-up, unknown names included, becomes a practice
  // round.
  const StudyMode mode = kind == name(StudyMode::warmup) ? StudyMode::warmup : StudyMode::practice;
  return screens.practice(session, study, mode, bundle);
}

// The video's completion: the warm-up round of the same lesson takes the
// video page's place, and its route is kept in `warmupRoute`. It does nothing
// once the video page has gone (closed, or already replaced), which also
// keeps `screens` and `study` from being used after the operation that lent
// them has ended.
std::function<void()> warmupInPlaceOf(std::shared_ptr<QPointer<Route>> videoRoute,
                                      std::shared_ptr<QPointer<Route>> warmupRoute,
                                      QPointer<Navigator> navigator,
                                      std::shared_ptr<StudyPages> screens, LessonBundle bundle,
                                      SchoolSession session,
                                      std::shared_ptr<StudyRepository> study) {
  return [videoRoute = std::move(videoRoute), warmupRoute = std::move(warmupRoute),
          navigator = std::move(navigator), screens = std::move(screens),
          bundle = std::move(bundle), session = std::move(session), study = std::move(study)] {
    // Still null if completion comes before openLessonActivity has stored the pushed route; the
    // callback then does nothing.
    Route* route = videoRoute->data();
    if (!navigator || route == nullptr || !route->isOpen()) {
      return;
    }
    const StudyPages::Page page = screens->practice(session, *study, StudyMode::warmup, bundle);
    if (page.url.isEmpty()) {
      // No practice screen yet: the finished video simply closes.
      delete page.state;
      // The page state was not handed to the navigator, so it is deleted here before the route
      // closes.
      route->close();
      return;
    }
    *warmupRoute = navigator->replace(route, page.url, page.state);
  };
}

}  // namespace

// Everything is taken by value because a coroutine keeps its own copies of such parameters across
// each wait; references could dangle once the caller has returned.
QCoro::Task<void> openLessonActivity(QPointer<QObject> screen, QPointer<Navigator> navigator,
                                     QString lessonId, QString kind,
                                     std::shared_ptr<StudyRepository> study, SchoolSession session,
                                     std::shared_ptr<StudyPages> screens) {
  auto loading = study->bundle(session, lessonId);
  const LessonBundle bundle = co_await std::move(loading);
  // The user may have left while the content was loading, so the guarded pointers are tested after
  // the wait, before anything is pushed.
  if (!screen || !navigator || !screens) {
    co_return;
  }
  // The callback has to exist before the page, and the page before its route. These shared cells
  // break the circle: the callback holds them now, and the routes are written into them later.
  auto videoRoute = std::make_shared<QPointer<Route>>();
  auto warmupRoute = std::make_shared<QPointer<Route>>();
  std::function<void()> completed =
      warmupInPlaceOf(videoRoute, warmupRoute, navigator, screens, bundle, session, study);
  const StudyPages::Page page =
      activityPage(*screens, kind, bundle, session, *study, std::move(completed));
  if (page.url.isEmpty()) {
    // The screens of this kind are not available in this build.
    delete page.state;
    co_return;
  }
  // From here until the end the coroutine stays suspended while the page is open, and its own
  // `study` pointer keeps alive the repository that the page was given by reference.
  Route* route = navigator->push(page.url, page.state);
  *videoRoute = route;
  auto closing = route->closed();
  co_await std::move(closing);
  // The study goes on in the warm-up that took the video's place: its
  // answers need the study session until it is closed too.
  if (Route* warmup = warmupRoute->data()) {
    // Reached just when a warm-up replaced the video; for other kinds the cell stays null and the
    // activity ends with its first page.
    auto warmupClosing = warmup->closed();
    co_await std::move(warmupClosing);
  }
}

// --- The lesson detail ---

CatalogLessonScreenState::CatalogLessonScreenState(ServiceContainer& container,
                                                   Navigator& navigator, SchoolSession session,
                                                   CatalogNode lesson,
                                                   std::function<QCoro::Task<bool>()> studyCheck,
                                                   std::shared_ptr<StudyPages> screens,
                                                   QObject* parent)
    : QObject(parent),
      container_(container),
      navigator_(&navigator),
      session_(std::move(session)),
      lesson_(std::move(lesson)),
      studyCheck_(std::move(studyCheck)),
      screens_(std::move(screens)) {}

QStringList CatalogLessonScreenState::points() const {
  QStringList labels;
  for (const CatalogNode& point : lesson_.children) {
    labels << point.label;
  }
  return labels;
}

// QML cannot await a task, so the coroutine is started here and left to run by itself.
void CatalogLessonScreenState::startStudy(const QString& kind) { runDetached(study(kind)); }

QCoro::Task<void> CatalogLessonScreenState::study(QString kind) {
  // The operation reads and sets the busy flag through these two members and reports messages
  // through the callback.
  ScreenOperation operation(this, &CatalogLessonScreenState::busy,
                            &CatalogLessonScreenState::setBusy,
                            [this](const QString& text) { showSnackBar(this, text); });
  // The run holds the pages and the repository, so they outlive the
  // activity even when the detail goes first.
  auto running = runScreenOperation(
      std::move(operation),
      [self = QPointer<QObject>(this), navigator = navigator_, container = &container_,
       check = studyCheck_, session = session_, lessonId = lesson_.id, kind, screens = screens_] {
        // The lambda is not a coroutine itself: checkAndOpen copies these values into its own
        // frame, so the task does not depend on the lambda's captures living on.
        return checkAndOpen(self, navigator, container->read(studyProvider), check, session,
                            lessonId, kind, screens);
      });
  co_await std::move(running);
}

// Static on purpose of lifetime: with no `this`, it can go on after the detail page is deleted and
// reaches the page just through `self`.
QCoro::Task<void> CatalogLessonScreenState::checkAndOpen(
    QPointer<QObject> self, QPointer<Navigator> navigator, std::shared_ptr<StudyRepository> study,
    std::function<QCoro::Task<bool>()> studyCheck, SchoolSession session, QString lessonId,
    QString kind, std::shared_ptr<StudyPages> screens) {
  // Without a check the study is allowed. A check that answers false ends the run with nothing
  // opened and no message from here.
  bool allowed = true;
  if (studyCheck) {
    auto checking = studyCheck();
    allowed = co_await std::move(checking);
  }
  // The check may have taken a while, so the page and the navigator are tested again before
  // loading starts.
  if (allowed && self && navigator) {
    auto opening = openLessonActivity(self, navigator, lessonId, kind, std::move(study),
                                      std::move(session), std::move(screens));
    co_await std::move(opening);
  }
}

void CatalogLessonScreenState::setBusy(bool busy) {
  // Signals on a real change only, so bindings are not run again for the same value.
  if (busy_ != busy) {
    busy_ = busy;
    Q_EMIT busyChanged();
  }
}

// Not a coroutine: the page is pushed during the call itself, and the returned task serves for
// waiting. The session and the lesson are moved into the page's state, so the caller's own nodes
// may be rebuilt while the page is open.
QCoro::Task<void> openLessonDetail(Navigator& navigator, ServiceContainer& container,
                                   SchoolSession session, CatalogNode lesson,
                                   std::function<QCoro::Task<bool>()> studyCheck,
                                   std::shared_ptr<StudyPages> screens) {
  auto* state =
      new CatalogLessonScreenState(container, navigator, std::move(session), std::move(lesson),
                                   std::move(studyCheck), std::move(screens));
  return navigator.push(kLessonPage, state)->ended();
}

}  // namespace kivo
