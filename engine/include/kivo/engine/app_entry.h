#pragma once

// The one function the application library exports. The engine loads the
// library named in StartSettings::applicationLibraryPath and calls this
// function once, on the GUI thread, while the view controller is created:
//
//   extern "C" KIVO_APP_ENTRY_EXPORT int kivo_app_entry(kivo::engine::Engine* engine)
//   {
//       // engine->qmlEngine(), engine->entryArguments(), engine->messenger(),
//       // engine->plugins(); build the root item and hand it over:
//       engine->setRootItem(item);
//       return 0;
//   }
//
// Return 0 when the application is running; any other value, or an
// exception leaving the function, makes the creation of the view controller
// fail. The engine pointer stays valid until the view controller is
// destroyed. Platform plug-ins are registered by the host right after the
// view controller exists, before the event loop runs: look them up through
// engine->plugins() on first use, not during this call.

#include <QtCore/qglobal.h>

namespace kivo::engine {
class Engine;
}

#define KIVO_APP_ENTRY_EXPORT Q_DECL_EXPORT

extern "C" {
using KivoAppEntryFunction = int (*)(kivo::engine::Engine* engine);
}

namespace kivo::engine {
inline constexpr const char* defaultEntryPoint = "kivo_app_entry";
}
