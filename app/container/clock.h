#pragma once

// The time and the timers of the screens and the service container (the
// resend countdown, the study check, the video tick, the delays before
// automatic retries), behind one interface so that tests drive time by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace kivo {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // A running timer. Destroying it stops it; its call may destroy it.
  class Timer {
   public:
    virtual ~Timer() = default;
  };

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Calls `tick` every `period` until the handle is destroyed.
  virtual std::unique_ptr<Timer> every(std::chrono::milliseconds period,
                                       std::function<void()> tick) = 0;
  // Calls `call` once after `delay`, unless the handle is destroyed first.
  virtual std::unique_ptr<Timer> after(std::chrono::milliseconds delay,
                                       std::function<void()> call) = 0;
};

// The monotonic clock and QTimers of the current thread's event loop.
class SteadyClock final : public Clock {
 public:
  TimePoint now() const override;
  std::unique_ptr<Timer> every(std::chrono::milliseconds period,
                               std::function<void()> tick) override;
  std::unique_ptr<Timer> after(std::chrono::milliseconds delay,
                               std::function<void()> call) override;
};

}  // namespace kivo
