/*
 * Drives the student's home screen: it holds the chosen tab, grade, term and subject, watches the
 * overview, session and catalogue, and turns what they hold into texts, statuses and two child
 * views for QML. A change of input emits its signals and, where the child views depend on it, runs
 * rebuildViews, which creates, refreshes or drops them. The startX methods run awaitable
 * operations detached; those that open study go through the study guard before an activity and
 * through endStudy afterwards. Coroutines that may outlive the screen hold a QPointer to it and
 * test that after each wait before touching members.
 */
#include "presentation/home/student_home.h"

#include "container/platform_components.h"
#include "domain/errors.h"
#include "presentation/catalog/catalog_screen.h"
#include "presentation/home/profile_form.h"
#include "presentation/home/student_dashboard.h"
#include "presentation/home/student_practice_hub.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/shared/screen_operation.h"

#include <QDateTime>
#include <QGuiApplication>

#include <stdexcept>

KIVO_LINK_QML_MODULE(Kivo_School_Home)

namespace kivo {

namespace {

// An already finished task, so that plain functions returning a Task can leave early without being
// coroutines themselves.
QCoro::Task<void> nothing() { co_return; }

using namespace Qt::StringLiterals;

// The answer for a study check whose home is gone: study may not go on.
QCoro::Task<bool> refused() { co_return false; }

// The chosen volume's units inside the catalogue, or null.
const std::vector<CatalogNode>* unitsIn(const CatalogBook& catalog, int grade, int term) {
  // The first node with the grade decides. If it lacks the term the result is null, even if a
  // later node repeats the grade. The pointer leads into the catalogue passed in and is valid only
  // as long as that catalogue is unchanged.
  for (const CatalogNode& gradeNode : catalog.nodes) {
    if (gradeNode.grade != grade) {
      continue;
    }
    for (const CatalogNode& termNode : gradeNode.children) {
      if (termNode.term == term) {
        return &termNode.children;
      }
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace

// Picks the shortest wording that is still unambiguous. Both arguments must be in the same time
// zone, since their calendar days are compared.
QString offlineNoteText(const QDateTime& storedAt, const QDateTime& now) {
  const QDate day = storedAt.date();
  const QString time = storedAt.toString(u"HH:mm"_s);
  QString when;
  if (day == now.date()) {
    when = u"今天 "_s + time;
  } else if (day == now.date().addDays(-1)) {
    when = u"昨天 "_s + time;
  } else if (day.year() == now.date().year()) {
    // Day and month are not padded: 5 March gives "3月5日".
    when = u"%1月%2日 "_s.arg(day.month()).arg(day.day()) + time;
  } else {
    when = u"%1年%2月%3日 "_s.arg(day.year()).arg(day.month()).arg(day.day()) + time;
  }
  return u"现在连不上网络，这里显示的是"_s + when + u"的内容。"_s;
}

// Returns a copy, so the result stays valid after the catalogue changes. A null catalogue, a
// missing node and a volume without units all give an empty list.
std::vector<CatalogNode> volumeUnits(const CatalogBook* catalog, int grade, int term) {
  const std::vector<CatalogNode>* units =
      catalog != nullptr ? unitsIn(*catalog, grade, term) : nullptr;
  return units != nullptr ? *units : std::vector<CatalogNode>();
}

StudentHomeState::StudentHomeState(ServiceContainer& container, Navigator& navigator,
                                   SchoolSession session, StudentHomeServices services,
                                   QObject* parent)
    : QObject(parent),
      container_(container),
      navigator_(&navigator),
      session_(std::move(session)),
      services_(std::move(services)) {
  // Must be settled before the guard is built, because the guard is handed this clock.
  if (!services_.clock) {
    services_.clock = std::make_shared<SteadyClock>();
  }
  // The guard asks for the session through the lambda instead of keeping a copy, so it sees the
  // profile that followSession stores later.
  guard_ = std::make_unique<StudyGuard>(
      container_, navigator_, [this] { return session_; }, services_.clock, this);
  connect(guard_.get(), &StudyGuard::changed, this, &StudentHomeState::guardChanged);
  connect(guard_.get(), &StudyGuard::refusalChanged, this, &StudentHomeState::refusalChanged);
  overview_ = container_.watch(overviewProvider, [this] {
    Q_EMIT overviewChanged();
    rebuildViews();
  });
  sessionWatch_ = container_.watch(sessionProvider, [this] { followSession(); });
  // The return to the foreground: a change into the active state from any
  // other one.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The state at creation is the starting point for the comparison in applicationStateChanged,
    // so the first change is judged against the real state and not the member's default.
    appState_ = app->applicationState();
    connect(app, &QGuiApplication::applicationStateChanged, this,
            &StudentHomeState::applicationStateChanged);
  }
}

// The guard goes first, while the members its callbacks read still exist. The two child views are
// created without this object as parent, so they are deleted by hand; either may be null.
StudentHomeState::~StudentHomeState() {
  guard_.reset();
  delete practiceHub_;
  delete catalogUnits_;
}

void StudentHomeState::applicationStateChanged(Qt::ApplicationState state) {
  // Computed before appState_ is overwritten, since it needs the previous state. Inactive to
  // active counts as a return; active to active does not.
  const bool resumed = state == Qt::ApplicationActive && appState_ != Qt::ApplicationActive;
  appState_ = state;
  if (resumed) {
    startRefresh();
    resumeSync();
  }
}

void StudentHomeState::followSession() {
  // A profile save keeps the student: the home follows the new profile. A
  // change of student replaces this home altogether (the root view does it).
  const auto& state = sessionWatch_.state();
  // Two levels: the outer value is missing while nothing is loaded, the inner one when nobody is
  // signed in. In both cases the home keeps its last session.
  if (!state.value || !*state.value) {
    return;
  }
  const SchoolSession& current = **state.value;
  if (current.role != SchoolRole::student || current.subjectId != session_.subjectId) {
    return;
  }
  // The grade and term filters are left alone here. Once read or set they no longer follow the
  // session; editProfile moves them itself after a save.
  session_ = current;
  Q_EMIT sessionChanged();
}

// --- Tabs and filters ---

void StudentHomeState::selectTab(int tab) {
  // Tabs run from 0 to 3. Other numbers are ignored, and so is the current tab, which keeps its
  // views and subscription.
  if (tab < 0 || tab > 3 || tab == tab_) {
    return;
  }
  tab_ = tab;
  Q_EMIT tabChanged();
  // Before rebuildViews, because the child views are derived from the catalogue subscription that
  // this call starts or ends.
  followCatalog();
  rebuildViews();
}

// The default is taken from the child's profile, or 1 without one, and is fixed at the first read.
// That is why this getter is not const.
int StudentHomeState::grade() {
  if (!grade_) {
    grade_ = session_.child ? session_.child->grade : 1;
  }
  return *grade_;
}

int StudentHomeState::term() {
  if (!term_) {
    term_ = session_.child ? session_.child->term : 1;
  }
  return *term_;
}

void StudentHomeState::setGrade(int grade) {
  // An unset filter differs from every number, so the first call stores and signals even when it
  // matches the default that grade() would give.
  if (grade_ == grade) {
    return;
  }
  grade_ = grade;
  Q_EMIT filtersChanged();
  Q_EMIT catalogChanged();
  rebuildViews();
}

void StudentHomeState::setTerm(int term) {
  if (term_ == term) {
    return;
  }
  term_ = term;
  Q_EMIT filtersChanged();
  Q_EMIT catalogChanged();
  rebuildViews();
}

void StudentHomeState::setSubject(Subject subject) {
  if (subject_ == subject) {
    return;
  }
  subject_ = subject;
  Q_EMIT filtersChanged();
  // No catalogChanged is emitted here: followCatalog does so when it swaps the subscription, and
  // on tabs without a catalogue there is nothing to swap.
  followCatalog();
  rebuildViews();
}

void StudentHomeState::setSubjectIndex(int index) {
  // The counterpart of subjectIndex. Any index other than 1 means mathematics.
  setSubject(index == 1 ? Subject::chinese : Subject::math);
}

void StudentHomeState::followCatalog() {
  // The catalogue is watched only while the courses or practice tab shows.
  const bool wanted = tab_ == 1 || tab_ == 2;
  if (!wanted) {
    // catalogSubject_ names the subject being watched and is set exactly while a watch is held, so
    // it also tells whether there is anything to drop.
    if (catalogSubject_) {
      catalogSubject_.reset();
      catalog_.reset();
      Q_EMIT catalogChanged();
    }
    return;
  }
  // Moving between tabs 1 and 2 with the same subject keeps the subscription and the loaded
  // catalogue.
  if (catalogSubject_ == subject_) {
    return;
  }
  catalogSubject_ = subject_;
  catalog_ = container_.watch(catalogProvider(subject_), [this] {
    Q_EMIT catalogChanged();
    rebuildViews();
  });
  // Signals at once, so the view leaves the previous subject's units without waiting for the new
  // watch to report.
  Q_EMIT catalogChanged();
  updateCatalogUnits();
}

void StudentHomeState::rebuildViews() {
  updatePracticeHub();
  updateCatalogUnits();
}

void StudentHomeState::updateCatalogUnits() {
  // Only while the courses tab shows a volume with units.
  const bool shown = tab_ == 1 && catalogStatus() == u"units"_s;
  // A catalogue of another version may bring other units: a fresh view too.
  const QString key = shown ? u"%1/%2/%3/%4"_s.arg(grade()).arg(term()).arg(
                                  name(subject_), catalog_.state().value->versionId)
                            : QString();
  // A changed key means another volume or version, or a switch between shown and hidden. While the
  // view stays hidden both keys are empty and nothing happens.
  if (key != catalogUnitsKey_ || (shown && catalogUnits_ == nullptr)) {
    CatalogUnitsState* old = std::exchange(catalogUnits_, nullptr);
    catalogUnitsKey_ = key;
    if (shown) {
      // The lesson callback lives in the child view and may run late, so it holds a weak pointer
      // to the home.
      QPointer<StudentHomeState> self(this);
      catalogUnits_ = new CatalogUnitsState(units(), [self](CatalogNode lesson) {
        if (self) {
          runDetached(self->open(std::move(lesson)));
        }
      });
      // Set before the signal, so the view's first reading already has the progress.
      catalogUnits_->setProgress(lessonProgress());
    }
    Q_EMIT catalogUnitsChanged();
    // Deleted only after the signal has moved readers to the new pointer, and then from the event
    // loop, so a call still running inside the old view can finish.
    if (old != nullptr) {
      old->deleteLater();
    }
    return;
  }
  // Same volume and version: only the progress is renewed, and the view object stays the same.
  if (catalogUnits_ != nullptr) {
    catalogUnits_->setProgress(lessonProgress());
  }
}

QObject* StudentHomeState::catalogUnits() const { return catalogUnits_; }

QHash<QString, Json> StudentHomeState::lessonProgress() const {
  QHash<QString, Json> progress;
  // The local copy keeps the JSON alive for the iterators below; overview() returns a temporary.
  const Json current = overview();
  const auto lessons = current.find("lessons");
  if (lessons == current.end() || !lessons->is_array()) {
    return progress;
  }
  for (const Json& lesson : *lessons) {
    if (!lesson.is_object()) {
      continue;
    }
    const auto id = lesson.find("id");
    if (id != lesson.end() && id->is_string()) {
      // With a repeated id the later lesson replaces the earlier one. Entries without a text id
      // are skipped.
      progress.insert(toQString(id->get<std::string>()), lesson);
    }
  }
  return progress;
}

// The hub exists only while tab 2 is shown. Leaving the tab drops it along with its mastery watch,
// and coming back builds a new one.
void StudentHomeState::updatePracticeHub() {
  if (tab_ != 2) {
    if (practiceHub_ != nullptr) {
      // The member is cleared before the signal, so whoever reads practiceHub in response gets
      // null and not the object about to be deleted.
      StudentPracticeHubState* hub = std::exchange(practiceHub_, nullptr);
      Q_EMIT practiceHubChanged();
      hub->deleteLater();
    }
    return;
  }
  if (practiceHub_ == nullptr) {
    QPointer<StudentHomeState> self(this);
    PracticeHubActions actions;
    actions.changeSubject = [self](Subject subject) {
      if (self) {
        self->setSubject(subject);
      }
    };
    actions.recommend = [self] {
      if (self) {
        self->startRecommend();
      }
    };
    practiceHub_ = new StudentPracticeHubState(container_, std::move(actions));
    // Given before the signal, so the hub is complete when the view first sees it.
    practiceHub_->setInputs(overview(), units(), subject_);
    Q_EMIT practiceHubChanged();
    return;
  }
  practiceHub_->setInputs(overview(), units(), subject_);
}

QObject* StudentHomeState::practiceHub() const { return practiceHub_; }

// --- What the tabs show ---

Json StudentHomeState::overview() const {
  const auto& state = overview_.state();
  // Anything but a JSON object becomes an empty object, so callers can look up keys without
  // checking the type first.
  return state.value && state.value->data.is_object() ? state.value->data : Json::object();
}

QString StudentHomeState::offlineNote() const {
  const auto& state = overview_.state();
  // A stored time on the value marks it as a kept copy. Without one the data came fresh and no
  // note is due.
  if (!state.value || !state.value->storedAt || overviewStatus() != u"dashboard"_s) {
    return {};
  }
  const auto& wall = container_.platform().wallClock;
  // The platform's clock wins when there is one; otherwise the system time is used. Both count
  // milliseconds since the epoch.
  const qint64 now = wall ? wall->nowMs() : QDateTime::currentMSecsSinceEpoch();
  return offlineNoteText(QDateTime::fromMSecsSinceEpoch(*state.value->storedAt),
                         QDateTime::fromMSecsSinceEpoch(now));
}

QString StudentHomeState::pointsText() const { return kivo::pointsText(overview()); }

QString StudentHomeState::overviewStatus() const {
  const auto& state = overview_.state();
  // A pending automatic retry shows the failure; the bar is for a load
  // without any overview (the first one, or a refresh after a failure).
  if (state.loading && !state.hasValue() && state.cause != LoadCause::Retry) {
    // A held value always wins over loading and failure: a refresh that fails over an existing
    // overview still gives "dashboard", and overviewError then carries the text.
    return u"loading"_s;
  }
  if (state.hasError() && !state.hasValue()) {
    return u"failure"_s;
  }
  return u"dashboard"_s;
}

QString StudentHomeState::overviewError() const {
  const auto& state = overview_.state();
  return state.hasError() ? errorText(state.error) : QString();
}

DashboardFigures StudentHomeState::dashboard() const { return dashboardFigures(overview()); }

QString StudentHomeState::catalogStatus() const {
  if (!catalog_.isActive()) {
    return {};
  }
  const auto& state = catalog_.state();
  // A refresh over a held catalogue keeps the units on screen instead of falling back to
  // "loading".
  const bool keepsShown = state.isRefreshing();
  if (state.loading && !keepsShown && state.cause != LoadCause::Retry) {
    return u"loading"_s;
  }
  if (state.hasError() && !state.hasValue()) {
    return u"failure"_s;
  }
  // Neither a value nor an error, for instance a retry that carries no error: still shown as
  // loading.
  if (!state.hasValue()) {
    return u"loading"_s;
  }
  const std::vector<CatalogNode>* held = heldUnits();
  return held == nullptr || held->empty() ? u"empty"_s : u"units"_s;
}

QString StudentHomeState::catalogError() const {
  if (!catalog_.isActive() || !catalog_.state().hasError()) {
    return {};
  }
  return errorText(catalog_.state().error);
}

const std::vector<CatalogNode>* StudentHomeState::heldUnits() const {
  if (!catalog_.isActive() || !catalog_.state().value) {
    return nullptr;
  }
  // grade() and term() store their default on first read, hence the cast in a const method. The
  // result points into the watched state, so use it at once and do not keep it; units() gives a
  // copy.
  auto* self = const_cast<StudentHomeState*>(this);
  return unitsIn(*catalog_.state().value, self->grade(), self->term());
}

std::vector<CatalogNode> StudentHomeState::units() const {
  const std::vector<CatalogNode>* held = heldUnits();
  return held != nullptr ? *held : std::vector<CatalogNode>();
}

QString StudentHomeState::profileTitle() const {
  return session_.child ? session_.child->nickname : u"学习档案"_s;
}

QString StudentHomeState::profileSubtitle() const {
  if (!session_.child) {
    return u"我的学习"_s;
  }
  // Term 1 is the first volume; any other number reads as the second.
  return session_.child->gradeLabel() + u" · "_s +
         (session_.child->term == 1 ? u"上册"_s : u"下册"_s);
}

// --- Refresh ---

void StudentHomeState::startRefresh() { runDetached(refresh()); }

void StudentHomeState::startPullRefresh() { runDetached(pullRefresh()); }

QCoro::Task<void> StudentHomeState::pullRefresh() {
  ScreenOperation operation;
  operation.screen = this;
  operation.setBusy = [this](bool pulling) {
    // A count and not a flag, so overlapping pulls work: with two running it goes 1, 2, 1, 0, and
    // pullRefreshing stays true until the last one ends.
    pulls_ += pulling ? 1 : -1;
    Q_EMIT pullRefreshingChanged();
  };
  auto running = runScreenOperation(std::move(operation), [this] { return refresh(); });
  co_await std::move(running);
}

QCoro::Task<void> StudentHomeState::refresh() {
  // Overview and mastery are only marked stale here. The operation waits for the catalogue reload
  // alone, and the other two report through their own watches.
  container_.invalidate(overviewProvider);
  container_.invalidate(studentMasteryProvider);
  ScreenOperation operation(this, [this](const QString& text) { showSnackBar(this, text); });
  auto running =
      runScreenOperation(std::move(operation),
                         [self = QPointer(this), container = QPointer(&container_),
                          subject = subject_] { return reloadCatalog(self, container, subject); });
  co_await std::move(running);
}

QCoro::Task<void> StudentHomeState::reloadCatalog(QPointer<StudentHomeState> self,
                                                  QPointer<ServiceContainer> container,
                                                  Subject subject) {
  std::optional<QString> heldVersion;
  // The held version is read before the invalidation; afterwards there would be nothing old to
  // compare with.
  const AsyncState<CatalogBook> held = container->read(catalogProvider(subject));
  if (held.value) {
    heldVersion = held.value->versionId;
  }
  container->invalidate(catalogProvider(subject));
  auto reloading = container->future(catalogProvider(subject));
  const CatalogBook reloaded = co_await std::move(reloading);
  // The message needs an earlier version and a different new one: "a" to "b" shows it, while a
  // first load or an unchanged version stays silent.
  if (self && heldVersion && *heldVersion != reloaded.versionId) {
    showSnackBar(self, u"目录已更新"_s);
  }
}

// --- Opening study ---

void StudentHomeState::startOpenFocusTask(int index) { runDetached(openFocusTask(index)); }

// Not a coroutine: the checks run at once, and the lesson and mode are copied into the task it
// returns, so the locals here may go.
QCoro::Task<void> StudentHomeState::openFocusTask(int index) {
  const Json current = overview();
  const auto focus = current.find("focus");
  const auto figures = dashboardFigures(current);
  // The index comes from the view and is checked against tasks derived afresh from the overview:
  // with three tasks only 0 to 2 open something.
  if (focus == current.end() || !focus->is_object() || index < 0 ||
      index >= static_cast<int>(figures.tasks.size())) {
    return nothing();
  }
  return openDashboardLesson(*focus, figures.tasks[static_cast<size_t>(index)].mode);
}

void StudentHomeState::startResumeLesson() { runDetached(resumeLesson()); }

QCoro::Task<void> StudentHomeState::resumeLesson() {
  const auto figures = dashboardFigures(overview());
  if (!figures.resume) {
    // With nothing to resume, the student is taken to the courses tab to pick a lesson.
    selectTab(1);
    return nothing();
  }
  return openDashboardLesson(*figures.resume, figures.resumeMode);
}

std::shared_ptr<StudyRepository> StudentHomeState::study() const {
  return container_.read(studyProvider);
}

QCoro::Task<void> StudentHomeState::open(CatalogNode lesson) {
  QPointer<StudentHomeState> self(this);
  if (services_.pages) {
    // A local share of the pages object keeps it alive through the wait, even if the home is
    // destroyed meanwhile.
    const auto pages = services_.pages;
    // Handed to the page so that it can ask for permission itself. Once the home is gone the
    // answer is no.
    std::function<QCoro::Task<bool>()> studyCheck = [self]() -> QCoro::Task<bool> {
      return self ? self->checkStudy(true) : refused();
    };
    auto opened = pages->openLesson(session_, std::move(lesson), std::move(studyCheck));
    co_await std::move(opened);
  }
  if (self) {
    auto ending = endStudy();
    co_await std::move(ending);
  }
}

QCoro::Task<void> StudentHomeState::openDashboardLesson(Json lesson, std::optional<QString> mode) {
  QPointer<StudentHomeState> self(this);
  const auto id = lesson.find("id");
  // A missing or non-text id becomes an empty string; nothing is rejected here.
  const QString lessonId =
      id != lesson.end() && id->is_string() ? toQString(id->get<std::string>()) : QString();
  // Copied once, so the steps after each wait use the session the student started with, even if
  // session_ has changed.
  const SchoolSession session = session_;

  // Without a mode the lesson's detail page opens through open(), which does the study check and
  // endStudy itself; hence the return before the code below.
  if (!mode) {
    try {
      const auto repository = container_.read(schoolRepositoryProvider);
      auto loading = repository->lesson(session, lessonId);
      CatalogNode node = co_await std::move(loading);
      if (self) {
        auto opening = open(std::move(node));
        co_await std::move(opening);
      }
    } catch (const std::runtime_error& failure) {
      if (self) {
        showSchoolError(self, failure);
      }
    }
    co_return;
  }

  try {
    auto checking = checkStudy(true);
    const bool allowed = co_await std::move(checking);
    // The order matters: self is tested before services_, which belongs to the home and may have
    // gone during the check.
    if (allowed && self && services_.pages) {
      const auto pages = services_.pages;
      auto opened = pages->openActivity(self, session, lessonId, *mode);
      co_await std::move(opened);
    }
  } catch (const std::runtime_error& failure) {
    if (self) {
      showSchoolError(self, failure);
    }
  }
  if (self) {
    // On every path, refused and failed included.
    auto ending = endStudy();
    co_await std::move(ending);
  }
}

QCoro::Task<void> StudentHomeState::endStudy() {
  QPointer<StudentHomeState> self(this);
  // The study session is finished before progress is reloaded. The home may vanish between the
  // two, in which case the reload is dropped.
  auto finishing = finishStudy();
  co_await std::move(finishing);
  if (self) {
    auto refreshing = refreshProgress();
    co_await std::move(refreshing);
  }
}

void StudentHomeState::startRecommend() { runDetached(recommend()); }

QCoro::Task<void> StudentHomeState::recommend() {
  QPointer<StudentHomeState> self(this);
  auto checking = checkStudy(true);
  const bool allowed = co_await std::move(checking);
  // Ends here both on a refusal and when the home has gone during the check; no member may be read
  // before this test.
  if (!allowed || !self) {
    co_return;
  }
  if (services_.pages) {
    const auto pages = services_.pages;
    auto opened = pages->openRecommendedRound(session_);
    co_await std::move(opened);
  }
  if (self) {
    auto ending = endStudy();
    co_await std::move(ending);
  }
}

// --- Profile and sign-out ---

void StudentHomeState::startEditProfile() { runDetached(editProfile()); }

QCoro::Task<void> StudentHomeState::editProfile() {
  QPointer<StudentHomeState> self(this);
  const SchoolSession current = session_;
  std::optional<ChildProfile> profile;
  // A supplied editor replaces the built-in form. Either way an empty result means there is no
  // saved profile to adopt.
  if (services_.editProfile) {
    auto editing = services_.editProfile(current);
    profile = co_await std::move(editing);
  } else {
    auto editing = editProfileWithForm(navigator_.data(), container_, current);
    profile = co_await std::move(editing);
  }
  if (!profile || !self) {
    co_return;
  }
  // The token stays, as the sign-in is the same. The student id and child data come from the saved
  // profile, and followSession compares that id.
  SchoolSession next;
  next.token = current.token;
  next.role = SchoolRole::student;
  next.subjectId = profile->id;
  next.child = *profile;
  try {
    const auto controller = container_.controller(sessionProvider);
    auto adopting = controller->authenticate(std::move(next));
    co_await std::move(adopting);
  } catch (const std::runtime_error& failure) {
    if (self) {
      showSchoolError(self, failure);
    }
    co_return;
  }
  // Another student id replaces this home, so this only runs for the same one.
  if (self) {
    // Assigned directly and not through the setters, so grade and term change together with one
    // round of signals and one rebuild. Otherwise the view would briefly show the new grade with
    // the old term.
    grade_ = profile->grade;
    term_ = profile->term;
    Q_EMIT filtersChanged();
    Q_EMIT catalogChanged();
    rebuildViews();
  }
}

void StudentHomeState::startSignOut() { runDetached(signOut()); }

QCoro::Task<void> StudentHomeState::signOut() {
  ScreenOperation operation(this, &StudentHomeState::signingOut, &StudentHomeState::setSigningOut,
                            [this](const QString& text) { showSnackBar(this, text); });
  auto running = runScreenOperation(std::move(operation),
                                    [study = studying() ? study() : nullptr, session = session_,
                                     controller = container_.controller(sessionProvider)] {
                                      return endSessionAndSignOut(study, session, controller);
                                    });
  co_await std::move(running);
}

QCoro::Task<void> StudentHomeState::endSessionAndSignOut(
    std::shared_ptr<StudyRepository> study, SchoolSession session,
    std::shared_ptr<SchoolSessionController> controller) {
  // Null means no study session was running, so there is nothing to end.
  if (study) {
    // A running study session ends at the service before the token goes.
    try {
      // A runtime error from this call is swallowed on purpose: a student without a connection
      // must still be able to sign out.
      auto ending = study->heartbeat(session, false);
      co_await std::move(ending);
    } catch (const std::runtime_error&) {
    }
  }
  auto signingOut = controller->signOut();
  co_await std::move(signingOut);
}

void StudentHomeState::setSigningOut(bool signingOut) {
  // Signals only on a real change, so repeated calls with the same value do not disturb the view.
  if (signingOut_ != signingOut) {
    signingOut_ = signingOut;
    Q_EMIT signingOutChanged();
  }
}

}  // namespace kivo
