// The list that --due writes: every due Announce line of the query file with what a run does
// with it, as tab-separated fields that both people and scripts can read.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/text_file.h"
#include "platform/console.h"
#include "query/query_reader.h"

namespace kestrune {

// How the list names a state: "announce", "no room", "new area, dropped" and the like.
std::string_view DueStateText(DueState state);

// Writes the list into `out` while the query file is read: a header line, one line per due
// line ("line", "area", "file", "size", "state", separated by tabs), and the totals lines. The
// header and the totals begin with "#", so that a script that passes over such lines sees
// the due lines alone; the totals keep the columns, with the lines counted in the area
// column and their bytes in the size column: one line per state that occurs, then one for
// every due line ("#total\t3 lines\t\t120000\tannounce", "#total\t5 due lines\t\t... \tall").
// Control characters of names are shown as "?", so that a field never holds a tab or a line
// end; bytes 0x80 to 0x9F outside UTF-8 as `lone` takes them. Every line ends with a line
// feed. The list keeps only the totals in memory; a failed write stops the run (IoErrorStop).
class DueList final : public DueLineSink {
 public:
  // Writes the header line; `out` is open and stays the caller's.
  DueList(TextWriter& out, LoneHighBytes lone);
  void Due(const DueLine& line) override;
  // Writes the totals lines, after the last due line.
  void WriteTotals();

 private:
  // What the list holds of one state.
  struct StateTotal {
    std::uint64_t lines = 0;
    std::int64_t bytes = 0;  // held at the ends of the 64-bit range
  };

  TextWriter& out_;
  std::array<StateTotal, kDueStates> totals_{};
  LoneHighBytes lone_;
};

}  // namespace kestrune
