#pragma once
// The phone description on disk, read and written under an exclusive file
// lock so that two fakes running at once (a status poll beside a request)
// see each other's changes.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fake_adb {

using Json = nlohmann::json;

class Store {
 public:
  // Locks `<description>.lock` and loads the description.
  explicit Store(std::filesystem::path description);
  ~Store();  // unlocks
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  Json& data() { return data_; }
  // Replaces the file atomically (write beside it, then rename).
  void save() const;
  // Appends one JSON line to calls.jsonl beside the description.
  void log(const std::vector<std::string>& args, const std::string& input) const;

 private:
  std::filesystem::path path_;
  int lock_fd_ = -1;
  Json data_;
};

}  // namespace fake_adb
