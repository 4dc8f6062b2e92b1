// Fuzz target: the one read of the query file, the area ordering and both ways of marking
// over any query file. The table must stay within its bounds, every filed file must find its
// own Announce line in the line store, every mark must hold its line as read and stand on an
// even flags digit, both ways of marking must give the same bytes, and marking must change
// nothing but the digits of the marks, each by bit 0.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "fuzz_property.h"
#include "memory_platform.h"
#include "model/area_order.h"
#include "query/line_store.h"
#include "query/query_reader.h"
#include "query/query_rewrite.h"
#include "query/queue_record.h"

using kestrune::fuzzing::Require;
using kestrune::testing::MemoryPlatform;

namespace {

// The query file's place, as a run walks to it before the marking.
kestrune::FilePlace QueryFilePlace(MemoryPlatform& platform) {
  kestrune::FilePlace place;
  Require(kestrune::WalkTo(platform, "qiv.que", kestrune::LastLink::kFollow, place) == 0,
          "the query file's directory is reached");
  return place;
}

// The lines of the query file by the program's rules, written independently of its reader:
// only a Ctrl-Z that is the last byte ends the text; in a text that holds a line feed each
// line feed ends a line, a carriage return right before it belonging to the line end; in any
// other text each carriage return ends a line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  if (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
  const bool lineFeeds = text.find('\n') != std::string_view::npos;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t stop = std::min(text.find(lineFeeds ? '\n' : '\r', start), text.size());
    std::size_t length = stop - start;
    if (lineFeeds && stop < text.size() && length > 0 && text[stop - 1] == '\r') --length;
    lines.emplace_back(text.substr(start, length));
    start = stop + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  MemoryPlatform platform;
  const bool showNewArea = (data[0] & 1) != 0;
  const std::string query(reinterpret_cast<const char*>(data + 1), size - 1);
  platform.files["qiv.que"] = query;

  const kestrune::QueryScan scan = kestrune::ReadQueryFile(platform, "qiv.que", showNewArea);
  const kestrune::AreaTable table =
      kestrune::OrderAreas(scan.areaTable, kestrune::SortMethod::kSize, false);
  const kestrune::LineStore& store = scan.lineStore;

  const std::vector<std::string_view> lines = SplitLines(query);
  const auto& areas = table.areas;
  Require(areas.size() <= kestrune::kMaxAreas, "at most 60 areas");
  Require(areas.size() == scan.areaTable.areas.size(), "ordering keeps every area");
  std::size_t filed = 0;
  for (const auto& area : areas) {
    Require(!area.name.empty() && area.name.size() <= kestrune::kMaxAreaName, "area name");
    Require(!area.entries.empty() && area.entries.size() <= kestrune::kMaxEntries, "entries");
    for (const auto& entry : area.entries) {
      ++filed;
      Require(entry.origin.size() <= kestrune::kMaxOrigin, "origin within its maximum");
      Require(entry.queueLine >= 1 && entry.queueLine <= lines.size(), "queueLine in range");
      Require(entry.storedAt < store.lines.size(), "the entry names a stored line");
      const kestrune::QueueLine& stored = store.lines[entry.storedAt];
      const std::string_view line = lines[entry.queueLine - 1];
      Require(line.starts_with(stored.markText), "the stored line starts as the line does");
      Require(stored.shown.size() <= 2999 && std::string_view(line).substr(0, 2999).find(
                                                 stored.shown) != std::string_view::npos,
              "what the line shows is within its first 2999 characters");
      Require(kestrune::NthWord(line.substr(0, 255), 1) == "Announce",
              "a filed line is an Announce line");
    }
  }
  Require(store.lines.size() == filed, "the store holds the filed lines");
  Require(static_cast<std::size_t>(
              std::count_if(scan.marks.begin(), scan.marks.end(),
                            [](const kestrune::QueueMark& m) { return m.inLineStore; })) == filed,
          "every filed line is marked");
  for (std::size_t i = 0; i < scan.marks.size(); ++i) {
    const kestrune::QueueMark& mark = scan.marks[i];
    Require(i == 0 || scan.marks[i - 1].lineNumber < mark.lineNumber, "marks in file order");
    const std::string_view asRead = kestrune::MarkAsRead(kestrune::FileAsRead(scan), mark);
    Require(asRead.size() == mark.digitAt + 1 && asRead.back() == kestrune::DigitAsRead(mark),
            "a mark holds its line's characters up to its digit");
    Require(mark.lineNumber >= 1 && mark.lineNumber <= lines.size() &&
                lines[mark.lineNumber - 1].starts_with(asRead),
            "a mark holds the characters of its line up to its digit");
    Require(query.compare(mark.lineStart, asRead.size(), asRead) == 0,
            "a mark's line stands where the mark says");
    const char digit = kestrune::DigitAsRead(mark);
    Require(digit >= '0' && digit <= '8' && (digit - '0') % 2 == 0,
            "a mark sets bit 0 of an even digit");
  }

  // The full rewrite of a file that cannot be opened for writing, then the normal marking of
  // the file as it was, with the same reading's marks, which must give the same bytes.
  platform.readOnly.insert("qiv.que");
  kestrune::MarkQueryFile(QueryFilePlace(platform), kestrune::FileAsRead(scan), scan.marks);
  Require(platform.files.size() == 1, "no new file is left");
  const std::string rewritten = platform.files["qiv.que"];
  platform.readOnly.clear();
  platform.files["qiv.que"] = query;
  kestrune::MarkQueryFile(QueryFilePlace(platform), kestrune::FileAsRead(scan), scan.marks);
  Require(platform.files["qiv.que"] == rewritten, "both ways of marking give the same bytes");

  // The file as it was with the digit of every mark set, compared whole rather than byte by
  // byte: the marks' lines were checked above to stand where the marks say.
  std::string marked = query;
  for (const kestrune::QueueMark& m : scan.marks) {
    marked[kestrune::DigitOffset(m)] = kestrune::MarkedDigit(kestrune::DigitAsRead(m));
  }
  Require(rewritten == marked,
          "marking sets every mark of an unchanged file, by bit 0, and changes nothing else");
  return 0;
}
