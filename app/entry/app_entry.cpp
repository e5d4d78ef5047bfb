// The entry the engine runs when it loads the application library.

#include "entry/kivo_school_app.h"

#include "kivo/engine/app_entry.h"
#include "kivo/engine/engine.h"

extern "C" KIVO_APP_ENTRY_EXPORT int kivo_app_entry(kivo::engine::Engine* engine) {
  new kivo::KivoSchoolApp(*engine);  // owned by the engine
  return 0;
}
