#pragma once
// Registered values of the program, reachable by type for the life of the process.
#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace platform {

class StateStore {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    values_[typeid(T)] = std::move(value);
  }

  // nullptr when nothing of that type is registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(typeid(T));
    return it == values_.end() ? nullptr : std::any_cast<std::shared_ptr<T>>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace platform
