#include "kivo/engine/start_settings.h"

#include <QCoreApplication>
#include <QDir>

namespace kivo::engine {

StartSettings StartSettings::fromDataFolder(const QString& folder,
                                            std::vector<std::string> arguments) {
  StartSettings settings;
  settings.assetsPath = folder + u"/lumo_assets";
  settings.icuDataPath = folder + u"/icudtl.dat";
  settings.applicationLibraryPath = folder + u"/app.so";
  settings.entryArguments = std::move(arguments);
  return settings;
}

QString StartSettings::resolvePath(const QString& path) {
  if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
  return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(path));
}

}  // namespace kivo::engine
