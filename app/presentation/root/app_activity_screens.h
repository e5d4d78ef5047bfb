#pragma once

// The activity screens of this build, as the lesson detail and the student
// home open them: the preview video, the knowledge cards and, when given, the
// question rounds.

#include "presentation/catalog/catalog_screen.h"

namespace kivo {

class Navigator;
class ServiceContainer;

class AppActivityScreens final : public ActivityScreens {
 public:
  // Opens a round of questions; mode recommendation has an empty bundle.
  using PracticePages =
      std::function<Page(SchoolSession session, StudyMode mode, LessonBundle bundle)>;

  // Without `practice` rounds open nothing.
  AppActivityScreens(ServiceContainer& container, Navigator& navigator,
                     PracticePages practice = {});

  Page video(LessonBundle bundle, SchoolSession session, StudyRepository& study,
             std::function<void()> completed) override;
  Page reading(LessonBundle bundle, SchoolSession session, StudyRepository& study) override;
  Page practice(SchoolSession session, StudyRepository& study, StudyMode mode,
                LessonBundle bundle) override;

 private:
  ServiceContainer& container_;
  QPointer<Navigator> navigator_;
  PracticePages practice_;
};

}  // namespace kivo
