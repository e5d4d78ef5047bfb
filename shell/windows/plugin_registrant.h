#pragma once

#include "engine_api.h"

namespace kivo::shell {

// Registration entry points of the four platform plug-in libraries.
void ConnectivityPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void SecretStorePluginRegisterWithRegistrar(PluginRegistrar* registrar);
void SpeechPluginRegisterWithRegistrar(PluginRegistrar* registrar);
void VideoPlayerPluginRegisterWithRegistrar(PluginRegistrar* registrar);

// Registers them in this order: connectivity, secret store, speech, video
// player, each with the registrar for its own name.
void RegisterPlugins(Engine& engine);

}  // namespace kivo::shell
