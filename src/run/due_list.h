// The list that --due writes: every due Announce line of the query file with what a run does
// with it, as tab-separated fields that both people and scripts can read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "query/query_reader.h"

namespace kestrune {

// How the list names a state: "announce", "no room", "new area, dropped" and the like.
std::string_view DueStateText(DueState state);

// Gathers the list while the query file is read: a header line, one line per due line
// ("line", "area", "file", "size", "state", separated by tabs), and a totals line. Control
// bytes of names are shown as "?", so that a field never holds a tab or a line end.
class DueList final : public DueLineSink {
 public:
  DueList();
  void Due(const DueLine& line) override;
  // The whole list, its totals line included; every line ends with a line feed.
  std::string Text() const;

 private:
  std::string lines_;
  std::array<std::uint64_t, 7> counts_{};
};

}  // namespace kestrune
