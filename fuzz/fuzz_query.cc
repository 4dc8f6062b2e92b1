// Fuzz target: the query reader, the area ordering, the line store and the query rewrite over
// any query file. The table must stay within its bounds, every filed file must find its own
// Announce line in the line store, and the rewrite must give back every line, changed at
// most in two digits of its flags.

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

using kestrune::fuzzing::Require;
using kestrune::testing::MemoryPlatform;

namespace {

// The lines of a text file by the program's rules, written independently of its reader: a
// carriage return ends a line and takes a line feed behind it along, a Ctrl-Z ends the text.
std::vector<std::string> SplitLines(std::string_view text) {
  text = text.substr(0, std::min(text.find('\x1a'), text.size()));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\r', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// True when `after` equals `before` or differs from it in one character only: the units
// digit of a two-digit number, even before and raised by one (bit 0 set).
bool ChangedAtMostInFlagsDigits(const std::string& before, const std::string& after) {
  if (before.size() != after.size()) return false;
  std::size_t changed = before.size();
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    if (changed != before.size()) return false;
    changed = i;
  }
  if (changed == before.size()) return true;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  return changed >= 1 && isDigit(before[changed - 1]) && isDigit(before[changed]) &&
         (before[changed] - '0') % 2 == 0 && after[changed] == before[changed] + 1;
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
  const kestrune::LineStore store = kestrune::LoadLineStore(platform, "qiv.que");

  const std::vector<std::string> lines = SplitLines(query);
  const auto& areas = table.areas;
  Require(areas.size() <= kestrune::kMaxAreas, "at most 60 areas");
  Require(areas.size() == scan.areaTable.areas.size(), "ordering keeps every area");
  Require(store.lineStarts.size() == lines.size() + 1, "one stored line per line");
  for (const auto& area : areas) {
    Require(!area.name.empty() && area.name.size() <= kestrune::kMaxAreaName, "area name");
    Require(!area.entries.empty() && area.entries.size() <= kestrune::kMaxEntries, "entries");
    for (const auto& entry : area.entries) {
      Require(entry.origin.size() <= kestrune::kMaxOrigin, "origin within its maximum");
      Require(entry.queueLine >= 1 && entry.queueLine <= lines.size(), "queueLine in range");
      const kestrune::QueueLine stored = kestrune::FindQueueLine(store, entry.queueLine);
      Require(stored.lineNumber == entry.queueLine, "the store finds the entry's line");
      Require(stored.text == std::string_view(lines[entry.queueLine - 1]).substr(0, 2999),
              "the stored line is the line's first 2999 characters");
      Require(kestrune::NthWord(stored.text.substr(0, 255), 1) == "Announce",
              "a filed line is an Announce line");
    }
  }
  Require(std::is_sorted(scan.leftOutLines.begin(), scan.leftOutLines.end()),
          "lines left out are in ascending order");

  kestrune::RewriteQueryFile(platform, "qiv.que", scan.leftOutLines);
  Require(platform.files.count("kestrune.tmp") == 0, "no temporary file is left");
  const std::string& rewritten = platform.files["qiv.que"];
  std::vector<std::string> after;
  std::size_t start = 0;
  while (start < rewritten.size()) {
    const std::size_t end = rewritten.find("\r\n", start);
    Require(end != std::string::npos, "every rewritten line ends with CR LF");
    after.push_back(rewritten.substr(start, end - start));
    start = end + 2;
  }
  Require(after.size() == lines.size(), "the rewrite keeps every line");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool leftOut = std::binary_search(scan.leftOutLines.begin(), scan.leftOutLines.end(),
                                            static_cast<std::uint32_t>(i + 1));
    if (leftOut) {
      Require(after[i] == lines[i], "a line left out keeps its flags");
    } else {
      Require(ChangedAtMostInFlagsDigits(lines[i], after[i]),
              "a line changes at most in its flags digits");
    }
  }
  return 0;
}
