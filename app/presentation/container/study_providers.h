#pragma once

// The service accessor of the study side.

#include "container/service_container.h"
#include "data/study_repository.h"

namespace kivo {

// The study service: the screen-time lease, the event outbox and its
// synchronisation, lesson bundles and videos. One per run, built from the
// service client and the study store.
extern const InstanceProvider<StudyRepository> studyProvider;

}  // namespace kivo
