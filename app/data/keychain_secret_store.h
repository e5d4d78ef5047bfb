#pragma once

#include "data/platform.h"

namespace kivo {

// SecretStore over QtKeychain: the Secret Service on Linux, the Credential
// Manager on Windows. Entries are kept under one service name.
class KeychainSecretStore final : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service = QStringLiteral("kivo_school"));

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

 private:
  QString service_;
};

}  // namespace kivo
