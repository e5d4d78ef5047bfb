// Fixture of the coroutine rules checker (scripts/lint-coroutines): each line
// marked `expect:` must be reported with that check, and no other line may be.
// It is parsed, never built.
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace fixture {

QCoro::Task<int> count();
QCoro::Task<QString> name(QString prefix);
QCoro::Task<void> wait();
void show(int value);

struct Holder {
  QCoro::Task<int> pending_ = count();
  QCoro::Task<void> settle();
};

// The allowed forms.
QCoro::Task<int> allowed(QString prefix) {
  auto counting = count();
  const int first = co_await std::move(counting);
  auto waiting = wait();
  co_await std::move(waiting);
  auto naming = name(std::move(prefix));
  QString named;
  named = co_await std::move(naming);
  std::optional<int> converted;
  auto again = count();
  converted = co_await std::move(again);
  auto widened = count();
  const std::optional<long> wide = co_await std::move(widened);
  auto last = count();
  if (first > 0) {
    co_return co_await std::move(last);
  }
  co_return first + static_cast<int>(named.size()) + static_cast<int>(*wide) + *converted;
}

QCoro::Task<void> Holder::settle() {
  co_await pending_;
  auto waiting = wait();
  co_await waiting;
}

// A function that touches references returns the task of a coroutine that
// takes values; a lambda may return a named coroutine's task.
QCoro::Task<QString> withReference(const QString& prefix) { return name(prefix); }
auto starter = [](QString prefix) { return name(std::move(prefix)); };

// Rule 4: build the task, then await it.
QCoro::Task<int> broken(QString prefix) {
  const int counted = co_await count();  // expect: kivo-coroutine-await
  co_await wait();                       // expect: kivo-coroutine-await
  auto counting = count();
  show(co_await std::move(counting));  // expect: kivo-coroutine-await
  auto checking = count();
  if (co_await std::move(checking) > 0) {  // expect: kivo-coroutine-await
    co_return 1;
  }
  auto adding = count();
  const int sum = counted + co_await std::move(adding);  // expect: kivo-coroutine-await
  const QString named = co_await name(prefix + u'!');    // expect: kivo-coroutine-await
  auto task = std::make_shared<QCoro::Task<int>>(count());
  co_await *task;  // expect: kivo-coroutine-await
  auto ending = count();
  co_return co_await std::move(ending) + sum;  // expect: kivo-coroutine-await
}

// Rule 1: parameters by value.
QCoro::Task<int> byReference(const QString& prefix,  // expect: kivo-coroutine-reference-parameter
                             QString&& suffix) {     // expect: kivo-coroutine-reference-parameter
  auto naming = name(prefix + suffix);
  const QString named = co_await std::move(naming);
  co_return static_cast<int>(named.size());
}

template <typename T>
QCoro::Task<T> forwarded(T&& value) {  // expect: kivo-coroutine-reference-parameter
  co_return std::forward<T>(value);
}

// Rule 3: no coroutine lambdas, capturing or not.
void startBoth(std::shared_ptr<int> shared) {
  auto capturing = [shared]() -> QCoro::Task<int> {  // expect: kivo-coroutine-lambda
    co_return *shared;
  };
  auto plain = []() -> QCoro::Task<void> {  // expect: kivo-coroutine-lambda
    auto waiting = wait();
    co_await std::move(waiting);
  };
  (void)capturing;
  (void)plain;
}

// A silenced finding names its check.
QCoro::Task<void> silenced() {
  co_await wait();  // NOLINT(kivo-coroutine-await): the fixture's silenced case
  // NOLINTNEXTLINE(kivo-coroutine-await)
  co_await wait();
}

}  // namespace fixture
