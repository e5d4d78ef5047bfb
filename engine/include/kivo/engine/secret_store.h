#pragma once

#include "kivo/engine/export.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kivo::engine {

class PluginRegistrar;

inline constexpr const char* secretStorePluginName = "secret_store";

// The per-user protected store of text values by key. Failures of the store
// throw PlatformException.
class KIVO_ENGINE_EXPORT SecretStore : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // None when the key holds nothing.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  // Removing a key that holds nothing succeeds.
  virtual QCoro::Task<> remove(QString key) = 0;
};

// Registers a SecretStore over QtKeychain (Secret Service on Linux,
// Credential Manager on Windows), never falling back to a plain file.
KIVO_ENGINE_EXPORT bool registerSecretStorePlugin(PluginRegistrar* registrar);

}  // namespace kivo::engine
