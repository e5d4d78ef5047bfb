#pragma once

// The timers of the service container (the delays before automatic retries),
// behind a small interface so that tests drive them by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace kivo {

class ContainerScheduler {
 public:
  // A call waiting for its time. Destroying it cancels the call.
  class Pending {
   public:
    virtual ~Pending() = default;
  };

  virtual ~ContainerScheduler() = default;

  // Runs `call` once on the UI thread after `delay`, unless the returned
  // handle is destroyed first. The call may destroy its own handle.
  virtual std::unique_ptr<Pending> schedule(std::chrono::milliseconds delay,
                                            std::function<void()> call) = 0;
};

// The real timers: single-shot QTimers on the current thread's event loop.
class QtContainerScheduler final : public ContainerScheduler {
 public:
  std::unique_ptr<Pending> schedule(std::chrono::milliseconds delay,
                                    std::function<void()> call) override;
};

}  // namespace kivo
