#include "platform/app/resource_table.hpp"

namespace platform {

ResourceTable::Id ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  Id id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

bool ResourceTable::close(Id id) {
  std::shared_ptr<Resource> closing;  // destroyed after the lock is released
  std::lock_guard lock(mutex_);
  auto it = resources_.find(id);
  if (it == resources_.end()) return false;
  closing = std::move(it->second);
  resources_.erase(it);
  return true;
}

void ResourceTable::clear() {
  std::map<Id, std::shared_ptr<Resource>> closing;  // destroyed after the lock is released
  std::lock_guard lock(mutex_);
  closing.swap(resources_);
}

}  // namespace platform
