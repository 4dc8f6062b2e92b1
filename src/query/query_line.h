// The shape of an Announce line as the query file's readers see it: the keyword that selects
// the line and the numbers of the fields that the query reader counts as words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrune {

inline constexpr std::string_view kAnnounceKeyword = "Announce";
// How a well-formed Announce line begins: the keyword and one blank.
inline constexpr std::string_view kAnnounceLineStart = "Announce ";
// The reader removes this many characters, whatever they are, before it counts the fields;
// the record codec walks from here.
inline constexpr std::size_t kAnnouncePrefixLength = kAnnounceLineStart.size();

// What is kept of a line for the announcement: at most this many of its first characters.
inline constexpr std::size_t kMaxKeptLine = 2999;

// Where a field stands in its line: the index of its first character, and its length.
struct FieldSpan {
  std::uint32_t at = 0;
  std::uint32_t length = 0;
};

// Word numbers of the fields behind the prefix, as the query reader counts them.
enum AnnounceWord : std::uint32_t {
  kFileNameWord = 1,
  kAreaTagWord = 2,
  kMarkWord = 3,
  kSizeWord = 4,
  kOriginWord = 5,
  kFlagsWord = 6,
  kStatusWord = 7,
};

}  // namespace kestrune
