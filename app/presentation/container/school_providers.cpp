/*
 * Builds the school side in layers: the service client and the study store, the repository over
 * both, the session restored through the repository, and the overview and catalogue loaded for
 * that session. The create functions hand out a pointer to the inner object that shares ownership
 * of a holder, so whatever the object refers to lives as long as its users. The loaders wait for
 * the session before they ask the repository for data. Sign-in and sign-out finish their
 * repository call first and change the current session afterwards.
 */
#include "presentation/container/school_providers.h"

#include "container/platform_components.h"
#include "domain/errors.h"

#include <QNetworkAccessManager>

#include <memory>
#include <stdexcept>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

// The HTTP client lives exactly as long as the service client over it.
struct ApiHolder {
  // Declared before `api` because members are destroyed in reverse order: the service client,
  // which was given this raw pointer, goes first.
  std::unique_ptr<QNetworkAccessManager> client = std::make_unique<QNetworkAccessManager>();
  std::unique_ptr<KivoApi> api;
};

std::shared_ptr<KivoApi> createApi(const Ref& ref) {
  auto holder = std::make_shared<ApiHolder>();
  const auto& endpoint = ref.platform().endpoint;
  holder->api = endpoint ? std::make_unique<KivoApi>(holder->client.get(), endpoint->baseUrl,
                                                     endpoint->extraCa)
                         : std::make_unique<KivoApi>(holder->client.get());
  // The aliasing constructor points at the service client but counts references on the holder, so
  // releasing the last copy destroys both.
  return std::shared_ptr<KivoApi>(holder, holder->api.get());
}

// Empties the HTTP client without deleting it: first its open connections, then the cached
// authentication data as well.
void closeApi(KivoApi& api) {
  api.client()->clearConnectionCache();
  api.client()->clearAccessCache();
}

// Turns an empty slot, such as one left by a failed registration, into an exception that names the
// component, instead of dereferencing null.
template <typename T>
T& registered(const std::shared_ptr<T>& component, const char* what) {
  if (!component) {
    throw std::logic_error(std::string(what) + " is not registered");
  }
  return *component;
}

// The store keeps references to the platform components: they live with it.
struct StoreHolder {
  PlatformComponents components;
  std::unique_ptr<StudyStore> store;
};

std::shared_ptr<StudyStore> createStudyStore(const Ref& ref) {
  auto holder = std::make_shared<StoreHolder>();
  // The references passed below come from this copy, whose shared pointers keep the components
  // alive for the store.
  holder->components = ref.platform();
  const auto& components = holder->components;
  holder->store =
      std::make_unique<StudyStore>(registered(components.secretStore, "the secret store"),
                                   registered(components.wallClock, "the wall clock"),
                                   registered(components.directories, "the directory lookup"),
                                   registered(components.random, "the random source"));
  return std::shared_ptr<StudyStore>(holder, holder->store.get());
}

// The repository keeps the service client and the store alive with it.
struct RepositoryHolder {
  std::shared_ptr<KivoApi> api;
  std::shared_ptr<StudyStore> store;
  std::shared_ptr<SecretStore> secrets;
  // Last member, so it is destroyed while the service client and the store it refers to still
  // exist.
  std::unique_ptr<RemoteSchoolRepository> repository;
};

std::shared_ptr<SchoolRepository> createSchoolRepository(const Ref& ref) {
  auto holder = std::make_shared<RepositoryHolder>();
  holder->api = ref.watch(apiProvider);
  holder->store = ref.watch(studyStoreProvider);
  holder->secrets = ref.platform().secretStore;
  holder->repository = std::make_unique<RemoteSchoolRepository>(
      *holder->api, registered(holder->secrets, "the secret store"), holder->store.get());
  return std::shared_ptr<SchoolRepository>(holder, holder->repository.get());
}

// `ref` is taken by value because it is used again after the first suspension, when a reference to
// the caller's object could dangle.
QCoro::Task<KeptReply> loadOverview(Ref ref) {
  auto watching = ref.watch(sessionProvider);
  const std::optional<SchoolSession> session = co_await watching;
  if (!session) {
    co_return KeptReply{Json::object(), std::nullopt};
  }
  const auto repository = ref.watch(schoolRepositoryProvider);
  auto loading = repository->overview(*session);
  co_return co_await std::move(loading);
}

// Unlike the overview, a catalogue has no signed-out form, so a missing session ends the load with
// an exception.
QCoro::Task<CatalogBook> loadCatalog(Ref ref, Subject subject) {
  auto watching = ref.watch(sessionProvider);
  const std::optional<SchoolSession> session = co_await watching;
  if (!session) {
    throw SchoolException(u"请先登录。"_s);
  }
  const auto repository = ref.watch(schoolRepositoryProvider);
  auto loading = repository->catalog(*session, subject);
  co_return co_await std::move(loading);
}

}  // namespace

const InstanceProvider<KivoApi> apiProvider{createApi, closeApi};
const InstanceProvider<StudyStore> studyStoreProvider{createStudyStore,
                                                      [](StudyStore& store) { store.close(); }};
const InstanceProvider<SchoolRepository> schoolRepositoryProvider{createSchoolRepository};
const ControllerProvider<SchoolSessionController> sessionProvider{Lifetime::Kept};
const AsyncProvider<KeptReply> overviewProvider{
    Lifetime::DiscardedWhenUnwatched, [](Ref ref) { return loadOverview(std::move(ref)); }};
const AsyncFamily<Subject, CatalogBook> catalogProvider{
    Lifetime::DiscardedWhenUnwatched,
    [](Ref ref, Subject subject) { return loadCatalog(std::move(ref), subject); }};

QCoro::Task<std::optional<SchoolSession>> SchoolSessionController::build(Ref ref) {
  const auto repository = ref.watch(schoolRepositoryProvider);
  auto restoring = repository->restore();
  co_return co_await std::move(restoring);
}

// Once the controller has lost its container there is nowhere to read the repository from, and the
// operation ends as cancelled.
std::shared_ptr<SchoolRepository> SchoolSessionController::repository() const {
  ServiceContainer* owner = container();
  if (owner == nullptr) {
    throw ComputationCancelled();
  }
  return owner->read(schoolRepositoryProvider);
}

QCoro::Task<void> SchoolSessionController::authenticate(SchoolSession session) {
  const auto repository = this->repository();
  auto remembering = repository->remember(session);
  // `session` is moved from only after this wait, because the repository call is given the same
  // object.
  co_await std::move(remembering);
  // The container may have gone during the wait, so it is checked again; the session is then
  // stored but not published.
  if (container() != nullptr) {
    setValue(std::move(session));
  }
}

QCoro::Task<void> SchoolSessionController::signOut() {
  // Flattens two levels of optional: a state without a value yet and a value holding no session
  // both count as signed out.
  const std::optional<SchoolSession> current = state().value.value_or(std::nullopt);
  if (!current) {
    co_return;
  }
  const auto repository = this->repository();
  auto leaving = repository->logout(*current);
  co_await std::move(leaving);
  if (container() != nullptr) {
    setValue(std::nullopt);
  }
}

}  // namespace kivo
