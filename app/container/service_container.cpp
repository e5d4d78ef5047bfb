/*
 * Checks that a computation's run still counts before it may reach the container, and ends entries
 * singly or all together. Entries leave the map before they are disposed, because disposing
 * releases their dependencies, which can call discard again.
 */
#include "container/service_container.h"

#include "container/platform_components.h"

#include <algorithm>
#include <vector>

namespace kivo {

std::shared_ptr<detail::EntryBase> Ref::current() const {
  auto entry = entry_.lock();
  if (!entry || !entry->isCurrent(run_)) {
    throw ComputationCancelled();
  }
  return entry;
}

PlatformComponents& Ref::platform() const { return current()->container().platform(); }

bool Ref::isCurrent() const {
  const auto entry = entry_.lock();
  return entry && entry->isCurrent(run_);
}

ServiceContainer::ServiceContainer(std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent),
      clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()),
      platform_(std::make_unique<PlatformComponents>()) {}

ServiceContainer::~ServiceContainer() {
  // Disposing an entry can release the last hold on another; this flag makes discard ignore that,
  // so the sorted order below stands.
  ending_ = true;
  std::vector<std::shared_ptr<detail::EntryBase>> entries;
  entries.reserve(entries_.size());
  for (auto& [key, entry] : entries_) {
    entries.push_back(std::move(entry));
  }
  entries_.clear();
  // Users end before what they use: an entry that got its result later was
  // built on the ones before it. Entries without a result end first.
  const auto order = [](const auto& entry) {
    return entry->resultOrder() == 0 ? UINT64_MAX : entry->resultOrder();
  };
  // Entries with result orders 2, 0 and 5 end as 0, 5, 2.
  std::sort(entries.begin(), entries.end(),
            [&](const auto& a, const auto& b) { return order(a) > order(b); });
  for (const auto& entry : entries) {
    entry->dispose();
  }
}

void ServiceContainer::discard(detail::EntryBase& entry) {
  if (ending_) {
    return;
  }
  const auto it = entries_.find(entry.key());
  if (it == entries_.end() || it->second.get() != &entry) {
    return;
  }
  // Keeps the entry alive through dispose once the map has let go.
  const auto kept = std::move(it->second);
  entries_.erase(it);
  kept->dispose();
}

}  // namespace kivo
