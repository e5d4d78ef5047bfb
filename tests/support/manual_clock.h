#pragma once

// A Clock for tests: nothing runs until the test moves it on, so ticks,
// time limits and retry delays are checked exactly and without waiting.

#include "container/clock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivo::test {

class ManualClock final : public Clock {
 public:
  TimePoint now() const override { return now_; }

  std::unique_ptr<Timer> every(std::chrono::milliseconds period,
                               std::function<void()> tick) override {
    return add(period, period, std::move(tick));
  }

  std::unique_ptr<Timer> after(std::chrono::milliseconds delay,
                               std::function<void()> call) override {
    return add(delay, std::chrono::milliseconds(0), std::move(call));
  }

  // Moves the clock on by `step`, running what falls due in time order (a
  // call may start or stop timers).
  void advance(std::chrono::milliseconds step) {
    const TimePoint target = now_ + step;
    for (;;) {
      std::shared_ptr<Entry> due;
      for (const auto& entry : entries_) {
        if (entry->alive && entry->next <= target && (!due || entry->next < due->next)) {
          due = entry;
        }
      }
      if (!due) {
        break;
      }
      now_ = due->next;
      if (due->period.count() > 0) {
        due->next += due->period;
      } else {
        due->alive = false;
      }
      // The call may drop its own handle, and with it the entry.
      const std::function<void()> call = due->call;
      call();
    }
    now_ = target;
    std::erase_if(entries_, [](const auto& entry) { return !entry->alive; });
  }

  // Timers still to run: periodic ones not stopped, single ones not yet due.
  int pendingCount() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->alive; }));
  }

  // Time left until the next timer falls due.
  std::optional<std::chrono::milliseconds> nextIn() const {
    std::optional<std::chrono::milliseconds> next;
    for (const auto& entry : entries_) {
      if (entry->alive) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(entry->next - now_);
        if (!next || left < *next) {
          next = left;
        }
      }
    }
    return next;
  }

 private:
  struct Entry {
    std::chrono::milliseconds period;  // 0: once
    TimePoint next;
    std::function<void()> call;
    bool alive = true;
  };
  class Handle final : public Timer {
   public:
    explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Handle() override { entry_->alive = false; }

   private:
    std::shared_ptr<Entry> entry_;
  };

  std::unique_ptr<Timer> add(std::chrono::milliseconds first, std::chrono::milliseconds period,
                             std::function<void()> call) {
    auto entry = std::make_shared<Entry>(Entry{period, now_ + first, std::move(call), true});
    entries_.push_back(entry);
    return std::make_unique<Handle>(entry);
  }

  TimePoint now_{};
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace kivo::test
