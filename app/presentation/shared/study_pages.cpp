#include "presentation/shared/study_pages.h"

namespace kivo {

// What a set of pages does not override opens nothing.

QCoro::Task<void> StudyPages::openLesson(SchoolSession, CatalogNode,
                                         std::function<QCoro::Task<bool>()>) {
  co_return;
}

QCoro::Task<void> StudyPages::openActivity(QObject*, SchoolSession, QString, QString) { co_return; }

QCoro::Task<void> StudyPages::openRecommendedRound(SchoolSession) { co_return; }

// The parameters are the interface's; overrides take them by value.
// NOLINTBEGIN(performance-unnecessary-value-param)
StudyPages::Page StudyPages::video(LessonBundle, SchoolSession, StudyRepository&,
                                   std::function<void()>) {
  return {};
}

StudyPages::Page StudyPages::reading(LessonBundle, SchoolSession, StudyRepository&) { return {}; }

StudyPages::Page StudyPages::practice(SchoolSession, StudyRepository&, StudyMode, LessonBundle) {
  return {};
}
// NOLINTEND(performance-unnecessary-value-param)

}  // namespace kivo
