#pragma once

// The student home: four tabs (首页, 课程, 练习, 我的), the place from which
// lessons, dashboard tasks and recommended rounds are opened, and the study
// guard that keeps a study session inside the screen-time lease.

#include "container/clock.h"
#include "container/service_container.h"
#include "domain/json.h"
#include "domain/school.h"
#include "presentation/container/school_providers.h"
#include "presentation/container/study_providers.h"
#include "presentation/home/student_dashboard.h"
#include "presentation/home/study_guard.h"
#include "presentation/shared/study_pages.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivo {

class CatalogUnitsState;
class Navigator;
class StudentPracticeHubState;

struct StudentHomeServices {
  // Null: the steady clock with QTimer ticks.
  std::shared_ptr<Clock> clock;
  // The lesson detail, the activities and the recommended rounds the home
  // opens (the app's are AppStudyPages). Null: nothing opens.
  std::shared_ptr<StudyPages> pages;
  // Opens the profile form and waits for the saved profile. Null: the
  // form over the home's navigator.
  std::function<QCoro::Task<std::optional<ChildProfile>>(SchoolSession)> editProfile;
};

// The units of the volume chosen by grade and term: the first grade node
// with that grade, its first term node with that term, and that node's
// children. Empty without a catalogue or when a node is missing.
std::vector<CatalogNode> volumeUnits(const CatalogBook* catalog, int grade, int term);

// The home's note while it shows the overview's stored copy: the service
// could not be reached, and when that copy was fetched (today, yesterday, a
// day of this year, or a full date; local time).
QString offlineNoteText(const QDateTime& storedAt, const QDateTime& now);

