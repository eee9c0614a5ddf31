/*
 * Keeps repeated-key notes against a tree of containers whose step runs all live in one byte
 * buffer. A reader grows the tree with add_run and add_step, splits a run when a later repeat
 * branches off partway down it, and records each repeat with note. part answers inside, outside
 * and here by walking the containers in index order and copying only the survivors, with their
 * runs and notes, into a new Repeats.
 */
#include "platform/json/repeats.hpp"

#include <algorithm>

namespace platform::json {
namespace {

void put_step(std::string& steps, std::string_view step) {
  auto length = step.size();
  // Seven bits a byte, low bits first, the high bit meaning more follow: a 300-byte step starts
  // 0xAC, 0x02, then its bytes.
  for (; length >= 0x80; length >>= 7) steps += static_cast<char>(0x80 | (length & 0x7F));
  steps += static_cast<char>(length);
  steps += step;
}

// The first step of `run`, which then starts after it.
std::string_view take_step(std::string_view& run) {
  // Reverses put_step; the run must start with a whole step written by it.
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(run.front());
    run.remove_prefix(1);
    length |= std::size_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) break;
  }
  const auto step = run.substr(0, length);
  run.remove_prefix(length);
  return step;
}

}  // namespace

bool Repeats::has_key(std::string_view key) const {
  return std::ranges::any_of(notes_, [&](const Note& note) { return note.key == key; });
}

Repeats Repeats::inside(std::string_view step) const { return part(false, step, Fate::rooted, Fate::dropped); }

Repeats Repeats::outside(std::string_view step) const { return part(true, step, Fate::dropped, Fate::kept); }

Repeats Repeats::here() const { return part(true, {}, Fate::dropped, Fate::dropped); }

std::size_t Repeats::add_run(std::size_t parent) {
  containers_.push_back({parent, steps_.size(), steps_.size()});
  return containers_.size() - 1;
}

std::size_t Repeats::add_step(std::size_t container, std::string_view step) {
  put_step(steps_, step);
  // Only the container added last may grow, because its run has to end where steps_ ends.
  return containers_[container].end = steps_.size();
}

std::size_t Repeats::split(std::size_t container, std::size_t end) {
  const Container whole = containers_[container];
  // A split at the run's own end changes nothing. Otherwise the lower part keeps its index, so
  // notes and open levels that point at it stay valid, and the upper part is appended as its new
  // parent.
  if (whole.end == end) return container;
  containers_[container].parent = containers_.size();
  containers_[container].begin = end;
  containers_.push_back({whole.parent, whole.begin, end});
  return containers_.size() - 1;
}

void Repeats::note(std::size_t container, std::string key) { notes_.push_back({container, std::move(key)}); }

std::size_t Repeats::add_copy(std::size_t parent, std::string_view run) {
  const auto begin = steps_.size();
  // The run is copied into this object's own buffer, so the result needs nothing from the source.
  steps_ += run;
  containers_.push_back({parent, begin, steps_.size()});
  return containers_.size() - 1;
}

Repeats Repeats::part(bool root_stays, std::string_view step, Fate match, Fate other) const {
  constexpr auto gone = static_cast<std::size_t>(-1);
  constexpr auto unseen = gone - 1;
  Repeats out;
  // Where each container went. A parent split off later comes after its
  // children, so a child has its parent placed first; a chain of parents is
  // never longer than the text is deep.
  std::vector<std::size_t> moved(containers_.size(), unseen);
  // The root survives for outside and here; inside drops its notes, since the step itself becomes
  // the new root.
  moved[root] = root_stays ? root : gone;
  auto place = [&](auto& self, std::size_t i) -> std::size_t {
    if (moved[i] != unseen) return moved[i];
    const Container& container = containers_[i];
    const auto run = std::string_view(steps_).substr(container.begin, container.end - container.begin);
    if (container.parent != root) {
      const auto parent = self(self, container.parent);
      // Below the root's children, a container follows its parent: copied under the parent's new
      // index, or dropped with it.
      return moved[i] = parent == gone ? gone : out.add_copy(parent, run);
    }
    auto below_first = run;
    // Only the root's children are judged by their first step: inside("args") turns a run
    // args/request into one rooted at request, and a run of args alone into the root itself.
    const auto fate = take_step(below_first) == step ? match : other;
    if (fate == Fate::kept) return moved[i] = out.add_copy(root, run);
    if (fate == Fate::rooted) return moved[i] = below_first.empty() ? root : out.add_copy(root, below_first);
    return moved[i] = gone;
  };
  // Container 0 is the root, placed above.
  for (std::size_t i = root + 1; i < containers_.size(); ++i) place(place, i);
  // Notes are re-added in text order, so first_key stays the earliest surviving repeat.
  for (const auto& note : notes_)
    if (moved[note.container] != gone) out.note(moved[note.container], note.key);
  return out;
}

}  // namespace platform::json
