/*
 * Joins fixed file names to the data folder, so "data" gives data\app.so, and leaves entryPoint
 * empty to select the default entry point.
 */
#include "engine_api.h"

namespace kivo::shell {

EngineStartSettings StartSettingsFromDataFolder(const std::wstring& folder,
                                                std::vector<std::string> arguments) {
  EngineStartSettings settings;
  settings.assetsPath = folder + L"\\lumo_assets";
  settings.icuDataPath = folder + L"\\icudtl.dat";
  settings.applicationLibraryPath = folder + L"\\app.so";
  settings.entryArguments = std::move(arguments);
  return settings;
}

}  // namespace kivo::shell
