// Fuzz target: the one read of the query file, the area ordering and both ways of marking
// over any query file. The table must stay within its bounds, every filed file must find its
// own Announce line in the line store, every mark must stand on an even flags digit, both
// ways of marking must give the same bytes, and every line must come back whole, changed at
// most in its flags digit.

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

// The lines of the query file by the program's rules, written independently of its reader:
// only a Ctrl-Z that is the last byte ends the text; a text with a carriage return has CR
// line ends (a line feed right behind one belongs to it), a text without one has LF line
// ends when it has a line feed.
std::vector<std::string> SplitLines(std::string_view text, bool& lineFeedEnds) {
  if (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
  lineFeedEnds = text.find('\r') == std::string_view::npos && text.find('\n') != text.npos;
  const char end = lineFeedEnds ? '\n' : '\r';
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t stop = std::min(text.find(end, start), text.size());
    lines.emplace_back(text.substr(start, stop - start));
    start = stop + 1;
    if (!lineFeedEnds && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// The lines of a marked query file, each ended by `lineEnd`.
std::vector<std::string> MarkedLines(const std::string& text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(lineEnd, start);
    Require(end != std::string::npos, "every marked line ends with the file's line end");
    lines.push_back(text.substr(start, end - start));
    start = end + lineEnd.size();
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

  bool lineFeedEnds = false;
  const std::vector<std::string> lines = SplitLines(query, lineFeedEnds);
  Require(scan.file.lineFeedEnds == lineFeedEnds, "the line ends are told right");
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
      const kestrune::QueueLine& stored = kestrune::FindQueueLine(store, entry.queueLine);
      Require(stored.lineNumber == entry.queueLine, "the store finds the entry's line");
      Require(stored.text == std::string_view(lines[entry.queueLine - 1]).substr(0, 2999),
              "the stored line is the line's first 2999 characters");
      Require(kestrune::NthWord(std::string_view(stored.text).substr(0, 255), 1) == "Announce",
              "a filed line is an Announce line");
    }
  }
  Require(store.lines.size() == filed, "the store holds the filed lines");
  for (std::size_t i = 0; i < scan.marks.size(); ++i) {
    const kestrune::QueueMark& mark = scan.marks[i];
    Require(i == 0 || scan.marks[i - 1].lineNumber < mark.lineNumber, "marks in file order");
    Require(mark.offset < query.size() && query[mark.offset] == mark.digit, "a mark's digit");
    Require(mark.digit >= '0' && mark.digit <= '8' && (mark.digit - '0') % 2 == 0,
            "a mark sets bit 0 of an even digit");
  }

  // The full rewrite, then the normal marking, which must give the same bytes.
  kestrune::RewriteQueryFile(platform, "qiv.que", scan.marks);
  Require(platform.files.size() == 1, "no new file is left");
  const std::string rewritten = platform.files["qiv.que"];
  platform.files["qiv.que"] = query;
  const kestrune::QueryScan again = kestrune::ReadQueryFile(platform, "qiv.que", showNewArea);
  kestrune::MarkQueryFile(platform, "qiv.que", again);
  Require(platform.files["qiv.que"] == rewritten, "both ways of marking give the same bytes");

  const std::vector<std::string> after = MarkedLines(rewritten, lineFeedEnds ? "\n" : "\r\n");
  Require(after.size() == lines.size(), "the marking keeps every line");
  auto mark = scan.marks.begin();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool marked = mark != scan.marks.end() && mark->lineNumber == i + 1;
    if (marked) {
      const auto at = static_cast<std::size_t>(mark->offset - mark->lineStart);
      Require(at < lines[i].size() && after[i].size() == lines[i].size(), "a marked line's size");
      Require(after[i].compare(0, at, lines[i], 0, at) == 0 &&
                  after[i].compare(at + 1, std::string::npos, lines[i], at + 1) == 0 &&
                  after[i][at] == kestrune::MarkedDigit(lines[i][at]),
              "a marked line changes in its flags digit only");
      ++mark;
    } else {
      Require(after[i] == lines[i], "a line without a mark keeps every character");
    }
  }
  Require(mark == scan.marks.end(), "every mark belongs to a line");
  return 0;
}
