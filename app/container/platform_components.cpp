/*
 * Fills the component set one step at a time, each step run through a wrapper that logs an
 * exception and lets the next step go ahead.
 */
#include "container/platform_components.h"

#include "data/keychain_secret_store.h"

#include <QDebug>

#include <exception>
#include <functional>
#include <stdexcept>

namespace kivo {

namespace {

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

void registerPlatformComponents(PlatformComponents& components, VideoPlayerFactory videoPlayers) {
  // The assignment comes after construction, so a throwing constructor leaves the member as it
  // was.
  guarded("the secret store",
          [&] { components.secretStore = std::make_shared<KeychainSecretStore>(); });
  guarded("the directory lookup",
          [&] { components.directories = std::make_shared<StandardDirectories>(); });
  guarded("the video player", [&] {
    if (!videoPlayers) {
      // Caught by guarded, so the member keeps its earlier value.
      throw std::runtime_error("no video player plug-in is available");
    }
    components.videoPlayer = std::move(videoPlayers);
  });
}

}  // namespace kivo
