/*
 * Keeps a study session under the service's lease, and the rest of the guard follows from check().
 * A start that is allowed creates the periodic timer, and that timer is what studying() reports.
 * Each tick then calls check() again, which either lets study go on or drops the timer and closes
 * the open pages. Every coroutine that touches the guard after a wait holds a QPointer to it,
 * because the home may close in between.
 */
#include "presentation/home/study_guard.h"

#include "container/platform_components.h"
#include "container/service_container.h"
#include "data/study_repository.h"
#include "domain/errors.h"
#include "presentation/container/school_providers.h"
#include "presentation/container/study_providers.h"
#include "presentation/home/student_practice_hub.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"

#include <QUrl>

#include <chrono>
#include <stdexcept>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr auto kCheckPeriod = 25s;

QCoro::Task<void> withoutAnswer(QCoro::Task<bool> task) { co_await std::move(task); }

}  // namespace

QString refusalMessage(const Json& heartbeatReply) {
  // A reply that is no object yields end() here too, so the next test covers both cases.
  // {"reason": "quiet_hours"} picks its own text, while {"reason": 3}, an unknown reason or a
  // missing one falls through to the general message.
  const auto reason =
      heartbeatReply.is_object() ? heartbeatReply.find("reason") : heartbeatReply.end();
  const QString text = reason != heartbeatReply.end() && reason->is_string()
                           ? toQString(reason->get<std::string>())
                           : QString();
  if (text == u"daily_limit"_s) {
    return u"今天的学习时间到了，明天见！"_s;
  }
  if (text == u"quiet_hours"_s) {
    return u"该休息啦，明天继续学。"_s;
  }
  if (text == u"other_device"_s) {
    return u"另一台设备正在学习，请先在那台设备退出。"_s;
  }
  return u"暂时无法开始学习，请稍后再试。"_s;
}

StudyGuard::StudyGuard(ServiceContainer& container, QPointer<Navigator> navigator,
                       std::function<SchoolSession()> session, std::shared_ptr<Clock> clock,
                       QObject* screen)
    : container_(container),
      navigator_(std::move(navigator)),
      session_(std::move(session)),
      clock_(std::move(clock)),
      screen_(screen) {}

StudyGuard::~StudyGuard() {
  // Both sources of callbacks go before the members that their callbacks use.
  studyTimer_.reset();
  connectivitySubscription_.reset();
}

std::shared_ptr<StudyRepository> StudyGuard::study() const {
  return container_.read(studyProvider);
}

// Whether study may go on is read from the repository after the heartbeat; the reply itself only
// supplies the reason for a refusal.
QCoro::Task<bool> StudyGuard::check(bool start) {
  const auto repository = study();
  const SchoolSession session = session_();
  if (checking_) {
    // One heartbeat of the guard at a time: answer from the lease.
    co_return repository->canStudy(session);
  }
  QPointer<StudyGuard> self(this);
  checking_ = true;
  Q_EMIT changed();
  bool allowed = false;
  bool failed = false;
  std::exception_ptr programmingError;
  try {
    auto beating = repository->heartbeat(session, true);
    const Json reply = co_await std::move(beating);
    if (self) {
      allowed = repository->canStudy(session);
      if (allowed) {
        if (start) {
          startTimer();
          setRefusal(QString());
        }
        runDetached(detail::ignoreFailure(repository->sync(session)));
        // Once per study session: the flag is set before the dialog opens, so later ticks skip it
        // until finish() clears it.
        if (!reminderShown_ && repository->reminderDue(session)) {
          reminderShown_ = true;
          showRestReminder();
        }
      } else if (start || studying()) {
        studyTimer_.reset();
        const QString message = refusalMessage(reply);
        if (!start && navigator_) {
          navigator_->closeAll();
        }
        // Shown until the student closes it: a snack bar would go before a
        // young reader is through it.
        setRefusal(message);
      }
    }
  } catch (const std::runtime_error& failure) {
    failed = true;
    if (self) {
      if (!start) {
        // Study goes on while the lease lasts and ends silently after.
        if (!repository->canStudy(session)) {
          studyTimer_.reset();
          if (navigator_) {
            navigator_->closeAll();
          }
        }
      } else {
        showSchoolError(screen_, failure);
      }
    }
  } catch (...) {
    // Held back until checking_ is cleared below. Thrown straight away, it would leave the flag
    // set, and every later check would answer from the lease without a heartbeat.
    programmingError = std::current_exception();
  }
  if (self) {
    checking_ = false;
    Q_EMIT changed();
  }
  if (programmingError) {
    std::rethrow_exception(programmingError);
  }
  // A start whose heartbeat failed answers false even if an earlier lease still runs.
  co_return self && !failed && allowed;
}

void StudyGuard::setRefusal(const QString& message) {
  if (refusal_ != message) {
    refusal_ = message;
    Q_EMIT refusalChanged();
  }
}

void StudyGuard::dismissRefusal() { setRefusal(QString()); }

// The timer is made anew for each study session, but the connectivity subscription is made once
// and outlives finish(), so a returning network still triggers a sync between sessions.
void StudyGuard::startTimer() {
  if (!studyTimer_) {
    QPointer<StudyGuard> self(this);
    studyTimer_ = clock_->every(kCheckPeriod, [self] {
      if (self) {
        runDetached(withoutAnswer(self->check(false)));
      }
    });
  }
  if (!connectivitySubscription_) {
    if (const auto feed = container_.platform().connectivity) {
      QPointer<StudyGuard> self(this);
      connectivitySubscription_ = feed->subscribe([self](const QStringList& kinds) {
        // ["none"] and an empty list count as offline; ["none", "wifi"] counts as connected.
        const bool connected = std::any_of(kinds.begin(), kinds.end(),
                                           [](const QString& kind) { return kind != u"none"_s; });
        if (self && connected) {
          self->resumeSync();
        }
      });
    }
  }
}

void StudyGuard::showRestReminder() {
  if (navigator_) {
    navigator_->openDialog(kivoViewUrl(u"Kivo.School.Home", u"RestReminderDialog.qml"));
  }
}

QCoro::Task<void> StudyGuard::finish() {
  if (!studying()) {
    co_return;
  }
  // Dropped before the wait, so a second call returns at once and no tick renews the lease while
  // it is being ended. Nothing of the guard is used after the wait.
  studyTimer_.reset();
  reminderShown_ = false;
  Q_EMIT changed();
  try {
    const auto repository = study();
    auto ending = repository->heartbeat(session_(), false);
    co_await std::move(ending);
  } catch (const std::runtime_error&) {
    // The lease simply runs out at the service.
  }
}

void StudyGuard::resumeSync() {
  if (!studying()) {
    runDetached(detail::ignoreFailure(study()->sync(session_())));
  } else {
    runDetached(withoutAnswer(check(false)));
  }
}

QCoro::Task<void> StudyGuard::refreshProgress() {
  QPointer<StudyGuard> self(this);
  QPointer<ServiceContainer> container(&container_);
  try {
    const auto repository = study();
    auto syncing = repository->sync(session_());
    co_await std::move(syncing);
  } catch (const std::runtime_error&) {
    // The events stay queued for the next run.
  }
  // Reached after a failed sync as well, so both providers are invalidated either way. The
  // container is watched separately because a plain reference cannot tell that it is gone.
  if (self && container) {
    container->invalidate(overviewProvider);
    container->invalidate(studentMasteryProvider);
  }
}

}  // namespace kivo
