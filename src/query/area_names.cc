// The index of area names.

#include "query/area_names.h"

#include <cstring>
#include <utility>

namespace kestrune {
namespace {

// The `size` (1 to 8) characters at `at` as a number.
std::uint64_t Load(const char* at, std::size_t size) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, size);
  return word;
}

std::uint64_t LoadEight(const char* at) { return Load(at, 8); }

// Spreads every bit of `x` over the whole number.
std::uint64_t Mix(std::uint64_t x) {
  x = (x ^ (x >> 31)) * 0x9E3779B97F4A7C15;
  return x ^ (x >> 29);
}

// The name's characters taken eight at a time, the last eight overlapping the ones before
// where its length is no multiple of eight, and its length: the reader looks one up for
// nearly every due line, so a name of up to 16 characters costs two multiplications.
inline std::uint64_t HashOf(std::string_view name) {
  const char* at = name.data();
  std::size_t left = name.size();
  std::uint64_t hash = Mix(left + 0x6B657374);
  if (left < 8) {
    // Fewer than eight: the first four and the last four, overlapping, or the bytes one by one.
    std::uint64_t word = 0;
    if (left >= 4) {
      word = Load(at, 4) | Load(at + left - 4, 4) << 32;
    } else {
      for (std::size_t i = 0; i < left; ++i) word |= std::uint64_t{Load(at + i, 1)} << (8 * i);
    }
    return Mix(hash ^ word);
  }
  for (; left > 8; left -= 8, at += 8) hash = Mix(hash ^ LoadEight(at));
  return Mix(hash ^ LoadEight(at + left - 8));
}

// True when `a` and `b`, of the same size, hold the same characters: of 4 to 16, compared
// as the first and the last four or eight, overlapping; the reader compares a name for
// nearly every due line, once its hash is found.
bool SameCharacters(const char* a, const char* b, std::size_t size) {
  if (size >= 8 && size <= 16) {
    return LoadEight(a) == LoadEight(b) && LoadEight(a + size - 8) == LoadEight(b + size - 8);
  }
  if (size >= 4 && size < 8) {
    return Load(a, 4) == Load(b, 4) && Load(a + size - 4, 4) == Load(b + size - 4, 4);
  }
  return size == 0 || std::memcmp(a, b, size) == 0;
}

}  // namespace

// The table's first size: enough for the areas of most query files.
constexpr std::size_t kFirstPlaces = 64;

AreaNames::AreaNames(std::size_t capacity) : places_(kFirstPlaces) {
  names_.reserve(capacity);
  kept_.reserve(capacity);
}

inline AreaNames::Place& AreaNames::PlaceOf(std::string_view name, std::uint64_t hash) {
  const std::size_t mask = places_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Place& place = places_[at];
    if (place.name == kNoIndex) return place;
    if (place.hash != hash) continue;
    const std::string& held = names_[place.name];
    if (held.size() == name.size() && SameCharacters(held.data(), name.data(), name.size())) {
      return place;
    }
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
