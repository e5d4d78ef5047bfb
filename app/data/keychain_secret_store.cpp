#include "data/keychain_secret_store.h"

#include "async/resume_later.h"

#include <QMetaObject>
#include <QScopedPointer>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>

namespace kivo {

namespace {

using JobPtr = std::unique_ptr<QKeychain::Job, QScopedPointerDeleteLater>;

// The keyring's jobs run on a thread of their own. On Linux a job is a
// chain of D-Bus exchanges with the Secret Service, each answered through an
// event loop; on this thread they go on while the user-interface thread is
// busy (building the first screen at start) instead of waiting for its event
// loop to turn.
class KeychainThread {
 public:
  static QThread* instance() {
    static KeychainThread holder;
    return &holder.thread_;
  }

  KeychainThread(const KeychainThread&) = delete;
  KeychainThread& operator=(const KeychainThread&) = delete;
  ~KeychainThread() {
    thread_.quit();
    thread_.wait();
  }

 private:
  KeychainThread() {
    thread_.setObjectName(QStringLiteral("kivo keychain"));
    thread_.start();
  }

  QThread thread_;
};

// Connected before the job starts, so a job that finishes early is not
// missed. The job finishes on the keychain thread; the waiter is told on the
// thread that awaits, through `receiver_`, which lives there.
class JobFinished {
 public:
  explicit JobFinished(QKeychain::Job* job)
      : state_(std::make_shared<State>()), receiver_(std::make_shared<QObject>()) {
    QObject::connect(job, &QKeychain::Job::finished, receiver_.get(), [state = state_] {
      state->done = true;
      if (state->waiter) {
        resumeLater(std::exchange(state->waiter, nullptr));
      }
    });
  }

  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(std::coroutine_handle<> waiter) noexcept { state_->waiter = waiter; }
  void await_resume() const noexcept {}

 private:
  struct State {
    bool done = false;
    std::coroutine_handle<> waiter;
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<QObject> receiver_;
};

template <typename JobType>
JobPtr makeJob(const QString& service, const QString& key) {
  auto* job = new JobType(service);
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  return JobPtr(job);
}

// The job's results are read on the awaiting thread once it has finished;
// it is deleted on the keychain thread.
QCoro::Task<void> run(QKeychain::Job* job) {
  JobFinished finished(job);
  job->moveToThread(KeychainThread::instance());
  QMetaObject::invokeMethod(job, [job] { job->start(); });
  co_await finished;
}

[[noreturn]] void fail(const char* what, const QKeychain::Job& job) {
  throw SecretStoreException(QStringLiteral("secret store %1 failed: %2")
                                 .arg(QLatin1String(what), job.errorString())
                                 .toStdString());
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
  const JobPtr job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
  auto running = run(job.get());
  co_await std::move(running);
  switch (job->error()) {
    case QKeychain::NoError:
      co_return static_cast<QKeychain::ReadPasswordJob&>(*job).textData();
    case QKeychain::EntryNotFound:
      co_return std::nullopt;
    default:
      fail("read", *job);
  }
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value) {
  const JobPtr job = makeJob<QKeychain::WritePasswordJob>(service_, key);
  static_cast<QKeychain::WritePasswordJob&>(*job).setTextData(value);
  auto running = run(job.get());
  co_await std::move(running);
  if (job->error() != QKeychain::NoError) {
    fail("write", *job);
  }
}

QCoro::Task<void> KeychainSecretStore::remove(QString key) {
  const JobPtr job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
  auto running = run(job.get());
  co_await std::move(running);
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
    fail("remove", *job);
  }
}

}  // namespace kivo
