// The queue record codec: an Announce line taken apart into its fields and put together
// again. The reading of a line by its fields uses it inside queue_record.cc; the tests and
// fuzz targets check its round trip through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "query/queue_record.h"

namespace kestrune {

// Widths of the record's text fields; the origin's is kMaxOrigin of the area table.
inline constexpr std::size_t kMaxRecordName = 100;
inline constexpr std::size_t kMaxRecordTail = kShortStringMax;

// The fields of one Announce line.
struct QueueRecord {
  std::string fileName;  // at most kMaxRecordName; a quoted value keeps its enclosing quotes
  std::string areaName;  // kept like fileName
  bool plusMark = false;
  std::int64_t size = 0;
  std::string origin;  // at most kMaxOrigin
  std::uint16_t flags = 0;
  std::uint16_t statusCode = 0;
  std::string description;  // between its quotes, backslash pairs included; kMaxRecordLine
  std::string tail;         // everything behind the closing quote, at most kMaxRecordTail
};

// Takes an Announce line apart, walking it from behind "Announce ". Never reads beyond the
// end of the line; fields missing from a damaged line come out empty or 0.
QueueRecord ParseAnnounceLine(std::string_view line);

// Puts a record together into an Announce line of at most kMaxRecordLine characters.
std::string FormatAnnounceLine(const QueueRecord& record);

// FindExactFields through the codec alone, without the one-pass check of the common shape:
// the rule that the one-pass check must agree with on every line.
bool FindExactFieldsThroughCodec(std::string_view line, ExactFields& fields);

}  // namespace kestrune
