#pragma once

#include "kivo/engine/export.h"

#include <QString>

#include <string>
#include <vector>

namespace kivo::engine {

// What the host tells the engine at start. Relative paths are resolved
// against the folder of the running program (not the working directory), so
// a program started from anywhere finds the data folder beside it.
struct KIVO_ENGINE_EXPORT StartSettings {
  QString assetsPath;
  QString icuDataPath;  // read by the Windows engine only
  QString applicationLibraryPath;
  QString entryPoint;                       // empty: the default entry, see app_entry.h
  std::vector<std::string> entryArguments;  // UTF-8, in order

  // The layout the program ships with: <folder>/lumo_assets,
  // <folder>/icudtl.dat and <folder>/app.so.
  static StartSettings fromDataFolder(const QString& folder, std::vector<std::string> arguments);

  // Absolute form of a settings path as the engine uses it.
  static QString resolvePath(const QString& path);
};

}  // namespace kivo::engine
