#include "collect_arguments.h"
#include "console.h"
#include "engine_api.h"
#include "lumo_window.h"
#include "single_instance.h"

#include <windows.h>

#include <objbase.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  using namespace kivo::shell;
  PrepareConsole();
  // A second start brings the running window to the front and leaves.
  const auto instance = SingleInstance::Claim(SingleInstance::DefaultName());
  if (!instance) return EXIT_SUCCESS;
  // The engine and the plug-ins expect a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  LumoWindow window(StartSettingsFromDataFolder(L"data", CollectArguments()));
  if (!window.OpenWindow(L"曜禾学堂", {10, 10}, {1280, 720})) return EXIT_FAILURE;
  window.SetQuitWhenClosed(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  CoUninitialize();
  return EXIT_SUCCESS;
}
