// The list that --due writes: every due Announce line of the query file with what a run does
// with it, as tab-separated fields that both people and scripts can read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "query/query_reader.h"

namespace kestrune {

// How the list names a state: "announce", "no room", "new area, dropped" and the like.
std::string_view DueStateText(DueState state);

// Gathers the list while the query file is read: a header line, one line per due line
// ("line", "area", "file", "size", "state", separated by tabs), and the totals lines. The
// header and the totals begin with "#", so that a script that passes over such lines sees
// the due lines alone; the totals keep the columns, with the lines counted in the area
// column and their bytes in the size column: one line per state that occurs, then one for
// every due line ("#total\t3 lines\t\t120000\tannounce", "#total\t5 due lines\t\t... \tall").
// Control characters of names are shown as "?", so that a field never holds a tab or a line
// end; bytes 0x80 to 0x9F outside UTF-8 as `lone` takes them.
class DueList final : public DueLineSink {
 public:
  explicit DueList(LoneHighBytes lone);
  void Due(const DueLine& line) override;
  // The whole list, its totals lines included; every line ends with a line feed.
  std::string Text() const;

 private:
  // What the list holds of one state.
  struct StateTotal {
    std::uint64_t lines = 0;
    std::int64_t bytes = 0;  // held at the ends of the 64-bit range
  };

  std::string lines_;
  std::array<StateTotal, 7> totals_{};
  LoneHighBytes lone_;
};

}  // namespace kestrune
