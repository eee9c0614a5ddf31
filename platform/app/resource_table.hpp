#pragma once
// Handles the page holds on the program's behalf (e.g. an offered update),
// addressed by a numeric id and freed when the page closes them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  using Id = std::uint32_t;

  Id add(std::shared_ptr<Resource> resource);

  // nullptr when the id is unknown or holds another type.
  template <class T>
  std::shared_ptr<T> get(Id id) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(id);
    return it == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

  // False when the id is unknown.
  bool close(Id id);

  // Frees every resource, at exit: a downloaded package must not outlive
  // the process as a file beside the AppImage.
  void clear();

 private:
  mutable std::mutex mutex_;
  Id next_ = 1;
  std::map<Id, std::shared_ptr<Resource>> resources_;
};

}  // namespace platform
