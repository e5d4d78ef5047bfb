#include "kivo/engine/secret_store.h"

#include "kivo/engine/platform_error.h"
#include "kivo/engine/plugin_registrar.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace kivo::engine {

namespace {

const QString serviceName = QStringLiteral("kivo_school");

template <typename Job>
std::unique_ptr<Job> makeJob(const QString& key) {
  auto job = std::make_unique<Job>(serviceName);
  job->setAutoDelete(false);
  // Never store secrets in a plain settings file when no keyring runs.
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

[[noreturn]] void fail(const char* operation, const QKeychain::Job& job) {
  throw PlatformException(std::string("secret store ") + operation +
                          " failed: " + job.errorString().toStdString());
}

class KeychainSecretStore final : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    job->start();  // reports through a queued call, so awaiting afterwards is safe
    auto finishing = qCoro(job.get(), &QKeychain::Job::finished);
    co_await finishing;
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail("read", *job);
    co_return job->textData();
  }

  QCoro::Task<> write(QString key, QString value) override {
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    job->start();  // reports through a queued call, so awaiting afterwards is safe
    auto finishing = qCoro(job.get(), &QKeychain::Job::finished);
    co_await finishing;
    if (job->error() != QKeychain::NoError) fail("write", *job);
  }

  QCoro::Task<> remove(QString key) override {
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    job->start();  // reports through a queued call, so awaiting afterwards is safe
    auto finishing = qCoro(job.get(), &QKeychain::Job::finished);
    co_await finishing;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
      fail("delete", *job);
  }
};

}  // namespace

bool registerSecretStorePlugin(PluginRegistrar* registrar) {
  registrar->setPlugin(std::make_unique<KeychainSecretStore>());
  return true;
}

}  // namespace kivo::engine
