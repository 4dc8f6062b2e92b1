// Generates the benchmark's working set from a fixed seed (see working_set.h).

#include "working_set.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kestrune::bench {
namespace {

// Each call of WriteQueryFile starts a new Draw here, so the same line count and shape give the
// same bytes. Another seed changes every generated query file.
constexpr std::uint64_t kSeed = 0x4b657374'72756e65ULL;
// A threshold, not a limit: the size is looked at after a whole line is appended, so a block can
// run over it by part of a line.
constexpr std::size_t kFlushAt = 1 << 20;

constexpr std::array<std::string_view, 12> kAreaStems = {"UTILS",   "GAMES",   "DOCS",   "NEWS",
                                                         "MUSIC",   "IMAGES",  "SOURCE", "TOOLS",
                                                         "ARCHIVE", "DRIVERS", "FONTS",  "PATCHES"};
constexpr std::array<std::string_view, 24> kWords = {
    "the",     "new",    "release", "of",      "a",      "small",   "tool",    "for",
    "files",   "with",   "source",  "and",     "manual", "fixes",   "several", "bugs",
    "archive", "viewer", "update",  "version", "adds",   "support", "faster",  "image"};

// Draws numbers from a standard engine whose output sequence is fixed by the language, without
// the library's distributions, whose results may differ between implementations.
class Draw {
 public:
  Draw() : engine_(kSeed) {}
  // `bound` must not be 0. Each call uses up one number of the engine, so a draw added, dropped or
  // moved changes all the text after it.
  std::uint64_t Below(std::uint64_t bound) { return engine_() % bound; }
  // Both ends can be drawn; `low` must not exceed `high`.
  std::uint64_t Between(std::uint64_t low, std::uint64_t high) {
    return low + Below(high - low + 1);
  }

 private:
  std::mt19937_64 engine_;
};

// Different numbers give different names: 0 is UTILS.1, 11 is PATCHES.1, 12 is UTILS.2 and 13 is
// GAMES.2.
std::string AreaName(std::uint32_t area) {
  return std::string(kAreaStems[area % kAreaStems.size()]) + "." +
         std::to_string(area / kAreaStems.size() + 1);
}

// A description text of `length` characters, or of 50 to 400 for 0: words, with "\r" escapes
// now and then. It holds no double quote and does not end in a lone backslash.
void AppendDescription(std::string& out, Draw& draw, std::size_t length = 0) {
  if (length == 0) length = draw.Between(50, 400);
  const std::size_t start = out.size();
  while (out.size() - start < length) {
    // The size test comes first, so a text begins with a word and its first step spends no draw on
    // the escape.
    if (out.size() > start && draw.Below(9) == 0) {
      out += "\\r";
    } else {
      out += kWords[draw.Below(kWords.size())];
      out += ' ';
    }
  }
  // The last word and its blank can overshoot by up to 7 characters. The cut can also split an
  // escape, leaving the lone backslash that the next line replaces.
  out.resize(start + length);
  if (out.back() == '\\') out.back() = '.';
}

std::string_view LineEndText(LineEnd lineEnd) { return lineEnd == LineEnd::kLf ? "\n" : "\r\n"; }

void AppendAnnounceLine(std::string& out, Draw& draw, std::uint32_t number, std::uint32_t area,
                        std::string_view flags, std::string_view lineEnd,
                        std::size_t descriptionLength = 0) {
  out += "Announce FILE";
  out += std::to_string(number);
  // The draws of a line stand in separate statements, which fixes their order; within one
  // expression the compiler could choose it, and the text would differ.
  out += draw.Below(4) == 0 ? ".TXT " : ".ZIP ";
  out += AreaName(area);
  out += " + ";
  out += std::to_string(draw.Between(100, 60'000'000));
  out += " node-";
  out += std::to_string(draw.Below(500));
  out += ' ';
  out += flags;
  out += " 00 \"";
  AppendDescription(out, draw, descriptionLength);
  out += '"';
  out += lineEnd;
}

// A line of another kind, which the reader passes over and the rewrite carries unchanged.
void AppendOtherLine(std::string& out, Draw& draw, std::uint32_t number, std::string_view lineEnd) {
  switch (draw.Below(3)) {
    case 0:
      out += "; processed by the distribution processor";
      break;
    case 1:
      out +=
          "Forward FILE" + std::to_string(number) + ".ZIP node-" + std::to_string(draw.Below(500));
      break;
    default:
      break;
  }
  out += lineEnd;
}

// The area of every due line, each area taking exactly kFilesPerArea of them, shuffled.
std::vector<std::uint32_t> DueAreas(Draw& draw) {
  std::vector<std::uint32_t> areas;
  areas.reserve(kDueLines);
  for (std::uint32_t i = 0; i < kDueLines; ++i) areas.push_back(i % kAreas);
  // Fisher-Yates shuffle from the back: each place swaps with one at or before it, itself
  // included. The counts per area stay as dealt out above.
  for (std::size_t i = areas.size() - 1; i > 0; --i) {
    std::swap(areas[i], areas[draw.Below(i + 1)]);
  }
  return areas;
}

// Whether line `i` (from 0) of a file of `lines` lines is due.
bool IsDueLine(std::uint32_t i, std::uint32_t lines, DuePlacement placement) {
  // Needs `lines` of at least kDueLines, or the unsigned subtraction wraps; WriteQueryFile checks
  // this first.
  if (placement == DuePlacement::kAtEnd) return i >= lines - kDueLines;
  // Spread: due where the even spread of kDueLines over the file reaches a new step.
  return (std::uint64_t{i} + 1) * kDueLines / lines > std::uint64_t{i} * kDueLines / lines;
}

// Counts the bytes it writes and turns stream failures into exceptions. Binary mode keeps line
// ends as given, so the count matches the file.
class OutFile {
 public:
  explicit OutFile(const std::string& path) : path_(path), stream_(path, std::ios::binary) {
    if (!stream_) throw std::runtime_error("cannot create " + path);
  }
  void Write(const std::string& text) {
    if (!stream_.write(text.data(), static_cast<std::streamsize>(text.size()))) {
      throw std::runtime_error("cannot write " + path_);
    }
    written_ += text.size();
  }
  // Call it last: closing flushes what the stream still buffers, and a failure there would go
  // unnoticed in the destructor.
  std::uint64_t Finish() {
    stream_.close();
    if (!stream_) throw std::runtime_error("cannot close " + path_);
    return written_;
  }

