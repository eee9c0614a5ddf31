#include "platform/json/repeats.hpp"

#include <algorithm>

namespace platform::json {

bool Repeats::has_key(std::string_view key) const {
  return std::ranges::any_of(notes_, [&](const Note& note) { return note.key == key; });
}

Repeats Repeats::inside(std::string_view step) const { return part(false, step, Fate::rooted, Fate::dropped); }

Repeats Repeats::outside(std::string_view step) const { return part(true, step, Fate::dropped, Fate::kept); }

Repeats Repeats::here() const { return part(true, {}, Fate::dropped, Fate::dropped); }

std::size_t Repeats::add_container(std::size_t parent, std::string step) {
  containers_.push_back({parent, std::move(step)});
  return containers_.size() - 1;
}

void Repeats::note(std::size_t container, std::string key) { notes_.push_back({container, std::move(key)}); }

Repeats Repeats::part(bool root_stays, std::string_view step, Fate match, Fate other) const {
  constexpr auto gone = static_cast<std::size_t>(-1);
  Repeats out;
  // Where each container went; parents come before their children, so one
  // pass in order sees every parent's place before the child needs it.
  std::vector<std::size_t> moved(containers_.size(), gone);
  if (root_stays) moved[root] = root;
  for (std::size_t i = root + 1; i < containers_.size(); ++i) {
    const auto& container = containers_[i];
    if (container.parent != root) {
      if (moved[container.parent] != gone) moved[i] = out.add_container(moved[container.parent], container.step);
      continue;
    }
    switch (container.step == step ? match : other) {
      case Fate::dropped: break;
      case Fate::rooted: moved[i] = root; break;
      case Fate::kept: moved[i] = out.add_container(root, container.step); break;
    }
  }
  for (const auto& note : notes_)
    if (moved[note.container] != gone) out.note(moved[note.container], note.key);
  return out;
}

}  // namespace platform::json
