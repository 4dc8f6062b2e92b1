// kestrune-generate DIR LINES: writes the benchmark's working set for a query file of LINES
// lines into the existing directory DIR (see working_set.h).

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>

#include "working_set.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrune-generate DIR LINES\n");
    return 2;
  }
  const std::string lineText = argv[2];
  std::uint32_t lines = 0;
  const auto [end, error] =
      std::from_chars(lineText.data(), lineText.data() + lineText.size(), lines);
  if (error != std::errc() || end != lineText.data() + lineText.size() ||
      lines < kestrune::bench::kDueLines) {
    std::fprintf(stderr, "kestrune-generate: LINES must be a number of at least %u\n",
                 kestrune::bench::kDueLines);
    return 2;
  }
  try {
    const std::uint64_t bytes = kestrune::bench::WriteWorkingSet(argv[1], lines);
    std::printf("%s/qiv.que: %u lines, %llu bytes\n", argv[1], lines,
                static_cast<unsigned long long>(bytes));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrune-generate: %s\n", e.what());
    return 1;
  }
  return 0;
}
