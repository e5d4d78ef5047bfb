#pragma once

namespace kivo::engine {
class Engine;
}

namespace kivo::shell {

// Registers the platform plug-ins with the engine, in this order:
// connectivity, secret store, speech, video player. A plug-in whose
// platform part is missing is left out; the others still register. The
// video player's media backend is checked on first use, not here.
void registerPlugins(engine::Engine* engine);

}  // namespace kivo::shell
