#pragma once

// A ContainerScheduler for tests: nothing runs until the test moves its clock
// on, so retry delays are checked exactly and without waiting.

#include "presentation/container/container_scheduler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace kivo::test {

class ManualContainerScheduler final : public ContainerScheduler {
 public:
  std::unique_ptr<Pending> schedule(std::chrono::milliseconds delay,
                                    std::function<void()> call) override {
    const auto id = nextId_++;
    calls_->emplace(id, Call{now_ + delay, std::move(call)});
    return std::make_unique<Handle>(calls_, id);
  }

  // Moves the clock on by `step`, running the calls that fall due in order.
  void advance(std::chrono::milliseconds step) {
    const auto target = now_ + step;
    while (true) {
      auto due = calls_->end();
      for (auto it = calls_->begin(); it != calls_->end(); ++it) {
        if (it->second.due <= target && (due == calls_->end() || it->second.due < due->second.due)) {
          due = it;
        }
      }
      if (due == calls_->end()) {
        break;
      }
      now_ = due->second.due;
      auto call = std::move(due->second.call);
      calls_->erase(due);
      call();
    }
    now_ = target;
  }

  int pendingCount() const { return static_cast<int>(calls_->size()); }

  // Time left until the next call falls due.
  std::optional<std::chrono::milliseconds> nextIn() const {
    std::optional<std::chrono::milliseconds> next;
    for (const auto& [id, call] : *calls_) {
      if (!next || call.due - now_ < *next) {
        next = call.due - now_;
      }
    }
    return next;
  }

 private:
  struct Call {
    std::chrono::milliseconds due;
    std::function<void()> call;
  };
  using Calls = std::map<std::uint64_t, Call>;

  class Handle final : public Pending {
   public:
    Handle(const std::shared_ptr<Calls>& calls, std::uint64_t id) : calls_(calls), id_(id) {}
    ~Handle() override {
      if (const auto calls = calls_.lock()) {
        calls->erase(id_);
      }
    }

   private:
    std::weak_ptr<Calls> calls_;
    std::uint64_t id_;
  };

  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  std::chrono::milliseconds now_{0};
  std::uint64_t nextId_ = 1;
};

}  // namespace kivo::test
