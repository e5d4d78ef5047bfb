/*
 * Opens study pages on the navigator and builds the page values they need. The open methods are
 * plain functions that gather the repository, a guarded navigator and a shared pointer to this
 * object, then pass them on; activity and round are static coroutines that work only from those
 * arguments. The page builders return a url with a new state object, which belongs to the caller
 * until it is pushed. The object must already be owned by a shared pointer when an open method
 * runs, because shared_from_this throws otherwise.
 */
#include "presentation/root/app_study_pages.h"

#include "container/platform_components.h"
#include "container/service_container.h"
#include "presentation/catalog/catalog_screen.h"
#include "presentation/container/study_providers.h"
#include "presentation/knowledge/knowledge_screen.h"
#include "presentation/practice/practice_screen.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/video/study_video.h"

#include <QQuickItem>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

}  // namespace

AppStudyPages::AppStudyPages(ServiceContainer& container, Navigator& navigator)
    : container_(container), navigator_(&navigator) {}

QCoro::Task<void> AppStudyPages::openLesson(SchoolSession session, CatalogNode lesson,
                                            std::function<QCoro::Task<bool>()> studyCheck) {
  if (!navigator_) {
    // The qualified call runs the base class version directly; an unqualified one would dispatch
    // back to this override and recurse.
    return StudyPages::openLesson(std::move(session), std::move(lesson), std::move(studyCheck));
  }
  return openLessonDetail(*navigator_, container_, std::move(session), std::move(lesson),
                          std::move(studyCheck), shared_from_this());
}

QCoro::Task<void> AppStudyPages::openActivity(QObject* from, SchoolSession session,
                                              QString lessonId, QString mode) {
  // The coroutine's parameters are by value, so its frame owns what it uses and does not depend on
  // this object through a raw pointer.
  return activity(container_.read(studyProvider), navigator_, from, std::move(session),
                  std::move(lessonId), std::move(mode), shared_from_this());
}

QCoro::Task<void> AppStudyPages::openRecommendedRound(SchoolSession session) {
  return round(container_.read(studyProvider), navigator_, std::move(session), shared_from_this());
}

// The repository and pages are moved on into openLessonActivity, so from then on that call's task
// carries them.
QCoro::Task<void> AppStudyPages::activity(std::shared_ptr<StudyRepository> study,
                                          QPointer<Navigator> navigator, QPointer<QObject> from,
                                          SchoolSession session, QString lessonId, QString mode,
                                          std::shared_ptr<StudyPages> pages) {
  // The navigator is guarded and may be gone by now; the task then completes without opening
  // anything.
  if (!navigator) {
    co_return;
  }
  auto opening = openLessonActivity(from, navigator, std::move(lessonId), std::move(mode),
                                    std::move(study), std::move(session), std::move(pages));
  co_await std::move(opening);
}

// A recommended round has no lesson, so no bundle.
QCoro::Task<void> AppStudyPages::round(std::shared_ptr<StudyRepository> study,
                                       QPointer<Navigator> navigator, SchoolSession session,
                                       std::shared_ptr<StudyPages> pages) {
  if (!navigator) {
    co_return;
  }
  // Only study is dereferenced, not moved, so the frame still owns the repository while the page
  // is open.
  const Page page = pages->practice(std::move(session), *study, StudyMode::recommendation, {});
  // A page with an empty url is never pushed, so its state has no other owner and is deleted here.
  if (page.url.isEmpty()) {
    delete page.state;
    co_return;
  }
  Route* route = navigator->push(page.url, page.state);
  auto closing = route->closed();
  // Waiting for the route to close keeps study and pages in the coroutine frame; returning right
  // after the push would release them while the round is still on screen.
  co_await std::move(closing);
}

StudyPages::Page AppStudyPages::video(LessonBundle bundle, SchoolSession session, StudyRepository&,
                                      std::function<void()> completed) {
  const PlatformComponents& platform = container_.platform();
  StudyVideoPlatform videoPlatform;
  videoPlatform.players = platform.videoPlayer;
  videoPlatform.messenger = platform.messenger;
  // The fallback object lives until the end of this statement, long enough for its folder to be
  // read.
  videoPlatform.temporaryFolder =
      platform.directories ? platform.directories->temporary() : StandardDirectories().temporary();
  auto* state =
      new StudyVideoState(std::move(bundle), std::move(session), container_.read(studyProvider),
                          std::move(videoPlatform), std::move(completed));
  return {kivoViewUrl(u"Kivo.School.Video", u"StudyVideo.qml"), state};
}

// The callback takes its own copies of bundle and session, so it must be created before they are
// moved into the state. It passes copies on to practice as well, so it can open a round more than
// once.
StudyPages::Page AppStudyPages::reading(LessonBundle bundle, SchoolSession session,
                                        StudyRepository&) {
  // "做同类题" opens a practice round of the same lesson over the cards.
  std::function<void()> openPractice = [this, bundle, session] {
    if (!navigator_) {
      return;
    }
    // The local shared pointer keeps the repository alive for the reference passed on the next
    // line.
    const std::shared_ptr<StudyRepository> study = container_.read(studyProvider);
    const Page page = practice(session, *study, StudyMode::practice, bundle);
    // Ownership passes to the navigator only through the push, so a page that isn't pushed has its
    // state deleted.
    if (page.url.isEmpty()) {
      delete page.state;
      return;
    }
    navigator_->push(page.url, page.state);
  };
  // An unset speech factory yields nullptr instead of being called.
  const auto& makeSpeech = container_.platform().speech;
  auto* state = new KnowledgeScreenState(std::move(bundle), std::move(session),
                                         container_.read(studyProvider), std::move(openPractice),
                                         makeSpeech ? makeSpeech() : nullptr);
  return {kivoViewUrl(u"Kivo.School.Knowledge", u"KnowledgeScreen.qml"), state};
}

// The repository argument is ignored, since practicePage works from the container.
StudyPages::Page AppStudyPages::practice(SchoolSession session, StudyRepository&, StudyMode mode,
                                         LessonBundle bundle) {
  return practicePage(container_, std::move(session), mode, std::move(bundle));
}

}  // namespace kivo
