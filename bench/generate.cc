// kestrune-generate DIR LINES [spread|end|every] [crlf|lf] [usual|long]: writes the
// benchmark's working set for a query file of LINES lines into the existing directory DIR
// (see working_set.h): its due lines spread evenly over the file (the default), at its end,
// or every line a due line of one of far more areas than the table holds; its lines ended by
// CR LF (the default) or by LF; the due lines' descriptions of the usual lengths (the
// default) or each of 2,880 characters.

#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "working_set.h"

namespace {

using kestrune::bench::DescriptionLength;
using kestrune::bench::DuePlacement;
using kestrune::bench::LineEnd;
using kestrune::bench::QueryShape;

int Usage() {
  std::fprintf(stderr,
               "usage: kestrune-generate DIR LINES [spread|end|every] [crlf|lf] [usual|long]\n"
               "  LINES is a number of at least %u\n",
               kestrune::bench::kDueLines);
  return 2;
}

std::optional<std::uint32_t> ParseLines(std::string_view text) {
  std::uint32_t lines = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lines);
  if (error != std::errc() || end != text.data() + text.size() ||
      lines < kestrune::bench::kDueLines) {
    return std::nullopt;
  }
  return lines;
}

std::optional<DuePlacement> ParsePlacement(std::string_view text) {
  if (text == "spread") return DuePlacement::kSpread;
  if (text == "end") return DuePlacement::kAtEnd;
  if (text == "every") return DuePlacement::kEveryLine;
  return std::nullopt;
}

std::optional<DescriptionLength> ParseDescriptions(std::string_view text) {
  if (text == "usual") return DescriptionLength::kUsual;
  if (text == "long") return DescriptionLength::kLong;
  return std::nullopt;
}

std::optional<LineEnd> ParseLineEnd(std::string_view text) {
  if (text == "crlf") return LineEnd::kCrLf;
  if (text == "lf") return LineEnd::kLf;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) return Usage();
  const std::optional<std::uint32_t> lines = ParseLines(argv[2]);
  const std::optional<DuePlacement> placement =
      argc > 3 ? ParsePlacement(argv[3]) : DuePlacement::kSpread;
  const std::optional<LineEnd> lineEnd = argc > 4 ? ParseLineEnd(argv[4]) : LineEnd::kCrLf;
  const std::optional<DescriptionLength> descriptions =
      argc > 5 ? ParseDescriptions(argv[5]) : DescriptionLength::kUsual;
  if (!lines || !placement || !lineEnd || !descriptions) return Usage();
  try {
    const std::uint64_t bytes = kestrune::bench::WriteWorkingSet(
        argv[1], *lines, QueryShape{*placement, *lineEnd, *descriptions});
    std::printf("%s/qiv.que: %u lines, %llu bytes\n", argv[1], *lines,
                static_cast<unsigned long long>(bytes));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrune-generate: %s\n", e.what());
    return 1;
  }
  return 0;
}