class StudentHomeState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the root view.")
  Q_PROPERTY(int tab READ tab WRITE selectTab NOTIFY tabChanged)
  Q_PROPERTY(int grade READ grade WRITE setGrade NOTIFY filtersChanged)
  Q_PROPERTY(int term READ term WRITE setTerm NOTIFY filtersChanged)
  Q_PROPERTY(int subjectIndex READ subjectIndex WRITE setSubjectIndex NOTIFY filtersChanged)
  Q_PROPERTY(QString subjectName READ subjectName NOTIFY filtersChanged)
  Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
  Q_PROPERTY(bool pullRefreshing READ pullRefreshing NOTIFY pullRefreshingChanged)
  Q_PROPERTY(QString pointsText READ pointsText NOTIFY overviewChanged)
  Q_PROPERTY(QString overviewStatus READ overviewStatus NOTIFY overviewChanged)
  Q_PROPERTY(QString overviewError READ overviewError NOTIFY overviewChanged)
  Q_PROPERTY(QString offlineNote READ offlineNote NOTIFY overviewChanged)
  Q_PROPERTY(kivo::DashboardFigures dashboard READ dashboard NOTIFY overviewChanged)
  Q_PROPERTY(QString catalogStatus READ catalogStatus NOTIFY catalogChanged)
  Q_PROPERTY(QString catalogError READ catalogError NOTIFY catalogChanged)
  Q_PROPERTY(int unitCount READ unitCount NOTIFY catalogChanged)
  Q_PROPERTY(QString profileTitle READ profileTitle NOTIFY sessionChanged)
  Q_PROPERTY(QString profileSubtitle READ profileSubtitle NOTIFY sessionChanged)
  Q_PROPERTY(QObject* practiceHub READ practiceHub NOTIFY practiceHubChanged)
  Q_PROPERTY(QObject* catalogUnits READ catalogUnits NOTIFY catalogUnitsChanged)
  Q_PROPERTY(bool studying READ studying NOTIFY guardChanged)
  Q_PROPERTY(bool checking READ checking NOTIFY guardChanged)
  Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)

 public:
  StudentHomeState(ServiceContainer& container, Navigator& navigator, SchoolSession session,
                   StudentHomeServices services = {}, QObject* parent = nullptr);
  // Cancels the study timer and the connectivity subscription; no heartbeat.
  ~StudentHomeState() override;

  int tab() const { return tab_; }
  void selectTab(int tab);
  int grade();
  void setGrade(int grade);
  int term();
  void setTerm(int term);
  Subject subject() const { return subject_; }
  void setSubject(Subject subject);
  int subjectIndex() const { return subject_ == Subject::math ? 0 : 1; }
  void setSubjectIndex(int index);
  QString subjectName() const { return name(subject_); }
  bool signingOut() const { return signingOut_; }
  bool pullRefreshing() const { return pulls_ > 0; }
  const SchoolSession& session() const { return session_; }

  // The overview as the home uses it: an empty object while it has none.
  Json overview() const;
  QString pointsText() const;
  // "loading", "failure" or "dashboard".
  QString overviewStatus() const;
  QString overviewError() const;
  // Empty unless the dashboard shows the overview's stored copy because the
  // service could not be reached; then offlineNoteText of that copy.
  QString offlineNote() const;
  DashboardFigures dashboard() const;
  // "" (tab without catalogue), "loading", "failure", "empty" or "units".
  QString catalogStatus() const;
  QString catalogError() const;
  int unitCount() const {
    const std::vector<CatalogNode>* held = heldUnits();
    return held != nullptr ? static_cast<int>(held->size()) : 0;
  }
  // The units of the chosen volume; empty while the catalogue is not loaded.
  std::vector<CatalogNode> units() const;
  QString profileTitle() const;
  QString profileSubtitle() const;
  QObject* practiceHub() const;
  // The units view of the chosen volume while it has units; a new volume
  // (grade, term or subject) gets a fresh one.
  QObject* catalogUnits() const;
  // Every object of the overview's "lessons" list, by its "id".
  QHash<QString, Json> lessonProgress() const;

  // The study guard's state.
  bool studying() const { return guard_->studying(); }
  bool checking() const { return guard_->checking(); }
  bool reminderShown() const { return guard_->reminderShown(); }
  // The refusal that ended or prevented a study session, shown until closed.
  QString refusal() const { return guard_->refusal(); }
  Q_INVOKABLE void dismissRefusal() { guard_->dismissRefusal(); }

  // --- Operations started from the view ---
  // Each `startX` runs the operation `x` below without waiting for it.
  Q_INVOKABLE void startRefresh();
  // The pull of a tab's list; pullRefreshing stays set until it has finished.
  Q_INVOKABLE void startPullRefresh();
  Q_INVOKABLE void startOpenFocusTask(int index);
  Q_INVOKABLE void startResumeLesson();
  Q_INVOKABLE void startRecommend();
  Q_INVOKABLE void startEditProfile();
  Q_INVOKABLE void startSignOut();

  // --- The same operations, awaitable ---
  QCoro::Task<void> refresh();
  QCoro::Task<void> pullRefresh();
  QCoro::Task<void> openFocusTask(int index);
  QCoro::Task<void> resumeLesson();
  QCoro::Task<void> open(CatalogNode lesson);
  QCoro::Task<void> openDashboardLesson(Json lesson, std::optional<QString> mode);
  QCoro::Task<void> recommend();
  QCoro::Task<void> editProfile();
  QCoro::Task<void> signOut();

  // --- Study guard ---
  // Before an activity opens (`start`) or every 25 seconds while one is
  // open: renews the lease and answers whether study may go on.
  QCoro::Task<bool> checkStudy(bool start = false) { return guard_->check(start); }
  // Ends the study session after an activity page has closed.
  QCoro::Task<void> finishStudy() { return guard_->finish(); }
  // Restarts synchronisation, or the periodic check while studying.
  void resumeSync() { guard_->resumeSync(); }
  // Synchronises the study events, then reloads overview and mastery.
  QCoro::Task<void> refreshProgress() { return guard_->refreshProgress(); }

 Q_SIGNALS:
  void tabChanged();
  void filtersChanged();
  void signingOutChanged();
  void pullRefreshingChanged();
  void overviewChanged();
  void catalogChanged();
  void sessionChanged();
  void practiceHubChanged();
  void catalogUnitsChanged();
  void guardChanged();
  void refusalChanged();

 private:
  static QCoro::Task<void> reloadCatalog(QPointer<StudentHomeState> self,
                                         QPointer<ServiceContainer> container, Subject subject);
  static QCoro::Task<void> endSessionAndSignOut(
      std::shared_ptr<StudyRepository> study, SchoolSession session,
      std::shared_ptr<SchoolSessionController> controller);
  void setSigningOut(bool signingOut);
  void followSession();
  void followCatalog();
  void updatePracticeHub();
  void updateCatalogUnits();
  void rebuildViews();
  // The chosen volume's units in the held catalogue, without copying them.
  const std::vector<CatalogNode>* heldUnits() const;
  void applicationStateChanged(Qt::ApplicationState state);
  std::shared_ptr<StudyRepository> study() const;
  // After an activity page has closed: finishStudy, then refreshProgress.
  QCoro::Task<void> endStudy();

  ServiceContainer& container_;
  QPointer<Navigator> navigator_;
  SchoolSession session_;
  StudentHomeServices services_;

  int tab_ = 0;
  Subject subject_ = Subject::math;
  std::optional<int> grade_;
  std::optional<int> term_;
  bool signingOut_ = false;
  int pulls_ = 0;

  Subscription<KeptReply> overview_;
  Subscription<std::optional<SchoolSession>> sessionWatch_;
  Subscription<CatalogBook> catalog_;
  std::optional<Subject> catalogSubject_;
  StudentPracticeHubState* practiceHub_ = nullptr;
  CatalogUnitsState* catalogUnits_ = nullptr;
  QString catalogUnitsKey_;

  Qt::ApplicationState appState_ = Qt::ApplicationActive;

  // Last, so that it goes first: its timer and subscription end before the
  // rest of the home.
  std::unique_ptr<StudyGuard> guard_;
};

}  // namespace kivo
