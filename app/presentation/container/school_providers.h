#pragma once

// The service accessors of the school side: the service client, the study
// store, the school repository, the session and the data derived from it.

#include "container/service_container.h"
#include "data/kivo_api.h"
#include "data/school_repository.h"
#include "data/study_store.h"
#include "domain/school.h"

#include <optional>

namespace kivo {

// Owns the current session: the first value restores the stored session,
// sign-in and profile saves set a new one, sign-out sets none.
class SchoolSessionController : public AsyncController<std::optional<SchoolSession>> {
 public:
  // Stores the session, then makes it current. A failed store leaves the
  // current value as it was.
  QCoro::Task<void> authenticate(SchoolSession session);
  // Logs the current session out at the service, then clears it. Without a
  // current session it does nothing; a failed logout keeps the session.
  QCoro::Task<void> signOut();

 protected:
  QCoro::Task<std::optional<SchoolSession>> build(Ref ref) override;

 private:
  std::shared_ptr<SchoolRepository> repository() const;
};

extern const InstanceProvider<KivoApi> apiProvider;
extern const InstanceProvider<StudyStore> studyStoreProvider;
extern const InstanceProvider<SchoolRepository> schoolRepositoryProvider;
extern const ControllerProvider<SchoolSessionController> sessionProvider;
// The student overview, with the time of the stored copy when the service
// could not be reached; an empty object when nobody is signed in.
extern const AsyncProvider<KeptReply> overviewProvider;
// A subject's catalogue; fails with "请先登录。" when nobody is signed in.
extern const AsyncFamily<Subject, CatalogBook> catalogProvider;

}  // namespace kivo
