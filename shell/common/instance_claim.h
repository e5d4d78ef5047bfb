#pragma once

// The rule both hosts follow to keep one running program per user. A start
// takes the per-user lock and runs; when another program holds it, the start
// asks that one to come to the front and leaves. The holder may not answer
// yet (it is still starting) or any more (it has just crashed and its lock is
// about to be free), so the start tries both again and again, for a limited
// time; a holder that neither answers nor goes away within it is taken as
// running, and the start leaves.

#include <chrono>
#include <thread>

namespace kivo::shell {

enum class InstanceClaim { primary, secondary };

inline constexpr std::chrono::milliseconds kInstanceReachLimit{5000};
inline constexpr std::chrono::milliseconds kInstanceRetryPause{50};

// `takeLock()` answers true once the lock is this process's; `askToActivate()`
// answers true when the holder took the request.
template <typename TakeLock, typename AskToActivate>
InstanceClaim claimInstance(TakeLock takeLock, AskToActivate askToActivate) {
  const auto deadline = std::chrono::steady_clock::now() + kInstanceReachLimit;
  for (;;) {
    if (takeLock()) return InstanceClaim::primary;
    if (askToActivate()) return InstanceClaim::secondary;
    if (std::chrono::steady_clock::now() >= deadline) return InstanceClaim::secondary;
    std::this_thread::sleep_for(kInstanceRetryPause);
  }
}

}  // namespace kivo::shell
