/*
 * Keeps one view in the host item and swaps it as the watched session changes. follow() maps the
 * session's state to a screen name, and show() deletes the old view, builds the next one and emits
 * screenChanged. The view is held by a QPointer, so one destroyed elsewhere reads as null and is
 * not deleted twice.
 */
#include "presentation/root/school_home.h"

#include "presentation/home/student_home.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/signin/otp_captcha_dialog.h"
#include "presentation/signin/welcome_screen.h"

#include <QQuickItem>
#include <QUrl>

KIVO_LINK_QML_MODULE(Kivo_School_Root)

namespace kivo {

using namespace Qt::StringLiterals;

SchoolHomeState::SchoolHomeState(ServiceContainer& container, Navigator& navigator,
                                 QQuickItem& host, QObject* parent,
                                 StudentHomeServices homeServices,
                                 std::chrono::milliseconds startSpinnerDelay)
    : QObject(parent),
      container_(container),
      navigator_(navigator),
      host_(&host),
      homeServices_(std::move(homeServices)),
      startSpinnerDelay_(startSpinnerDelay) {
  session_ = container_.watch(sessionProvider, [this] { follow(); });
  // Applies the state the session has now; it reads session_, so it has to come after the
  // assignment above.
  follow();
}

SchoolHomeState::~SchoolHomeState() {
  if (view_) {
    delete view_.data();
  }
}

StudentHomeState* SchoolHomeState::studentHome() const {
  if (screen_ != u"student"_s || !view_) {
    return nullptr;
  }
  // Finds the state only while it is a direct child of the view.
  return view_->findChild<StudentHomeState*>(QString(), Qt::FindDirectChildrenOnly);
}

void SchoolHomeState::retry() { container_.invalidate(sessionProvider); }

void SchoolHomeState::follow() {
  const auto& state = session_.state();
  if (state.showsLoading()) {
    // A retry from the notice keeps the notice up until the restore ends.
    if (screen_ != u"failure"_s || !state.isRefreshing()) {
      show(u"loading"_s);
    }
    return;
  }
  if (state.isRefreshing()) {
    return;
  }
  if (state.hasError()) {
    // Set before show(), whose screenChanged also announces the new failureText.
    failureText_ = errorText(state.error);
    show(u"failure"_s);
    return;
  }
  // Loading and error are ruled out above, so the outer value is read here; the inner optional is
  // empty when nobody is signed in.
  const std::optional<SchoolSession>& session = *state.value;
  if (session && session->role == SchoolRole::student) {
    show(u"student"_s, session->subjectId, *session);
  } else {
    show(u"welcome"_s);
  }
}

void SchoolHomeState::show(const QString& screen, const QString& subjectId,
                           const std::optional<SchoolSession>& session) {
  // The sign-in screen keeps its state between no session and a parent's;
  // the student home is kept for the same student.
  const bool same = screen == screen_ && subjectId == subjectId_ && view_ &&
                    (screen == u"welcome"_s || screen == u"student"_s);
  // A new session for student "7" while "7" is shown stops here, without a signal; student "8"
  // gets a new home. Loading and failure pages are rebuilt each time.
  if (same) {
    return;
  }
  if (view_) {
    delete view_.data();
  }
  // Read before screen_ is overwritten: it is empty only until the first show().
  const bool starting = screen_.isEmpty();
  // Cancels a spinner still pending. With a 300 ms delay and a restore of 120 ms, the spinner page
  // is never built.
  startSpinner_.reset();
  screen_ = screen;
  subjectId_ = subjectId;
  if (!host_) {
    return;
  }
  const auto showSpinner = [this] {
    view_ = createView(host_, kivoViewUrl(u"Kivo.School.Root", u"LoadingPage.qml"));
  };
  if (screen == u"loading"_s && starting && startSpinnerDelay_.count() > 0) {
    startSpinner_ = container_.clock().after(startSpinnerDelay_, [this, showSpinner] {
      if (host_ && !view_ && screen_ == u"loading"_s) {
        showSpinner();
      }
      // Stays last, since dropping the timer may destroy this lambda with its captures.
      startSpinner_.reset();
    });
  } else if (screen == u"loading"_s) {
    showSpinner();
  } else if (screen == u"failure"_s) {
    view_ = createView(host_, kivoViewUrl(u"Kivo.School.Root", u"FailurePage.qml"), nullptr,
                       {{u"home"_s, QVariant::fromValue(static_cast<QObject*>(this))}});
  } else if (screen == u"welcome"_s) {
    WelcomeScreenServices services;
    services.repository = [this] { return container_.read(schoolRepositoryProvider); };
    services.authenticate = [this](SchoolSession session) {
      return container_.controller(sessionProvider)->authenticate(std::move(session));
    };
    // Captures a QPointer instead of this, so a request made after the navigator is gone passes
    // null.
    services.requestOtpWithCaptcha = [navigator = QPointer<Navigator>(&navigator_)](
                                         std::shared_ptr<SchoolRepository> repository,
                                         QString phone) {
      return requestOtpWithCaptcha(navigator, std::move(repository), std::move(phone));
    };
    view_ = createView(host_, kivoViewUrl(u"Kivo.School.SignIn", u"WelcomeScreen.qml"),
                       new WelcomeScreenState(std::move(services)));
  } else {
    // Dereferences session, so a caller showing the student screen must pass one, as follow()
    // does.
    view_ = createView(host_, kivoViewUrl(u"Kivo.School.Home", u"StudentHome.qml"),
                       new StudentHomeState(container_, navigator_, *session, homeServices_));
  }
  // Emitted once view_ is set, so listeners find the new view; during a delayed spinner view() is
  // still null.
  Q_EMIT screenChanged();
}

}  // namespace kivo
