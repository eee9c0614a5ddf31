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
  const std::size_t above = container_ending_at(placed_ - 1);
  if (placed_ == open_.size()) return above;
  // The levels below that have no container yet share one run.
  const std::size_t run = repeated_.add_run(above);
  for (; placed_ < open_.size(); ++placed_) {
    const Open& parent = open_[placed_ - 1];
    open_[placed_].container = run;
    open_[placed_].step_end = parent.value->is_array()
                                  ? repeated_.add_step(run, std::to_string(parent.value->size() - 1))
                                  : repeated_.add_step(run, parent.member->first);
  }
  return run;
}

// The run that holds open level `level` may go on below it, through levels
// closed since: the part down to `level` then becomes their parent, and the
// open levels that shared the run, all just above `level`, move to it.
std::size_t DomBuilder::container_ending_at(std::size_t level) {
  const std::size_t run = open_[level].container;
  const std::size_t upper = repeated_.split(run, open_[level].step_end);
  if (upper != run)
    for (std::size_t i = level + 1; i-- > 0 && open_[i].container == run;) open_[i].container = upper;
  return upper;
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
