/*
 * Supplies the page, a QML address with its state object, for a lesson activity. An empty address
 * means that this activity has no page, and users of the result test for that before they push.
 * The reading page is built here from services in the container, while practice pages come from
 * the function passed to the constructor; the reading page's practice button goes through the same
 * practice method.
 */
#include "presentation/activity_screens.h"

#include "presentation/knowledge_screen.h"
#include "presentation/navigator.h"
#include "presentation/school_providers.h"
#include "presentation/service_container.h"
#include "presentation/study_providers.h"

#include <QQuickItem>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

}  // namespace

AppActivityScreens::AppActivityScreens(ServiceContainer& container, Navigator& navigator,
                                       PracticePages practice)
    : container_(container), navigator_(&navigator), practice_(std::move(practice)) {}

ActivityScreens::Page AppActivityScreens::video(LessonBundle, SchoolSession, StudyRepository&,
                                                std::function<void()>) {
  return {};
}

ActivityScreens::Page AppActivityScreens::reading(LessonBundle bundle, SchoolSession session,
                                                  StudyRepository&) {
  // "做同类题" opens a practice round of the same lesson over the cards, when
  // this build has the practice screen.
  std::function<void()> openPractice = [this, bundle, session] {
    if (!navigator_) {
      return;
    }
    // Read from the container when the button is used; the repository reference passed to reading
    // is not kept for later.
    const std::shared_ptr<StudyRepository> study = container_.read(studyProvider);
    const Page page = practice(session, *study, StudyMode::practice, bundle);
    if (page.url.isEmpty()) {
      // Without an address there is no page to take the state over, so it is freed here; deleting
      // null does nothing.
      delete page.state;
      return;
    }
    navigator_->push(page.url, page.state);
  };
  auto* state = new KnowledgeScreenState(std::move(bundle), std::move(session),
                                         container_.read(studyProvider),
                                         *container_.read(studyStoreProvider), std::move(openPractice));
  return {QUrl(u"qrc:/qt/qml/Kivo/School/KnowledgeScreen.qml"_s), state};
}

ActivityScreens::Page AppActivityScreens::practice(SchoolSession session, StudyRepository&,
                                                   StudyMode mode, LessonBundle bundle) {
  // Calling an empty std::function would throw, so a missing practice function gives the empty
  // page instead.
  if (!practice_) {
    return {};
  }
  return practice_(std::move(session), mode, std::move(bundle));
}

}  // namespace kivo
