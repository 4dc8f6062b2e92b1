// The index of area names.

#include "query/area_names.h"

#include <utility>

namespace kestrune {
namespace {

// FNV-1a over the name's bytes: area names are short, and the reader looks one up for nearly
// every due line.
std::uint64_t HashOf(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
  return hash;
}

}  // namespace

// The table's first size: enough for the areas of most query files.
constexpr std::size_t kFirstPlaces = 64;

AreaNames::AreaNames(std::size_t capacity) : places_(kFirstPlaces) {
  names_.reserve(capacity);
  kept_.reserve(capacity);
}

AreaNames::Place& AreaNames::PlaceOf(std::string_view name, std::uint64_t hash) {
  const std::size_t mask = places_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Place& place = places_[at];
    if (place.name == kNoIndex || (place.hash == hash && names_[place.name] == name)) return place;
  }
}

AreaIndex* AreaNames::Find(std::string_view name) {
  const Place& place = PlaceOf(name, HashOf(name));
  return place.name == kNoIndex ? nullptr : &kept_[place.name];
}

void AreaNames::Grow() {
  const std::vector<Place> old = std::exchange(places_, std::vector<Place>(2 * places_.size()));
  const std::size_t mask = places_.size() - 1;
  for (const Place& place : old) {
    if (place.name == kNoIndex) continue;
    std::size_t at = place.hash & mask;
    while (places_[at].name != kNoIndex) at = (at + 1) & mask;
    places_[at] = place;
  }
}

AreaIndex& AreaNames::Add(std::string_view name) {
  if (2 * (names_.size() + 1) > places_.size()) Grow();
  const std::uint64_t hash = HashOf(name);
  Place& place = PlaceOf(name, hash);
  place = {hash, static_cast<std::uint32_t>(names_.size())};
  names_.emplace_back(name);
  return kept_.emplace_back();
}

}  // namespace kestrune
