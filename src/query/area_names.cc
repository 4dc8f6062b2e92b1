// The index of area names.

#include "query/area_names.h"

#include <bit>
#include <functional>

namespace kestrune {

// The extra 1 keeps a place free even when full, which ends every search; 1060 names give
// bit_ceil(2121) = 4096 places.
AreaNames::AreaNames(std::size_t capacity) : places_(std::bit_ceil(2 * capacity + 1)) {
  // Without reallocation up to the capacity, pointers from Find and references from Add stay
  // valid.
  names_.reserve(capacity);
  kept_.reserve(capacity);
}

AreaNames::Place& AreaNames::PlaceOf(std::string_view name, std::uint64_t hash) {
  const std::size_t mask = places_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Place& place = places_[at];
    // Comparing hashes first spares most string comparisons.
    if (place.name == kNoIndex || (place.hash == hash && names_[place.name] == name)) return place;
  }
}

AreaIndex* AreaNames::Find(std::string_view name) {
  const Place& place = PlaceOf(name, std::hash<std::string_view>{}(name));
  return place.name == kNoIndex ? nullptr : &kept_[place.name];
}

AreaIndex& AreaNames::Add(std::string_view name) {
  const std::uint64_t hash = std::hash<std::string_view>{}(name);
  Place& place = PlaceOf(name, hash);
  // Taken before the name is appended, the size is its index in both vectors.
  place = {hash, static_cast<std::uint32_t>(names_.size())};
  names_.emplace_back(name);
  return kept_.emplace_back();
}

}  // namespace kestrune
