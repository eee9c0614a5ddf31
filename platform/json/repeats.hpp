#pragma once
// Where a JSON text gave a key more than once in one object.
//
// Each repeated key is noted once with the container it was found in. The containers
// form a tree of steps (an object key or an array position, from the
// parent), shared by everything noted below them, so a text full of repeats
// costs one note per repeat and one step per container, however deep.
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

  // For the reader. Containers are added parents first; the root is 0.
  static constexpr std::size_t root = 0;
  std::size_t add_container(std::size_t parent, std::string step);
  void note(std::size_t container, std::string key);

 private:
  struct Container {
    std::size_t parent;
    std::string step;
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

  std::vector<Container> containers_{{root, {}}};
  std::vector<Note> notes_;  // in the order of the text
};

}  // namespace platform::json
