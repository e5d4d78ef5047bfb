/*
 * Builds the study repository over the same service client and study store that the school side
 * uses, adding a monotonic clock and a UUID generator.
 */
#include "presentation/container/study_providers.h"

#include "container/platform_components.h"
#include "data/uuid_generator.h"
#include "presentation/container/school_providers.h"

#include <memory>
#include <stdexcept>

namespace kivo {

namespace {

// The repository keeps what it was built from alive with it.
struct StudyHolder {
  std::shared_ptr<KivoApi> api;
  std::shared_ptr<StudyStore> store;
  std::shared_ptr<MonotonicClock> clock;
  SystemUuidGenerator uuids;
  // Declared last so that it is destroyed before the objects it was given by reference.
  std::unique_ptr<StudyRepository> repository;
};

std::shared_ptr<StudyRepository> createStudyRepository(const Ref& ref) {
  auto holder = std::make_shared<StudyHolder>();
  holder->api = ref.watch(apiProvider);
  holder->store = ref.watch(studyStoreProvider);
  holder->clock = ref.platform().monotonicClock;
  // Checked before the dereference below, so a missing clock is reported by name.
  if (!holder->clock) {
    throw std::logic_error("the monotonic clock is not registered");
  }
  holder->repository = std::make_unique<StudyRepository>(*holder->api, *holder->store,
                                                         holder->uuids, *holder->clock);
  // Without a directory lookup the call is skipped and the repository keeps the temporary folder
  // setting from its construction.
  if (const std::shared_ptr<Directories>& directories = ref.platform().directories) {
    holder->repository->setTemporaryFolder(directories->temporary());
  }
  return std::shared_ptr<StudyRepository>(holder, holder->repository.get());
}

}  // namespace

const InstanceProvider<StudyRepository> studyProvider{createStudyRepository};

}  // namespace kivo
