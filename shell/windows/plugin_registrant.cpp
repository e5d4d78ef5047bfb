/*
 * Hands each plug-in the engine's registrar for that plug-in's name; the name passed selects the
 * registrar, so the names must differ.
 */
#include "plugin_registrant.h"

namespace kivo::shell {

void RegisterPlugins(Engine& engine) {
  ConnectivityPluginRegisterWithRegistrar(engine.GetRegistrarForPlugin("connectivity"));
  SecretStorePluginRegisterWithRegistrar(engine.GetRegistrarForPlugin("secret_store"));
  SpeechPluginRegisterWithRegistrar(engine.GetRegistrarForPlugin("speech"));
  VideoPlayerPluginRegisterWithRegistrar(engine.GetRegistrarForPlugin("video_player"));
}

}  // namespace kivo::shell
