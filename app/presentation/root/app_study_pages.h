#pragma once

// The study pages of this build over the app's navigator: the lesson detail,
// the preview video, the knowledge cards and the question rounds, opened as
// the lesson detail and the student home ask.

#include "presentation/shared/study_pages.h"

#include <QPointer>

#include <memory>

namespace kivo {

class Navigator;
class ServiceContainer;

class AppStudyPages final : public StudyPages, public std::enable_shared_from_this<AppStudyPages> {
 public:
  // Held by a shared pointer: the pages it opens keep it alive.
  AppStudyPages(ServiceContainer& container, Navigator& navigator);

  QCoro::Task<void> openLesson(SchoolSession session, CatalogNode lesson,
                               std::function<QCoro::Task<bool>()> studyCheck) override;
  QCoro::Task<void> openActivity(QObject* from, SchoolSession session, QString lessonId,
                                 QString mode) override;
  QCoro::Task<void> openRecommendedRound(SchoolSession session) override;

  Page video(LessonBundle bundle, SchoolSession session, StudyRepository& study,
             std::function<void()> completed) override;
  Page reading(LessonBundle bundle, SchoolSession session, StudyRepository& study) override;
  Page practice(SchoolSession session, StudyRepository& study, StudyMode mode,
                LessonBundle bundle) override;

 private:
  // Keep the repository and the pages alive until the page has closed.
  static QCoro::Task<void> activity(std::shared_ptr<StudyRepository> study,
                                    QPointer<Navigator> navigator, QPointer<QObject> from,
                                    SchoolSession session, QString lessonId, QString mode,
                                    std::shared_ptr<StudyPages> pages);
  static QCoro::Task<void> round(std::shared_ptr<StudyRepository> study,
                                 QPointer<Navigator> navigator, SchoolSession session,
                                 std::shared_ptr<StudyPages> pages);

  ServiceContainer& container_;
  QPointer<Navigator> navigator_;
};

}  // namespace kivo
