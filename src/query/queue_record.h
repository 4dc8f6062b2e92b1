// The queue record codec: an Announce line taken apart into its fields and put together
// again, and the announced mark set on one Announce line without losing any character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

// The longest line, and the longest description, that the codec holds.
inline constexpr std::size_t kLineBufferSize = 3001;
// Widths of the record's text fields.
inline constexpr std::size_t kMaxRecordName = 100;
inline constexpr std::size_t kMaxRecordOrigin = 23;
inline constexpr std::size_t kMaxRecordTail = 255;

// One line's characters without its line end. Invariant: text holds at most
// kLineBufferSize characters.
struct LineBuffer {
  std::string text;
};

// The fields of one Announce line.
struct QueueRecord {
  std::string fileName;  // at most kMaxRecordName; a quoted value keeps its enclosing quotes
  std::string areaName;  // kept like fileName
  bool plusMark = false;
  std::int64_t size = 0;
  std::string origin;  // at most kMaxRecordOrigin
  std::uint16_t flags = 0;
  std::uint16_t statusCode = 0;
  LineBuffer description;  // the text between its quotes, backslash pairs included
  std::string tail;        // everything behind the closing quote, at most kMaxRecordTail
};

// Takes an Announce line apart, walking it from the tenth character. Never reads beyond the
// end of the line; fields missing from a damaged line come out empty or 0.
QueueRecord ParseAnnounceLine(const LineBuffer& line);

// Puts a record together into an Announce line of at most kLineBufferSize characters.
LineBuffer FormatAnnounceLine(const QueueRecord& record);

// `line`, an Announce line of any length, with bit 0 of its flags set. A well-formed line,
// one that comes back unchanged through ParseAnnounceLine and FormatAnnounceLine, goes
// through the codec. Any other line keeps every character: when its sixth word behind
// the first nine characters (the flags as the query reader sees them) is two decimal digits,
// only those two digits change; otherwise it comes back unchanged.
std::string MarkAnnounceLine(std::string_view line);

// True when MarkAnnounceLine gives `line` back unchanged (bit 0 is set already, or the line
// has no flags it can set). Allocates nothing for a well-formed line of the common shape.
bool IsMarkedAnnounceLine(std::string_view line);

}  // namespace kestrune
