#pragma once

// The student home: four tabs (首页, 课程, 练习, 我的), the place from which
// lessons, dashboard tasks and recommended rounds are opened, and the study
// guard that keeps a study session inside the screen-time lease.

#include "domain/json.h"
#include "domain/school.h"
#include "presentation/container/school_providers.h"
#include "presentation/container/service_container.h"
#include "presentation/container/study_providers.h"
#include "presentation/signin/welcome_screen.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QHash>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivo {

class ActivityScreens;
class CatalogUnitsState;
class Navigator;
class StudentPracticeHubState;

// The pages the home opens for study. Each opens its page over the home and
// waits until it has closed.
class StudyPages {
 public:
  virtual ~StudyPages() = default;
  // The lesson detail; it asks `studyCheck` before it opens an activity.
  virtual QCoro::Task<void> openLesson(SchoolSession session, CatalogNode lesson,
                                       std::function<QCoro::Task<bool>()> studyCheck) = 0;
  // One activity of a lesson: "video", "reading", "practice", …
  virtual QCoro::Task<void> openActivity(SchoolSession session, QString lessonId,
                                         QString mode) = 0;
  // A recommended practice round, without a lesson.
  virtual QCoro::Task<void> openRecommendedRound(SchoolSession session) = 0;
};

struct StudentHomeServices {
  // Null: the steady clock with QTimer ticks.
  std::shared_ptr<CountdownClock> clock;
  // Null: the lesson detail and the activity pages over the home's navigator.
  std::shared_ptr<StudyPages> pages;
  // The activity screens the lesson detail and dashboard tasks open. Null:
  // none yet, so an activity loads its lesson content and opens nothing.
  std::shared_ptr<ActivityScreens> activities;
  // Opens the profile form and waits for the saved profile. Null: the
  // form over the home's navigator.
  std::function<QCoro::Task<std::optional<ChildProfile>>(SchoolSession)> editProfile;
};

// The units of the volume chosen by grade and term: the first grade node
// with that grade, its first term node with that term, and that node's
// children. Empty without a catalogue or when a node is missing.
std::vector<CatalogNode> volumeUnits(const CatalogBook* catalog, int grade, int term);

// Chosen by the heartbeat reply's "reason".
QString refusalMessage(const Json& heartbeatReply);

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
  Q_PROPERTY(QVariantMap dashboard READ dashboard NOTIFY overviewChanged)
  Q_PROPERTY(QString catalogStatus READ catalogStatus NOTIFY catalogChanged)
  Q_PROPERTY(QString catalogError READ catalogError NOTIFY catalogChanged)
  Q_PROPERTY(int unitCount READ unitCount NOTIFY catalogChanged)
  Q_PROPERTY(QString profileTitle READ profileTitle NOTIFY sessionChanged)
  Q_PROPERTY(QString profileSubtitle READ profileSubtitle NOTIFY sessionChanged)
  Q_PROPERTY(QObject* practiceHub READ practiceHub NOTIFY practiceHubChanged)
  Q_PROPERTY(QObject* catalogUnits READ catalogUnits NOTIFY catalogUnitsChanged)
  Q_PROPERTY(bool studying READ studying NOTIFY guardChanged)
  Q_PROPERTY(bool checking READ checking NOTIFY guardChanged)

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
  QVariantMap dashboard() const;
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
  bool studying() const { return studyTimer_ != nullptr; }
  bool checking() const { return checking_; }
  bool reminderShown() const { return reminderShown_; }

  // --- Operations started from the view ---
  Q_INVOKABLE void refresh();
  // The pull of a tab's list; pullRefreshing stays set until it has finished.
  Q_INVOKABLE void pullRefresh();
  Q_INVOKABLE void openFocusTask(int index);
  Q_INVOKABLE void resumeLesson();
  Q_INVOKABLE void recommend();
  Q_INVOKABLE void editProfile();
  Q_INVOKABLE void signOut();

  // --- The same operations, awaitable ---
  QCoro::Task<void> refreshCatalog();
  QCoro::Task<void> open(CatalogNode lesson);
  QCoro::Task<void> openDashboardLesson(Json lesson, std::optional<QString> mode);
  QCoro::Task<void> recommendRound();
  QCoro::Task<void> editProfileAndAdopt();
  QCoro::Task<void> signOutOfHome();

  // --- Study guard ---
  // Before an activity opens (`start`) or every 25 seconds while one is
  // open: renews the lease and answers whether study may go on.
  QCoro::Task<bool> checkStudy(bool start = false);
  // Ends the study session after an activity page has closed.
  QCoro::Task<void> finishStudy();
  // Restarts synchronisation, or the periodic check while studying.
  void resumeSync();
  // Synchronises the study events, then reloads overview and mastery.
  QCoro::Task<void> refreshProgress();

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

 private:
  void followSession();
  void followCatalog();
  void updatePracticeHub();
  void updateCatalogUnits();
  void rebuildViews();
  // The chosen volume's units in the held catalogue, without copying them.
  const std::vector<CatalogNode>* heldUnits() const;
  void applicationStateChanged(Qt::ApplicationState state);
  void startStudyTimer();
  void showRestReminder();
  std::shared_ptr<StudyRepository> study() const;
  QCoro::Task<void> pull();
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

  Subscription<Json> overview_;
  Subscription<std::optional<SchoolSession>> sessionWatch_;
  Subscription<CatalogBook> catalog_;
  std::optional<Subject> catalogSubject_;
  StudentPracticeHubState* practiceHub_ = nullptr;
  CatalogUnitsState* catalogUnits_ = nullptr;
  QString catalogUnitsKey_;

  Qt::ApplicationState appState_ = Qt::ApplicationActive;

  // Study guard.
  std::unique_ptr<CountdownClock::Ticker> studyTimer_;
  std::unique_ptr<QObject> connectivitySubscription_;
  bool reminderShown_ = false;
  bool checking_ = false;
};

}  // namespace kivo
