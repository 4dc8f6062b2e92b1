// kestrune-generate DIR LINES [spread|end]: writes the benchmark's working set for a query
// file of LINES lines into the existing directory DIR (see working_set.h), its due lines
// spread evenly over the file (the default) or at its end.

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "working_set.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kestrune-generate DIR LINES [spread|end]\n"
               "  LINES is a number of at least %u\n",
               kestrune::bench::kDueLines);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return Usage();
  const std::string_view lineText = argv[2];
  std::uint32_t lines = 0;
  const auto [end, error] =
      std::from_chars(lineText.data(), lineText.data() + lineText.size(), lines);
  if (error != std::errc() || end != lineText.data() + lineText.size() ||
      lines < kestrune::bench::kDueLines) {
    return Usage();
  }
  auto placement = kestrune::bench::DuePlacement::kSpread;
  if (argc == 4) {
    const std::string_view placementText = argv[3];
    if (placementText == "end") {
      placement = kestrune::bench::DuePlacement::kAtEnd;
    } else if (placementText != "spread") {
      return Usage();
    }
  }
  try {
    const std::uint64_t bytes = kestrune::bench::WriteWorkingSet(argv[1], lines, placement);
    std::printf("%s/qiv.que: %u lines, %llu bytes\n", argv[1], lines,
                static_cast<unsigned long long>(bytes));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrune-generate: %s\n", e.what());
    return 1;
  }
  return 0;
}
