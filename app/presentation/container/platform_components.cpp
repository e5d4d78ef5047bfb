/*
 * Creates the secret store and the directory lookup one after the other, each in its own guard, so
 * a failure in the first does not keep the second from being tried.
 */
#include "presentation/container/platform_components.h"

#include "data/keychain_secret_store.h"

#include <QDebug>

#include <exception>
#include <functional>

namespace kivo {

namespace {

// An exception ends here as a log line; the slot keeps its earlier value, since the assignment
// comes after construction.
void guarded(const char* component, const std::function<void()>& registration) {
  try {
    registration();
  } catch (const std::exception& e) {
    qDebug("Registering %s failed: %s", component, e.what());
  } catch (...) {
    qDebug("Registering %s failed", component);
  }
}

}  // namespace

void registerPlatformComponents(PlatformComponents& components) {
  guarded("the secret store",
          [&] { components.secretStore = std::make_shared<KeychainSecretStore>(); });
  guarded("the directory lookup",
          [&] { components.directories = std::make_shared<StandardDirectories>(); });
}

}  // namespace kivo
