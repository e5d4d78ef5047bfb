#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kivo {

// The time and the periodic timers of the screens (the resend countdown, the
// study check), behind one interface so that tests drive time by hand.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // A running periodic call. Destroying it stops the calls.
  class Ticker {
   public:
    virtual ~Ticker() = default;
  };

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Calls `tick` every `period` until the handle is destroyed; a tick may
  // destroy its own handle.
  virtual std::unique_ptr<Ticker> every(std::chrono::milliseconds period,
                                        std::function<void()> tick) = 0;
};

// The monotonic clock and QTimer ticks of the UI thread.
class SteadyClock final : public Clock {
 public:
  TimePoint now() const override;
  std::unique_ptr<Ticker> every(std::chrono::milliseconds period,
                                std::function<void()> tick) override;
};

}  // namespace kivo
