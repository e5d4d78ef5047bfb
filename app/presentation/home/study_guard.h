#pragma once

// The study guard of the student home: the screen-time lease before and
// during an activity, the rest reminder, the end of a study session and the
// restart of synchronisation.

#include "container/clock.h"
#include "domain/json.h"
#include "domain/school.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kivo {

class Navigator;
class ServiceContainer;
class StudyRepository;

// Chosen by the heartbeat reply's "reason".
QString refusalMessage(const Json& heartbeatReply);

class StudyGuard : public QObject {
  Q_OBJECT

 public:
  // `session` gives the current session of the home; `screen` is the page
  // over which refusals and failures are shown (the home's state object).
  StudyGuard(ServiceContainer& container, QPointer<Navigator> navigator,
             std::function<SchoolSession()> session, std::shared_ptr<Clock> clock, QObject* screen);
  ~StudyGuard() override;

  bool studying() const { return studyTimer_ != nullptr; }
  bool checking() const { return checking_; }
  bool reminderShown() const { return reminderShown_; }
  // Why study was refused (the reason's message), until the student closes
  // it or a later study session starts; empty otherwise.
  const QString& refusal() const { return refusal_; }
  void dismissRefusal();

  // Before an activity opens (`start`) or every 25 seconds while one is
  // open: renews the lease and answers whether study may go on.
  QCoro::Task<bool> check(bool start = false);
  // Ends the study session after an activity page has closed.
  QCoro::Task<void> finish();
  // Restarts synchronisation, or the periodic check while studying.
  void resumeSync();
  // Synchronises the study events, then reloads overview and mastery.
  QCoro::Task<void> refreshProgress();

 Q_SIGNALS:
  void changed();
  void refusalChanged();

 private:
  void startTimer();
  void setRefusal(const QString& message);
  void showRestReminder();
  std::shared_ptr<StudyRepository> study() const;

  ServiceContainer& container_;
  QPointer<Navigator> navigator_;
  std::function<SchoolSession()> session_;
  std::shared_ptr<Clock> clock_;
  QPointer<QObject> screen_;
  std::unique_ptr<Clock::Timer> studyTimer_;
  std::unique_ptr<QObject> connectivitySubscription_;
  bool reminderShown_ = false;
  bool checking_ = false;
  QString refusal_;
};

}  // namespace kivo
