// The area names that the query reader has met, each with what the reader keeps for it: an
// index of a fixed number of names, found by their hash with one look for most names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

inline constexpr std::uint32_t kNoIndex = std::numeric_limits<std::uint32_t>::max();

// What the reader keeps for an area name: its slot in the area table, and its entry among
// the counts of lines without room; kNoIndex for either until it has one.
struct AreaIndex {
  std::uint32_t slot = kNoIndex;
  std::uint32_t leftOut = kNoIndex;
};

// At most `capacity` names, each once. Open addressing over a power-of-two table at least
// twice as large as the names held, so that a look ends at the first free place soon; the
// table starts small and doubles as names come. Nothing is ever removed, and what is kept for
// a name never moves once added.
class AreaNames {
 public:
  explicit AreaNames(std::size_t capacity);

  // What is kept for `name`, or null when it has not been added.
  AreaIndex* Find(std::string_view name);
  // Adds `name`, which Find does not find, while fewer than the capacity are held.
  AreaIndex& Add(std::string_view name);
  std::size_t size() const { return names_.size(); }

 private:
  struct Place {
    std::uint64_t hash = 0;
    std::uint32_t name = kNoIndex;  // into names_ and kept_
  };
  // The place of `name` with hash `hash`, or the free place where it would go.
  Place& PlaceOf(std::string_view name, std::uint64_t hash);
  // Doubles the table, each name placed anew by its hash.
  void Grow();

  std::vector<Place> places_;
  std::vector<std::string> names_;
  std::vector<AreaIndex> kept_;
};

}  // namespace kestrune
