#pragma once

// The activity screens of this build, as the lesson detail and the student
// home open them: the knowledge cards. The video and the question rounds are
// not part of it yet; asking for them gives a page without url, which opens
// nothing.

#include "presentation/catalog/catalog_screen.h"

namespace kivo {

class Navigator;
class ServiceContainer;

class AppActivityScreens final : public ActivityScreens {
 public:
  AppActivityScreens(ServiceContainer& container, Navigator& navigator);

  Page video(LessonBundle bundle, SchoolSession session, StudyRepository& study,
             std::function<void()> completed) override;
  Page reading(LessonBundle bundle, SchoolSession session, StudyRepository& study) override;
  Page practice(SchoolSession session, StudyRepository& study, StudyMode mode,
                LessonBundle bundle) override;

 private:
  ServiceContainer& container_;
  QPointer<Navigator> navigator_;
};

}  // namespace kivo
