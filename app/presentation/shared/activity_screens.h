#pragma once

// The pages of a lesson's activities, as the lesson detail and the student
// home open them. The app's set lives with the root view; tests give their own.

#include "domain/learning.h"
#include "domain/school.h"

#include <QObject>
#include <QUrl>

#include <functional>

namespace kivo {

class StudyRepository;

// Pages the lesson detail opens, one per activity kind.
class ActivityScreens {
 public:
  virtual ~ActivityScreens() = default;
  // `state` is owned by the page once shown.
  // A page without url: no screen of that kind is available; nothing opens
  // (its state, if any, is deleted).
  struct Page {
    QUrl url;
    QObject* state = nullptr;
  };
  virtual Page video(LessonBundle bundle, SchoolSession session, StudyRepository& study,
                     std::function<void()> completed) = 0;
  virtual Page reading(LessonBundle bundle, SchoolSession session, StudyRepository& study) = 0;
  virtual Page practice(SchoolSession session, StudyRepository& study, StudyMode mode,
                        LessonBundle bundle) = 0;
};

}  // namespace kivo
