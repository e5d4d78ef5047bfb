#pragma once

// The one way a screen opens a study page: the lesson detail, an activity of
// a lesson, a recommended round, and the pages of each activity kind that
// those open. The app's set lives with the root view (AppStudyPages); tests
// give their own, overriding only what they look at.

#include "domain/learning.h"
#include "domain/school.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace kivo {

class StudyRepository;

class StudyPages {
 public:
  virtual ~StudyPages() = default;

  // --- Opening a page over the navigator, waiting until it has closed ---

  // The lesson detail; it asks `studyCheck` before it opens an activity.
  virtual QCoro::Task<void> openLesson(SchoolSession session, CatalogNode lesson,
                                       std::function<QCoro::Task<bool>()> studyCheck);
  // One activity of a lesson: "video", "reading", "practice", … `from` is the
  // screen that asked; nothing opens once it is gone.
  virtual QCoro::Task<void> openActivity(QObject* from, SchoolSession session, QString lessonId,
                                         QString mode);
  // A recommended practice round, without a lesson.
  virtual QCoro::Task<void> openRecommendedRound(SchoolSession session);

  // --- The pages of each activity kind ---

  // `state` is owned by the page once shown. A page without url: no screen
  // of that kind is available; nothing opens (its state, if any, is deleted).
  struct Page {
    QUrl url;
    QObject* state = nullptr;
  };
  virtual Page video(LessonBundle bundle, SchoolSession session, StudyRepository& study,
                     std::function<void()> completed);
  virtual Page reading(LessonBundle bundle, SchoolSession session, StudyRepository& study);
  // Mode recommendation has an empty bundle.
  virtual Page practice(SchoolSession session, StudyRepository& study, StudyMode mode,
                        LessonBundle bundle);
};

}  // namespace kivo
