// The names of the temporary files that the platforms create beside another file: that
// file's name (shortened where a system's limits ask for it), ".kestrune-" and six letters or
// digits. One form for every platform, so that files left by interrupted runs are known by
// their names on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr std::string_view kTemporaryMark = ".kestrune-";
inline constexpr std::size_t kTemporaryCharacters = 6;
// What a temporary name adds to the name of the file it stands beside.
inline constexpr std::size_t kTemporarySuffixLength = kTemporaryMark.size() + kTemporaryCharacters;

// ".kestrune-" and six letters or digits made from `value`.
std::string TemporarySuffix(std::uint64_t value);
// A new value for TemporarySuffix at each call, which other processes are unlikely to use at
// the same time. The create that takes the name is exclusive, so a value met twice only costs
// another try.
std::uint64_t NextTemporaryValue();
// The start of a temporary name beside `beside` where a name holds at most `nameLimit` bytes:
// `beside` cut so that the suffix still fits.
std::string TemporaryNamePrefix(std::string_view beside, std::size_t nameLimit);
// True when `name` is `prefix` followed by a suffix of TemporarySuffix's form.
bool IsTemporaryName(std::string_view name, std::string_view prefix);

}  // namespace kestrune
