#pragma once

// What the service container shows of an asynchronous value, and the
// failures that belong to the container itself.

#include <exception>
#include <optional>
#include <utility>

namespace kivo {

// How long an entry lives once created.
enum class Lifetime {
  Kept,                    // until the container ends
  DiscardedWhenUnwatched,  // until no screen and no other entry watches it
};

// Why an asynchronous value is loading.
enum class LoadCause {
  None,     // it is not loading
  First,    // its first computation
  Refresh,  // it was invalidated: views keep showing the previous result
  Reload,   // a value it watches changed: views show it as loading
  Retry,    // an automatic retry after a failure is pending or running
};

// The state of an asynchronous value. `value` is the latest value and `error`
// the latest failure; while a recomputation runs (or a retry waits) the
// previous one stays attached. A value clears the failure and a failure that
// stands clears the value.
template <typename T>
struct AsyncState {
  std::optional<T> value;
  std::exception_ptr error;
  bool loading = true;
  LoadCause cause = LoadCause::First;

  bool hasValue() const { return value.has_value(); }
  bool hasError() const { return static_cast<bool>(error); }
  bool isRefreshing() const {
    return loading && cause == LoadCause::Refresh && (hasValue() || hasError());
  }
  bool isReloading() const { return loading && cause == LoadCause::Reload; }
  bool isRetrying() const { return loading && cause == LoadCause::Retry; }
  // What a view shows as loading: everything but a refresh of a shown result.
  bool showsLoading() const { return loading && !isRefreshing(); }
};

// Thrown by a computation's Ref::watch when the watched value failed: the
// computation then fails with the original exception, which the container
// does not retry, since it only passes on another entry's failure.
class DependencyFailure : public std::exception {
 public:
  // NOLINTNEXTLINE(bugprone-throw-keyword-missing): stores an exception_ptr, it throws nothing
  explicit DependencyFailure(std::exception_ptr original) : original_(std::move(original)) {}
  const std::exception_ptr& original() const noexcept { return original_; }
  const char* what() const noexcept override { return "a watched service accessor failed"; }

 private:
  std::exception_ptr original_;
};

// Thrown into a computation that no longer counts: its entry was discarded,
// recomputed or given a value directly, or the container has ended. Its
// result would be ignored anyway. Not a runtime_error, so that the usual
// recoverable-failure handlers let it pass.
class ComputationCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the computation no longer counts"; }
};

}  // namespace kivo
