/*
 * Builds the pages a lesson opens into: video and reading pair a view's url with a newly allocated
 * state object and show nothing themselves. Whoever receives such a page either pushes it on the
 * navigator or deletes its state. The repository comes from the container as a shared pointer, not
 * from the reference passed in, and question rounds come from an injected function that may be
 * empty.
 */
#include "presentation/root/app_activity_screens.h"

#include "container/platform_components.h"
#include "container/service_container.h"
#include "presentation/container/school_providers.h"
#include "presentation/container/study_providers.h"
#include "presentation/knowledge/knowledge_screen.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/video/study_video.h"

#include <QQuickItem>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

}  // namespace

AppActivityScreens::AppActivityScreens(ServiceContainer& container, Navigator& navigator,
                                       PracticePages practice)
    : container_(container), navigator_(&navigator), practice_(std::move(practice)) {}

ActivityScreens::Page AppActivityScreens::video(LessonBundle bundle, SchoolSession session,
                                                StudyRepository&, std::function<void()> completed) {
  const PlatformComponents& platform = container_.platform();
  StudyVideoPlatform videoPlatform;
  videoPlatform.players = platform.videoPlayer;
  videoPlatform.messenger = platform.messenger;
  // Without platform directories the standard ones supply the folder, so the state is given a
  // temporary folder either way.
  videoPlatform.temporaryFolder =
      platform.directories ? platform.directories->temporary() : StandardDirectories().temporary();
  auto* state = new StudyVideoState(std::move(bundle), std::move(session),
                                    container_.read(studyProvider),
                                    container_.read(studyStoreProvider), std::move(videoPlatform),
                                    std::move(completed));
  return {kivoViewUrl(u"Kivo.School.Video", u"StudyVideo.qml"), state};
}

// The callback copies the bundle and session before both are moved into the state; creating it
// after those moves would capture emptied values.
ActivityScreens::Page AppActivityScreens::reading(LessonBundle bundle, SchoolSession session,
                                                  StudyRepository&) {
  // "做同类题" opens a practice round of the same lesson over the cards, when
  // this build has the practice screen.
  std::function<void()> openPractice = [this, bundle, session] {
    // The guarded pointer turns null when the navigator is destroyed, so a late request does
    // nothing.
    if (!navigator_) {
      return;
    }
    const std::shared_ptr<StudyRepository> study = container_.read(studyProvider);
    const Page page = practice(session, *study, StudyMode::practice, bundle);
    // An empty url means there is no round to open. The state was not handed to the navigator, so
    // it is deleted here; deleting null is harmless.
    if (page.url.isEmpty()) {
      delete page.state;
      return;
    }
    navigator_->push(page.url, page.state);
  };
  // The speech factory may be unset, so it is tested before the call and the state then gets
  // nullptr.
  const auto& makeSpeech = container_.platform().speech;
  auto* state =
      new KnowledgeScreenState(std::move(bundle), std::move(session),
                               container_.read(studyProvider), container_.read(studyStoreProvider),
                               std::move(openPractice), makeSpeech ? makeSpeech() : nullptr);
  return {kivoViewUrl(u"Kivo.School.Knowledge", u"KnowledgeScreen.qml"), state};
}

ActivityScreens::Page AppActivityScreens::practice(SchoolSession session, StudyRepository&,
                                                   StudyMode mode, LessonBundle bundle) {
  // The empty page returned here is what the reading page's callback recognises by its empty url.
  if (!practice_) {
    return {};
  }
  return practice_(std::move(session), mode, std::move(bundle));
}

}  // namespace kivo
