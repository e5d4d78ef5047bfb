#include "presentation/root/first_screen_wait.h"

#include <utility>

namespace kivo {

FirstScreenWait::FirstScreenWait(Clock& clock, std::chrono::milliseconds limit,
                                 std::function<void()> release)
    : release_(std::move(release)) {
  // The timer is owned here: it stops with this object.
  limit_ = clock.after(limit, [this] { releaseNow(); });
}

void FirstScreenWait::follow(bool settled) {
  if (settled) releaseNow();
}

void FirstScreenWait::releaseNow() {
  if (!release_) return;
  const auto release = std::exchange(release_, nullptr);
  // The call may come from the timer's own callback; dropping the handle
  // there is allowed by Clock.
  limit_.reset();
  release();
}

}  // namespace kivo
