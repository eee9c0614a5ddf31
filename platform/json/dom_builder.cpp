#include "platform/json/dom_builder.hpp"

#include <string_view>

namespace platform::json {

nlohmann::json* DomBuilder::place(json&& value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  Open& parent = open_.back();
  if (parent.value->is_array()) {
    parent.value->push_back(std::move(value));
    return &parent.value->back();
  }
  parent.member->second = std::move(value);
  return &parent.member->second;
}

bool DomBuilder::open(json&& container) {
  // Copying, comparing and writing a value recurse: deeper texts stop here,
  // before anything deeper is built.
  if (open_.size() == max_depth) {
    error_ = "recursion limit exceeded";
    return false;
  }
  // A container's place in its parent stays put while it is open: nothing
  // is added to the parent until it closes, and map nodes never move.
  open_.push_back({place(std::move(container))});
  return true;
}

bool DomBuilder::close() {
  open_.pop_back();
  if (placed_ > open_.size()) placed_ = open_.size();
  return true;
}

bool DomBuilder::key(json::string_t& key) {
  Open& object = open_.back();
  auto& members = object.value->get_ref<json::object_t&>();
  auto [member, added] = members.try_emplace(key);
  object.member = member;
  if (!added && object.noted.insert(&member->first).second) repeated_.note(container_of_innermost(), key);
  return true;
}

std::size_t DomBuilder::container_of_innermost() {
  if (placed_ == 0) {
    open_.front().container = Repeats::root;
    placed_ = 1;
  }
  for (; placed_ < open_.size(); ++placed_) {
    const Open& parent = open_[placed_ - 1];
    std::string step = parent.value->is_array() ? std::to_string(parent.value->size() - 1) : parent.member->first;
    open_[placed_].container = repeated_.add_container(parent.container, std::move(step));
  }
  return open_.back().container;
}

bool DomBuilder::parse_error(std::size_t, const std::string&, const json::exception& error) {
  // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
  std::string_view what = error.what();
  if (what.starts_with('[')) {
    auto end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  error_ = what;
  return false;
}

}  // namespace platform::json