 private:
  std::string path_;
  std::ofstream stream_;
  std::uint64_t written_ = 0;
};

void WriteTextFile(const std::string& path, std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  OutFile file(path);
  file.Write(text);
  file.Finish();
}

}  // namespace

std::uint64_t WriteQueryFile(const std::string& path, std::uint32_t lines, QueryShape shape) {
  if (lines < kDueLines) throw std::runtime_error("a query file needs at least 9000 lines");
  const std::string_view lineEnd = LineEndText(shape.lineEnd);
  Draw draw;
  // With every line due, areas are drawn line by line instead, and the shuffle spends no draws.
  const std::vector<std::uint32_t> dueAreas =
      shape.placement == DuePlacement::kEveryLine ? std::vector<std::uint32_t>() : DueAreas(draw);
  OutFile file(path);
  std::string block;
  block.reserve(kFlushAt + 4096);
  std::uint32_t due = 0;
  for (std::uint32_t i = 0; i < lines; ++i) {
    // Must be tested before IsDueLine, which would treat this placement as spread.
    if (shape.placement == DuePlacement::kEveryLine) {
      AppendAnnounceLine(block, draw, i + 1, static_cast<std::uint32_t>(draw.Below(kOverflowAreas)),
                         "00", lineEnd);
    } else if (IsDueLine(i, lines, shape.placement)) {
      // `due` stays within dueAreas because IsDueLine holds for exactly kDueLines lines. A length
      // of 0 lets AppendDescription draw one.
      AppendAnnounceLine(block, draw, i + 1, dueAreas[due++], "00", lineEnd,
                         shape.descriptions == DescriptionLength::kLong ? kLongDescription : 0);
    } else if (draw.Below(50) == 0) {
      AppendOtherLine(block, draw, i + 1, lineEnd);
    } else {
      AppendAnnounceLine(block, draw, i + 1, static_cast<std::uint32_t>(draw.Below(kAreas)), "01",
                         lineEnd);
    }
    if (block.size() >= kFlushAt) {
      file.Write(block);
      block.clear();
    }
  }
  // Writes the rest below the threshold, which may be empty.
  file.Write(block);
  return file.Finish();
}

std::uint64_t WriteWorkingSet(const std::string& dir, std::uint32_t lines, QueryShape shape) {
  const std::string base = dir + "/";
  // The query, template, header and footer names here must match the files written below.
  WriteTextFile(base + "kestrune.cfg",
                {"; Working set of the Kestrune benchmark", "SRCFILENAME qiv.que",
                 "OUTFILENAME kestrune.out", "TPLFILENAME kestrune.tpl", "HEADER header.txt",
                 "FOOTER footer.txt", "SORTAREASBY NAME", "BADAREANAME Bad files", "SEPARATOR ."});
  WriteTextFile(base + "kestrune.tpl",
                {"Area @a,30 @t,4,R files @T,14,R,S bytes",
                 "-------------------------------------------------------------",
                 "@l(@f @s,10,R,S @d,60)", ""});
  WriteTextFile(base + "header.txt",
                {"New files in the file areas", "==========================="});
  WriteTextFile(base + "footer.txt", {"Total: @A areas, @F files, @s,16,R,S bytes", "@V"});
  return WriteQueryFile(base + "qiv.que", lines, shape);
}

}  // namespace kestrune::bench
