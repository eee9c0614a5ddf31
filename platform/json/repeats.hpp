#pragma once
// Where a JSON text gave a key more than once in one object.
//
// Each repeated key is noted once with the container it was found in. The containers
// form a tree, shared by everything noted below them. A container stands
// for the whole run of steps (object keys or array positions) from its
// parent down to it, kept in one shared buffer, so a deep chain above a
// repeat costs one container and a few bytes a level, and a text full of
// repeats costs one note per repeat and about one container per branch.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

class Repeats {
 public:
  bool empty() const { return notes_.empty(); }
  // The key of the first repeat in the text; only when not empty().
  const std::string& first_key() const { return notes_.front().key; }
  // Whether `key` is among the repeated keys.
  bool has_key(std::string_view key) const;

  // The repeats inside the root's member or element `step`, rooted there.
  Repeats inside(std::string_view step) const;
  // All the others: the root's own and those under its other steps.
  Repeats outside(std::string_view step) const;
  // Only the keys repeated in the root object itself.
  Repeats here() const;

  // For the reader. The root is 0 and has no steps.
  static constexpr std::size_t root = 0;
  // A new container below `parent`, its run empty until add_step.
  std::size_t add_run(std::size_t parent);
  // One step more at the end of the run of `container`, the run added last;
  // answers where the step ends.
  std::size_t add_step(std::size_t container, std::string_view step);
  // The container whose run stops at `end`, a place inside the run of
  // `container`: the upper part is split off as a new parent when the run
  // goes on below it. The steps themselves stay where they are.
  std::size_t split(std::size_t container, std::size_t end);
  void note(std::size_t container, std::string key);

 private:
  struct Container {
    std::size_t parent;
    std::size_t begin, end;  // its run, in steps_
  };
  struct Note {
    std::size_t container;
    std::string key;
  };

  // What becomes of a child of the root, and of everything below it.
  enum class Fate { dropped, rooted, kept };
  // A copy of part of the tree: the root's own notes when `root_stays`, the
  // root's children under `step` by `match`, the other children by `other`.
  Repeats part(bool root_stays, std::string_view step, Fate match, Fate other) const;
  std::size_t add_copy(std::size_t parent, std::string_view run);

  std::vector<Container> containers_{{root, 0, 0}};
  std::string steps_;  // each step as its length (7 bits a byte, low first) and its bytes
  std::vector<Note> notes_;  // in the order of the text
};

}  // namespace platform::json
