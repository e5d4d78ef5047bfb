#pragma once

// A real service container over a scripted school service and doubles of the
// platform components, with the container's retries run by hand. Screens'
// suites build on it.

#include "container/platform_components.h"
#include "container/service_container.h"
#include "manual_clock.h"
#include "presentation/container/school_providers.h"
#include "support/fakes.h"
#include "support/run_task.h"
#include "support/scripted_server.h"

#include <memory>

namespace kivo::test {

struct ServiceFixture {
  ServiceFixture() {
    container = std::make_unique<ServiceContainer>(containerClock);
    auto& components = container->platform();
    components.secretStore = secrets;
    components.directories = directories;
    components.wallClock = clock;
    components.monotonicClock = clock;
    components.random = random;
    components.endpoint = ServiceEndpoint{server.baseUrl(), {}};
  }
  ~ServiceFixture() { container.reset(); }
  ServiceFixture(const ServiceFixture&) = delete;
  ServiceFixture& operator=(const ServiceFixture&) = delete;

  // Waits for the restore (none stored), then makes `session` current.
  void signIn(const SchoolSession& session) {
    runTask(container->future(sessionProvider));
    runTask(container->controller(sessionProvider)->authenticate(session));
  }

  ScriptedServer server;
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<TempDirectories> directories = std::make_shared<TempDirectories>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<CountingRandomSource> random = std::make_shared<CountingRandomSource>();
  std::shared_ptr<ManualClock> containerClock = std::make_shared<ManualClock>();
  std::unique_ptr<ServiceContainer> container;
};

}  // namespace kivo::test
