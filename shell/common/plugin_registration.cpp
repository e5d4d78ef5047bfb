/*
 * Looks up one registrar per plug-in, by the plug-in's own name, and passes it to that plug-in's
 * register function. The engine pointer is used without a check, so callers pass a live engine, as
 * LumoWindow::open() does.
 */
#include "common/plugin_registration.h"

#include "kivo/engine/connectivity.h"
#include "kivo/engine/engine.h"
#include "kivo/engine/secret_store.h"
#include "kivo/engine/speech.h"
#include "kivo/engine/video_player.h"

namespace kivo::shell {

void registerPlugins(engine::Engine* engine) {
  using namespace kivo::engine;
  registerConnectivityPlugin(
      engine->registrarForPlugin(QString::fromLatin1(connectivityPluginName)));
  registerSecretStorePlugin(engine->registrarForPlugin(QString::fromLatin1(secretStorePluginName)));
  registerSpeechPlugin(engine->registrarForPlugin(QString::fromLatin1(speechPluginName)));
  registerVideoPlayerPlugin(engine->registrarForPlugin(QString::fromLatin1(videoPlayerPluginName)));
}

}  // namespace kivo::shell
